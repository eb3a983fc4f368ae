// Tests of the prediction records and their ranking
// (prediction/PredRecord.cpp): the ranking rules and distance bands, the
// bounded list (duplicates, the worst record replaced, drops), the sort,
// the word text limits and the copying of typed capitals. The ranking
// table needs no vocabulary; the rest runs over the fixture vocabulary.
#include "prediction/PredRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/TVXDictManWords.h"
#include "tests/prediction/PredFixture.h"

namespace {

typedef PREDICTIONRESULTS Rec;

Rec spelling(int O, int M, int B = 0, unsigned int more = 0) {
    Rec r = PredRecord(Rec::SpellSug | more, B);
    r.O = O;
    r.M = M;
    return r;
}
Rec next(int NPW, int NB, int NU = 0, int B = 0) {
    Rec r = PredRecord(Rec::NW, B);
    r.NPW = NPW;
    r.NB = (unsigned short)NB;
    r.NU = (unsigned short)NU;
    return r;
}
Rec phonetic(int rank, unsigned int more = 0, int O = 0) {
    Rec r = PredRecord(Rec::fromPhonetic | more, 100);
    r.rank = rank;
    r.O = O;
    return r;
}

// A phonetic record outside the vocabulary with base frequency B.
Rec phoneticB(int rank, int B, int O) {
    Rec r = phonetic(rank, Rec::BackDict, O);
    r.B = B;
    return r;
}

struct RankCase {
    const char *name;
    Rec lhs, rhs;
    int expected;  // ComparePredictions(lhs, rhs)
};

TEST(PredRecord, RankingRules) {
    const RankCase cases[] = {
        {"spelling O1 before O2 whatever B", spelling(1, 3, 1), spelling(2, 0, 60000), 1},
        {"spelling O2 before O3", spelling(2, 3), spelling(3, 0, 9000), 1},
        {"same O band: M2 before M3", spelling(2, 2), spelling(2, 3, 9000), 1},
        {"same bands: then B", spelling(0, 0, 10), spelling(1, 1, 20), -1},
        {"spelling after a plain completion", spelling(0, 0, 60000), PredRecord(0, 1), -1},
        {"next word before a completion of far higher B", next(1, 1), PredRecord(0, 60000), 1},
        {"NPW 2 before NPW 1 with more bigram weight", next(2, 1), next(1, 200, 50), 1},
        {"equal NPW: NB + NU", next(1, 10, 5), next(1, 14, 0), 1},
        {"equal next words tie", next(1, 10, 5), next(1, 5, 10), 0},
        {"outside the vocabulary: B alone, U ignored", PredRecord(Rec::BackDict, 10, 200),
         PredRecord(Rec::BackDict, 20, 0), -1},
        {"outside the vocabulary, equal B: the right one first", PredRecord(Rec::BackDict, 20),
         PredRecord(Rec::BackDict, 20), -1},
        {"in the vocabulary before outside it", PredRecord(0, 1), PredRecord(Rec::BackDict, 900),
         1},
        {"user frequency before none", PredRecord(0, 10, 1), PredRecord(0, 60000, 0), 1},
        {"B + U", PredRecord(0, 100, 5), PredRecord(0, 90, 20), -1},
        {"equal sums tie", PredRecord(0, 100, 5), PredRecord(0, 95, 10), 0},
        {"AfterHyphen ranks after an equal record", PredRecord(Rec::AfterHyphen, 100),
         PredRecord(0, 100), -1},
        // A completion of the typed letters before a sound match, also one
        // that follows the previous word; only a best sound match in the
        // vocabulary before a completion outside it.
        {"a completion before a phonetic next word", PredRecord(0, 10), phonetic(1, Rec::NW), 1},
        {"the same, mirrored", phonetic(1, Rec::NW), PredRecord(0, 10), -1},
        {"a completion outside the vocabulary before a rank-2 phonetic word in it two edits away",
         PredRecord(Rec::BackDict, 10), phonetic(2, 0, 2), 1},
        {"a completion outside the vocabulary before a phonetic word outside it",
         PredRecord(Rec::BackDict, 10), phoneticB(1, 9000, 4), 1},
        {"the same one slip away but of rank 2", PredRecord(Rec::BackDict, 10),
         phoneticB(2, 9000, 1), 1},
        {"a best sound match in the vocabulary before a completion outside it", phonetic(1, 0, 3),
         PredRecord(Rec::BackDict, 9000), 1},
        {"a phonetic word in the vocabulary one slip away before a completion outside it",
         phonetic(3, 0, 1), PredRecord(Rec::BackDict, 9000), 1},
        {"the same after it when the typed letters begin a word of the vocabulary",
         phonetic(3, Rec::LettersGiveWord, 1), PredRecord(Rec::BackDict, 10), -1},
        {"a best sound match two edits away after a completion outside the vocabulary when the "
         "typed letters begin a word of it",
         phonetic(1, Rec::LettersGiveWord, 2), PredRecord(Rec::BackDict, 10), -1},
        {"the same, mirrored", PredRecord(Rec::BackDict, 10), phonetic(1, Rec::LettersGiveWord, 2),
         1},
        // When the typed letters are themselves a word of as good a sound
        // rank, a sound match is no better a guess than they are.
        {"a best sound match one slip away after a completion outside the vocabulary when the "
         "typed letters are a word of its rank",
         phonetic(1, Rec::NoBetterThanLetters, 1), PredRecord(Rec::BackDict, 10), -1},
        {"the same, mirrored", PredRecord(Rec::BackDict, 10),
         phonetic(1, Rec::NoBetterThanLetters, 1), 1},
        // When the typed letters begin only words outside the vocabulary, a
        // sound match in it must be one slip from them, and of the best
        // sound rank or more frequent than the completion.
        {"a best sound match two edits away after a completion outside the vocabulary when the "
         "typed letters begin a main word",
         phonetic(1, Rec::LettersBeginMainWord, 2), PredRecord(Rec::BackDict, 10), -1},
        {"the same one slip away before it", phonetic(1, Rec::LettersBeginMainWord, 1),
         PredRecord(Rec::BackDict, 9000), 1},
        {"a rank-2 sound match one slip away before a rarer completion outside the vocabulary",
         phonetic(2, Rec::LettersBeginMainWord, 1), PredRecord(Rec::BackDict, 10), 1},
        {"the same after a more frequent completion", phonetic(2, Rec::LettersBeginMainWord, 1),
         PredRecord(Rec::BackDict, 9000), -1},
        {"the same, mirrored", PredRecord(Rec::BackDict, 9000),
         phonetic(2, Rec::LettersBeginMainWord, 1), 1},
        {"a best sound match outside the vocabulary one slip away before a rarer completion "
         "outside it",
         phoneticB(1, 9000, 1), PredRecord(Rec::BackDict, 10), 1},
        {"the same after a more frequent completion", phoneticB(1, 10, 1),
         PredRecord(Rec::BackDict, 9000), -1},
        {"the same, mirrored", PredRecord(Rec::BackDict, 9000), phoneticB(1, 10, 1), 1},
        {"phonetic rank 1 in the vocabulary before an outside spelling suggestion", phonetic(1),
         PredRecord(Rec::BackDict | Rec::SpellSug, 60000), 1},
        {"the same, mirrored", PredRecord(Rec::BackDict | Rec::SpellSug, 60000), phonetic(1), -1},
        {"a plain next word before a phonetic record", phonetic(1), next(1, 1), -1},
        {"lower phonetic rank first", phonetic(1), phonetic(2), 1},
        // A slip (one edit) to a vocabulary word beats a rare sound-alike.
        {"spelling O1 in the vocabulary before a phonetic word outside it", spelling(1, 1),
         phonetic(1, Rec::BackDict, 2), 1},
        {"the same, mirrored", phonetic(1, Rec::BackDict, 2), spelling(1, 1), -1},
        {"spelling O0 in the vocabulary before a phonetic word outside it", spelling(0, 0),
         phonetic(1, Rec::BackDict, 3), 1},
        {"spelling O2: the phonetic word outside the vocabulary first", spelling(2, 2),
         phonetic(1, Rec::BackDict, 3), -1},
        {"a phonetic word outside the vocabulary one slip away first", spelling(1, 1),
         phonetic(1, Rec::BackDict, 1), -1},
        {"spelling O1 after a best-rank phonetic word two slips away", spelling(1, 1),
         phonetic(1, 0, 2), -1},
        {"spelling O1 before a rank-2 phonetic word two slips away", spelling(1, 1),
         phonetic(2, 0, 2), 1},
        {"the same, mirrored", phonetic(2, 0, 2), spelling(1, 1), -1},
        {"spelling O1 after a rank-3 phonetic word one slip away", spelling(1, 1),
         phonetic(3, 0, 1), -1},
        {"spelling O2 after a rank-3 phonetic word", spelling(2, 2), phonetic(3, 0, 4), -1},
        // Two edits to a vocabulary word beat a weaker sound-alike five or
        // more edits away.
        {"spelling O2 before a phonetic word outside the vocabulary five edits away",
         spelling(2, 2), phonetic(1, Rec::BackDict, 5), 1},
        {"the same, mirrored", phonetic(1, Rec::BackDict, 5), spelling(2, 2), -1},
        {"spelling O2 before a rank-2 phonetic word seven edits away", spelling(2, 2),
         phonetic(2, 0, 7), 1},
        {"spelling O2 after a best-rank phonetic word five edits away", spelling(2, 2),
         phonetic(1, 0, 5), -1},
        {"spelling O2 outside the vocabulary after a rank-2 phonetic word five edits away",
         spelling(2, 2, 0, Rec::BackDict), phonetic(2, 0, 5), -1},
        {"spelling O3 after a phonetic word outside the vocabulary six edits away", spelling(3, 2),
         phonetic(1, Rec::BackDict, 6), -1},
        {"spelling O1 outside the vocabulary after a rank-2 phonetic word",
         spelling(1, 1, 0, Rec::BackDict), phonetic(2, 0, 3), -1},
        // Between phonetic records the same slip test holds: a word the
        // sound search also finds keeps a spelling suggestion's place.
        {"phonetic rank 3 one slip away before rank 2 outside the vocabulary", phonetic(3, 0, 1),
         phonetic(2, Rec::BackDict, 2), 1},
        {"the same, mirrored", phonetic(2, Rec::BackDict, 2), phonetic(3, 0, 1), -1},
        {"phonetic rank 3 one slip away before rank 2 two slips away", phonetic(3, 0, 1),
         phonetic(2, 0, 3), 1},
        {"phonetic rank 3 two edits away before rank 2 five away", phonetic(3, 0, 2),
         phonetic(2, Rec::BackDict, 5), 1},
        {"the same, mirrored", phonetic(2, Rec::BackDict, 5), phonetic(3, 0, 2), -1},
        {"phonetic rank 2 one slip away after a best-rank vocabulary word", phonetic(2, 0, 1),
         phonetic(1, 0, 3), -1},
        {"one slip away outside the vocabulary: rank decides", phonetic(3, Rec::BackDict, 1),
         phonetic(2, Rec::BackDict, 3), -1},
        {"outside the vocabulary: a rank-1 sound match before a more frequent rank-3 one",
         phoneticB(1, 10, 1), phoneticB(3, 9000, 4), 1},
        {"the same, mirrored", phoneticB(3, 9000, 4), phoneticB(1, 10, 1), -1},
        {"outside the vocabulary, same rank and bands: B", phoneticB(2, 10, 1),
         phoneticB(2, 9000, 1), -1},
        {"both one slip away: rank decides", phonetic(3, 0, 0), phonetic(2, Rec::BackDict, 1), -1},
    };
    for (const RankCase &c : cases) {
        EXPECT_EQ(c.expected, ComparePredictions(&c.lhs, &c.rhs)) << c.name;
    }
}

TEST(PredRecord, DistanceBands) {
    struct {
        int lo, ro, lm, rm, expected;
    } cases[] = {
        {1, 2, 9, 0, 1}, {2, 1, 0, 9, -1}, {2, 3, 9, 0, 1}, {3, 2, 0, 9, -1},
        {0, 1, 2, 3, 1}, {2, 2, 3, 2, -1}, {5, 9, 2, 2, 0}, {0, 1, 3, 4, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, DistanceCompare(c.lo, c.ro, c.lm, c.rm))
            << c.lo << " " << c.ro << " " << c.lm << " " << c.rm;
    }
}

TEST(PredRecord, SortAndHighest) {
    std::vector<Rec> list = {PredRecord(0, 10), next(1, 5), spelling(1, 0, 9), PredRecord(0, 30),
                             next(1, 50)};
    EXPECT_EQ(4, FindHighestPrediction(0, list.data(), 5));
    EXPECT_EQ(-1, FindHighestPrediction(-1, list.data(), 5));
    EXPECT_EQ(4, FindHighestPrediction(4, list.data(), 5));  // the last index
    EXPECT_EQ(6, FindHighestPrediction(6, list.data(), 5));  // beyond the count
    EXPECT_EQ(2, FindLowestPrediction(0, list.data(), 5));
    SortPredictionList(list.data(), 5);
    std::vector<int> order;
    for (const Rec &r : list) order.push_back(r.NB * 1000 + r.B);
    EXPECT_EQ((std::vector<int>{50000, 5000, 30, 10, 9}), order);
}

// ---------------------------------------------------------------------------
// Over the fixture vocabulary

class PredRecordList : public PredFixture {
protected:
    Rec word(const std::u16string &w, unsigned int flags = 0) {
        Rec r = PredRecord(flags, TVXDictMan_GetBaseFreq(pos(w)), TVXDictMan_GetUserFreq(pos(w)));
        r.position = pos(w);
        r.ID = id(w);
        FillInString(&r);
        return r;
    }
    std::string offer(std::vector<Rec> candidates, unsigned int capacity) {
        m_count = 0;
        for (Rec &c : candidates) AddTopFrequenciesToPredictionList(&c, m_list, capacity, &m_count);
        return PredWords(m_list, m_count);
    }
};

TEST_F(PredRecordList, FillerBeforeAHigherCompletion) {
    Rec an = word(u"an"), they = word(u"they");
    they.U = 0;
    EXPECT_EQ(1, ComparePredictions(&an, &they));
    EXPECT_EQ(-1, ComparePredictions(&they, &an));
}

TEST_F(PredRecordList, DuplicatesKeepTheFirstUnlessTopicOrPhonetic) {
    Rec plain = word(u"tea"), again = word(u"tea"), topic = word(u"tea", Rec::DT);
    again.B = 9;
    EXPECT_EQ("tea", offer({plain, again}, 5));
    EXPECT_EQ(plain.B, m_list[0].B);
    EXPECT_EQ("tea", offer({plain, topic}, 5));
    EXPECT_EQ(Rec::DT, m_list[0].flags);
    Rec sug = word(u"tea", Rec::SpellSug), phon = word(u"tea", Rec::fromPhonetic);
    offer({word(u"ten"), sug, phon}, 5);
    ASSERT_EQ(2u, m_count);
    EXPECT_EQ("ten|tea", PredWords(m_list, m_count));
    EXPECT_EQ(Rec::fromPhonetic, m_list[1].flags);
    // A phonetic candidate does not replace a phonetic spelling suggestion.
    Rec both = word(u"tea", Rec::SpellSug | Rec::fromPhonetic);
    offer({both, phon}, 5);
    EXPECT_EQ(Rec::SpellSug | Rec::fromPhonetic, m_list[0].flags);
}

TEST_F(PredRecordList, FullListReplacesExactlyTheWorst) {
    // Capacity 3: ten (3000), tea (2500), tech (1000) outside the vocabulary.
    const std::string full = offer(
        {word(u"tea", Rec::BackDict), word(u"tech", Rec::BackDict), word(u"ten", Rec::BackDict)},
        3);
    EXPECT_EQ("tea|tech|ten", full);
    Rec weak = word(u"foe", Rec::BackDict);  // 300: changes nothing
    EXPECT_EQ(1, AddTopFrequenciesToPredictionList(&weak, m_list, 3, &m_count));
    EXPECT_EQ("tea|tech|ten", PredWords(m_list, m_count));
    Rec strong = word(u"phone", Rec::BackDict);  // 3000 replaces tech in place
    EXPECT_EQ(1, AddTopFrequenciesToPredictionList(&strong, m_list, 3, &m_count));
    EXPECT_EQ("tea|phone|ten", PredWords(m_list, m_count));
}

TEST_F(PredRecordList, DropsAndWordLimits) {
    // A main word without a base frequency, a 46-unit word, a word the
    // companion does not supply.
    Rec zero = word(u"zzzz"), q46 = word(std::u16string(46, u'q'));
    Rec q45 = word(std::u16string(45, u'q'));
    Rec companion = PredRecord(Rec::DT, 100);
    EXPECT_EQ(0, AddTopFrequenciesToPredictionList(&zero, m_list, 5, &m_count));
    EXPECT_EQ(0, AddTopFrequenciesToPredictionList(&q46, m_list, 5, &m_count));
    EXPECT_EQ(0, AddTopFrequenciesToPredictionList(&companion, m_list, 5, &m_count));
    EXPECT_EQ(0u, m_count);
    EXPECT_EQ(1, AddTopFrequenciesToPredictionList(&q45, m_list, 5, &m_count));
    EXPECT_EQ(45u, UCS2_StrLen(m_list[0].word));
    // A main phrase while the lock mode forbids main phrases.
    Rec phrase = word(u"new york");
    PredLock({kKXRMainPhrases});
    EXPECT_EQ(0, AddTopFrequenciesToPredictionList(&phrase, m_list, 5, &m_count));
    PredUnlock();
    EXPECT_EQ(1, AddTopFrequenciesToPredictionList(&phrase, m_list, 5, &m_count));
    EXPECT_EQ(1, IsPhrase(&m_list[1]));
}

TEST_F(PredRecordList, CaseChanges) {
    std::vector<Rec> list = {word(u"new york"), word(u"news"), word(u"New Orleans")};
    UCS2_StrCpy(list[2].word, TestWide(u"new orleans"));
    MakeCaseChanges(TestWide(u"Ne"), list.data(), 3);
    EXPECT_EQ("New york|News|New Orleans", PredWords(list.data(), 3));
    // Nothing typed in capitals changes nothing.
    std::vector<Rec> lower = {word(u"new york"), word(u"New Orleans")};
    UCS2_StrCpy(lower[1].word, TestWide(u"new orleans"));
    MakeCaseChanges(TestWide(u"ne"), lower.data(), 2);
    EXPECT_EQ("new york|new orleans", PredWords(lower.data(), 2));
}

// The words of "appoi" as the engine's data has them: three completions in
// the vocabulary, two outside it, and sound matches of the first two ranks
// inside and outside it.
class PredRecordSoundMatches : public PredRecordList {
protected:
    std::vector<MainWord> extraWords() const override {
        return {
            {u"appointed", 3000, 0, 1}, {u"appointment", 2800, 0, 1}, {u"appointments", 1500, 0, 1},
            {u"appoint", 900, 0, -1},   {u"appointee", 200, 0, -1},   {u"apathy", 700, 0, -1},
            {u"apogee", 100, 0, -1},    {u"apply", 5000, 0, 1},       {u"apple", 4000, 0, 1},
            {u"which", 9000, 0, 1},     {u"wichita", 300, 0, -1}};
    }
    Rec sound(const std::u16string &w, int rank, int O, unsigned int more = 0) {
        Rec r = word(w, Rec::fromPhonetic | more);
        r.rank = rank;
        r.O = O;
        return r;
    }
    // The list as the pipeline builds it: completions offered and sorted,
    // then the sound matches offered and the whole sorted again; the first
    // five words.
    std::string shown(std::vector<Rec> completions, std::vector<Rec> sounds) {
        offer(completions, kCapacity);
        SortPredictionList(m_list, m_count);
        for (Rec &r : sounds) AddTopFrequenciesToPredictionList(&r, m_list, kCapacity, &m_count);
        SortPredictionList(m_list, m_count);
        return PredWords(m_list, std::min(m_count, 5u));
    }
};

TEST_F(PredRecordSoundMatches, CompletionsKeepTheirPlaces) {
    const std::vector<Rec> completions = {word(u"appointed"), word(u"appointment"),
                                          word(u"appointments"), word(u"appoint", Rec::BackDict),
                                          word(u"appointee", Rec::BackDict)};
    EXPECT_EQ("appointed|appointment|appointments|appoint|appointee",
              shown(completions,
                    {sound(u"apathy", 1, 4, Rec::BackDict), sound(u"apogee", 1, 4, Rec::BackDict),
                     sound(u"apply", 2, 2), sound(u"apple", 2, 2)}));
    // Nor does a sound match that follows the previous word push one out.
    Rec apply = sound(u"apply", 2, 2, Rec::NW);
    apply.NB = 500;
    apply.NPW = 1;
    EXPECT_EQ("appointed|appointment|appointments|appoint|appointee", shown(completions, {apply}));
}

TEST_F(PredRecordSoundMatches, ABestSoundMatchGoesBeforeACompletionOutsideTheVocabulary) {
    EXPECT_EQ("which|wichita", shown({word(u"wichita", Rec::BackDict)}, {sound(u"which", 1, 1)}));
    // A weaker sound match, farther from the typed letters, does not.
    EXPECT_EQ("wichita|which", shown({word(u"wichita", Rec::BackDict)}, {sound(u"which", 2, 2)}));
}

}  // namespace
