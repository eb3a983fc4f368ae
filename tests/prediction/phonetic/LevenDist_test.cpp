// Tests of the edit distance: known distances, transposition, explicit
// lengths, the scratch-buffer boundary and long texts that need their own
// matrix.
#include "prediction/phonetic/LevenDist.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MapCommon/Dbg.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

namespace {

struct DistanceCase {
    std::u16string s;
    std::u16string t;
    int n;  // units of s to compare, -1 for all
    int m;
    int withTransposition;
    int withoutTransposition;
};

TEST(LevenDist, CalculateWKnownDistances) {
    const DistanceCase cases[] = {
        {u"teh", u"the", -1, -1, 1, 2},
        {u"abc", u"", -1, -1, 3, 3},
        {u"", u"abc", -1, -1, 3, 3},
        {u"", u"", -1, -1, 0, 0},
        {u"kitten", u"sitting", -1, -1, 3, 3},
        {u"word", u"word", -1, -1, 0, 0},
        {u"ca", u"ac", -1, -1, 1, 2},
        // An exchange counts once, not a chain of exchanges: "ca" to "abc".
        {u"ca", u"abc", -1, -1, 3, 3},
        {u"abcd", u"badc", -1, -1, 2, 3},
        // Units are compared whole: U+0141 is not A, nor is a case change.
        {u"\u0141", u"A", -1, -1, 1, 1},
        {u"Word", u"word", -1, -1, 1, 1},
        // Explicit lengths compare prefixes and may stop before a terminator.
        {u"abcdef", u"abxyz", 2, 2, 0, 0},
        {u"abcdef", u"abxyz", 3, -1, 3, 3},
        {u"abc", u"xyz", 0, 2, 2, 2},
        {u"abc", u"xyz", 3, 0, 3, 3},
    };
    CLevenDistW dist;
    for (const DistanceCase &c : cases) {
        std::vector<unsigned short> s = TestUnits(c.s);
        std::vector<unsigned short> t = TestUnits(c.t);
        SCOPED_TRACE(std::string(c.s.begin(), c.s.end()) + " / " +
                     std::string(c.t.begin(), c.t.end()));
        EXPECT_EQ(c.withTransposition, dist.CalculateW(s.data(), t.data(), c.n, c.m, 1));
        EXPECT_EQ(c.withoutTransposition, dist.CalculateW(s.data(), t.data(), c.n, c.m, 0));
    }
}

TEST(LevenDist, CalculateAComparesBytesWithoutTransposition) {
    CLevenDistW dist;
    EXPECT_EQ(2, dist.CalculateA("teh", "the", -1, -1));
    EXPECT_EQ(3, dist.CalculateA("kitten", "sitting", -1, -1));
    EXPECT_EQ(3, dist.CalculateA("abc", "", -1, -1));
    EXPECT_EQ(0, dist.CalculateA("abcdef", "abxyz", 2, 2));
    // Bytes above 127 are compared as they are.
    EXPECT_EQ(1, dist.CalculateA("caf\xE9", "cafe", -1, -1));
    EXPECT_EQ(0, dist.CalculateA("caf\xE9", "caf\xE9", -1, -1));
}

TEST(LevenDist, NullStringCountsAsEmpty) {
    CLevenDistW dist;
    std::vector<unsigned short> abc = TestUnits(u"abc");
    EXPECT_EQ(3, dist.CalculateW(nullptr, abc.data(), -1, -1, 1));
    EXPECT_EQ(3, dist.CalculateW(abc.data(), nullptr, -1, 5, 0));
    EXPECT_EQ(0, dist.CalculateW(nullptr, nullptr, 4, 4, 0));
    EXPECT_EQ(2, dist.CalculateA(nullptr, "ab", -1, -1));
}

TEST(LevenDist, FreeFunctionsUseTheProcessEngine) {
    std::vector<unsigned short> teh = TestUnits(u"teh");
    std::vector<unsigned short> the = TestUnits(u"the");
    EXPECT_EQ(1, LevenDist_CalculateW(teh.data(), the.data(), -1, -1, 1));
    EXPECT_EQ(2, LevenDist_CalculateW(teh.data(), the.data(), -1, -1, 0));
    EXPECT_EQ(2, LevenDist_CalculateA("teh", "the", -1, -1));
}

// Texts whose matrix is far larger than the scratch buffer.
TEST(LevenDist, LongTextsGetTheirOwnMatrix) {
    const std::u16string base(300, u'a');
    std::vector<unsigned short> a300 = TestUnits(base);
    std::vector<unsigned short> b300 = TestUnits(std::u16string(300, u'b'));
    std::vector<unsigned short> oneChanged =
        TestUnits(base.substr(0, 150) + u"x" + base.substr(151));
    std::vector<unsigned short> longer = TestUnits(u"xy" + base);
    std::vector<unsigned short> swapped = TestUnits(u"ba" + std::u16string(298, u'a'));
    std::vector<unsigned short> ab = TestUnits(u"ab" + std::u16string(298, u'a'));

    EXPECT_EQ(300, LevenDist_CalculateW(a300.data(), b300.data(), -1, -1, 1));
    EXPECT_EQ(0, LevenDist_CalculateW(a300.data(), a300.data(), -1, -1, 1));
    EXPECT_EQ(1, LevenDist_CalculateW(a300.data(), oneChanged.data(), -1, -1, 0));
    EXPECT_EQ(2, LevenDist_CalculateW(a300.data(), longer.data(), -1, -1, 0));
    EXPECT_EQ(1, LevenDist_CalculateW(ab.data(), swapped.data(), -1, -1, 1));
    EXPECT_EQ(2, LevenDist_CalculateW(ab.data(), swapped.data(), -1, -1, 0));

    const std::string bytes(400, 'q');
    EXPECT_EQ(1, LevenDist_CalculateA(bytes.c_str(), (bytes + "r").c_str(), -1, -1));
}

// A matrix of fewer than 400 cells uses the scratch buffer and allocates
// nothing; 400 cells or more is allocated per call. When that allocation
// fails the largest possible distance is returned, never a wrong small one.
TEST(LevenDist, ScratchBufferBoundaryAndNoMemory) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    CLevenDistW dist;
    // 19 x 21 = 399 cells, 20 x 20 = 400 cells.
    std::vector<unsigned short> s18 = TestUnits(std::u16string(18, u'a'));
    std::vector<unsigned short> t20 = TestUnits(std::u16string(18, u'a') + u"bb");
    std::vector<unsigned short> s19 = TestUnits(std::u16string(19, u'a'));

