// Tests of the dialect map (MapCommon/DialectMap.cpp): word-by-word
// conversion with case carried over, hyphens and apostrophes inside words,
// the room rule of the output, the work buffer of mapTmp, reading mapping
// files as text or as containers, and the mapping-file names.
#include "MapCommon/DialectMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapCommon/StrTranslate.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

typedef TestWide W;

// A mapping file of a few British spellings, as comma-separated text.
const char kMapping[] =
    "colour,color\n"
    "centre,center\n"
    "favour,favor\n"
    "re-enter,reenter\n"
    "don't,do not\n"
    "grey,gray\n"
    "organise,organize\n";

class DialectMapTest : public ::testing::Test {
protected:
    TestTempFolder folder;
    CDialectMap map;
    void SetUp() override {
        std::string path = folder.file("map_UKCA_to_US.csv");
        ASSERT_TRUE(TestWriteFile(path, kMapping));
        ASSERT_EQ(1, map.init(TestWidePath(path)));
    }
    // map() into a buffer of outSize units, with sentinels behind it.
    std::u16string convert(const std::u16string &input, int outSize, int *result) {
        std::vector<unsigned short> out((size_t)outSize + 8, 0xEEEE);
        *result = map.map(W(input), out.data(), outSize);
        for (size_t i = (size_t)outSize; i < out.size(); ++i)
            EXPECT_EQ(0xEEEE, out[i]) << "written at " << i;
        if (outSize < 1) return u"<nothing>";
        return TestText(out.data());
    }
};

TEST_F(DialectMapTest, MapConvertsWordByWord) {
    struct Case {
        std::u16string input;
        std::u16string output;
    } const cases[] = {
        {u"Colour is my favourite colour.", u"Color is my favourite color."},
        {u"COLOUR", u"Color"},  // only the first character carries over
        {u"grey, centre; 42 organise", u"gray, center; 42 organize"},
        {u"greyish colours", u"greyish colours"},  // whole words only
        {u"Don\u2019t re\u2010enter", u"Do not reenter"},
        {u"rock\u2019n\u2011roll", u"rock'n-roll"},     // not in the table, still ASCII
        {u"colour\u2013centre", u"color\u2013center"},  // a dash ends words
        {u"-colour-", u"-colour-"},                     // one word with its hyphens
        {u"  colour  ", u"  color  "},
        {u"", u""},
        {u"\u00C9t\u00E9 colour", u"\u00C9t\u00E9 color"},
    };
    for (const Case &c : cases) {
        int result = -1;
        EXPECT_EQ(c.output, convert(c.input, 100, &result));
        EXPECT_EQ(1, result);
    }
}

