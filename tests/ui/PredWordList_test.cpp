// Tests of the prediction list model over a fake panel table: no display.
// The fake measures every unit as 8 points wide and lines as 20 high, so
// avgW = 8, avgH = 20, the row margin e = 4, a row 24 high, the marker
// width m = 18 and a row number 16 wide. The list area's top-left is at
// (100, 200) on the desktop, the sub-list's entries start at (401, 201).
// The controller is a recorder of UILink calls; the timers run on the
// thread's run loop under a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/lockmode/KXR.h"
#include "platform/RunLoop.h"
#include "tests/support/TestText.h"
#include "ui/logic/PredViewOps.h"
#include "ui/logic/PredWordList.h"
#include "ui/logic/UILink.h"

namespace {

// State behind the fake operations. Their lambdas capture nothing and reach it by name, so it has
// to be global. SetUp assigns a fresh value, so nothing a test leaves here reaches the next one.
struct Fake {
    int inited = 0, titled = 1, visible = 0, explVisible = 0, subVisible = 0;
    int failMeasure = 0;  // getTextSize fails
    int explRoom = 1;     // showExpl finds room to show the panel
    int updates = 0;
    // The last range passed to hiliteExplRange: -1 until the first call, and 0 units once the
    // selection is dropped.
    int rangeStart = -1, rangeUnits = -1;
    int moveToX = -1, moveToY = -1, caretX = -1, caretY = -1;
} fake;

// Controller calls as short texts, in the order they came. Comparing the whole list checks the
// order and also that no further recorded call was made.
std::vector<std::string> events;
// Seconds, as read by the run loop's clock. Within a test it moves only through advance().
double fakeNow = 1000.0;

// Units from 128 up become '?' and null gives an empty string.
std::string ascii(const unsigned short *text) {
    std::string out;
    for (; text && *text; text++) out.push_back(*text < 128 ? (char)*text : '?');
    return out;
}

// The braces start the table zeroed. Answers come from `fake`, so a test can change how the panels
// behave after SetUp by setting a field such as failMeasure.
PredViewOps fakeOps() {
    PredViewOps ops{};
    ops.init = [](const unsigned short *, int, int, int) { return fake.inited = 1; };
    ops.deinit = [] { fake.inited = 0; };
    ops.isInitialized = [] { return fake.inited; };
    ops.setFont = [](const unsigned short *, int, int, int) { return 1; };
    ops.getAverageCharSize = [](int *w, int *h) {
        if (w) *w = 8;
        if (h) *h = 20;
        return 1;
    };
    // The width depends on the number of units alone, so "abcd" is 32 wide whatever the font, and
    // the layout tests can be worked out by hand.
    ops.getTextSize = [](const unsigned short *text, int *w, int *h) {
        if (fake.failMeasure) return 0;
        int n = 0;
        while (text && text[n]) n++;
        if (w) *w = 8 * n;
        if (h) *h = 20;
        return 1;
    };
    ops.setTitled = [](int on) {
        fake.titled = on;
        return 1;
    };
    ops.isTitled = [] { return fake.titled; };
    ops.updateDisplay = [] {
        fake.updates++;
        return 1;
    };
    ops.subListUpdateDisplay = [] { return 1; };
    ops.show = [] { return fake.visible = 1; };
    ops.hide = [] {
        fake.visible = 0;
        return 1;
    };
    ops.isVisible = [] { return fake.visible; };
    // Answers 1 even when explRoom is 0 and nothing opens, so whether the panel is there has to be
    // asked through isExplVisible.
    ops.showExpl = [] {
        if (fake.explRoom) fake.explVisible = 1;
        return 1;
    };
    ops.hideExpl = [] {
        fake.explVisible = 0;
        return 1;
    };
    ops.isExplVisible = [] { return fake.explVisible; };
    ops.hiliteExplRange = [](int start, int n) {
        fake.rangeStart = start;
        fake.rangeUnits = n;
        return fake.explVisible;
    };
    ops.subListShow = [] { return fake.subVisible = 1; };
    ops.subListHide = [] {
        fake.subVisible = 0;
        return 1;
    };
    ops.isSubListVisible = [] { return fake.subVisible; };
    ops.moveTo = [](int x, int y) {
        fake.moveToX = x;
        fake.moveToY = y;
        return 1;
    };
    // Answers 0 while the panel is titled and then records no position.
    ops.moveToCaret = [](int x, int y) {
        if (fake.titled) return 0;
        fake.caretX = x;
        fake.caretY = y;
        return 1;
    };
    // Only the origin matches the conversion below; 10 x 10 is not the list's size. A pointer at
    // (110, 260), which is local (10, 60), still finds row 2, so hits go by the laid-out rows.
    ops.getRect = [](int *x, int *y, int *w, int *h) {
        if (x) *x = 100;
        if (y) *y = 200;
        if (w) *w = 10;
        if (h) *h = 10;
        return 1;
    };
    ops.vscreenToLocal = [](int x, int y, int *lx, int *ly) {
        *lx = x - 100;
        *ly = y - 200;
        return 1;
    };
    // Desktop (410, 231) becomes local (9, 30), which lies in the second entry of 24 high.
    ops.subListVScreenToLocal = [](int x, int y, int *lx, int *ly) {
        *lx = x - 401;
        *ly = y - 201;
        return 1;
    };
    return ops;
}

// Records the calls the tests compare. cancelSpeech and showDefinition succeed without an event,
// so the expected lists show no trace of them.
UILinkCalls recorder() {
    UILinkCalls calls{};
    calls.selectPrediction = [](int index) {
        events.push_back("select " + std::to_string(index));
        return 1;
    };
    calls.selectSubListText = [](const unsigned short *text) {
        events.push_back("subselect " + ascii(text));
        return 1;
    };
    calls.predictionHighlighted = [](int index, int byMouse) {
        events.push_back("hilite " + std::to_string(index) + (byMouse ? " mouse" : ""));
        return 1;
    };
    calls.speak = [](const unsigned short *text, int mode) {
        events.push_back("speak" + std::to_string(mode) + " " + ascii(text));
        return 1;
    };
    calls.cancelSpeech = [] { return 1; };
    calls.showDefinition = [] { return 1; };
    calls.predWndMovedByUser = [] {
        events.push_back("moved");
        return 1;
    };
    // Only flag bit 1 has a colour. Otherwise the answer is 0 and r, g and b are left as they
    // were.
    calls.getPredWordColorForFlags = [](int flags, unsigned char *r, unsigned char *g,
                                        unsigned char *b, unsigned char *) {
        if (!(flags & 1)) return 0;
        *r = 0x66, *g = 0, *b = 0xcc;
        return 1;
    };
    return calls;
}

// The model under test is a set of global functions, not an object, so its settings outlive a
// test. TearDown therefore puts them back, and a test may change orientation, numbering or
// switches without tidying up.
class PredWordList : public testing::Test {
protected:
    void SetUp() override {
        fake = Fake{};
        events.clear();
        fakeNow = 1000.0;
        RunLoop_SetClock([] { return fakeNow; });
        UILinkCalls calls = recorder();
        UIL_Install(&calls);
        PredViewOps ops = fakeOps();
        // Has to come before PWL_Init, which creates the panels through this table; once they
        // exist a new table is refused.
        ASSERT_TRUE(PWL_SetViewOps(&ops));
        ASSERT_TRUE(PWL_Init(TestWide(u"Calibri"), 16, 0, 0));
        // Only a request: the panel stays off screen until a fill brings words.
        PWL_SetVisible(1);
    }
    void TearDown() override {
        // The maximum can be set only while the panels exist, so this goes before PWL_Deinit. The
        // operations table can be replaced only when they are gone, so that goes after it.
        PWL_SetMaxNumOfWords(5);
        PWL_Deinit();
        PWL_SetViewOps(nullptr);
        PWL_SetHorizontal(0);
        PWL_SetListedWithNum(0);
        PWL_SetRespondToMouse(1);
        PWL_SetEnableExplDisplay(1);
        PWL_SetEnableSubListDisplay(1);
        UIL_Install(nullptr);
        RunLoop_SetClock(nullptr);
        // Clears the lock settings and then takes the lock off; left on, it would force the title
        // back in later tests.
        KXR_BeginEditing();
        KXR_ClearAll();
        KXR_EndEditing();
        KXR_SetLocked(0);
    }