    int results[4] = {};
    Bbg_Init();  // the trace client's set-up allocates; run it beforehand
    {
        TestNoMemory noMemory;
        results[0] = dist.CalculateW(s18.data(), t20.data(), -1, -1, 1);
        results[1] = dist.CalculateA("aaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaabb", -1, -1);
        results[2] = dist.CalculateW(s19.data(), s19.data(), -1, -1, 1);
        results[3] = dist.CalculateA("aaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaa", -1, -1);
    }
    EXPECT_EQ(2, results[0]);
    EXPECT_EQ(2, results[1]);
    EXPECT_EQ(19, results[2]);
    EXPECT_EQ(19, results[3]);
    // With memory the same 400-cell matrix gives the true distance.
    EXPECT_EQ(0, dist.CalculateW(s19.data(), s19.data(), -1, -1, 1));
}

TEST(LevenDist, EngineWithoutScratchStillWorks) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    std::vector<unsigned short> teh = TestUnits(u"teh");
    std::vector<unsigned short> the = TestUnits(u"the");
    std::optional<CLevenDistW> dist;
    {
        TestNoMemory noMemory;
        dist.emplace();
    }
    EXPECT_EQ(1, dist->CalculateW(teh.data(), the.data(), -1, -1, 1));
    EXPECT_EQ(2, dist->CalculateA("teh", "the", -1, -1));
}

}  // namespace
