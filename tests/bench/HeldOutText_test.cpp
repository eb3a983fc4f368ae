// Tests of the benchmark's text: which samples are read, how tokens become
// running text, the limits, and the word-delimiter rule.
#include "bench/HeldOutText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

std::string narrow(const std::vector<unsigned short> &text) {
    std::string s;
    // A unit outside ASCII becomes '?', so an unexpected character shows up as a mismatch instead
    // of being cut down to some other byte.
    for (unsigned short u : text) s.push_back(u < 0x80 ? (char)u : '?');
    return s;
}

class HeldOutTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        // A training sample, which must never be read.
        ASSERT_TRUE(TestWriteFile(m_folder.file("ca01"), "\n\tTraining/nn text/nn ./.\n"));
        // Each token is a word and its tag, split at a slash. The doubled quote marks become plain
        // double quotes that hug the word, a single line break joins sentences with a space, and
        // blank lines between paragraphs become one newline.
        ASSERT_TRUE(TestWriteFile(
            m_folder.file("ca05"),
            "\n\n\tThe/at ``/`` Fulton/np-tl ''/'' jury/nn said/vbd ,/, (/( in/in part/nn )/) "
            "it/pps ./.\nIt/pps ran/vbd !/.\n\n\n\tNew/jj para/nn ./.\n"));
        ASSERT_TRUE(TestWriteFile(m_folder.file("cb10"), "\tSecond/od sample/nn ./.\n"));
        // Not held-out names: a number not divisible by 5, a genre past 'r'.
        ASSERT_TRUE(TestWriteFile(m_folder.file("cb12"), "\tNo/at ./.\n"));
        // The number 05 would qualify, so only the genre letter keeps this one out; cb12 is the
        // opposite case.
        ASSERT_TRUE(TestWriteFile(m_folder.file("cs05"), "\tNo/at ./.\n"));
    }

    // Zero for either limit means no limit. Each sample comes back as its name, a colon and its
    // text, so one comparison covers selection, order and content.
    std::vector<std::string> read(int maxFiles, long long maxUnits) {
        std::vector<HeldOutSample> samples;
        const int n = HeldOutText_Read(m_folder.path().c_str(), maxFiles, maxUnits, &samples);
        EXPECT_EQ(n, (int)samples.size());
        std::vector<std::string> out;
        for (const HeldOutSample &s : samples) out.push_back(s.name + ":" + narrow(s.text));
        return out;
    }

    TestTempFolder m_folder;
};

TEST_F(HeldOutTextTest, ReadsTheHeldOutSamplesAsRunningText) {
    const std::vector<std::string> expected = {
        "ca05:The \"Fulton\" jury said, (in part) it. It ran!\nNew para.", "cb10:Second sample."};
    EXPECT_EQ(expected, read(0, 0));
}

TEST_F(HeldOutTextTest, LimitsCutWholeSamplesAndWords) {
    struct Row {
        int maxFiles;
        long long maxUnits;
        std::vector<std::string> expected;
    };
    // The first sample is 55 units long and the limit runs across samples: 62 leaves 7 for the
    // second, enough for "Second" (6). The quoted "Fulton" ends at unit 12, so a limit of 12 keeps
    // it whole, and 16 falls inside "jury" and goes back to 12.
    const Row rows[] = {
        {1, 0, {"ca05:The \"Fulton\" jury said, (in part) it. It ran!\nNew para."}},
        // Cut at the last word end within the limit; a sample left empty
        // is dropped.
        {0, 16, {"ca05:The \"Fulton\""}},
        {0, 12, {"ca05:The \"Fulton\""}},
        {0, 62, {"ca05:The \"Fulton\" jury said, (in part) it. It ran!\nNew para.", "cb10:Second"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.maxFiles) + " " + std::to_string(row.maxUnits));
        EXPECT_EQ(row.expected, read(row.maxFiles, row.maxUnits));
    }
}

TEST(HeldOutText, MissingFolderOrNullGivesNothing) {
    // Starts with one element, so the emptiness check below proves that a failed read clears old
    // contents.
    std::vector<HeldOutSample> samples(1);
    EXPECT_EQ(0, HeldOutText_Read("/nonexistent-folder-of-samples", 0, 0, &samples));
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(0, HeldOutText_Read(nullptr, 0, 0, &samples));
    EXPECT_EQ(0, HeldOutText_Read("/tmp", 0, 0, nullptr));
}

TEST(HeldOutText, DelimitersFollowTheTypingContext) {
    struct Row {
        std::u16string text;
        size_t i;
        int expected;
    };
    // A hyphen or apostrophe with letters on both sides belongs to the word; a hyphen at the start
    // or before a space ends it. An index equal to the length, as in the last row, counts as a
    // delimiter.
    const Row rows[] = {
        {u"well-known", 4, 0}, {u"well- x", 4, 1}, {u"-x", 0, 1}, {u"don't", 3, 0},
        {u"a b", 1, 1},        {u"a,b", 1, 1},     {u"ab", 1, 0}, {u"ab", 2, 1},
    };
    for (const Row &row : rows) {
        const std::vector<unsigned short> units(row.text.begin(), row.text.end());
        EXPECT_EQ(row.expected, HeldOutText_IsDelimiterAt(units.data(), units.size(), row.i))
            << std::string(row.text.begin(), row.text.end()) << " @" << row.i;
    }
    EXPECT_EQ(1, HeldOutText_IsDelimiterAt(nullptr, 3, 0));
}

}  // namespace
