// The English vocabulary generator: choosing the words, scaling the counts,
// filler words, and the files it writes as the store reads them back.
#include "tools/EngVocab.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/PList.h"
#include "store/TVXDict.h"
#include "store/TVXDiskMan.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"
#include "tools/CorpusCase.h"

namespace {

std::vector<WordFreqEntry> entriesOf(
    const std::vector<std::pair<std::u16string, unsigned long long>> &list) {
    std::vector<WordFreqEntry> entries;
    for (const auto &e : list) {
        WordFreqEntry entry;
        entry.word = CFlexStr<unsigned short>(TestWide(e.first).units.data());
        entry.count = e.second;
        entries.push_back(entry);
    }
    return entries;
}

std::string describe(const std::vector<EngVocabWord> &words) {
    std::string out;
    for (const EngVocabWord &w : words) {
        std::u16string text = TestText(w.word);
        out += std::string(text.begin(), text.end()) + "=" + std::to_string(w.count) + " ";
    }
    return out;
}

}  // namespace

// Every rule of the selection on one list: what is dropped, what is made
// whole, merged and ordered.
TEST(EngVocab, SelectWordsAppliesTheRulesAndOrdersByCount) {
    std::u16string longest(kEngVocabMaxWordUnits, u'z');
    std::u16string tooLong(kEngVocabMaxWordUnits + 1, u'y');
    std::vector<WordFreqEntry> entries = entriesOf({
        {u"you", 100},
        {u"s", 95},      // clitic: dropped
        {u"I", 90},      // lone letter, kept
        {u"don", 70},    // negative stem: "don't"
        {u"x", 60},      // lone letter: dropped
        {u"a", 40},      // lone letter, kept
        {u"word2", 30},  // digit: dropped
        {u"zero", 0},    // count 0: dropped
        {u"don't", 5},   // merges with "don" -> 75
        {u"well-known", 8},
        {u"-dash", 8},  // hyphen not between letters: dropped
        {u"bee", 8},    // equal counts: ordered by units
        {longest, 2},
        {tooLong, 2},  // over the limit: dropped
        {u"can", 3},   // a word of its own, kept as it is
    });
    std::vector<EngVocabWord> words;
    EngVocabFigures f = {};
    ASSERT_EQ(1, EngVocab_SelectWords(entries, nullptr, words, &f));
    EXPECT_EQ("you=100 I=90 don't=75 a=40 bee=8 well-known=8 can=3 " +
                  std::string(longest.begin(), longest.end()) + "=2 ",
              describe(words));
    EXPECT_EQ(15, f.nRead);
    EXPECT_EQ(1, f.nZeroCount);
    EXPECT_EQ(1, f.nClitics);
    EXPECT_EQ(1, f.nContractions);
    EXPECT_EQ(1, f.nTooLong);
    EXPECT_EQ(3, f.nNotWords);
    EXPECT_EQ(1, f.nMerged);
    EXPECT_EQ(8, f.nKept);
    EXPECT_EQ(3, f.nFiller);  // you, I, a
}

// Case evidence lower-cases a capitalised word only when its lower-case
// spelling is more common inside sentences; a line's first token and a
// token after a sentence opener tell nothing.
TEST(EngVocab, SelectWordsLowerCasesOnCorpusEvidence) {
    CorpusCase *evidence = CorpusCase_Create();
    ASSERT_NE(nullptr, evidence);
    for (const char16_t *line :
         {u"He/pps said/vbd what/wdt he/pps saw/vbd in/in Paris/np ./.",
          u"Paris/np ./. Paris/np ``/`` Paris/np (/( Paris/np",  // openers: not counted
          u"They/ppss know/vb what/wdt Well/np said/vbd", u"Dr./np Well/np said/vbd well/rb ."})
        ASSERT_EQ(1, CorpusCase_AddLine(evidence, TestWide(line)));
    EXPECT_EQ(1u, CorpusCase_Count(evidence, TestWide(u"Paris")));
    std::vector<EngVocabWord> words;
    EngVocabFigures f = {};
    ASSERT_EQ(
        1, EngVocab_SelectWords(
               entriesOf({{u"What", 50}, {u"what", 3}, {u"Paris", 20}, {u"Well", 10}, {u"I", 5}}),
               evidence, words, &f));
    // "What" joins "what"; "Well" stays (2 capitalised, 1 lower); "I" is
    // one letter.
    EXPECT_EQ("what=53 Paris=20 Well=10 I=5 ", describe(words));
    EXPECT_EQ(1, f.nRecased);
    EXPECT_EQ(1, f.nMerged);
    CorpusCase_Dispose(&evidence);
    EXPECT_EQ(nullptr, evidence);
}

