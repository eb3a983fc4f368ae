// Read mode over the PDF reader's navigator: the controller reads the
// reader's document through the link (a fake reader on a thread of its
// own), tells the reader when read mode starts and ends, and reads a short
// document whole. The other fakes are described in ReadModeFixture.h.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controller/PDFViewerLink.h"
#include "controller/PDFViewerNavigator.h"
#include "tests/controller/FakePDFReader.h"
#include "tests/controller/ReadModeFixture.h"

namespace {

const std::u16string kDoc = u"Alpha beta gamma. Delta epsilon zeta.";

class PDFViewerReadMode : public ReadModeFixture {
protected:
    static inline PDFViewerNavigatorW *pdfNav = nullptr;

    void SetUp() override {
        ReadModeFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(ZRBN_Init(), 1);
        TNF_SetFactoryOverride([]() -> CTextNavigatorW * {
            pdfNav = new PDFViewerNavigatorW();
            pdfNav->Init();
            return pdfNav;
        });
    }
    void TearDown() override {
        ZRBN_Deinit();
        ReadModeFixture::TearDown();
    }
};

TEST_F(PDFViewerReadMode, StartAndStopReachTheReader) {
    FakePDFReader reader;
    ASSERT_TRUE(reader.up());
    reader.setDocument(kDoc, 6, 10);

    EXPECT_EQ(StartReadMode(), 1);
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 1);
    ASSERT_TRUE(reader.waitFor(ZRBN_MSG_START_READ_MODE));
    // The selection the reader reported is what is read.
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].text, u"beta");

    LgkCtrl_FinishReadMode(0);
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 0);
    ASSERT_TRUE(reader.waitFor(ZRBN_MSG_FINISH_READ_MODE));
    std::vector<int32_t> ids = reader.ids();
    auto at = [&](int32_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_LT(at(ZRBN_MSG_START_READ_MODE), at(ZRBN_MSG_FINISH_READ_MODE));
}

// Space pressed while the main program waits for the reader's answer (the
// user sees the sentence selected and presses Space at once; the reader
// answers slowly while its page is busy) is handled once the setup is
// done, and reads the sentence. Handled inside the wait, it found no
// sentence taken yet and was lost.
TEST_F(PDFViewerReadMode, SpacePressedWhileTheReaderIsAskedReadsTheSentence) {
    FakePDFReader reader;
    ASSERT_TRUE(reader.up());
    reader.setDocument(kDoc, 0, 0);
    struct Press {
        std::mutex mutex;
        std::condition_variable done;
        bool delivered = false;
    };
    auto press = std::make_shared<Press>();
    RunLoop *mainLoop = RunLoop_Current();
    // The key reaches the main program's loop while it waits for the text.
    reader.onFirst(ZRBN_MSG_GET_DOC_TEXT, [press, mainLoop] {
        auto *held = new std::shared_ptr<Press>(press);
        RunLoop_Perform(
            mainLoop, kRunLoopDefaultMode,
            [](void *data) {
                auto *p = static_cast<std::shared_ptr<Press> *>(data);
                key(kReadKeySpace);
                {
                    std::lock_guard<std::mutex> lock((*p)->mutex);
                    (*p)->delivered = true;
                }
                (*p)->done.notify_all();
                delete p;
            },
            held);
        // Give a main loop that serves the key while it waits the chance
        // to take it before the answer goes out.
        std::unique_lock<std::mutex> lock(press->mutex);
        press->done.wait_for(lock, std::chrono::seconds(1), [&] { return press->delivered; });
    });

    EXPECT_EQ(StartReadMode(), 1);
    // The key delivered, at the latest once the main loop runs again.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> lock(press->mutex);
            if (press->delivered) break;
        }
        RunLoop_RunInMode(nullptr, kRunLoopDefaultMode, 0.01, true);
    }
    ASSERT_TRUE(press->delivered);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].text, u"Alpha beta gamma.");
    EXPECT_EQ(status(), kReadSpeaking);
    LgkCtrl_FinishReadMode(0);
}

// The focus moves (the navigator is replaced) while the navigator waits
// for the reader's answer: the old navigator is freed only once the wait
// is over, since the call that waits still runs on it. Freed at once, the
// main program crashed when the answer came.
TEST_F(PDFViewerReadMode, ANavigatorDestroyedWhileItWaitsIsFreedAfterTheWait) {
    struct TrackedNavigator : PDFViewerNavigatorW {
        explicit TrackedNavigator(bool *gone) : m_gone(gone) {}
        ~TrackedNavigator() override { *m_gone = true; }
        bool *m_gone;
    };
    static bool gone;
    gone = false;
    FakePDFReader reader;
    ASSERT_TRUE(reader.up());
    reader.setDocument(kDoc, 0, 0);
    TNF_SetFactoryOverride([]() -> CTextNavigatorW * {
        auto *nav = new TrackedNavigator(&gone);
        nav->Init();
        return nav;
    });
    ASSERT_EQ(InitializeTextNavigator(), 1);
    CTextNavigatorW *nav = LgkCtrl_State().g_poTextNav;

    struct Replace {
        std::mutex mutex;
        std::condition_variable done;
        bool ran = false;
        bool goneInWait = false;
    };
    auto replace = std::make_shared<Replace>();
    RunLoop *mainLoop = RunLoop_Current();
    reader.onFirst(ZRBN_MSG_GET_DOC_LIMITS, [replace, mainLoop] {
        auto *held = new std::shared_ptr<Replace>(replace);
        RunLoop_Perform(
            mainLoop, kRunLoopDefaultMode,
            [](void *data) {
                auto *r = static_cast<std::shared_ptr<Replace> *>(data);
                DestroyTextNavigator();
                {
                    std::lock_guard<std::mutex> lock((*r)->mutex);
                    (*r)->goneInWait = gone;
                    (*r)->ran = true;
                }
                (*r)->done.notify_all();
                delete r;
            },
            held);
        std::unique_lock<std::mutex> lock(replace->mutex);
        replace->done.wait_for(lock, std::chrono::seconds(1), [&] { return replace->ran; });
    });

    CFlexStr<unsigned short> text;
    EXPECT_EQ(nav->GetDocumentText(text, 0, 5), 1);
    ASSERT_TRUE(replace->ran);
    EXPECT_FALSE(replace->goneInWait);
    EXPECT_EQ(LgkCtrl_State().g_poTextNav, nullptr);
    // Freed at the next chance, when nothing waits.
    DestroyTextNavigator();
    EXPECT_TRUE(gone);
}

TEST_F(PDFViewerReadMode, AShortDocumentIsReadWhole) {
    FakePDFReader reader;
    ASSERT_TRUE(reader.up());
    reader.setDocument(kDoc, 0, 0);
    ASSERT_EQ(InitializeTextNavigator(), 1);
    EXPECT_EQ(LgkCtrl_Request_PDF_TTS(), 1);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].text, kDoc);
    DestroyTextNavigator();
}

TEST_F(PDFViewerReadMode, NoReaderNoReading) {
    ASSERT_EQ(InitializeTextNavigator(), 1);
    EXPECT_EQ(LgkCtrl_Request_PDF_TTS(), 0);
    EXPECT_TRUE(spoken.empty());
    DestroyTextNavigator();
}

}  // namespace
