// The accessibility navigator and the navigator factory against the office
// suite's word processor (support/WriterHost.cpp): its text is a document
// of paragraphs, each an accessible of its own with its own offsets, and
// the focused one is where the caret is. What the word processor holds is
// checked independently through the test driver.
//
// The word processor takes long to start, so one test walks through all
// the steps on one instance.
#include <gtest/gtest.h>

#include <string>

#include "host/AxNavigator.h"
#include "host/FocusListener.h"
#include "host/TNF.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatAccess.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// How long the word processor may take to show its document on a loaded
// machine.
constexpr double kStartSeconds = 90.0;

std::string describe(const DeskTextState &state) {
    return "text \"" + state.text + "\", caret " + std::to_string(state.caret) + ", selection " +
           std::to_string(state.selStart) + ".." + std::to_string(state.selEnd);
}

class WriterNavigatorTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        PlatAccess_InstallFrontProvider();
        ASSERT_TRUE(writer.start(WRITER_HOST_PATH, {"--view-text", "Dear Sir\nthe quick brown"}));
        std::string line;
        ASSERT_TRUE(writer.readLine(&line, kStartSeconds, false));
        ASSERT_EQ(line, "ready " + std::to_string(writer.pid()));
    }

    // The caret updates the factory queued for value changes run, as the
    // program's loop runs them, and free what they hold.
    void TearDown() override { RunLoop_RunInMode(nullptr, nullptr, 0, false); }

    // Waits until the paragraph with the caret reads text with the caret at
    // caret (-1: anywhere) and the selection [selStart, selEnd) (-1: any).
    void expectParagraph(const std::string &text, int caret, int selStart = -1, int selEnd = -1) {
        DeskTextState state;
        EXPECT_TRUE(DeskWaitUntil([&]() {
            return DeskReadFocusedText(writer.pid(), &state) && state.text == text &&
                   (caret < 0 || state.caret == caret) &&
                   (selStart < 0 || (state.selStart == selStart && state.selEnd == selEnd));
        })) << describe(state);
    }

    // The factory's navigator for the focus, once the focus is on a
    // paragraph of the word processor; null when it makes none.
    CTextNavigatorW *factoryNavigator() {
        int pid = -1;
        DeskWaitUntil([&]() {
            PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
            bool ours =
                focused != nullptr && PlatAccess_GetPid(focused, &pid) && pid == writer.pid();
            PlatAccess_Release(&focused);
            return ours;
        });
        EXPECT_EQ(pid, writer.pid());
        return TNF_CreateTextNavigatorForCurrentFocus();
    }

    TestChild writer;
};

TEST_F(WriterNavigatorTest, ParagraphsAreEditableTextForTheFactoryAndTheNavigator) {
    expectParagraph("Dear Sir", 0);

    // The paragraph with the caret is an editable text control.
    EXPECT_EQ(FL_IsCurrentFocusReadOnly(), 0);
    PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(CAxTextNavigatorW::IsMutableAXText(focused), 1);
    char name[64];
    ASSERT_EQ(PlatAccess_GetAppName(focused, name, sizeof name), 1);
    PlatAccess_Release(&focused);

    // The factory's navigator reads the first paragraph alone, in its own
    // offsets.
    CTextNavigatorW *first = factoryNavigator();
    ASSERT_NE(first, nullptr) << "no navigator for '" << name << "'";
    int start = -1, end = -1;
    ASSERT_TRUE(first->GetDocumentLimits(&start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 8);
    CFlexStr<unsigned short> text;
    ASSERT_TRUE(first->GetDocumentText(text, 0, 8));
    EXPECT_EQ(TestText(text), u"Dear Sir");
    TNF_DisposeTextNavigator(first);

    // The caret goes to the end of the document: the focus moves to the
    // second paragraph, and a new navigator follows it there.
    ASSERT_TRUE(DeskPressCombo("ctrl+End"));
    expectParagraph("the quick brown", 15);
    CTextNavigatorW *nav = factoryNavigator();
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->GetDocumentLimits(&start, &end));
    EXPECT_EQ(end, 15);
    ASSERT_TRUE(nav->GetHighlightRange(&start, &end));
    EXPECT_EQ(start, 15);
    EXPECT_EQ(end, 15);

    // The word at the caret, as the prediction's context reads it.
    int wordStart = -1, wordEnd = -1;
    ASSERT_TRUE(nav->FindCurrentWord(15, &wordStart, &wordEnd));
    EXPECT_EQ(wordStart, 10);
    EXPECT_EQ(wordEnd, 15);
    ASSERT_TRUE(nav->GetDocumentText(text, wordStart, wordEnd));
    EXPECT_EQ(TestText(text), u"brown");

    // A selection set through the navigator shows in the word processor,
    // and the selected text reads back; replacing it edits the paragraph.
    ASSERT_TRUE(nav->SetHighlightRange(4, 9));
    expectParagraph("the quick brown", -1, 4, 9);
    CFlexStr<unsigned short> selected;
    ASSERT_TRUE(nav->GetSelectedTextNoIndex(selected));
    EXPECT_EQ(TestText(selected), u"quick");
    ASSERT_TRUE(nav->ReplaceSelectedText(TestWide(u"slow")));
    expectParagraph("the slow brown", -1);

    // The caret alone, also right after an insertion, which leaves the
    // word processor with an empty selection whose anchor would otherwise
    // stay behind.
    ASSERT_TRUE(nav->SetHighlightRange(2, 2));
    expectParagraph("the slow brown", 2, 2, 2);
    ASSERT_TRUE(nav->SetHighlightRange(5, 7));
    expectParagraph("the slow brown", 7, 5, 7);
    ASSERT_TRUE(nav->SetHighlightRange(14, 14));
    expectParagraph("the slow brown", 14, 14, 14);
    TNF_DisposeTextNavigator(nav);
}

}  // namespace
