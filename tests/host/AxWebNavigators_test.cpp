// Tests of the web navigators against a real browser: Chromium with its
// renderer's accessibility forced on, showing a small local page, on the
// headless desktop. The page has a navigation landmark, a main landmark
// with a heading and three paragraphs (one with bold text and an image in
// the middle of a word), so that the tests see landmarks, blocks, runs of
// several elements and an embedded image.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <typeinfo>

#include "host/AxSafariNavigator.h"
#include "host/AxWebAreaNavigator.h"
#include "host/AxWebText.h"
#include "host/TNF.h"
#include "platform/RunLoop.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

const char kPage[] =
    "<!DOCTYPE html><html><head><title>Page</title></head><body>"
    "<nav><p>Menu link</p></nav>"
    "<main><h1>Title here</h1>"
    "<p>First paragraph. It has two sentences.</p>"
    "<p>Second <b>bold</b> para<img src=\"missing.png\" alt=\"pic\">graph.</p>"
    "<p>Last.</p></main>"
    "</body></html>";

// The main landmark's text as the page navigator numbers it: one position
// per line break between blocks and one for the image (U+FFFC).
const std::u16string kMainText =
    u"Title here\nFirst paragraph. It has two sentences.\nSecond bold para\uFFFCgraph.\nLast.";
// The whole web area's text as the web-area navigator numbers it: with the
// navigation landmark, and without a position for the image.
const std::u16string kAreaText =
    u"Menu link\nTitle here\nFirst paragraph. It has two sentences.\nSecond bold "
    u"paragraph.\nLast.";

// The delimiter sets the navigator factory gives every navigator.
const std::u16string kSentenceSet = u".!?\r\n";
const std::u16string kWordSet = u" ,.!-\r\n";

// Seconds the browser may take to start and show the page on a loaded
// machine.
constexpr double kBrowserDeadline = 40.0;

std::u16string textOf(const CFlexStr<unsigned short> &s) { return TestText(s); }

int positionOf(const std::u16string &text, const std::u16string &what) {
    return (int)text.find(what);
}

class AxWebNavigatorTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        const char *dir = getenv("TAVIX_DESKTOP_DIR");
        ASSERT_NE(dir, nullptr);
        std::string page = std::string(dir) + "/page.html";
        std::ofstream(page) << kPage;
        PlatAccess_InstallFrontProvider();
        // The browser refuses its sandbox to root; the page is our own file.
        ASSERT_TRUE(browser.start(
            CHROMIUM_PATH,
            {CHROMIUM_PATH, "--no-sandbox", "--force-renderer-accessibility",
             "--user-data-dir=" + std::string(dir) + "/chr", "--no-first-run", "--disable-gpu",
             "--password-store=basic", "--disable-extensions", "--app=file://" + page}));
        // Ready when the focused element is the page and its text is there.
        ASSERT_TRUE(DeskWaitUntil(
            [&]() {
                PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
                AxWebTextList list;
                bool ready = focused != nullptr &&
                             CAxNavigatorW::IsElementOfRole(focused, kPlatAccessRoleWebArea) &&
                             list.Build(focused, false) && list.Count() >= 6;
                PlatAccess_Release(&focused);
                return ready;
            },
            kBrowserDeadline))
            << "the browser did not show the page";
    }

    void TearDown() override {
        if (browser.pid() > 0) {
            ::kill(browser.pid(), SIGTERM);
            if (browser.waitExit(kDeskDeadlineSeconds) < 0) browser.kill();
        }
    }

    static void bind(CTextNavigatorW &nav) {
        nav.SetDelimiters(TestWide(kSentenceSet), TestWide(kWordSet));
    }

    TestChild browser;
};

