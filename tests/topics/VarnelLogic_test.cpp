// Tests of the topic companion window's decisions (topics/VarnelLogic.cpp),
// as tables: header buttons, parameter buttons, placement beside the
// toolbar, the rows a list command takes, web addresses and speech timing.
#include "topics/VarnelLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(VarnelLogic, HeaderButtonsFollowWordsSelectionAndSeed) {
    struct Case {
        int nEngine, seedUnits, nSelected, nList;
        bool copy, search, define, exportList;
    };
    const Case cases[] = {
        {0, 5, 1, 0, false, false, false, false},  // no words: all off
        {10, 5, 0, 10, false, false, false, true},
        {10, 5, 1, 10, true, true, true, true},
        {10, 0, 1, 10, true, true, false, false},  // one word, empty seed: no define
        {20, 5, 10, 20, true, true, false, true},
        {20, 5, 11, 20, true, false, false, true},  // eleven words: no search
    };
    for (const Case &c : cases) {
        const VWLHeader h = VWL_HeaderButtons(c.nEngine, c.seedUnits, c.nSelected, c.nList);
        SCOPED_TRACE(c.nSelected);
        EXPECT_EQ(c.copy, h.copy);
        EXPECT_EQ(c.search, h.search);
        EXPECT_EQ(c.define, h.define);
        EXPECT_EQ(c.exportList, h.exportList);
    }
}

TEST(VarnelLogic, ParameterButtons) {
    const std::vector<std::pair<int, int>> maxWords = {{25, 0},  {50, 1},  {75, 2}, {60, 2},
                                                       {100, 3}, {200, 4}, {0, 2}};
    for (const auto &c : maxWords) EXPECT_EQ(c.second, VWL_MaxWordsButton(c.first)) << c.first;
    const std::vector<std::pair<int, int>> commonness = {{0, 0},  {10, 0}, {11, 1}, {50, 1},
                                                         {51, 2}, {85, 2}, {86, 3}, {93, 3},
                                                         {94, 4}, {98, 4}, {99, 1}, {-1, 1}};
    for (const auto &c : commonness) EXPECT_EQ(c.second, VWL_CommonnessButton(c.first)) << c.first;
    EXPECT_EQ(75, VWL_MaxWordsOf(-1));
    EXPECT_EQ(85, VWL_CommonnessOf(-1));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(i, VWL_MaxWordsButton(VWL_MaxWordsOf(i)));
        EXPECT_EQ(i, VWL_CommonnessButton(VWL_CommonnessOf(i)));
    }
}

TEST(VarnelLogic, PlacementBesideTheToolbar) {
    const VWLRect screen = {0, 0, 1000, 800};
    struct Case {
        VWLRect toolbar;
        VWLRect expected;
    };
    const Case cases[] = {
        // Room below: 4 points under the toolbar.
        {{100, 50, 300, 40}, {100, 94, 260, 400}},
        // At the bottom with room above: 4 points above it.
        {{100, 740, 300, 40}, {100, 336, 260, 400}},
        // Off the left edge, past the right edge.
        {{-30, 50, 300, 40}, {0, 94, 260, 400}},
        {{900, 50, 300, 40}, {740, 94, 260, 400}},
        // No room either way: below, pulled up until its bottom is the
        // screen's.
        {{100, 380, 300, 40}, {100, 400, 260, 400}},
    };
    for (const Case &c : cases) {
        const VWLRect r = VWL_PlaceForToolbar(c.toolbar, screen);
        SCOPED_TRACE(c.toolbar.y);
        EXPECT_EQ(c.expected.x, r.x);
        EXPECT_EQ(c.expected.y, r.y);
        EXPECT_EQ(c.expected.w, r.w);
        EXPECT_EQ(c.expected.h, r.h);
    }
    // The same rule on a second screen to the right of the first.
    const VWLRect right = {1000, 0, 1920, 1080};
    const VWLRect placed = VWL_PlaceForToolbar({2800, 1040, 300, 40}, right);
    EXPECT_EQ(2660, placed.x);
    EXPECT_EQ(636, placed.y);
}

