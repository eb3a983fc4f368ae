// Tests of the topic engine front (store/Kvn.cpp): loading a language
// folder (and refusing languages and folders without data), the dialect
// normaliser, the UK football table, the localisation of the results, the
// parameters and the read-outs. The search over this database is worked out
// by hand: the seed "soccer team" is in documents 1 and 2; document 1 ranks
// first (weight 6/sqrt 3 against 5/2) and weighs 1/ln 2, document 2 1/ln 3.
#include "store/Kvn.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "MapCommon/StringPool.h"
#include "store/MRVDbMan.h"
#include "tests/store/TopicDbFixture.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

class KvnTest : public ::testing::Test {
protected:
    TestTempFolder root;
    std::string lang() const { return root.file("en_std"); }

    void SetUp() override {
        ASSERT_EQ(0, mkdir(lang().c_str(), 0700));
        TopicDbFixture f;
        f.docs = {{u"/d/Soccer.txt", {{u"soccer team", 3}, {u"coach", 2}, {u"color", 1}}},
                  {u"/d/League.txt", {{u"soccer team", 1}, {u"league", 4}}},
                  {u"/d/Orchard.txt", {{u"apple", 4}}}};
        ASSERT_TRUE(f.write(lang() + "/MRVDB"));
        CStringPool allowed;
        for (const char16_t *w : {u"coach", u"color", u"league", u"soccer team", u"apple"})
            ASSERT_EQ(1, allowed.Insert(TestWide(w), nullptr, nullptr));
        ASSERT_EQ(0,
                  allowed.SaveStringPool(TestWidePath(lang() + "/extract_allow.str"), nullptr, 0));
        write("map_UKCA_to_US.csv", "colour,color\n");
        write("map_USCA_to_UK.csv", "color,colour\ncoach," + std::string(600, 'c') + "\n");
    }
    void TearDown() override { Kvn_unload(); }
    void write(const char *name, const std::string &text) {
        std::ofstream out(lang() + "/" + name);
        out << text;
    }
    static std::u16string words(int withCounts) {
        const unsigned short *list = Kvn_getAllTopicalWordsInCSV(withCounts);
        return list != nullptr ? TestText(list) : u"<null>";
    }
};

TEST_F(KvnTest, SearchesAndReadsOutTopicWords) {
    unsigned short path[256];
    ASSERT_EQ(1, Kvn_LoadKalvoren(1, 1, root.path().c_str(), path, 256));
    EXPECT_EQ(TestText(TestWidePath(lang())), TestText(path));
    EXPECT_EQ(1, Kvn_isLoaded());
    EXPECT_EQ(lang(), Kvn_currentDbPathA());
    ASSERT_NE(0, Kvn_search(TestWide(u"The soccer team")));
    EXPECT_EQ(4, Kvn_getNumTopicalWords());
    EXPECT_EQ(u"The soccer team", TestText(Kvn_getCurrentSeedText()));
    EXPECT_STREQ("The soccer team", Kvn_getCurrentSeedTextA());
    EXPECT_EQ(u"coach,1,color,1,league,1,soccer team,2,", words(1));
    EXPECT_EQ(u"coach,color,league,soccer team", words(0));
    EXPECT_STREQ("coach,color,league,soccer team", Kvn_getAllTopicalWordsInCSVA(0));
    EXPECT_EQ(u"league", TestText(Kvn_getTopicalWordAt(2)));
    EXPECT_EQ(nullptr, Kvn_getTopicalWordAt(4));
    EXPECT_STREQ("soccer team", Kvn_getTopicalWordAtA_tmp(3));

    // A buffer exactly as long as the word has no room for its terminator.
    char out[16];
    int len = 0;
    EXPECT_EQ(0, Kvn_getTopicalWordAtA(0, out, 5, &len));
    EXPECT_EQ(5, len);
    ASSERT_EQ(1, Kvn_getTopicalWordAtA(0, out, 6, &len));
    EXPECT_STREQ("coach", out);

    // Parameters: the word limit keeps the best scored (soccer team, then
    // coach and color tied in id order); 0 keeps what is stored.
    ASSERT_EQ(1, Kvn_setParams(2, 0));
    EXPECT_EQ(2, Kvn_getNumTopicalWords());
    EXPECT_EQ(u"coach,soccer team", words(0));
    ASSERT_EQ(1, Kvn_setParams(0, 100));
    int maxWords = 0, pct = 0;
    Kvn_getParams(&maxWords, &pct);
    EXPECT_EQ(2, maxWords);
    EXPECT_EQ(100, pct);
    // Ceiling 1: soccer team (2 documents) is too general.
    EXPECT_EQ(u"coach,color", words(0));
    ASSERT_EQ(1, Kvn_setParams(75, 101));
    Kvn_getParams(&maxWords, &pct);
    EXPECT_EQ(100, pct);

    // The normaliser turns "Colour" into "Color", found as "color".
    ASSERT_EQ(1, Kvn_setParams(75, 50));
    ASSERT_NE(0, Kvn_search(TestWide(u"Colour")));
    EXPECT_EQ(u"coach,color,soccer team", words(0));

    // A seed without keywords finds no words; a null seed fails and clears.
    ASSERT_NE(0, Kvn_searchA("nothing"));
    EXPECT_EQ(0, Kvn_getNumTopicalWords());
    EXPECT_EQ(nullptr, Kvn_getAllTopicalWordsInCSV(0));
    EXPECT_EQ(0, Kvn_search(nullptr));
    EXPECT_EQ(u"", TestText(Kvn_getCurrentSeedText()));
}