    // The controller's refill: words and attached texts each followed by TAB.
    static int fill(const std::vector<std::u16string> &words,
                    const std::vector<std::u16string> &atts = {}) {
        std::u16string w, a;
        for (const auto &word : words) w += word + u"\t";
        for (const auto &att : atts) a += att + u"\t";
        PWL_BeginAddingWords();
        int rc = PWL_AddGroupOfWords(TestWide(w), 9);
        // Attached texts go in after the words, as they need rows to belong to, and before
        // PWL_EndAddingWords, which locks the contents against them.
        if (!atts.empty()) PWL_SetGroupOfAttTxts(TestWide(a), 9);
        int end = PWL_EndAddingWords();
        // Leaves no row hilited and then drops any event this caused, so that `events` holds only
        // what the test itself brings about.
        PWL_ClearHilite();
        events.clear();
        // False when a word was left out or when the rows could not be measured.
        return rc && end;
    }

    // Moves the fake clock and lets due timers fire.
    static void advance(double seconds) {
        fakeNow += seconds;
        // A single pass without waiting. Only timers due at the new fakeNow fire, and a test that
        // advances 10 s takes no such time.
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
    }

    // PWL_GetCount reads 0 until PWL_EndAddingWords, so this gives the words only after the fill
    // has ended.
    static std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int i = 0; i < PWL_GetCount(); i++) out.push_back(ascii(PWL_GetWordAt(i)));
        return out;
    }
};

using Strings = std::vector<std::string>;

