// Tests of controller/LgkCtrlRead.cpp: how read mode starts (through a
// linear navigator, a navigator's selection read once, the pasteboard copy),
// what it takes from the user (prediction, the keys, the Esc key) and gives
// back when it ends, the speech callbacks by receiver, and the short
// document read whole; and, over the same input-method server, the link
// switches the controller gives the dialog base. The fakes are described in
// ReadModeFixture.h.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "controller/agent/PFAGTServices.h"
#include "platform/PlatFront.h"
#include "tests/controller/ReadModeFixture.h"

namespace {

const std::u16string kDoc = u"Alpha beta gamma. Delta epsilon zeta.";

using LgkCtrlRead = ReadModeFixture;

// Every way read mode can start, and what it speaks: the result, read mode
// after the start, the spoken text with its receiver, whether the
// pasteboard was asked, the keys taken; then the end of that speech.
TEST_F(LgkCtrlRead, StartPaths) {
    enum { kNone, kLinear, kOther, kFailing };
    struct Case {
        const char *what;
        int navKind;
        int sel0, sel1;
        const char16_t *pasteboard;  // null: nothing copied
        int result, readMode;
        Spoken said;  // text empty: nothing said
        int askedPasteboard;
        const char *keys;
        int escTaken;
        int onAfterEnd;  // read mode after the speech ends
    } const cases[] = {
        {"linear, a selection", kLinear, 6, 10, u"", 1, 1, {u"beta", 1}, 0, "SULRD", 1, 0},
        {"linear, a caret: waits", kLinear, 20, 20, u"", 1, 1, {u"", 0}, 0, "SULRD", 1, 1},
        {"other, a selection: once", kOther, 6, 10, u"", 1, 1, {u"beta", 0}, 0, "", 1, 0},
        {"other, no selection: pasteboard",
         kOther,
         3,
         3,
         u"copied",
         1,
         1,
         {u"copied", 0},
         1,
         "",
         1,
         0},
        {"other, nothing anywhere", kOther, 3, 3, nullptr, 1, 0, {u"", 0}, 1, "", 0, 0},
        {"no navigator: pasteboard", kNone, 0, 0, u"copied", 1, 1, {u"copied", 0}, 1, "", 1, 0},
        {"linear set-up fails: pasteboard",
         kFailing,
         6,
         10,
         u"copied",
         0,
         1,
         {u"copied", 0},
         1,
         "",
         1,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spoken.clear();
        pasteboardAsked = 0;
        pasteboardNone = c.pasteboard == nullptr;
        pasteboardText = c.pasteboard != nullptr ? c.pasteboard : u"";
        navLiner = c.navKind != kOther;
        navNone = c.navKind == kNone;
        navFailLimits = c.navKind == kFailing;
        navDocument = kDoc;
        selStart = c.sel0, selEnd = c.sel1;

        EXPECT_EQ(StartReadMode(), c.result);
        EXPECT_EQ(LgkCtrl_State().g_bReadMode, c.readMode);
        if (c.said.text.empty()) {
            EXPECT_TRUE(spoken.empty());
        } else {
            ASSERT_EQ(spoken.size(), 1u);
            EXPECT_EQ(spoken[0], c.said);
        }
        EXPECT_EQ(pasteboardAsked, c.askedPasteboard);
        EXPECT_EQ(readKeys(), c.keys);
        EXPECT_EQ(hasHotKey(kLgkKeyEsc), c.escTaken != 0);
        EXPECT_EQ(blockAll(), c.readMode);
        EXPECT_EQ(LgkCtrl_State().g_bWordPredictionActive, c.readMode ? 0 : 1);

        if (!c.said.text.empty()) end();
        EXPECT_EQ(LgkCtrl_State().g_bReadMode, c.onAfterEnd);
        LgkCtrl_FinishReadMode(0);
        EXPECT_EQ(readKeys(), "");
        EXPECT_FALSE(hasHotKey(kLgkKeyEsc));
        EXPECT_EQ(blockAll(), 0);
        EXPECT_EQ(LgkCtrl_State().g_bWordPredictionActive, 1);
    }
}

// Finishing restores prediction and speech as they were before the start,
// also when the start went through the fallbacks or came twice.
TEST_F(LgkCtrlRead, FinishRestoresTheStatesFromBeforeTheStart) {
    struct Case {
        const char *what;
        int prediction, speech;  // before the start
        bool failingSetUp;
        int starts;
    } const cases[] = {
        {"both on", 1, 1, false, 1},        {"speech off", 1, 0, false, 1},
        {"prediction off", 0, 1, false, 1}, {"set-up fails, speech off", 1, 0, true, 1},
        {"started twice", 1, 0, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LgkCtrlState &st = LgkCtrl_State();
        st.g_bWordPredictionActive = c.prediction;
        st.g_bSpeechEnabled = c.speech;
        pasteboardText = u"copied";
        navDocument = kDoc;
        selStart = 6, selEnd = 10;
        navFailLimits = c.failingSetUp;
        for (int i = 0; i < c.starts; ++i) {
            StartReadMode();
            EXPECT_EQ(st.g_bReadMode, 1);
            EXPECT_EQ(st.g_bWordPredictionActive, 0);
            EXPECT_EQ(st.g_bSpeechEnabled, 1);
        }
        EXPECT_EQ(LgkCtrl_FinishReadMode(0), 1);
        EXPECT_EQ(st.g_bWordPredictionActive, c.prediction);
        EXPECT_EQ(st.g_bSpeechEnabled, c.speech);
        EXPECT_EQ(LgkCtrl_FinishReadMode(0), 0);
    }
}

// The Esc key's enables are counted: read mode gives back exactly the one
// it took, however it ended, and the prediction list's own stays.
TEST_F(LgkCtrlRead, EscKeyOfOthersSurvivesReadMode) {
    struct Case {
        const char *what;
        int liner;
        int sel0, sel1;
        bool endBySpeech;  // else by Esc
    } const cases[] = {
        {"one-shot, ends with its speech", 0, 6, 10, true},
        {"one-shot, ends by Esc", 0, 6, 10, false},
        {"full, selection read to its end", 1, 6, 10, true},
        {"full, ends by Esc", 1, 20, 20, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(TVXHK_EnableEscHotKey(1), 1);  // the list holds it
        navLiner = c.liner;
        ASSERT_EQ(startOn(kDoc, c.sel0, c.sel1), 1);
        if (c.endBySpeech) {
            end();
        } else {
            key(kLgkKeyEsc);
        }
        EXPECT_EQ(LgkCtrl_State().g_bReadMode, 0);
        EXPECT_TRUE(hasHotKey(kLgkKeyEsc));
        TVXHK_EnableEscHotKey(0);
        EXPECT_FALSE(hasHotKey(kLgkKeyEsc));
    }
}

// When the keys cannot all be registered, full read mode is not set up and
// none of them is left behind to swallow Space or the arrows in the host.
TEST_F(LgkCtrlRead, KeysThatCannotBeHadAreNotLeftBehind) {
    // Fill the table so that only two more keys fit.
    int added = 0;
    for (uint16_t code = 200; TVXHK_SetHotKey(code, 2, 0, 0, 0, 0); ++code) ++added;
    ASSERT_GT(added, 2);
    for (uint16_t code = 200; code < 202; ++code) TVXHK_ClearHotKey(code, 2, 0, 0, 0, 0);
    pasteboardText = u"copied";
    EXPECT_EQ(startOn(kDoc, 20, 20), 0);
    EXPECT_EQ(readKeys(), "");
    EXPECT_FALSE(manager()->IsFullReadMode());
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0], (Spoken{u"copied", kLgkSpeechNobody}));
    // The host's selection is left as the set-up made it (the sentence),
    // not moved again when the pasteboard reading ends.
    std::pair<int, int> before = selection();
    end();
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 0);
    EXPECT_EQ(selection(), before);
}

// The speech callbacks go by the receiver of the speech: nobody, read mode
// (only while it is on) or the list's example; any other value is refused.
TEST_F(LgkCtrlRead, SpeechCallbacksByReceiver) {
    ASSERT_EQ(startOn(kDoc, 20, 20), 1);
    key(kReadKeySpace);
    struct Case {
        const char *what;
        int control, readMode;
        int position;
        int result;
        std::pair<int, int> selection;
    } const cases[] = {
        {"read mode: the word is selected", 1, 1, 6, 1, {24, 31}},
        {"read mode off: nothing", 1, 0, 0, 1, {24, 31}},
        {"nobody", 0, 1, 0, 1, {24, 31}},
        {"the example", 2, 1, 0, 1, {24, 31}},
        {"undefined", 7, 1, 0, 0, {24, 31}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LgkCtrl_State().g_nHighlightControl = c.control;
        LgkCtrl_State().g_bReadMode = (unsigned char)c.readMode;
        EXPECT_EQ(LgkCtrl_OnTTSPositionChange(c.position), c.result);
        EXPECT_EQ(selection(), c.selection);
    }
    LgkCtrl_State().g_nHighlightControl = 7;
    EXPECT_EQ(LgkCtrl_OnTTSEndOfSpeechStream(), 0);
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 1);
    // A one-shot's end (receiver nobody) ends read mode.
    LgkCtrl_State().g_nHighlightControl = 0;
    EXPECT_EQ(LgkCtrl_OnTTSEndOfSpeechStream(), 1);
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 0);
}

