// Tests of PlatClipboard on Qt's offscreen platform, where the clipboard
// lives in this process: text in UTF-16 units, refused writes, the change
// count and the wait, and the saved content. The clipboard against other
// applications is tested on the headless desktop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QByteArray>
#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatString.h"
#include "platform/qt/PlatClipboard.h"

namespace {

std::vector<unsigned short> unitsOf(const PlatString &text) {
    std::vector<unsigned short> units(text.length());
    text.getCharacters(units.data(), 0, text.length());
    return units;
}

std::vector<unsigned short> unitsOf(const std::u16string &text) {
    return std::vector<unsigned short>(text.begin(), text.end());
}

bool setText(const std::u16string &text) {
    return PlatClipboard_SetText((const unsigned short *)text.data(), (int)text.size());
}

// Puts a content of several formats on the clipboard, as another program
// would.
void setContent(const std::vector<std::pair<QString, QByteArray>> &formats) {
    auto *data = new QMimeData;
    for (const auto &format : formats) data->setData(format.first, format.second);
    QGuiApplication::clipboard()->setMimeData(data);
}

struct SavedHolder {
    PlatClipboardSaved *saved = nullptr;
    ~SavedHolder() { PlatClipboard_DisposeSaved(&saved); }
};

// Text written reads back unit for unit: the empty text, letters outside
// ASCII and the BMP, and a NUL inside.
TEST(PlatClipboard, TextReadsBackInUtf16Units) {
    const std::u16string texts[] = {
        u"",
        u"plain",
        u"Gr\u00FC\u00DFe \u20AC \U0001F600",
        std::u16string(u"a\0b", 3),
    };
    for (const auto &text : texts) {
        SCOPED_TRACE(text.size());
        ASSERT_TRUE(setText(text));
        PlatString read;
        ASSERT_TRUE(PlatClipboard_CopyText(&read));
        EXPECT_EQ(unitsOf(read), unitsOf(text));
    }
}

// Writes the module refuses leave the clipboard and its change count alone.
TEST(PlatClipboard, RefusedWritesChangeNothing) {
    ASSERT_TRUE(setText(u"kept"));
    const long long count = PlatClipboard_GetChangeCount();
    const unsigned short loneHigh[] = {'a', 0xD83D};
    const unsigned short loneLow[] = {0xDE00, 'a'};
    const unsigned short reversed[] = {0xDE00, 0xD83D};
    struct {
        const char *name;
        const unsigned short *units;
        int nUnits;
    } const cases[] = {
        {"high surrogate at the end", loneHigh, 2},
        {"low surrogate alone", loneLow, 2},
        {"pair in the wrong order", reversed, 2},
        {"negative length", loneLow, -1},
        {"null units", nullptr, 3},
        {"too long", loneLow, kPlatClipboardMaxTextUnits + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PlatClipboard_SetText(c.units, c.nUnits));
        PlatString read;
        ASSERT_TRUE(PlatClipboard_CopyText(&read));
        EXPECT_EQ(unitsOf(read), unitsOf(std::u16string(u"kept")));
        EXPECT_EQ(PlatClipboard_GetChangeCount(), count);
    }
}

// A clipboard without plain text reads as none, and the caller's text is
// emptied rather than left stale.
TEST(PlatClipboard, ClipboardWithoutTextReadsAsNone) {
    setContent({{"image/png", QByteArray("\x89PNG", 4)}});
    PlatString read((const unsigned short *)u"stale", 5);
    EXPECT_FALSE(PlatClipboard_CopyText(&read));
    EXPECT_EQ(read.length(), 0);
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(PlatClipboard_CopyText(&read));
    EXPECT_FALSE(PlatClipboard_CopyText(nullptr));
}

// Every write moves the count: text, a content another program puts there,
// a restore and a clear.
TEST(PlatClipboard, ChangeCountMovesOnEveryWrite) {
    SavedHolder holder;
    ASSERT_TRUE(setText(u"one"));
    holder.saved = PlatClipboard_Save();
    ASSERT_NE(holder.saved, nullptr);
    const std::function<void()> writes[] = {
        []() { ASSERT_TRUE(setText(u"two")); },
        []() { ASSERT_TRUE(setText(u"two")); },  // the same text again is a new content
        []() {
            setContent({{"text/plain", "three"}});
        },
        [&]() { ASSERT_TRUE(PlatClipboard_Restore(holder.saved)); },
        []() { QGuiApplication::clipboard()->clear(); },
    };
    for (size_t i = 0; i < sizeof writes / sizeof writes[0]; i++) {
        SCOPED_TRACE(i);
        const long long before = PlatClipboard_GetChangeCount();
        writes[i]();
        EXPECT_NE(PlatClipboard_GetChangeCount(), before);
    }
}

// The wait ends as soon as the count has moved, also by a change that
// arrives as an event while it waits, and otherwise at its time-out.
TEST(PlatClipboard, WaitEndsOnAChangeOrAtItsTimeOut) {
    const long long count = PlatClipboard_GetChangeCount();
    ASSERT_TRUE(setText(u"moved"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(PlatClipboard_WaitForChange(count, 5000));
    EXPECT_LT(timer.elapsed(), 1000);

    // A change made by an event of this application during the wait.
    const long long before = PlatClipboard_GetChangeCount();
    QTimer::singleShot(20, []() { setText(u"from an event"); });
    timer.restart();
    EXPECT_TRUE(PlatClipboard_WaitForChange(before, 5000));
    EXPECT_LT(timer.elapsed(), 2500);
    PlatString read;
    ASSERT_TRUE(PlatClipboard_CopyText(&read));
    EXPECT_EQ(unitsOf(read), unitsOf(std::u16string(u"from an event")));

    // Nothing changes: the wait gives up after its time.
    const long long still = PlatClipboard_GetChangeCount();
    timer.restart();
    EXPECT_FALSE(PlatClipboard_WaitForChange(still, 150));
    EXPECT_GE(timer.elapsed(), 140);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(PlatClipboard_WaitForChange(still, 0));
    EXPECT_FALSE(PlatClipboard_WaitForChange(still, -5));
}

// A saved content comes back whole: a private binary format (with NUL and
// high bytes), HTML and plain text, while the names Qt lists for the
// selection protocol's own targets are not content and are left out.
TEST(PlatClipboard, RestoredContentKeepsEveryFormat) {
    const QByteArray binary("\x00\xFFsample\x80\x01", 10);
    setContent({
        {"application/x-tavix-sample", binary},
        {"text/html", "<b>bold</b>"},
        {"text/plain", "bold"},
        {"TARGETS", "protocol"},
        {"MULTIPLE", "protocol"},
    });
    SavedHolder holder;
    holder.saved = PlatClipboard_Save();
    ASSERT_NE(holder.saved, nullptr);
    EXPECT_EQ(PlatClipboard_GetSavedFormatCount(holder.saved), 3);

    ASSERT_TRUE(setText(u"copied through the clipboard"));
    ASSERT_TRUE(PlatClipboard_Restore(holder.saved));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data("application/x-tavix-sample"), binary);
    EXPECT_EQ(data->data("text/html"), QByteArray("<b>bold</b>"));
    EXPECT_FALSE(data->hasFormat("TARGETS"));
    PlatString read;
    ASSERT_TRUE(PlatClipboard_CopyText(&read));
    EXPECT_EQ(unitsOf(read), unitsOf(std::u16string(u"bold")));

    // The saved content stays with the caller and restores again.
    ASSERT_TRUE(setText(u"again"));
    ASSERT_TRUE(PlatClipboard_Restore(holder.saved));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("application/x-tavix-sample"), binary);
}

// An image this process put on the clipboard through Qt comes back as the
// same image.
TEST(PlatClipboard, OwnImageRestoresAsTheSameImage) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 60));
    image.setPixelColor(1, 1, QColor(0, 0, 255, 128));
    QGuiApplication::clipboard()->setImage(image);
    SavedHolder holder;
    holder.saved = PlatClipboard_Save();
    ASSERT_NE(holder.saved, nullptr);
    ASSERT_TRUE(setText(u"over the image"));
    ASSERT_TRUE(PlatClipboard_Restore(holder.saved));
    const QImage restored = QGuiApplication::clipboard()->image();
    ASSERT_EQ(restored.size(), image.size());
    EXPECT_EQ(restored.convertToFormat(QImage::Format_ARGB32), image);
}

