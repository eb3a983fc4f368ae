// Tests of the chunker facade (prediction/Chunker.cpp) and the English
// chunker (prediction/ChunkerEN.cpp): the facade's life cycle, the
// initial-letter and apostrophe differences from the phrase chunker, the
// sizes kept when a later segment fails, and a French data file refused
// by the English chunker.
#include "prediction/Chunker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prediction/ChunkerEN.h"
#include "prediction/ChunkerFR.h"
#include "tests/prediction/ChunkFixture.h"

namespace {

class ChunkerTest : public ::testing::Test {
protected:
    ChunkFolder files;

    void SetUp() override {
        Chkr_Deinit();
        ChunkerEN builder;
        ASSERT_EQ(1, builder.CreateDataFromRawFiles(files.expressions().c_str(),
                                                    files.tagged().c_str(), files.data().c_str()));
    }
    void TearDown() override { Chkr_Deinit(); }

    Phrases parse(const std::u16string &text, int target, int max = 50) {
        std::vector<PhrCkRng> phrases((size_t)max);
        int count = -1;
        EXPECT_EQ(1, Chkr_Parse(TestWide(text), target, 0, phrases.data(), max, &count));
        return ChunkPhraseTexts(text, phrases.data(), count < 0 ? 0 : count);
    }
};

TEST_F(ChunkerTest, FacadeLifeCycle) {
    PhrCkRng phrases[4];
    int count = -1;
    EXPECT_EQ(0, Chkr_Parse(TestWide(u"the cat"), 2, 0, phrases, 4, &count));
    EXPECT_EQ(0, Chkr_Init(nullptr, kChkrEnglish));
    // Another language: no chunker.
    EXPECT_EQ(0, Chkr_Init(files.data().c_str(), 3));
    EXPECT_EQ(0, Chkr_IsInitialized());
    // A missing file: a chunker that is not loaded, replaced by the next Init.
    EXPECT_EQ(1, Chkr_Init(files.file("missing").c_str(), kChkrEnglish));
    EXPECT_EQ(0, Chkr_IsInitialized());
    EXPECT_EQ(0, Chkr_Parse(TestWide(u"the cat"), 2, 0, phrases, 4, &count));
    EXPECT_EQ(1, Chkr_Init(files.data().c_str(), kChkrEnglish));
    EXPECT_EQ(1, Chkr_IsInitialized());
    // A loaded chunker is kept.
    EXPECT_EQ(0, Chkr_Init(files.data().c_str(), kChkrFrench));
    EXPECT_EQ(Phrases({u"the cat", u"sat on", u"the mat"}), parse(u"the cat sat on the mat", 2));
    Chkr_Deinit();
    EXPECT_EQ(0, Chkr_IsInitialized());
    Chkr_Deinit();
    EXPECT_EQ(0, Chkr_Parse(TestWide(u"the cat"), 2, 0, phrases, 4, &count));
    EXPECT_EQ(-1, count);
}

TEST_F(ChunkerTest, EnglishDifferences) {
    ASSERT_EQ(1, Chkr_Init(files.data().c_str(), kChkrEnglish));
    ASSERT_EQ(1, Chkr_IsInitialized());
    struct {
        const char16_t *text;
        int target;
        Phrases expected;
    } cases[] = {
        // A full stop after an initial ends no segment; after "Dr" it does.
        {u"I saw J. He left.", 10, {u"I saw J. He left"}},
        {u"I saw Dr. Who left.", 10, {u"I saw Dr", u"Who left"}},
        // don’t with U+2019 is one word (a VB) and never a place to cut...
        {u"cats don\u2019t eat", 1, {u"cats don\u2019t eat"}},
        {u"cats don\u2019t the mat", 1, {u"cats don\u2019t the mat"}},
        // ...where "do" is cut before and after.
        {u"cats do eat", 1, {u"cats", u"do eat"}},
        {u"cats do the mat", 1, {u"cats", u"do", u"the mat"}},
        // With the ASCII apostrophe it is the unknown words don and t.
        {u"cats don't eat", 1, {u"cats don't", u"eat"}},
        // Two blanks first: the first phrase starts at unit 2.
        {u"  the cat sat", 10, {u"the cat sat"}},
        {u"cats in spite of dogs", 1, {u"cats", u"in spite of", u"dogs"}},
    };
    int i = 0;
    for (const auto &c : cases) EXPECT_EQ(c.expected, parse(c.text, c.target)) << "case " << i++;
    PhrCkRng phrases[2];
    int count = -1;
    ASSERT_EQ(1, Chkr_Parse(TestWide(u"  the cat sat"), 10, 0, phrases, 2, &count));
    ASSERT_EQ(1, count);
    EXPECT_EQ(2, phrases[0].start);
}

TEST_F(ChunkerTest, FailingSegmentKeepsEarlierSizes) {
    ASSERT_EQ(1, Chkr_Init(files.data().c_str(), kChkrEnglish));
    // Words: "the cat" (one segment), then 101 blocks of "and".
    std::u16string text = u"the cat, and";
    for (int i = 1; i < 101; ++i) text += u" and";
    std::vector<PhrCkRng> words;
    words.push_back({0, 3});
    words.push_back({4, 7});
    for (int i = 0; i < 101; ++i) words.push_back({9 + 4 * i, 12 + 4 * i});
    int sizes[200], n = -1;
    EXPECT_EQ(0, Chkr_ParseWithWords(TestWide(text), 1, 0, words.data(), (int)words.size(), sizes,
                                     200, &n));
    ASSERT_EQ(1, n);
    EXPECT_EQ(2, sizes[0]);
    // The phrase call writes nothing.
    PhrCkRng phrases[200];
    int count = -1;
    EXPECT_EQ(0, Chkr_Parse(TestWide(text), 1, 0, phrases, 200, &count));
    EXPECT_EQ(-1, count);
}

TEST_F(ChunkerTest, FrenchFileIsNotEnglish) {
    std::string fr[6];
    const char *names[6] = {"tagged", "start", "nocut", "bind", "both", "expr"};
    const char *texts[6] = {"chat\tNOM\n",   "et\n",  "que\n",
                            "tr\xC3\xA8s\n", "qui\n", "tout de suite\n"};
    for (int i = 0; i < 6; ++i) {
        fr[i] = files.file(names[i]);
        ChunkWriteText(fr[i], texts[i]);
    }
    std::string frData = files.file("fr.phrck");
    ChunkerFR builder;
    ASSERT_EQ(1, builder.CreateDataFromRawFiles(fr[0].c_str(), fr[1].c_str(), fr[2].c_str(),
                                                fr[3].c_str(), fr[4].c_str(), fr[5].c_str(),
                                                frData.c_str()));
    ChunkerEN en;
    EXPECT_EQ(0, en.Init(frData.c_str()));
    EXPECT_EQ(0, en.IsInitialized());
    ChunkerFR french;
    EXPECT_EQ(0, french.Init(files.data().c_str()));
    EXPECT_EQ(1, french.Init(frData.c_str()));
    EXPECT_EQ(1, en.Init(files.data().c_str()));
}

}  // namespace