// Shown for the main program, the window lines up with the toolbar and lies
// wholly on the screen, on a small screen and on a large one, wherever the
// toolbar was moved to.
TEST(VarnelLogic, ShownWindowLiesOnTheScreen) {
    const VWLRect small = {0, 0, 800, 600}, large = {0, 24, 2560, 1416};
    struct Case {
        const char *name;
        VWLRect screen;
        double toolbar[4];
        int x, y;
    };
    const Case cases[] = {
        {"room below: right edges line up", large, {100, 50, 300, 40}, 140, 90},
        {"toolbar at the bottom: above it", small, {0, 540, 300, 40}, 40, 20},
        {"toolbar at the bottom left of a large screen", large, {0, 1380, 300, 60}, 40, 860},
        {"no room either way: on the screen", small, {400, 200, 300, 40}, 440, 80},
        {"toolbar past the right edge", large, {2500, 100, 300, 40}, 2300, 140},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int x = 0, y = 0;
        ASSERT_TRUE(VWL_ShowOrigin(c.toolbar, 260, 520, &c.screen, &x, &y));
        EXPECT_EQ(c.x, x);
        EXPECT_EQ(c.y, y);
        EXPECT_GE(x, c.screen.x);
        EXPECT_GE(y, c.screen.y);
        EXPECT_LE(x + 260, c.screen.x + c.screen.w);
        EXPECT_LE(y + 520, c.screen.y + c.screen.h);
    }
    int x = 0, y = 0;
    const double negative[4] = {-1, 50, 300, 40};
    EXPECT_FALSE(VWL_ShowOrigin(negative, 260, 520, &small, &x, &y));
}

TEST(VarnelLogic, TargetRowsOfListCommands) {
    struct Case {
        VWLCommand command;
        bool fromMenu;
        int clicked;
        std::vector<int> selected, expected;
    };
    const Case cases[] = {
        // Two selected, right-click on a third: that row alone.
        {kVWLCopy, true, 5, {1, 2}, {5}},
        {kVWLSpeak, true, 5, {1, 2}, {5}},
        {kVWLDefine, true, 5, {1, 2}, {5}},
        // Right-click inside the two: copy takes both, speak and define none.
        {kVWLCopy, true, 2, {2, 1}, {1, 2}},
        {kVWLSearch, true, 2, {2, 1}, {1, 2}},
        {kVWLSpeak, true, 2, {1, 2}, {}},
        {kVWLDefine, true, 2, {1, 2}, {}},
        // Outside any row: nothing (copy then takes all words).
        {kVWLCopy, true, -1, {1, 2}, {}},
        // Buttons and keys: the selection; define and speak need one row.
        {kVWLCopy, false, -1, {3, 1}, {1, 3}},
        {kVWLDefine, false, -1, {3}, {3}},
        {kVWLDefine, false, -1, {1, 3}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((int)c.command * 100 + c.clicked);
        EXPECT_EQ(c.expected, VWL_TargetRows(c.command, c.fromMenu, c.clicked, c.selected));
    }
}

TEST(VarnelLogic, WebAddressesAreSecureAndStrictlyEncoded) {
    EXPECT_EQ("a-z_0.9~%20%26%3D%3F%23%2B%2F%25%22", VWL_PercentEncode("a-z_0.9~ &=?#+/%\""));
    EXPECT_EQ("caf%C3%A9", VWL_PercentEncode("caf\xc3\xa9"));
    const std::string search = VWL_SearchAddress("jazz & blues", {"sax", "", "q=1"});
    EXPECT_EQ(0u, search.find("https://"));
    EXPECT_NE(std::string::npos,
              search.find("q=%22jazz%20%26%20blues%22%20%22sax%22%20%22q%3D1%22"));
    const struct {
        bool french, second;
        const char *needle;
    } defines[] = {
        {false, false, "q=define%3Aword"},
        {true, false, "q=d%C3%A9finir%3Aword"},
        {false, true, "/s?wd=word"},
    };
    for (const auto &d : defines) {
        const std::string address = VWL_DefineAddress("word", d.french, d.second);
        EXPECT_EQ(0u, address.find("https://")) << address;
        EXPECT_NE(std::string::npos, address.find(d.needle)) << address;
    }
    // Nothing of the word escapes its query value.
    EXPECT_EQ(std::string::npos, VWL_DefineAddress("a&b=c#d", false, true).find('&'));
}

TEST(VarnelLogic, SpeechWaitsHalfASecondAndStaysInTheList) {
    struct Case {
        double now, last;
        int row, nWords;
        bool due;
    };
    const Case cases[] = {
        {10.0, 9.0, 0, 5, true},  {10.0, 9.6, 0, 5, false},  {10.0, 9.5, 0, 5, false},
        {10.0, 0.0, 5, 5, false}, {10.0, 0.0, -1, 5, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.due, VWL_SpeakDue(c.now, c.last, c.row, c.nWords)) << c.now - c.last;
    EXPECT_EQ(u"a b", VWL_Trim(u" \ta b\t "));
    EXPECT_EQ(u"", VWL_Trim(u" \t"));
}