// An empty clipboard saves as empty, and restoring that empties the
// clipboard again instead of leaving what was copied through it.
TEST(PlatClipboard, EmptyClipboardRestoresAsEmpty) {
    QGuiApplication::clipboard()->clear();
    SavedHolder holder;
    holder.saved = PlatClipboard_Save();
    ASSERT_NE(holder.saved, nullptr);
    EXPECT_EQ(PlatClipboard_GetSavedFormatCount(holder.saved), 0);
    ASSERT_TRUE(setText(u"selection of the host"));
    ASSERT_TRUE(PlatClipboard_Restore(holder.saved));
    PlatString read;
    EXPECT_FALSE(PlatClipboard_CopyText(&read));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(data == nullptr || data->formats().isEmpty());

    EXPECT_FALSE(PlatClipboard_Restore(nullptr));
    EXPECT_EQ(PlatClipboard_GetSavedFormatCount(nullptr), 0);
    PlatClipboard_DisposeSaved(nullptr);
    PlatClipboardSaved *none = nullptr;
    PlatClipboard_DisposeSaved(&none);
}

// A content past the size limit is not saved, so that the caller knows it
// could not put it back; one at the limit is.
TEST(PlatClipboard, ContentPastTheLimitIsNotSaved) {
    const QByteArray half(kPlatClipboardMaxSavedBytes / 2, 'x');
    setContent({{"application/x-a", half}, {"application/x-b", half}});
    SavedHolder holder;
    holder.saved = PlatClipboard_Save();
    ASSERT_NE(holder.saved, nullptr);
    EXPECT_EQ(PlatClipboard_GetSavedFormatCount(holder.saved), 2);
    PlatClipboard_DisposeSaved(&holder.saved);

    setContent({{"application/x-a", half}, {"application/x-b", half}, {"text/plain", "x"}});
    holder.saved = PlatClipboard_Save();
    EXPECT_EQ(holder.saved, nullptr);
}

// Qt's clipboard belongs to the application's thread; from another thread
// every call fails and nothing is touched.
TEST(PlatClipboard, OtherThreadsAreRefused) {
    ASSERT_TRUE(setText(u"main thread"));
    int setResult = 1, copyResult = 1, waitResult = 1;
    long long count = -1;
    PlatClipboardSaved *saved = reinterpret_cast<PlatClipboardSaved *>(1);
    std::thread other([&]() {
        const std::u16string text = u"other thread";
        setResult = PlatClipboard_SetText((const unsigned short *)text.data(), (int)text.size());
        PlatString read;
        copyResult = PlatClipboard_CopyText(&read);
        count = PlatClipboard_GetChangeCount();
        waitResult = PlatClipboard_WaitForChange(-1, 10);
        saved = PlatClipboard_Save();
    });
    other.join();
    EXPECT_EQ(setResult, 0);
    EXPECT_EQ(copyResult, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(waitResult, 0);
    EXPECT_EQ(saved, nullptr);
    PlatString read;
    ASSERT_TRUE(PlatClipboard_CopyText(&read));
    EXPECT_EQ(unitsOf(read), unitsOf(std::u16string(u"main thread")));
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