// A short document is read whole; a long one, a document whose limits
// cannot be read and no navigator answer 0.
TEST_F(LgkCtrlRead, ShortDocumentIsReadWhole) {
    struct Case {
        const char *what;
        std::u16string document;
        bool failLimits;
        int result;
    } const cases[] = {
        {"short", kDoc, false, 1},
        {"1998 units", std::u16string(1998, u'a'), false, 1},
        {"1999 units", std::u16string(1999, u'a'), false, 0},
        {"limits unreadable", kDoc, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spoken.clear();
        navDocument = c.document;
        ASSERT_EQ(InitializeTextNavigator(), 1);
        nav->failLimits = c.failLimits;
        EXPECT_EQ(LgkCtrl_Request_PDF_TTS(), c.result);
        if (c.result) {
            ASSERT_EQ(spoken.size(), 1u);
            EXPECT_EQ(spoken[0], (Spoken{c.document, kLgkSpeechNobody}));
        } else {
            EXPECT_TRUE(spoken.empty());
        }
    }
    DestroyTextNavigator();
    nav = nullptr;
    EXPECT_EQ(LgkCtrl_Request_PDF_TTS(), 0);
}

// The desktop reports activations that change nothing (a repeat of the
// front application, a window of the same process): reading goes on through
// them. The user going to another application ends it, and so does any
// activation when the front application cannot be told. While a grabbed hot
// key holds the focus the desktop names no front application; the one its
// events reported last stands for it then.
TEST_F(LgkCtrlRead, OnlyAnActivationOfAnotherApplicationEndsReading) {
    static int frontPid = 0;  // 0: the desktop names no front application
    struct FakeFront {
        PlatFrontProvider previous{};
        FakeFront() {
            PlatFrontProvider fake{};
            fake.getFrontApplication = [](int *pid, char *name, size_t nBytes) -> int {
                if (name != nullptr && nBytes > 0) name[0] = '\0';
                if (pid != nullptr) *pid = frontPid;
                return frontPid != 0;
            };
            PlatFront_Install(&fake, &previous);
        }
        ~FakeFront() { PlatFront_Install(&previous, nullptr); }
    } front;
    struct Case {
        const char *what;
        int frontAtStart, frontAtActivation;
        unsigned tavixProcess;
        int readingAfter;
        int reported;  // the front application the events reported last; 0: none
    } const cases[] = {
        {"the application being read again", 4242, 4242, 0, 1, 0},
        {"another application", 4242, 5353, 0, 0, 0},
        {"this program", 4242, 7777, 1, 0, 0},
        {"front unknown at the start", 0, 4242, 0, 0, 0},
        {"front unknown at the activation", 4242, 0, 0, 0, 0},
        // The read hot key grabbed: the focus is away as reading starts.
        {"front reported at the start", 0, 4242, 0, 1, 4242},
        {"front reported at the activation", 4242, 0, 0, 1, 4242},
        {"another application reported at the start", 0, 4242, 0, 0, 5353},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reportedFront = c.reported;
        frontPid = c.frontAtStart;
        ASSERT_EQ(startOn(kDoc, 6, 10), 1);
        ASSERT_EQ(LgkCtrl_State().g_bReadMode, 1);
        frontPid = c.frontAtActivation;
        EXPECT_EQ(LgkCtrl_NewWindowActivation(c.tavixProcess, 0, 0), 1);
        EXPECT_EQ(LgkCtrl_State().g_bReadMode, c.readingAfter);
        EXPECT_EQ(blockAll(), c.readingAfter);
        EXPECT_EQ(readKeys(), c.readingAfter ? "SULRD" : "");
        LgkCtrl_FinishReadMode(0);
    }
    reportedFront = 0;
    // Reading that ended forgets its application: an activation of it, with
    // reading started afresh where the front cannot be told, ends that one.
    frontPid = 4242;
    ASSERT_EQ(startOn(kDoc, 6, 10), 1);
    LgkCtrl_FinishReadMode(0);
    frontPid = 0;
    ASSERT_EQ(startOn(kDoc, 6, 10), 1);
    frontPid = 4242;
    LgkCtrl_NewWindowActivation(0, 0, 0);
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 0);
    LgkCtrl_FinishReadMode(0);

    // The host's window activated as the start selects the sentence at the
    // caret, before the start has returned (a host whose selection is set
    // over a link that waits for its answer): the same application, so
    // reading goes on; any other one ends it there too.
    for (int other : {4242, 5353}) {
        SCOPED_TRACE(other);
        static int activations = 0;
        static int activationFront = 0;
        activations = 0;
        activationFront = other;
        frontPid = 4242;
        onSelect = [] {
            if (activations++ > 0) return;
            frontPid = activationFront;
            LgkCtrl_NewWindowActivation(0, 0, 0);
        };
        startOn(kDoc, 6, 6);
        onSelect = nullptr;
        EXPECT_GE(activations, 1);
        EXPECT_EQ(LgkCtrl_State().g_bReadMode, other == 4242 ? 1 : 0);
        LgkCtrl_FinishReadMode(0);
    }
}