TEST(EngVocab, ScaleCountIsLogarithmicFromOneTo65535) {
    struct Case {
        unsigned long long count, cMin, cMax;
        unsigned short expected;
    } cases[] = {
        {1, 1, 1000, 1}, {1000, 1, 1000, 65535}, {10, 1, 100, 32768},
        {0, 1, 100, 1},  {5000, 1, 100, 65535},  {7, 7, 7, 65535},
        {5, 0, 100, 0},  {5, 10, 9, 0},          {2, 2, 2000000, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, EngVocab_ScaleCount(c.count, c.cMin, c.cMax))
            << c.count << " in " << c.cMin << ".." << c.cMax;
    // The order of counts is kept.
    unsigned short previous = 0;
    for (unsigned long long count = 1; count <= 2000000; count = count * 3 / 2 + 1) {
        unsigned short f = EngVocab_ScaleCount(count, 1, 2000000);
        EXPECT_GE(f, previous);
        previous = f;
    }
}

TEST(EngVocab, FillerWordsIgnoreCaseAndMatchWholeWords) {
    struct Case {
        const char16_t *word;
        int expected;
    } cases[] = {{u"the", 1},  {u"The", 1}, {u"THE", 1},   {u"I", 1}, {u"their", 1},
                 {u"thee", 0}, {u"th", 0},  {u"table", 0}, {u"", 0},  {u"don't", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, EngVocab_IsFillerWord(TestWide(c.word)))
            << std::string(c.word, c.word + std::char_traits<char16_t>::length(c.word));
    EXPECT_EQ(0, EngVocab_IsFillerWord(nullptr));
}

// Blending adds each word's corpus count in any case and place, scaled to
// the subtitle total, and orders the words again; punctuation is no word
// token, and a word the corpus lacks keeps its count.
TEST(EngVocab, BlendCountsMixesCorpusCountsIntoTheOrder) {
    CorpusCase *evidence = CorpusCase_Create();
    ASSERT_NE(nullptr, evidence);
    for (const char16_t *line : {u"Said/vbd he/pps ./.", u"he/pps said/vbd ,/, SAID/vbd-hl"})
        ASSERT_EQ(1, CorpusCase_AddLine(evidence, TestWide(line)));
    EXPECT_EQ(3u, CorpusCase_WordCount(evidence, TestWide(u"said")));
    EXPECT_EQ(5u, CorpusCase_WordTokenCount(evidence));
    std::vector<EngVocabWord> words;
    ASSERT_EQ(1, EngVocab_SelectWords(entriesOf({{u"so", 610}, {u"He", 290}, {u"said", 100}}),
                                      nullptr, words, nullptr));
    // 1000 subtitle tokens against 5 corpus word tokens, the corpus weighing
    // three times as much: 600 per corpus token.
    ASSERT_EQ(3, kEngVocabCorpusWeight);
    EngVocab_BlendCounts(words, evidence);
    EXPECT_EQ("said=1900 He=1490 so=610 ", describe(words));
    EngVocab_BlendCounts(words, nullptr);
    EXPECT_EQ("said=1900 He=1490 so=610 ", describe(words));
    CorpusCase_Dispose(&evidence);
}

// A corpus word the list lacks in any case goes in when seen often enough,
// spelt as inside sentences; numbers, single letters and words seen once
// stay out.
TEST(EngVocab, BlendCountsAddsCorpusWordsTheListLacks) {
    CorpusCase *evidence = CorpusCase_Create();
    ASSERT_NE(nullptr, evidence);
    for (const char16_t *line :
         {u"Kroger/np said/vbd x/nn 1961/cd .", u"then/rb Kroger/np sold/vbd PARIS/np 1961/cd x/nn",
          u"Sold/vbd cheap/jj paris/np"})
        ASSERT_EQ(1, CorpusCase_AddLine(evidence, TestWide(line)));
    std::vector<EngVocabWord> words;
    ASSERT_EQ(1, EngVocab_SelectWords(entriesOf({{u"Paris", 90}, {u"said", 10}}), nullptr, words,
                                      nullptr));
    // 100 subtitle tokens against 13 corpus word tokens, weighed three times:
    // about 23 per corpus token.
    EXPECT_EQ(2, EngVocab_BlendCounts(words, evidence));
    EXPECT_EQ("Paris=136 Kroger=46 sold=46 said=33 ", describe(words));
    CorpusCase_Dispose(&evidence);
}

// Phrases are the pairs of kept words next to each other on one line of the
// training samples, matched ignoring case, seen at least the given number
// of times; punctuation, an unknown word, a lone letter other than "a" or
// "I" and a line end break a pair, and a held-out sample is never read.
// They follow the words, most frequent first, in lower case.
TEST(EngVocab, AddPhrasesTakesTheFrequentPairsOfTheTrainingSamples) {
    TestTempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    ASSERT_TRUE(TestWriteFile(folder.file("ca01"),
                              "\tOf/in the/at cat/nn ./.\n"
                              "\tof/in THE/at-hl cat/nn ,/, the/at x/nn cat/nn\n"
                              "\tthe/at dog/nn the/at\n"
                              "\tcat/nn\n"
                              "\tI/ppss said/vbd of/in the/at mat/nn\n"));
    ASSERT_TRUE(TestWriteFile(folder.file("cb02"), "\tI/ppss said/vbd\n"));
    // Held out: these pairs would win if the sample were read.
    ASSERT_TRUE(
        TestWriteFile(folder.file("ca05"), "\tcat/nn mat/nn cat/nn mat/nn cat/nn mat/nn\n"));
    std::vector<EngVocabWord> words;
    ASSERT_EQ(1, EngVocab_SelectWords(entriesOf({{u"the", 90},
                                                 {u"of", 80},
                                                 {u"cat", 50},
                                                 {u"I", 40},
                                                 {u"said", 30},
                                                 {u"mat", 20},
                                                 {u"x", 10}}),
                                      nullptr, words, nullptr));
    ASSERT_EQ(6u, words.size());  // "x" is no word

    std::vector<EngVocabWord> withTwo = words;
    EXPECT_EQ(3, EngVocab_AddPhrases(withTwo, folder.path().c_str(), 2));
    EXPECT_EQ("the=90 of=80 cat=50 I=40 said=30 mat=20 of the=3 i said=2 the cat=2 ",
              describe(withTwo));
    for (size_t k = 0; k < withTwo.size(); ++k) EXPECT_EQ(k >= 6 ? 1 : 0, withTwo[k].phrase) << k;

    std::vector<EngVocabWord> withThree = words;
    EXPECT_EQ(1, EngVocab_AddPhrases(withThree, folder.path().c_str(), 3));
    EXPECT_EQ("of the", describe({withThree.back()}).substr(0, 6));

    TestTempFolder heldOutOnly;
    ASSERT_TRUE(TestWriteFile(heldOutOnly.file("ca05"), "\tof/in the/at of/in the/at\n"));
    std::vector<EngVocabWord> none = words;
    EXPECT_EQ(0, EngVocab_AddPhrases(none, heldOutOnly.path().c_str(), 1));
    EXPECT_EQ(describe(words), describe(none));
    EXPECT_EQ(0, EngVocab_AddPhrases(none, nullptr, 1));
    EXPECT_EQ(1, EngVocab_IsPhrase(TestWide(u"of the")));
    EXPECT_EQ(0, EngVocab_IsPhrase(TestWide(u"of")));
    EXPECT_EQ(0, EngVocab_IsPhrase(nullptr));
}

// A phrase goes into the main dictionary after the words with base
// frequency 0 and no filler mark, even when both its words are fillers, and
// leaves the words' scale as it was: the rarest word still gets 1.
TEST(EngVocab, PhrasesHaveNoBaseFrequencyAndLeaveTheWordsScale) {
    std::vector<EngVocabWord> words;
    for (const auto &w : {std::make_pair(u"the", 1000ULL), std::make_pair(u"of", 100ULL),
                          std::make_pair(u"knight", 10ULL)})
        words.push_back(
            EngVocabWord{CFlexStr<unsigned short>(TestWide(w.first).units.data()), w.second});
    EngVocabWord phrase{CFlexStr<unsigned short>(TestWide(u"of the").units.data()), 5000};
    phrase.phrase = 1;
    words.push_back(phrase);
    TVXDictInfo *main = EngVocab_BuildMainDict(words, nullptr);
    ASSERT_NE(nullptr, main);
    struct Expected {
        const char16_t *word;
        unsigned id;
        unsigned short baseFreq;
        int filler;
    } expected[] = {
        {u"the", 1, 65535, 1}, {u"of", 2, 32768, 1}, {u"knight", 3, 1, 0}, {u"of the", 4, 0, 0}};
    for (const Expected &e : expected) {
        int index = -1;
        ASSERT_TRUE(TVXDict_FindItemByID(main, &index, e.id));
        ASSERT_GE(index, 0);
        EXPECT_EQ(std::u16string(e.word), TestText(TVXDict_GetWStringOfItem(main, index)));
        EXPECT_EQ(e.baseFreq, TVXDict_GetBaseFreqOfItem(main, index)) << e.id;
        EXPECT_EQ(e.filler, TVXDict_IsItemFiller(main, index)) << e.id;
    }
    TVXDict_DisposeDictHandle(&main);
}

// Only the fillers among the most frequent words keep their mark: a rarer
// filler ranks by its frequency like any other word.
TEST(EngVocab, OnlyTheFrequentFillersGetTheMark) {
    std::vector<EngVocabWord> words;
    for (int k = 0; k < kEngVocabFillerTopWords + 2; ++k) {
        const unsigned short word[] = {'x', static_cast<unsigned short>('a' + k / 26),
                                       static_cast<unsigned short>('a' + k % 26), 0};
        words.push_back(EngVocabWord{CFlexStr<unsigned short>(word), 1000ULL - k});
    }
    const size_t last = kEngVocabFillerTopWords - 1;
    words[0].word = TestWide(u"the").units.data();
    words[last].word = TestWide(u"those").units.data();
    words[last + 1].word = TestWide(u"because").units.data();
    TVXDictInfo *main = EngVocab_BuildMainDict(words, nullptr);
    ASSERT_NE(nullptr, main);
    struct Expected {
        unsigned id;
        int filler;
    } expected[] = {{1, 1}, {2, 0}, {unsigned(last + 1), 1}, {unsigned(last + 2), 0}};
    for (const Expected &e : expected) {
        int index = -1;
        ASSERT_TRUE(TVXDict_FindItemByID(main, &index, e.id));
        ASSERT_GE(index, 0);
        EXPECT_EQ(e.filler, TVXDict_IsItemFiller(main, index)) << e.id;
    }
    TVXDict_DisposeDictHandle(&main);
}

// A whole run over a tiny word list and corpus: the files load through the
// store with ids from 1 in frequency order, scaled frequencies, filler
// flags, English phonetic keys and the starting vocabulary.
class EngVocabFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        ASSERT_TRUE(TestWriteFile(m_folder.file("words.json"),
                                  "[{\"word\": \"the\", \"count\": 3000},\n"
                                  " {\"word\": \"What\", \"count\": 400},\n"
                                  " {\"word\": \"house\", \"count\": 100, \"extra\": [1, {}]},\n"
                                  " {\"word\": \"Paris\", \"count\": 10},\n"
                                  " {\"word\": \"s\", \"count\": 500},\n"
                                  " {\"word\": \"knight\", \"count\": 1}]\n"));
        ASSERT_EQ(0, ::mkdir(m_folder.file("corpus").c_str(), 0700));
        // The training sample lower-cases "What"; the held-out sample would
        // keep it capitalised if it were read.
        ASSERT_TRUE(TestWriteFile(m_folder.file("corpus/ca01"),
                                  "\n\tI/ppss know/vb what/wdt you/ppo mean/vb ./.\n"));
        ASSERT_TRUE(
            TestWriteFile(m_folder.file("corpus/ca05"), "\tSo/rb What/wdt What/wdt What/wdt\n"));
        ASSERT_EQ(0, ::mkdir(m_folder.file("out").c_str(), 0700));
    }

    int generate(int nStartWords, std::string *message) {
        std::string words = m_folder.file("words.json"), corpus = m_folder.file("corpus"),
                    out = m_folder.file("out");
        EngVocabOptions options = {words.c_str(), corpus.c_str(), out.c_str(), nStartWords};
        return EngVocab_Generate(options, &m_figures, message);
    }

    TestTempFolder m_folder;
    EngVocabFigures m_figures = {};
};