TEST_F(DialectMapTest, MapNeedsRoomForTheTerminatorAndOneUnitMore) {
    // "Colour of grey": "Color of gray", 13 units. The output keeps room
    // for its terminator; a word that does not fit is cut whole.
    struct Case {
        int outSize;
        int result;
        std::u16string output;
    } const cases[] = {
        {15, 1, u"Color of gray"},
        {14, 0, u"Color of gray"},  // no unit to spare
        {13, 0, u"Color of "},
        {11, 0, u"Color of "},
        {10, 0, u"Color of "},
        {9, 0, u"Color of"},
        {7, 0, u"Color "},
        {6, 0, u""},  // "Colour" itself needs 6 units and a terminator
        {2, 0, u""},
        {1, 0, u""},
        {0, 0, u"<nothing>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.outSize);
        int result = -1;
        EXPECT_EQ(c.output, convert(u"Colour of grey", c.outSize, &result));
        EXPECT_EQ(c.result, result);
    }
    // A replacement longer than the room left.
    int longer = -1;
    EXPECT_EQ(u"a ", convert(u"a don't", 8, &longer));  // "do not" needs 7 units from 2
    EXPECT_EQ(0, longer);
    // Length + 1 is one short; length + 2 fits.
    int result = -1;
    EXPECT_EQ(u"ab", convert(u"ab", 4, &result));
    EXPECT_EQ(1, result);
    EXPECT_EQ(u"ab", convert(u"ab", 3, &result));
    EXPECT_EQ(0, result);
}

TEST_F(DialectMapTest, MapTmpUsesAGrowingWorkBuffer) {
    // Without a work buffer an empty text has no room at all.
    EXPECT_EQ(nullptr, map.mapTmp(W(u"")));
    EXPECT_EQ(nullptr, map.mapTmp(nullptr));
    const unsigned short *out = map.mapTmp(W(u"Centre"));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(u"Center", TestText(out));
    // The buffer is reused for a shorter text and regrown for a longer one.
    EXPECT_EQ(out, map.mapTmp(W(u"grey")));
    EXPECT_EQ(u"gray", TestText(out));
    std::u16string longText;
    for (int i = 0; i < 200; ++i) longText += u"colour ";
    std::u16string expected;
    for (int i = 0; i < 200; ++i) expected += u"color ";
    out = map.mapTmp(W(longText));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(expected, TestText(out));
}

TEST_F(DialectMapTest, AMapWithoutTableConvertsNothing) {
    CDialectMap empty;
    EXPECT_EQ(0, empty.isInitialized());
    unsigned short out[8] = {0};
    EXPECT_EQ(0, empty.map(W(u"colour"), out, 8));
    EXPECT_EQ(nullptr, empty.mapTmp(W(u"colour")));
    EXPECT_EQ(0, map.map(nullptr, out, 8));
    map.deinit();
    EXPECT_EQ(0, map.isInitialized());
    EXPECT_EQ(0, map.map(W(u"colour"), out, 8));
    map.deinit();  // twice is harmless
}

TEST_F(DialectMapTest, InitReadsTextOrContainer) {
    // A container file of the same kind of table.
    std::string container = folder.file("map.str");
    {
        CStrTranslate t;
        t.Add(W(u"tyre"), W(u"tire"), 0);
        ASSERT_EQ(0, t.Save(TestWidePath(container), nullptr, 0));
    }
    int result = -1;
    EXPECT_EQ(1, map.init(TestWidePath(container)));
    EXPECT_EQ(u"Tire colour", convert(u"Tyre colour", 40, &result));

    // A later text init replaces the pairs again.
    std::string text = folder.file("other.csv");
    ASSERT_TRUE(TestWriteFile(text, "colour,colr\n"));
    EXPECT_EQ(1, map.init(TestWidePath(text)));
    EXPECT_EQ(u"tyre colr", convert(u"tyre colour", 40, &result));

    // A missing file: 0, but the map is initialised with an empty table.
    EXPECT_EQ(0, map.init(TestWidePath(folder.file("none.csv"))));
    EXPECT_EQ(1, map.isInitialized());
    EXPECT_EQ(u"colour", convert(u"colour", 40, &result));
    EXPECT_EQ(1, result);
    EXPECT_EQ(0, map.init(nullptr));

    CDialectMap fresh;
    EXPECT_EQ(0, fresh.init(TestWidePath(folder.file("none.csv"))));
    EXPECT_EQ(1, fresh.isInitialized());
}

TEST(DialectMap, MappingFilePaths) {
    struct Case {
        int language;
        int toDialect;
        int dialect;
        std::u16string path;
    } const cases[] = {
        {1, 0, 1, u"/base/en_std/map_UKCA_to_US.csv"},
        {1, 0, 3, u"/base/en_std/map_UKCA_to_US.csv"},
        {1, 1, 2, u"/base/en_std/map_USUK_to_CA.csv"},
        {1, 1, 3, u"/base/en_std/map_USCA_to_UK.csv"},
        {1, 1, 1, u""},
        {2, 0, 5, u"/base/fr_std/map_NewFr_to_TradFr.csv"},
        {2, 1, 4, u"/base/fr_std/map_TradFr_to_NewFr.csv"},
        {2, 7, 6, u"/base/fr_std/map_TradFr_to_NewFr.csv"},
        {2, 1, 5, u""},
        {3, 0, 1, u""},
        {0, 1, 2, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language * 100 + c.toDialect * 10 + c.dialect);
        std::vector<unsigned short> out(64, 0xEEEE);
        EXPECT_EQ(1, CDialectMap::getDialectMappingFileFullPath(
                         W(u"/base"), c.language, c.toDialect, c.dialect, out.data(), 64));
        EXPECT_EQ(c.path, TestText(out.data()));
    }
    // A base folder ending in a separator is joined with one.
    std::vector<unsigned short> out(64, 0xEEEE);
    EXPECT_EQ(1, CDialectMap::getDialectMappingFileFullPath(W(u"/base/"), 1, 0, 0, out.data(), 64));
    EXPECT_EQ(u"/base/en_std/map_UKCA_to_US.csv", TestText(out.data()));

    // The path (31 units) needs its terminator.
    std::vector<unsigned short> small(40, 0xEEEE);
    EXPECT_EQ(1,
              CDialectMap::getDialectMappingFileFullPath(W(u"/base"), 1, 0, 0, small.data(), 32));
    small.assign(40, 0xEEEE);
    EXPECT_EQ(0,
              CDialectMap::getDialectMappingFileFullPath(W(u"/base"), 1, 1, 2, small.data(), 31));
    EXPECT_EQ(0xEEEE, small[31]);
    EXPECT_EQ(0, CDialectMap::getDialectMappingFileFullPath(W(u"/base"), 1, 0, 0, nullptr, 64));
}

}  // namespace