// Filling: separators, the maximum count, the 63-unit limit, partial fills.
TEST_F(PredWordList, RefillKeepsWhatFitsAndReportsTheRest) {
    const std::u16string w63(63, u'x'), w64(64, u'y');
    const std::string s63(63, 'x');
    // rc turns 0 when something is left out, but the rows taken before it stay: six words at
    // maximum 5 give a to e. A word of 64 units ends the call, so the b after it is not taken
    // either. The last field needs no separator behind it.
    struct {
        const char *name;
        std::u16string buffer;
        int max;
        int rc;
        Strings rows;
    } const cases[] = {
        {"plain", u"a\tb\tc\t", 5, 1, {"a", "b", "c"}},
        {"empty fields make no rows", u"\t\ta\t\t\tb", 5, 1, {"a", "b"}},
        {"no words", u"", 5, 1, {}},
        {"more than the maximum", u"a\tb\tc\td\te\tf\t", 5, 0, {"a", "b", "c", "d", "e"}},
        {"maximum 9",
         u"1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t",
         9,
         0,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"maximum 0", u"a\t", 0, 0, {}},
        {"63 units", w63 + u"\tb", 5, 1, {s63, "b"}},
        {"64 units stop the refill", u"a\t" + w64 + u"\tb", 5, 0, {"a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the refill, because it bounds how many words that refill takes.
        ASSERT_TRUE(PWL_SetMaxNumOfWords(c.max));
        ASSERT_TRUE(PWL_BeginAddingWords());
        EXPECT_EQ(PWL_AddGroupOfWords(TestWide(c.buffer), 9), c.rc);
        EXPECT_EQ(PWL_GetCount(), 0) << "the count reads 0 while the list is being filled";
        EXPECT_TRUE(PWL_EndAddingWords());
        EXPECT_EQ(rows(), c.rows);
        // One past the last row answers null; for an empty list that is index 0.
        EXPECT_EQ(PWL_GetWordAt((int)c.rows.size()), nullptr);
    }
    PWL_SetMaxNumOfWords(5);
    // Locked contents refuse words, a null buffer is refused.
    EXPECT_FALSE(PWL_AddGroupOfWords(TestWide(u"z"), 9));
    PWL_BeginAddingWords();
    EXPECT_FALSE(PWL_AddGroupOfWords(nullptr, 9));
    // The accepted range is 0 to 9, and both ends occur in the cases above.
    EXPECT_FALSE(PWL_SetMaxNumOfWords(10));
    EXPECT_FALSE(PWL_SetMaxNumOfWords(-1));
}

// Attached texts: sub-lists, examples split into lines, the switches.
TEST_F(PredWordList, AttachedTextsBecomeSubListsOrExampleLines) {
    // Text starting with '#' is stored whole as a sub-list, but dropped if a blank or nothing
    // follows the '#'. Other text is an example: a CR is inserted after a sentence mark and its
    // blanks, replacing nothing, so the 9 units of "Go.  Now." become 10. At the very end "Go. "
    // stays whole, while "Go.  " gets its CR between the two blanks.
    struct {
        const char *name;
        std::u16string text;
        int subLists, examples;
        std::u16string stored;
    } const cases[] = {
        {"sub-list", u"#a,b", 1, 1, u"#a,b"},
        {"'#' and a space", u"# a,b", 1, 1, u""},
        {"lone '#'", u"#", 1, 1, u""},
        {"sub-lists off", u"#a,b", 0, 1, u""},
        {"two spaces after a sentence", u"Go.  Now.", 1, 1, u"Go.  \rNow."},
        {"one blank after each mark", u"Hi! You? Me.", 1, 1, u"Hi! \rYou? \rMe."},
        {"a line break is kept before the CR", u"No.\nYes", 1, 1, u"No.\n\rYes"},
        {"mark at the end", u"Go.", 1, 1, u"Go."},
        {"mark and blank at the end", u"Go. ", 1, 1, u"Go. "},
        {"mark and two spaces at the end", u"Go.  ", 1, 1, u"Go. \r "},
        {"no blank after the mark", u"3.5 m", 1, 1, u"3.5 m"},
        {"examples off", u"Go.  Now.", 1, 0, u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The switches act when a text is stored, so they have to be set before the fill.
        PWL_SetEnableSubListDisplay(c.subLists);
        PWL_SetEnableExplDisplay(c.examples);
        fill({u"w"}, {c.text});
        EXPECT_EQ(TestText(PWL_GetAttTxtAt(0)), c.stored);
    }
}

// Runs without the fixture, since the search needs neither panels nor rows. A match has to be a
// whole word, bounded for instance by a blank, a full stop or an apostrophe, and letter case is
// ignored. Starts count from 0: in the first text "there" is at 3 and "There" at 10.
TEST(PredWordListExample, WholeWordOccurrencesOfTheRowsWord) {
    struct {
        std::u16string text, word;
        std::vector<int> starts;
    } const cases[] = {
        {u"Go there. There it is.", u"there", {3, 10}},  // twice, any case
        {u"Therefore not here.", u"there", {}},          // inside a longer word
        {u"there", u"there", {0}},                       // the whole text
        {u"it's there's", u"there", {5}},                // an apostrophe delimits
        {u"the", u"there", {}},                          // longer than the text
        {u"x", u"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        int starts[8] = {};
        int found = PWL_FindWordInExample(TestWide(c.text), TestWide(c.word), starts, 8);
        // PWL_FindWordInExample may return more than the room it was given, so this copy holds
        // only while no case has over 8 matches.
        EXPECT_EQ(std::vector<int>(starts, starts + found), c.starts);
    }
    int one[1];
    EXPECT_EQ(PWL_FindWordInExample(TestWide(u"a a a"), TestWide(u"a"), one, 1), 3)
        << "counts beyond the room it writes";
    EXPECT_EQ(PWL_FindWordInExample(nullptr, TestWide(u"a"), one, 1), 0);
}

// Unlike in the word buffer, an empty field keeps its place: "three" reaches row 2 and row 1 stays
// without text. A field beyond the last row is ignored and does not fail the call.
TEST_F(PredWordList, AttachedTextFieldsGoToRowsInOrder) {
    PWL_BeginAddingWords();
    PWL_AddGroupOfWords(TestWide(u"a\tb\tc\t"), 9);
    // Field 2 is empty, field 4 has no row.
    EXPECT_TRUE(PWL_SetGroupOfAttTxts(TestWide(u"one\t\tthree\tfour"), 9));
    EXPECT_EQ(TestText(PWL_GetAttTxtAt(0)), u"one");
    EXPECT_EQ(TestText(PWL_GetAttTxtAt(1)), u"");
    EXPECT_EQ(TestText(PWL_GetAttTxtAt(2)), u"three");
    // 1023 units fit, 1024 end the call; the fields before stay.
    EXPECT_TRUE(PWL_SetGroupOfAttTxts(TestWide(std::u16string(1023, u'e')), 9));
    EXPECT_EQ(TestText(PWL_GetAttTxtAt(0)).size(), 1023u);
    // Fields are stored one at a time, so "x" has already replaced row 0's 1023 units when the
    // long field ends the call.
    EXPECT_FALSE(PWL_SetGroupOfAttTxts(TestWide(u"x\t" + std::u16string(1024, u'e')), 9));
    EXPECT_EQ(TestText(PWL_GetAttTxtAt(0)), u"x");
    // The flags come first, then the row. Row 2 is the last one, so row 3 below is refused.
    EXPECT_TRUE(PWL_SetFlagsAt(4, 2));
    EXPECT_FALSE(PWL_SetFlagsAt(4, 3));
    PWL_EndAddingWords();
    EXPECT_FALSE(PWL_SetGroupOfAttTxts(TestWide(u"late"), 9)) << "locked";
    int flags = 0;
    EXPECT_TRUE(PWL_GetFlagsAt(&flags, 2));
    EXPECT_EQ(flags, 4);
}

// Layout from the average character size, both orientations, with and
// without numbers and attached texts.
TEST_F(PredWordList, LayoutFollowsTheAverageCharacterSize) {
    struct Rect {
        int x, y, w, h;
    };
    // A row is as wide as its text plus 2 avgW: "abcd" takes 32 + 16 = 48. In a vertical list all
    // rows share the widest one's width. In a horizontal list each row has its own, and only a row
    // with an attached text has room for the marker: 48 + 16 + 18 = 82 for row 1, but 112 + 16 =
    // 128 for row 2. The sum 48 + 82 + 128 = 258 is past the minimum of 200.
    struct {
        const char *name;
        int horizontal, numbered, withAtt;
        std::vector<Rect> rows;
        int listW, listH;
    } const cases[] = {
        // Widest word 96 + 2 avgW; height raised to 5 rows of 24.
        {"vertical", 0, 0, 0, {{0, 0, 112, 24}, {0, 24, 112, 24}, {0, 48, 112, 24}}, 112, 120},
        // + number 16 + marker 18 for all rows once one has an attached text.
        {"vertical numbered, attached",
         0,
         1,
         1,
         {{0, 0, 146, 24}, {0, 24, 146, 24}, {0, 48, 146, 24}},
         146,
         120},
        // Rows side by side; width raised to 25 avgW.
        {"horizontal", 1, 0, 0, {{0, 0, 32, 24}, {32, 0, 48, 24}, {80, 0, 112, 24}}, 200, 24},
        {"horizontal numbered, attached",
         1,
         1,
         1,
         {{0, 0, 48, 24}, {48, 0, 82, 24}, {130, 0, 128, 24}},
         258,
         24},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the fill, whose end measures the rows for the orientation and numbering then
        // in force.
        PWL_SetHorizontal(c.horizontal);
        PWL_SetListedWithNum(c.numbered);
        ASSERT_TRUE(
            fill({u"ab", u"abcd", u"abcdefghijkl"}, {u"", c.withAtt ? u"An example." : u"", u""}));
        for (int i = 0; i < 3; i++) {
            int x, y, w, h, n;
            ASSERT_TRUE(PWL_GetWordDimensionsAt(i, &x, &y, &w, &h, &n));
            EXPECT_EQ(x, c.rows[i].x) << i;
            EXPECT_EQ(y, c.rows[i].y) << i;
            EXPECT_EQ(w, c.rows[i].w) << i;
            EXPECT_EQ(h, c.rows[i].h) << i;
            // The number's width is given separately although w already includes it.
            EXPECT_EQ(n, c.numbered ? 16 : 0);
        }
        int w = 0, h = 0;
        ASSERT_TRUE(PWL_GetDimension(&w, &h));
        EXPECT_EQ(w, c.listW);
        EXPECT_EQ(h, c.listH);
    }
    // With nowhere to write either size, the call reports failure.
    EXPECT_FALSE(PWL_GetDimension(nullptr, nullptr));
}

TEST_F(PredWordList, MinimumSizesAndAFailedMeasurement) {
    int w = 0, h = 0;
    // A vertical list is at least 10 avgW = 80 wide and as high as the maximum count of rows, 9 x
    // 24 = 216. A maximum of 0 falls back to 5 avgH = 100. A horizontal list is at least 25 avgW =
    // 200 by one avgH, which is 20 and not a row's 24.
    struct {
        int horizontal, max, w, h;
    } const cases[] = {{0, 5, 80, 120}, {0, 9, 80, 216}, {0, 0, 80, 100}, {1, 5, 200, 20}};
    for (const auto &c : cases) {
        PWL_SetHorizontal(c.horizontal);
        PWL_SetMaxNumOfWords(c.max);
        ASSERT_TRUE(PWL_GetMinListSize(&w, &h));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    PWL_SetHorizontal(0);
    PWL_SetMaxNumOfWords(5);
    ASSERT_TRUE(fill({u"abcdefghijklmnopqrst"}));
    PWL_GetDimension(&w, &h);
    // 20 units of 8 plus 2 avgW, 160 + 16, is past the minimum of 80.
    EXPECT_EQ(w, 176);
    // A measurement that fails reports failure and leaves the sizes.
    fake.failMeasure = 1;
    PWL_BeginAddingWords();
    PWL_AddGroupOfWords(TestWide(u"a"), 9);
    EXPECT_FALSE(PWL_EndAddingWords());
    EXPECT_EQ(PWL_GetCount(), 1) << "the words are still shown";
}

// Row 1 holds an example and row 2 a sub-list. Both markers are centred on the row's middle and on
// a point avgW + q = 8 + 5 in from its right edge; x and y return that centre.
TEST_F(PredWordList, MarkerShapes) {
    PWL_SetListedWithNum(1);
    ASSERT_TRUE(fill({u"ab", u"abcd", u"abcdefghijkl"}, {u"", u"An example.", u"#x,y"}));
    // Row 1: x 0, y 24, 146 x 24: right edge 146, middle 36; q 5, side 10,
    // base 146 - 8 - 5 = 133.
    PWLPoint v[4];
    int x, y;
    ASSERT_TRUE(PWL_GetArrowVerticesAt(1, v, &x, &y));
    // The upright side runs from 36 - 5 to 36 + 5 at x 129 and the tip is at 137, each 4 away from
    // the centre 133. The tip comes last.
    EXPECT_EQ(std::vector<int>({v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, x, y}),
              std::vector<int>({129, 31, 129, 41, 137, 36, 133, 36}));
    ASSERT_TRUE(PWL_GetRhombVerticesAt(2, v, &x, &y));
    // The corners go clockwise from the top, each q = 5 from the centre (133, 60); row 2 spans y
    // 48 to 72.
    EXPECT_EQ(std::vector<int>({v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, v[3].x, v[3].y}),
              std::vector<int>({133, 55, 138, 60, 133, 65, 128, 60}));
    // Horizontal: row 1 at x 48, 82 wide: right 130, middle 12, base 117;
    // the arrow points down.
    PWL_SetHorizontal(1);
    // No refill is needed here: a change of orientation lays the filled rows out anew.
    ASSERT_TRUE(PWL_GetArrowVerticesAt(1, v, &x, &y));
    EXPECT_EQ(std::vector<int>({v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, x, y}),
              std::vector<int>({112, 8, 122, 8, 117, 16, 117, 12}));
    // Index 3 is one past the last row.
    EXPECT_FALSE(PWL_GetArrowVerticesAt(3, v, &x, &y));
}

// Keys along and across the orientation, with the controller told of every
// move.
TEST_F(PredWordList, ArrowKeysStepAroundTheList) {
    // A key function and the row expected to be hilited after it.
    struct Step {
        int (*key)();
        int hilite;
    };
    // With nothing hilited a forward key starts at the first row and a backward key at the last.
    // Keys across the orientation answer 1 as well, but these rows have no attached text to open,
    // so the hilite stays where it is.
    struct {
        const char *name;
        int horizontal;
        std::vector<Step> steps;
    } const cases[] = {
        {"vertical down wraps",
         0,
         {{PWL_ArrowDown, 0}, {PWL_ArrowDown, 1}, {PWL_ArrowDown, 2}, {PWL_ArrowDown, 0}}},
        {"vertical up from none and from the first",
         0,
         {{PWL_ArrowUp, 2}, {PWL_ArrowUp, 1}, {PWL_ArrowUp, 0}, {PWL_ArrowUp, 2}}},
        {"vertical left and right do not move",
         0,
         {{PWL_ArrowDown, 0}, {PWL_ArrowRight, 0}, {PWL_ArrowLeft, 0}}},
        {"horizontal right wraps",
         1,
         {{PWL_ArrowRight, 0}, {PWL_ArrowRight, 1}, {PWL_ArrowRight, 2}, {PWL_ArrowRight, 0}}},
        {"horizontal left from none", 1, {{PWL_ArrowLeft, 2}, {PWL_ArrowLeft, 1}}},
        {"horizontal up and down do not move",
         1,
         {{PWL_ArrowRight, 0}, {PWL_ArrowDown, 0}, {PWL_ArrowUp, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PWL_SetHorizontal(c.horizontal);
        // Also takes the hilite off, so each case starts from none.
        ASSERT_TRUE(fill({u"a", u"b", u"c"}));
        for (const Step &step : c.steps) {
            EXPECT_TRUE(step.key());
            EXPECT_EQ(PWL_GetHiliteIndex(), step.hilite);
        }
    }
    // Each move tells the controller once.
    PWL_SetHorizontal(0);
    fill({u"a", u"b", u"c"});
    PWL_ArrowDown();
    PWL_ArrowDown();
    PWL_HiliteAt(1, 0);  // the same row again: nothing
    PWL_ClearHilite();
    EXPECT_EQ(events, Strings({"hilite 0", "hilite 1", "hilite -1"}));
}

// With a single row, stepping wraps onto the row already hilited, and hiliting the same row again
// tells the controller nothing. The hilite is therefore taken off and put back, which gives the
// events -1 and 0.
TEST_F(PredWordList, OneRowIsHilitedAndSpokenAgain) {
    ASSERT_TRUE(fill({u"only"}));
    PWL_ArrowDown();
    PWL_ArrowDown();
    EXPECT_EQ(PWL_GetHiliteIndex(), 0);
    EXPECT_EQ(events, Strings({"hilite 0", "hilite -1", "hilite 0"}));
}

// The keys need both rows and an ended fill. Failing in either state, they must also leave the
// hilite and the controller alone.
TEST_F(PredWordList, KeysFailWithoutLockedRows) {
    int (*const keys[])() = {PWL_ArrowUp, PWL_ArrowDown, PWL_ArrowLeft, PWL_ArrowRight};
    PWL_Clear();
    for (auto key : keys) EXPECT_FALSE(key());
    PWL_BeginAddingWords();
    PWL_AddGroupOfWords(TestWide(u"a\tb"), 9);
    for (auto key : keys) EXPECT_FALSE(key()) << "unlocked";
    EXPECT_FALSE(PWL_HiliteAt(0, 0));
    EXPECT_EQ(PWL_GetHiliteIndex(), -1);
    EXPECT_TRUE(events.empty());
}

// Opening, stepping through and choosing from the sub-list by keys.
TEST_F(PredWordList, SubListByKeysInBothOrientations) {
    // One script serves both orientations by swapping the keys' parts: prev and next run along the
    // list, open and close across it.
    struct {
        const char *name;
        int horizontal;
        int (*open)();
        int (*close)();
        int (*prev)();
        int (*next)();
    } const cases[] = {
        {"vertical", 0, PWL_ArrowRight, PWL_ArrowLeft, PWL_ArrowUp, PWL_ArrowDown},
        {"horizontal", 1, PWL_ArrowDown, PWL_ArrowUp, PWL_ArrowLeft, PWL_ArrowRight},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PWL_SetHorizontal(c.horizontal);
        ASSERT_TRUE(fill({u"big", u"small"}, {u"#large,,huge,vast", u""}));
        c.next();  // row 0
        events.clear();
        EXPECT_TRUE(c.open());
        EXPECT_TRUE(fake.subVisible);
        EXPECT_TRUE(PWL_IsAttTxtVisible());
        // The text has four fields, and the empty one makes no entry.
        ASSERT_EQ(PWL_SubListGetCount(), 3);
        c.next();
        c.next();
        c.prev();
        c.prev();  // from the first entry to the last
        EXPECT_EQ(PWL_SubListGetHiliteIndex(), 2);
        EXPECT_EQ(PWL_GetHiliteIndex(), 0) << "the list's hilite stays";
        EXPECT_TRUE(c.open()) << "opening again while open does nothing";
        EXPECT_EQ(PWL_SubListGetHiliteIndex(), 2);
        EXPECT_EQ(PWL_Enter(), 0);
        // Opening hilites and speaks nothing; the first next() lands on entry 0. The steps go
        // large, huge, large and then, wrapping, vast. With an entry hilited, PWL_Enter chooses
        // that entry and not the list's row.
        EXPECT_EQ(events, Strings({"speak0 large", "speak0 huge", "speak0 large", "speak0 vast",
                                   "subselect vast"}));
        // Once the sub-list is closed, next() steps the list again, from row 0 to row 1.
        EXPECT_TRUE(c.close());
        EXPECT_FALSE(fake.subVisible);
        events.clear();
        // A row without attached text opens nothing.
        c.next();
        EXPECT_TRUE(c.open());
        EXPECT_FALSE(PWL_IsAttTxtVisible());
        // No sub-list is open for this row, so PWL_Enter chooses the row itself.
        EXPECT_EQ(PWL_Enter(), 0);
        EXPECT_EQ(events, Strings({"hilite 1", "select 1"}));
    }
}

TEST_F(PredWordList, SubListFillLimits) {
    std::u16string many;
    // 33 entries of two units each, one more than the 32 a sub-list holds; the letters start again
    // after z.
    for (int i = 0; i < 33; i++) many += u"w" + std::u16string(1, u'a' + i % 26) + u",";
    // The two limits differ: too many entries fail the call, though the first 32 are kept, while
    // an entry that is too long is cut to 255 units and the call succeeds.
    struct {
        const char *name;
        std::u16string text;
        int rc, count;
        size_t firstUnits;
    } const cases[] = {
        {"two", u"a,b", 1, 2, 1},
        {"empty fields skipped", u",a,,b,", 1, 2, 1},
        {"33 entries", many, 0, 32, 2},
        {"long entry cut to 255", std::u16string(300, u'z') + u",b", 1, 2, 255},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // This call takes the text without its leading '#', and the separator as an argument.
        EXPECT_EQ(PWL_SubListFillContents(TestWide(c.text), ','), c.rc);
        EXPECT_EQ(PWL_SubListGetFilledCount(), c.count);
        EXPECT_EQ(TestText(PWL_SubListGetWordAt(0)).size(), c.firstUnits);
    }
    // A 33-entry sub-list is not shown.
    ASSERT_TRUE(fill({u"a"}, {u"#" + many}));
    // PWL_ShowAttTxt works on the hilited row, so one has to be hilited first.
    PWL_HiliteAt(0, 0);
    EXPECT_FALSE(PWL_ShowAttTxt());
    EXPECT_FALSE(fake.subVisible);
}

// Pointer hover over a vertical list at (100, 200), rows 24 high.
TEST_F(PredWordList, HoverArmsFirstThenHilitesAndKeepsWithinTenPercent) {
    ASSERT_TRUE(fill({u"a", u"b", u"c"}, {u"", u"Go.  Now.", u""}));
    // Each move builds on the one before, so their order matters. Row 2 starts at 248 and 10 % of
    // 24 is 2.4, so 2 points in keeps row 1 and 3 points in moves on. The list is 120 high
    // although its rows take only 72, so it ends at 320 and y 321 is outside.
    struct {
        int y;       // desktop y at x 110
        int inside;  // the answer
        int hilite;
    } const moves[] = {
        {150, 0, -1},          // outside
        {200 + 30, 1, -1},     // entering only arms tracking
        {200 + 31, 1, 1},      // now row 1
        {200 + 48 + 2, 1, 1},  // 2 points (10 % of 24) into row 2: kept
        {200 + 48 + 3, 1, 2},  // beyond: row 2
        {200 + 22, 1, 0},      // far into row 0
        {200 + 121, 0, -1},    // the first event outside clears
    };
    for (const auto &m : moves) {
        SCOPED_TRACE(m.y);
        EXPECT_EQ(PWL_MouseMoved(110, m.y), m.inside);
        EXPECT_EQ(PWL_GetHiliteIndex(), m.hilite);
    }
    // Moves that keep the row cause no event, and the clearing on the way out is not marked as
    // made by the mouse.
    EXPECT_EQ(events, Strings({"hilite 1 mouse", "hilite 2 mouse", "hilite 0 mouse", "hilite -1"}));
}

TEST_F(PredWordList, HoverAlongAHorizontalListKeepsWithinTenPercentOfTheHeight) {
    PWL_SetHorizontal(1);
    // Rows 32 and 48 wide at x 0 and 32.
    ASSERT_TRUE(fill({u"ab", u"abcd"}));
    // The first event inside only arms tracking; the same point once more hilites the row.
    PWL_MouseMoved(110, 210);
    PWL_MouseMoved(110, 210);
    EXPECT_EQ(PWL_GetHiliteIndex(), 0);
    PWL_MouseMoved(100 + 34, 210);  // 2 points past the row's right edge
    EXPECT_EQ(PWL_GetHiliteIndex(), 0);
    // 3 points are over 10 % of the height, 2.4, but under 10 % of the row's width of 32, which is
    // 3.2. This step tells the two rules apart.
    PWL_MouseMoved(100 + 35, 210);
    EXPECT_EQ(PWL_GetHiliteIndex(), 1);
}

TEST_F(PredWordList, HoveringOpensTheAttachedTextAfterASecond) {
    ASSERT_TRUE(fill({u"a", u"b"}, {u"", u"Go.  Now."}));
    PWL_MouseMoved(110, 230);
    PWL_MouseMoved(110, 231);
    ASSERT_EQ(PWL_GetHiliteIndex(), 1);
    EXPECT_TRUE(PWL_IsHilitedByMouse());
    // 0.75 and 0.25 are exact in binary, so the two steps bring the clock to precisely one second
    // after the hilite.
    advance(0.75);
    EXPECT_FALSE(fake.explVisible);
    advance(0.25);
    EXPECT_TRUE(fake.explVisible);
    // Keys do not arm it.
    PWL_ArrowUp();
    EXPECT_FALSE(fake.explVisible) << "a hilite move hides the example";
    // Back on the row with the example, this time by a key: no opening is timed, so it is still
    // closed 5 s later.
    PWL_ArrowDown();
    advance(5);
    EXPECT_FALSE(fake.explVisible);
}

TEST_F(PredWordList, ClicksChooseTheRowUnderThePointer) {
    ASSERT_TRUE(fill({u"a", u"b", u"c"}));
    // As the first event inside, this only arms tracking. The click then hilites row 2, at local y
    // 60, and chooses it.
    PWL_MouseMoved(110, 260);
    EXPECT_TRUE(PWL_MouseClicked(110, 260));
    EXPECT_EQ(events, Strings({"hilite 2 mouse", "select 2"}));
    events.clear();
    EXPECT_FALSE(PWL_MouseClicked(110, 150)) << "outside the list";
    PWL_SetRespondToMouse(0);
    EXPECT_FALSE(PWL_MouseClicked(110, 210));
    EXPECT_FALSE(PWL_MouseMoved(110, 210));
    PWL_SetRespondToMouse(1);
    PWL_SetVisible(0);
    EXPECT_FALSE(PWL_MouseClicked(110, 210)) << "hidden panel";
    // All the refused calls together leave one clearing of the hilite and no select.
    EXPECT_EQ(events, Strings({"hilite -1"}));
}

TEST_F(PredWordList, ThePointerOverTheSubListLeavesTheListAlone) {
    ASSERT_TRUE(fill({u"big", u"small"}, {u"#large,huge", u""}));
    PWL_HiliteAt(0, 0);
    ASSERT_TRUE(PWL_ShowAttTxt());
    ASSERT_TRUE(fake.subVisible);
    events.clear();
    // Sub-list entries from (401, 201), 24 high; the border is 1 point.
    EXPECT_TRUE(PWL_MouseMoved(410, 201 + 30));
    EXPECT_EQ(PWL_SubListGetHiliteIndex(), 1);
    // Local y is -1 here. The pointer still counts as over the panel, so the answer is 1, and the
    // entry's hilite goes off without an event.
    EXPECT_TRUE(PWL_MouseMoved(410, 200));  // the border: no entry
    EXPECT_EQ(PWL_SubListGetHiliteIndex(), -1);
    // The click first moves the hilite to entry 0, so that entry is spoken before it is chosen.
    EXPECT_TRUE(PWL_MouseClicked(410, 201 + 5));
    EXPECT_EQ(PWL_GetHiliteIndex(), 0);
    EXPECT_EQ(events, Strings({"speak0 huge", "speak0 large", "subselect large"}));
}

// An open example is read sentence by sentence, 2 s apart, then again.
TEST_F(PredWordList, AnOpenExampleIsReadLineByLine) {
    ASSERT_TRUE(fill({u"go"}, {u"We go.  They go! I go home."}));
    PWL_HiliteAt(0, 0);
    ASSERT_TRUE(PWL_ShowAttTxt());
    ASSERT_TRUE(fake.explVisible);
    events.clear();
    Strings expected;
    // The fourth is the first line again, as reading starts over after the last. Lines are spoken
    // with their trailing blanks but without the CR.
    const char *lines[] = {"We go.  ", "They go! ", "I go home.", "We go.  "};
    for (const char *line : lines) {
        advance(1.5);
        EXPECT_EQ(events, expected) << "nothing before 2 s";
        advance(0.5);
        expected.push_back(std::string("speak2 ") + line);
        EXPECT_EQ(events, expected);
        // Tells the model that the line has been spoken, which moves it on to the next one.
        PWL_OnEndOfSpeechExample();
    }
    // Speech reports a position: the word there is selected in the panel.
    // The line read now is the second ("They go! " from 9): position 5 is
    // the word "go" at 14.
    PWL_OnExplHighlightChange(5);
    EXPECT_EQ(fake.rangeStart, 14);
    EXPECT_EQ(fake.rangeUnits, 2);
    // The end of a line drops the selection and moves the offset to the third line, at 19, before
    // that line is spoken.
    PWL_OnEndOfSpeechExample();
    EXPECT_EQ(fake.rangeUnits, 0);
    EXPECT_EQ(PWL_GetExplSpeechOffset(), 19);
    // Closing stops the reading.
    PWL_ClearHilite();
    // Drops the event of the clearing itself, so that anything found after 10 s would come from a
    // timer still running.
    events.clear();
    advance(10);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(PWL_GetExplSpeechOffset(), 0);
}

TEST_F(PredWordList, SwitchingExamplesOffClosesTheOpenOne) {
    ASSERT_TRUE(fill({u"go"}, {u"We go."}));
    PWL_HiliteAt(0, 0);
    PWL_ShowAttTxt();
    ASSERT_TRUE(fake.explVisible);
    events.clear();
    // Closes the panel and stops the pending reading, but leaves the row hilited: a change would
    // show up as an event below.
    PWL_SetEnableExplDisplay(0);
    EXPECT_FALSE(fake.explVisible);
    advance(5);
    EXPECT_TRUE(events.empty()) << "nothing is read";
}

TEST_F(PredWordList, ClearEmptiesEverything) {
    ASSERT_TRUE(fill({u"big", u"small"}, {u"#large,huge", u""}));
    PWL_HiliteAt(0, 0);
    PWL_ShowAttTxt();
    PWL_Clear();
    EXPECT_FALSE(fake.subVisible);
    EXPECT_EQ(PWL_GetCount(), 0);
    EXPECT_EQ(PWL_GetHiliteIndex(), -1);
    EXPECT_EQ(PWL_SubListGetFilledCount(), 0);
    // `unchanged` starts as 1, so the 0 expected below must have been written by PWL_ShouldDraw.
    int w, h, unchanged = 1;
    PWL_GetDimension(&w, &h);
    // The minimum size again: 10 avgW wide and 5 rows of 24 high.
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 120);
    EXPECT_TRUE(PWL_ShouldDraw(&unchanged)) << "an emptied list redraws its new size";
    EXPECT_FALSE(unchanged);
    // Marks the redraw as done, after which nothing is left to draw.
    PWL_FinishDrawing();
    EXPECT_FALSE(PWL_ShouldDraw(&unchanged));
}

// The panel is on screen only while asked for and filled: a fresh list, a
// cleared one and a refill that found nothing all stay off screen.
TEST_F(PredWordList, AnEmptyListIsNeverOnScreen) {
    // A step applies its request first and its refill second, on the state left by the steps
    // before it, so their order matters. A clear takes the panel off screen but keeps the request,
    // which is why the next words bring it back without another PWL_SetVisible.
    struct Step {
        const char *what;
        int request;  // -1: leave the request; else PWL_SetVisible(request)
        int refill;   // -1: none; 0: a refill without words; 1: with words; 2: clear
        int shown;    // expected panel (and PWL_IsVisible)
    };
    const Step steps[] = {
        {"asked for before any words (first focus of an empty document)", 1, -1, 0},
        {"a refill without words", -1, 0, 0},
        {"words arrive", -1, 1, 1},
        {"cleared (select all, focus change)", -1, 2, 0},
        {"words again, still asked for", -1, 1, 1},
        {"asked off", 0, -1, 0},
        {"words while off", -1, 1, 0},
        {"asked on with words", 1, -1, 1},
        {"asked on again after a clear", 1, 2, 0},
    };
    for (const Step &step : steps) {
        if (step.request >= 0) PWL_SetVisible(step.request);
        if (step.refill == 0) fill({});
        if (step.refill == 1) fill({u"big", u"small"});
        if (step.refill == 2) PWL_Clear();
        EXPECT_EQ(fake.visible, step.shown) << step.what;
        EXPECT_EQ(PWL_IsVisible(), step.shown) << step.what;
    }
    // The request outlives the clear in the last step, although the panel is hidden.
    EXPECT_EQ(PWL_IsShowRequested(), 1);
}

TEST_F(PredWordList, RedrawMaskFollowsTheHilite) {
    ASSERT_TRUE(fill({u"a", u"b", u"c"}));
    // Ends the redraw asked for by the fill, whose new sizes would otherwise mix with what the
    // hilite move alone asks for.
    PWL_FinishDrawing();
    PWL_HiliteAt(2, 0);
    int unchanged = 0;
    EXPECT_TRUE(PWL_ShouldDraw(&unchanged));
    EXPECT_TRUE(unchanged) << "a hilite move re-sizes nothing";
    PWL_FinishDrawing();
    // The output may be null when only the answer matters.
    EXPECT_FALSE(PWL_ShouldDraw(nullptr));
}

// While the lock is off an untitled panel is left as it is. With the lock on and cursor tracking
// not allowed, PWL_CheckForLockMode answers 1 and puts the title back.
TEST_F(PredWordList, LockModeKeepsThePanelTitled) {
    EXPECT_TRUE(PWL_SetTitled(0));
    EXPECT_FALSE(fake.titled);
    EXPECT_FALSE(PWL_CheckForLockMode());
    KXR_BeginEditing();
    KXR_SetAllowed(kKXRCursorTracking, 0);
    KXR_EndEditing();
    KXR_SetLocked(1);
    EXPECT_TRUE(PWL_CheckForLockMode()) << "locked, indicator may hide";
    EXPECT_TRUE(fake.titled);
    // The refusal is not reported as a failure: the call answers 1 while the title stays, so only
    // PWL_IsTitled tells the real state.
    EXPECT_TRUE(PWL_SetTitled(0));
    EXPECT_TRUE(fake.titled) << "an untitled panel is refused";
    EXPECT_TRUE(PWL_IsTitled());
    // A titled panel does not go to the caret, so the move answers 0.
    EXPECT_FALSE(PWL_MoveToCaret(10, 10, 12));
}

// SetUp has already called PWL_Init once, so the call here is the second. The test has to end
// initialised again, because TearDown sets the maximum count, which needs the panels.
TEST_F(PredWordList, LifecycleIsOnceAndSymmetric) {
    EXPECT_FALSE(PWL_Init(nullptr, 14, 0, 0)) << "second call";
    EXPECT_TRUE(PWL_IsInitialized());
    PWL_Deinit();
    EXPECT_FALSE(PWL_IsInitialized());
    EXPECT_FALSE(fake.inited);
    PWL_Deinit();  // harmless
    EXPECT_FALSE(PWL_SetMaxNumOfWords(3)) << "only once the panels exist";
    // Panels that cannot be made leave nothing behind; a retry works.
    PredViewOps failing = fakeOps();
    failing.init = [](const unsigned short *, int, int, int) { return 0; };
    PWL_SetViewOps(&failing);
    // The failure must leave the model uninitialised, or the retry below would be refused as a
    // second call.
    EXPECT_FALSE(PWL_Init(nullptr, 14, 0, 0));
    EXPECT_FALSE(PWL_IsInitialized());
    PredViewOps ops = fakeOps();
    PWL_SetViewOps(&ops);
    EXPECT_TRUE(PWL_Init(nullptr, 14, 0, 0));
    EXPECT_FALSE(PWL_SetViewOps(&ops)) << "not while initialised";
}

}  // namespace
