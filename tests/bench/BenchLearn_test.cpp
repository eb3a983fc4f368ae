// Tests of the benchmark's learning after a completed word, on the
// prediction tests' small vocabulary (PredFixture.h): user frequencies,
// words put into the vocabulary, new words and their case, and word pairs
// learned only between two known, non-spelling words separated by one
// space.
#include "bench/BenchLearn.h"

#include <gtest/gtest.h>

#include <string>

#include "prediction/ConMan.h"
#include "store/BigramManager.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManWords.h"
#include "tests/prediction/PredFixture.h"

namespace {

const unsigned short kSentenceDelims[] = {'.', '?', '!', '\r', '\n', 0};

class BenchLearnTest : public PredFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PredFixture::SetUp());
        ConMan_Init(kSentenceDelims);
        ASSERT_EQ(1, BenchLearn_Begin());
    }
    void TearDown() override {
        ConMan_Clear();
        PredFixture::TearDown();
    }

    // Types text key by key, learning after each key as the controller does.
    static void type(const std::u16string &text) {
        for (char16_t ch : text) {
            ConMan_NewCharacter(ch);
            ASSERT_EQ(1, BenchLearn_WordComplete());
        }
    }

    // The learned frequency of the pair in the adaptation manager, 0 when
    // it holds none.
    static unsigned learnedPair(const std::u16string &prev, const std::u16string &next) {
        CBigramIterator it;
        if (!it.Init(nullptr, TVXDictMan_GetBigramAdaptationManager(), id(prev))) return 0;
        unsigned found = 0;
        int end = 0;
        unsigned nextId = 0, mainFreq = 0, userFreq = 0;
        while (it.Next(&end, &nextId, &mainFreq, &userFreq) && !end) {
            if (nextId == id(next)) found = userFreq;
        }
        it.DeInit();
        return found;
    }
};

TEST_F(BenchLearnTest, KnownWordsRaiseTheirUserFrequency) {
    struct Row {
        std::u16string text;
        std::u16string word;
        int inVocab;
        int userFreq;
    };
    const Row rows[] = {
        {u"they ", u"they", 1, 6},   // in the vocabulary: 5 + 1
        {u"the ", u"the", 1, 10},    // a filler word stays as it was
        {u"them. ", u"them", 1, 1},  // put into the vocabulary, then raised
        {u"zzzz ", u"zzzz", 0, 0},   // base frequency 0: never adapted
        {u"they", u"they", 1, 5},    // not complete yet
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        ASSERT_NO_FATAL_FAILURE(TVXDictMan_Unload());
        ASSERT_NO_FATAL_FAILURE(SetUp());
        type(row.text);
        EXPECT_EQ(row.inVocab, TVXDictMan_IsInCurVocab(pos(row.word)));
        EXPECT_EQ(row.userFreq, TVXDictMan_GetUserFreq(pos(row.word)));
    }
}

TEST_F(BenchLearnTest, NewWordsAreAddedAsSpellingWordsInTheirCase) {
    struct Row {
        std::u16string text;
        std::u16string added;  // empty: nothing added
    };
    const Row rows[] = {
        {u"Paris ", u"Paris"}, {u"PARIS ", u"paris"}, {u"iPhone ", u"iphone"},
        {u"pAris ", u"paris"}, {u"Q ", u"q"},         {u"x1y ", u""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        ASSERT_NO_FATAL_FAILURE(TVXDictMan_Unload());
        ASSERT_NO_FATAL_FAILURE(SetUp());
        const BenchLearnFigures before = BenchLearn_GetFigures();
        type(row.text);
        const BenchLearnFigures after = BenchLearn_GetFigures();
        if (row.added.empty()) {
            EXPECT_EQ(before.nNewWords, after.nNewWords);
            continue;
        }
        EXPECT_EQ(before.nNewWords + 1, after.nNewWords);
        DictPosition p = kNoDictPosition;
        ASSERT_EQ(1, TVXDictMan_FindWord(TestWide(row.added), &p, 0, 1, 1));
        EXPECT_EQ(1, TVXDictMan_IsSpelling(p));
    }
}

TEST_F(BenchLearnTest, PairsNeedTwoKnownWordsAndOneSpace) {
    struct Row {
        std::u16string text;
        std::u16string prev, next;
        unsigned learned;
    };
    const Row rows[] = {
        {u"well new ", u"well", u"new", 1},   {u"well new well new ", u"well", u"new", 2},
        {u"well  new ", u"well", u"new", 0},   // two spaces
        {u"well, new ", u"well", u"new", 0},   // a comma between
        {u"well thug ", u"well", u"thug", 0},  // a spelling-only word
        {u"the new ", u"the", u"new", 1},      // a filler is not counted, the pair is
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        ASSERT_NO_FATAL_FAILURE(TVXDictMan_Unload());
        ASSERT_NO_FATAL_FAILURE(SetUp());
        type(row.text);
        EXPECT_EQ(row.learned, learnedPair(row.prev, row.next));
    }
}

}  // namespace