// Escape silences the reading before the host is asked anything: putting
// its selection back and telling it that reading ends are requests that a
// busy host may take long to answer while the voice would go on. An engine
// that reports the end of the cancelled speech at once, from within the
// cancel, gets nothing more spoken (no next chunk, no second finish).
TEST_F(LgkCtrlRead, EscapeSilencesBeforeTheHostIsAsked) {
    struct Case {
        const char *what;
        int sel0, sel1;  // equal: the sentence at the caret, read after Space
        bool endInCancel;
    } const cases[] = {
        {"a selection", 6, 22, false},
        {"the sentence at the caret", 0, 0, false},
        {"a selection, the end reported within the cancel", 6, 22, true},
        {"sentences, the end reported within the cancel", 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        endInCancel = c.endInCancel;
        ASSERT_EQ(startOn(kDoc, c.sel0, c.sel1), 1);
        if (c.sel0 == c.sel1) key(kReadKeySpace);
        ASSERT_EQ(busy, 1);
        word(0);
        const size_t nSpoken = spoken.size();
        static std::vector<int> busyAtHostRequest;
        busyAtHostRequest.clear();
        onSelect = [] { busyAtHostRequest.push_back(busy); };
        key(kLgkKeyEsc);
        onSelect = nullptr;
        EXPECT_EQ(LgkCtrl_State().g_bReadMode, 0);
        EXPECT_EQ(busy, 0);
        EXPECT_EQ(spoken.size(), nSpoken);
        EXPECT_EQ(readKeys(), "");
        EXPECT_EQ(blockAll(), 0);
        ASSERT_FALSE(busyAtHostRequest.empty());
        EXPECT_EQ(busyAtHostRequest, std::vector<int>(busyAtHostRequest.size(), 0));
        settle();
    }
}

// Escape silences the voice at once also while the main thread waits on a
// host slow to select the word being spoken: the input method clears the
// block-all byte as Escape comes, and the voice is hushed long before the
// host answers. The next notice of the hushed speech, handled before the
// key, ends read mode then: nothing more is spoken and no word selected.
TEST_F(LgkCtrlRead, EscapeHushesWhileTheHostIsSlowToSelect) {
    using Clock = std::chrono::steady_clock;
    ASSERT_EQ(startOn(kDoc, 6, 22), 1);
    ASSERT_EQ(busy, 1);
    ASSERT_EQ(blockAll(), 1);
    const size_t nSpoken = spoken.size();
    const std::pair<int, int> region = selection();
    static unsigned char *table = nullptr;
    static double hushedAfter = -1;
    static bool pressed = false;
    table = sharedTable();
    hushedAfter = -1;
    pressed = false;
    onSelect = [] {
        if (pressed) return;
        pressed = true;
        const Clock::time_point escape = Clock::now();
        IMTable_SetByte(table, kIMTableBlockAllOffset, 0);
        // The host answers after a second at the latest.
        while (hushes == 0 && Clock::now() - escape < std::chrono::seconds(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (hushes > 0) hushedAfter = std::chrono::duration<double>(Clock::now() - escape).count();
    };
    word(0);
    ASSERT_TRUE(pressed);
    EXPECT_GE(hushedAfter, 0) << "the voice went on while the host was answering";
    EXPECT_LT(hushedAfter, 0.1);
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 1);

    word(6);
    onSelect = nullptr;
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 0);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(spoken.size(), nSpoken);
    EXPECT_EQ(selection(), region);
    EXPECT_EQ(readKeys(), "");
    EXPECT_EQ(hushes, 1);
    // The key itself comes after: read mode is over already.
    key(kLgkKeyEsc);
    EXPECT_EQ(spoken.size(), nSpoken);
    settle();
}

// The controller's links give the dialog base and the pasteboard reader the
// input-method link's switches: turned off, the shared table blocks both
// directions, so no key typed while a dialog runs reaches the controller.
TEST_F(LgkCtrlRead, InstalledLinksHoldTheInputMethodLink) {
    LgkCtrl_InstallLinks(nullptr);
    const PFAGTListenLink *link = PFAGT_GetListenLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->isServerInitialized(), 1);
    ASSERT_EQ(link->setServerToIMAllowed(0), 1);
    ASSERT_EQ(link->setIMToServerAllowed(0), 1);
    EXPECT_EQ(tableByte(kIMTableServerToIMBlockedOffset), 1);
    EXPECT_EQ(tableByte(kIMTableIMToServerBlockedOffset), 1);
    EXPECT_EQ(link->isServerToIMAllowed(), 0);
    EXPECT_EQ(link->isIMToServerAllowed(), 0);
    link->setServerToIMAllowed(1);
    link->setIMToServerAllowed(1);
    EXPECT_EQ(tableByte(kIMTableServerToIMBlockedOffset), 0);
    EXPECT_EQ(tableByte(kIMTableIMToServerBlockedOffset), 0);
    LgkCtrl_UninstallLinks();
    EXPECT_EQ(PFAGT_GetListenLink(), nullptr);
}

}  // namespace