TEST_F(EngVocabFiles, MainDictionaryHoldsTheWordsInFrequencyOrder) {
    std::string message;
    ASSERT_EQ(0, generate(2, &message)) << message;
    EXPECT_EQ(1, m_figures.nCorpusFiles);
    EXPECT_EQ(5, m_figures.nKept);

    TVXDictInfo *main = TVXDict_CreateNewDictHandle();
    ASSERT_EQ(0, TVXDiskMan_LoadDictionary(TestWidePath(m_folder.file("out/USEnglish.dct")), main));
    EXPECT_EQ(u"USEnglish", TestText(TVXDict_GetLanguage(main)));
    EXPECT_EQ(0, TVXDict_IsMutable(main));
    ASSERT_EQ(5, TVXDict_GetItemCount(main));
    struct Expected {
        const char16_t *word;
        unsigned short baseFreq;
        int filler;
    } expected[] = {
        {u"the", 65535, 1}, {u"what", 0, 0}, {u"house", 0, 0}, {u"Paris", 0, 0}, {u"knight", 1, 0}};
    unsigned short previous = 65535;
    for (unsigned id = 1; id <= 5; ++id) {
        int index = -1;
        ASSERT_TRUE(TVXDict_FindItemByID(main, &index, id));
        ASSERT_GE(index, 0) << id;
        const Expected &e = expected[id - 1];
        EXPECT_EQ(std::u16string(e.word), TestText(TVXDict_GetWStringOfItem(main, index)));
        unsigned short f = TVXDict_GetBaseFreqOfItem(main, index);
        if (e.baseFreq != 0) {
            EXPECT_EQ(e.baseFreq, f) << id;
        }
        EXPECT_LE(f, previous);
        EXPECT_GT(f, 0);
        previous = f;
        EXPECT_EQ(e.filler, TVXDict_IsItemFiller(main, index)) << id;
        TVXDictItem key = {};
        ASSERT_EQ(1, TVXDict_ComputeMetaphone(TestWide(e.word), &key, 1));
        EXPECT_EQ(0, std::memcmp(key.metaphone, TVXDict_GetMetaphoneOfItem(main, index), 4)) << id;
    }
    TVXDict_DisposeDictHandle(&main);
}