TEST_F(KvnTest, UkEnglishSearchesFootballAsSoccerAndLocalisesTheWords) {
    ASSERT_EQ(1, Kvn_LoadKalvoren_NoReturnPath(1, 3, root.path().c_str()));
    ASSERT_NE(0, Kvn_search(TestWide(u"Football team")));
    EXPECT_EQ(u"Football team", TestText(Kvn_getCurrentSeedText()));
    // color is localised; coach's mapping does not fit the buffer, so it
    // keeps its own form instead of becoming empty.
    EXPECT_EQ(u"coach,1,colour,1,league,1,soccer team,2,", words(1));
    EXPECT_EQ(u"coach,colour,league,soccer team", words(0));
    unsigned short out[512];
    ASSERT_EQ(1, Kvn_getTopicalLocalizedWordAt(0, out, 512));
    EXPECT_EQ(u"coach", TestText(out));
    ASSERT_EQ(1, Kvn_getTopicalLocalizedWordAt(1, out, 512));
    EXPECT_EQ(u"colour", TestText(out));
    EXPECT_EQ(0, Kvn_getTopicalLocalizedWordAt(1, out, 5));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0, Kvn_getTopicalLocalizedWordAt(9, out, 512));

    // Only the whole seed is looked up: "football pitch" is not in the table.
    ASSERT_NE(0, Kvn_search(TestWide(u"football pitch")));
    EXPECT_EQ(0, Kvn_getNumTopicalWords());

    // US English has no football table.
    ASSERT_EQ(1, Kvn_LoadKalvoren_NoReturnPath(1, 1, root.path().c_str()));
    ASSERT_NE(0, Kvn_search(TestWide(u"Football team")));
    EXPECT_EQ(0, Kvn_getNumTopicalWords());
}

TEST_F(KvnTest, LanguagesAndFoldersWithoutDataFailCleanly) {
    ASSERT_EQ(1, Kvn_LoadKalvoren_NoReturnPath(1, 1, root.path().c_str()));
    const struct {
        const char *what;
        int language, dialect;
        std::string folder;
    } cases[] = {{"Spanish has no data", 3, 1, root.path()},
                 {"no language at all", 0, 1, root.path()},
                 {"French folder missing", 2, 1, root.path()},
                 {"folder missing", 1, 1, root.file("nowhere")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0, Kvn_LoadKalvoren_NoReturnPath(c.language, c.dialect, c.folder.c_str()));
        EXPECT_EQ(0, Kvn_isLoaded());
        EXPECT_EQ(0, MRVDbMan_IsOpen());
        EXPECT_EQ(0, Kvn_search(TestWide(u"soccer team")));
    }
    // A language folder without its normaliser, or its localisation map.
    ASSERT_EQ(0, remove((lang() + "/map_USCA_to_UK.csv").c_str()));
    EXPECT_EQ(0, Kvn_LoadKalvoren_NoReturnPath(1, 3, root.path().c_str()));
    EXPECT_EQ(0, Kvn_isLoaded());
    ASSERT_EQ(0, remove((lang() + "/map_UKCA_to_US.csv").c_str()));
    EXPECT_EQ(0, Kvn_LoadKalvoren_NoReturnPath(1, 1, root.path().c_str()));
    EXPECT_EQ(0, Kvn_isLoaded());
    // The path does not fit the caller's buffer.
    unsigned short path[4];
    EXPECT_EQ(0, Kvn_LoadKalvoren(1, 1, root.path().c_str(), path, 4));
}

TEST(KvnHelpers, TrimsAndPaths) {
    const struct {
        const char *in, *out;
    } cases[] = {{"  \"word\"\t", "word"}, {"'\"\r\n", ""}, {"a b", "a b"}, {"", ""}};
    for (const auto &c : cases) {
        std::string s = c.in;
        EXPECT_STREQ(c.out, trim(&s[0]));
        std::vector<unsigned short> units = TestUnits(std::u16string(c.in, c.in + strlen(c.in)));
        EXPECT_EQ(std::u16string(c.out, c.out + strlen(c.out)), TestText(wTrim(units.data())));
    }
    // wTrim tests the low byte: U+0120 counts as a space, isSpecialCharacterW
    // the whole unit.
    std::vector<unsigned short> units = TestUnits(u"\u0120x\u0122");
    EXPECT_EQ(u"x", TestText(wTrim(units.data())));
    EXPECT_EQ(0, isSpecialCharacterW(0x0120));
    EXPECT_EQ(1, isSpecialCharacterW('\''));
    EXPECT_EQ(1, isAbsolutePathA("/a"));
    EXPECT_EQ(1, isAbsolutePathA("c:x"));
    EXPECT_EQ(0, isAbsolutePathA("a/b"));
    EXPECT_EQ(0, isAbsolutePathW(TestWide(u"")));
    unsigned short *full = getFullPath(TestWide(u"rel/x"));
    ASSERT_NE(nullptr, full);
    unsigned short *current = getCurrentPathW();
    ASSERT_NE(nullptr, current);
    EXPECT_EQ(TestText(current) + u"/rel/x", TestText(full));
    free(full);
    free(current);
    full = getFullPath(TestWide(u"/abs"));
    EXPECT_EQ(u"/abs", TestText(full));
    free(full);
}

}  // namespace