// The page navigator binds to the main landmark: its limits and text cover
// the main content only, the image takes a position that the text read
// leaves out, and the base's sentence work runs over the page's text.
TEST_F(AxWebNavigatorTest, PageNavigatorReadsTheMainContent) {
    CAxSafariNavigatorW nav;
    bind(nav);
    ASSERT_EQ(nav.Init(), 1);
    EXPECT_EQ(nav.IsTargetValid(), 1);
    EXPECT_EQ(CAxNavigatorW::IsElementOfRole(nav.Element(), kPlatAccessRoleLandmark), 1);
    int start = -7, end = -7;
    ASSERT_TRUE(nav.GetDocumentLimits(&start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, (int)kMainText.size());

    CFlexStr<unsigned short> text;
    ASSERT_TRUE(nav.GetDocumentTextWithRefresh(text, 0, end));
    std::u16string withoutImage = kMainText;
    withoutImage.erase(withoutImage.find(u'\uFFFC'), 1);
    EXPECT_EQ(textOf(text), withoutImage);
    // The paragraph with the image: the range is reported whole, the text
    // is one unit shorter.
    int second = positionOf(kMainText, u"Second");
    int gotStart = -7, gotEnd = -7;
    ASSERT_TRUE(nav.GetDocumentSubRangeText(second, second + 23, text, 2000, &gotStart, &gotEnd));
    EXPECT_EQ(textOf(text), u"Second bold paragraph.");
    EXPECT_EQ(gotStart, second);
    EXPECT_EQ(gotEnd, second + 23);

    // The current sentence at "two" is the second of its paragraph.
    int two = positionOf(kMainText, u"two");
    int it = positionOf(kMainText, u"It has");
    ASSERT_TRUE(nav.FindCurrentSentence(two, &start, &end));
    EXPECT_EQ(start, it);
    EXPECT_EQ(end, it + 21);

    // Selecting in the page and reading it back.
    ASSERT_TRUE(nav.SetHighlightRange(it, it + 21));
    EXPECT_TRUE(DeskWaitUntil([&]() {
        return nav.GetHighlightRange(&start, &end) && start == it && end == it + 21;
    })) << start
        << ".." << end;
    ASSERT_TRUE(nav.GetSelectedTextNoIndex(text));
    EXPECT_EQ(textOf(text), u"It has two sentences.");
    // The previous sentence, through the page's selection.
    ASSERT_TRUE(nav.HighlightPreviousSentence());
    int first = positionOf(kMainText, u"First");
    EXPECT_TRUE(DeskWaitUntil([&]() {
        return nav.GetHighlightRange(&start, &end) && start == first && end == first + 16;
    })) << start
        << ".." << end;
    // A range across two paragraphs cannot be selected here.
    EXPECT_FALSE(nav.SetHighlightRange(first, second + 3));
    EXPECT_EQ(nav.Close(), 1);
    EXPECT_EQ(nav.IsTargetValid(), 1);
}

// The navigator factory, which does not know the browser by name, gives a
// focused page of it the page navigator, ready with the factory's
// delimiters.
TEST_F(AxWebNavigatorTest, FactoryGivesAnUnnamedBrowsersPageThePageNavigator) {
    CTextNavigatorW *navigator = TNF_CreateTextNavigatorForCurrentFocus();
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(typeid(*navigator), typeid(CAxSafariNavigatorW));
    int start = -1, end = -1;
    ASSERT_TRUE(navigator->GetDocumentLimits(&start, &end));
    EXPECT_EQ(end, (int)kMainText.size());
    EXPECT_TRUE(navigator->IsDelimiter(1, '?'));
    TNF_DisposeTextNavigator(navigator);
}

// The web-area navigator's list over the whole page: one record per run,
// a line break after each block, no positions for the image, and the text
// across blocks joined with one "\n".
TEST_F(AxWebNavigatorTest, WebAreaNavigatorListsTheRuns) {
    PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
    unsigned char flag = 7;
    EXPECT_EQ(CAxWebAreaNavigatorW::IsInWebArea(focused, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(CAxWebAreaNavigatorW::IsInWebArea(focused, nullptr), 1);
    EXPECT_EQ(CAxSafariNavigatorW::IsInWebArea(focused), 1);
    PlatAccess_Release(&focused);

    CAxWebAreaNavigatorW nav;
    bind(nav);
    ASSERT_EQ(nav.Init(), 1);
    const AxWebTextList &list = nav.TextElements();
    ASSERT_GE(list.Count(), 6);
    // "Menu link" closes its paragraph: one break position.
    EXPECT_EQ(list.At(0).end - list.At(0).start, 9);
    EXPECT_EQ(list.At(0).endWithBreak, list.At(0).end + 1);
    int start = -7, end = -7;
    ASSERT_TRUE(nav.GetDocumentLimits(&start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, (int)kAreaText.size());
    CFlexStr<unsigned short> text;
    ASSERT_TRUE(nav.GetDocumentText(text, 0, end));
    EXPECT_EQ(textOf(text), kAreaText);
    int gotStart = -7, gotEnd = -7;
    ASSERT_TRUE(nav.GetDocumentSubRangeText(5, 15, text, 4, &gotStart, &gotEnd));
    EXPECT_EQ(textOf(text), u"link");
    EXPECT_EQ(gotEnd, 9);
    ASSERT_TRUE(nav.GetDocumentSubRangeText(5, 15, text, 2000, &gotStart, &gotEnd));
    EXPECT_EQ(textOf(text), u"link\nTitle");

    // Words and sentences through the base, across the image.
    int para = positionOf(kAreaText, u"paragraph.\nLast");
    ASSERT_TRUE(nav.FindCurrentWord(para + 3, &start, &end));
    EXPECT_EQ(start, para);
    EXPECT_EQ(end, para + 9);
    int second = positionOf(kAreaText, u"Second");
    ASSERT_TRUE(nav.FindCurrentSentence(para, &start, &end));
    EXPECT_EQ(start, second);
    EXPECT_EQ(end, para + 10);

    // Selection set and read through the runs' elements, inside one run
    // and across the bold run of the same paragraph.
    ASSERT_TRUE(nav.SetHighlightRange(second, para + 10));
    EXPECT_TRUE(DeskWaitUntil([&]() {
        return nav.GetHighlightRange(&start, &end) && start == second && end == para + 10;
    })) << start
        << ".." << end;
    ASSERT_TRUE(nav.GetSelectedTextNoIndex(text));
    EXPECT_EQ(textOf(text), u"Second bold paragraph.");
    // Outside the list: nothing changes, and that is no failure.
    EXPECT_EQ(nav.SetHighlightRange(500, 600), 1);

    // A burst of changes costs one rebuild, 0.1 s after the last.
    int builds = nav.BuildCount();
    for (int i = 0; i < 3; i++) nav.CreateTextElementListWithDelay();
    RunLoop_RunInMode(RunLoop_Current(), kRunLoopDefaultMode, 0.05, false);
    EXPECT_EQ(nav.BuildCount(), builds);
    EXPECT_TRUE(DeskWaitUntil([&]() {
        RunLoop_RunInMode(RunLoop_Current(), kRunLoopDefaultMode, 0.05, false);
        return nav.BuildCount() > builds;
    }));
    RunLoop_RunInMode(RunLoop_Current(), kRunLoopDefaultMode, 0.3, false);
    EXPECT_EQ(nav.BuildCount(), builds + 1);
    EXPECT_EQ(nav.TextElements().DocumentEnd(), (int)kAreaText.size());

    // Close empties the list and keeps the element.
    EXPECT_EQ(nav.Close(), 1);
    EXPECT_EQ(nav.TextElements().Count(), 0);
    EXPECT_EQ(nav.IsTargetValid(), 1);
    ASSERT_TRUE(nav.GetHighlightRange(&start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

}  // namespace