TEST_F(EngVocabFiles, TemplateVocabulariesLoadOverTheMainDictionary) {
    std::string message;
    ASSERT_EQ(0, generate(2, &message)) << message;
    for (const char *name : {"out/USEnglish.vct", "out/USEnglish.vxv"}) {
        SCOPED_TRACE(name);
        int bTemplate = 0;
        unsigned short language[64] = {0};
        ASSERT_EQ(0, TVXDiskMan_ReadDictInfo(TestWidePath(m_folder.file(name)), &bTemplate, nullptr,
                                             language, 63, nullptr, 0, nullptr, 0));
        EXPECT_EQ(1, bTemplate);
        EXPECT_EQ(u"USEnglish", TestText(language));

        TVXDictInfo *main = nullptr, *user = nullptr;
        PListInfo *settings = nullptr;
        CTopicArray *topics = nullptr;
        ASSERT_EQ(0, TVXDiskMan_LoadVocabulary(TestWidePath(m_folder.file(name)),
                                               TestWidePath(m_folder.file("out")), main, user,
                                               settings, topics));
        ASSERT_EQ(5, TVXDict_GetItemCount(main));
        EXPECT_EQ(0, TVXDict_GetItemCount(user));
        // The two most frequent words are in the vocabulary, the rest not.
        for (unsigned id = 1; id <= 5; ++id) {
            int index = -1;
            ASSERT_TRUE(TVXDict_FindItemByID(main, &index, id));
            EXPECT_EQ(id <= 2 ? 1 : 0, TVXDict_IsItemInCurVocab(main, index)) << id;
        }
        TVXDiskMan_UnloadVocabulary(main, user, settings, topics, 0);
    }
}

TEST_F(EngVocabFiles, FailuresSayWhatFailed) {
    std::string message;
    ASSERT_TRUE(
        TestWriteFile(m_folder.file("words.json"), "[{\"word\": \"the\", \"count\": 1.5}]"));
    EXPECT_EQ(2, generate(2, &message));
    EXPECT_NE(std::string::npos, message.find("damaged")) << message;

    ASSERT_TRUE(TestWriteFile(m_folder.file("words.json"), "[{\"word\": \"s\", \"count\": 5}]"));
    EXPECT_EQ(2, generate(2, &message));
    EXPECT_NE(std::string::npos, message.find("no word")) << message;

    ASSERT_EQ(0, ::remove(m_folder.file("words.json").c_str()));
    EXPECT_EQ(1, generate(2, &message));
    EXPECT_NE(std::string::npos, message.find("cannot open")) << message;
}

TEST_F(EngVocabFiles, MissingOutputFolderFailsTheSave) {
    ASSERT_EQ(0, ::rmdir(m_folder.file("out").c_str()));
    std::string message;
    int rc = generate(2, &message);
    EXPECT_NE(0, rc);
    EXPECT_NE(std::string::npos, message.find("USEnglish.dct")) << message;
}
