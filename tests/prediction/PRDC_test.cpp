// Tests of the prediction front: context detection over a fake navigator at
// various carets and selections, the previous-phrase search, the ranked
// lists of one prediction (completions, next words, phrases, case matching,
// sentence ends, the user's settings), a selected word to respell, the
// shown window, and a text typed key by key through the typing context.
//
// The fixture vocabulary (English, main dictionary "main.dct"):
//   word      base freq  in vocabulary
//   best      50         yes
//   big       400        yes
//   dog       300        yes
//   for       600        yes
//   for the   40         yes   (a phrase)
//   Holland   100        yes
//   home      900        yes
//   hope      300        yes
//   horse     200        no    (only with the whole dictionary)
//   house     500        yes
//   Hover     50         yes
//   the       1000       yes
//   their     700        yes
//   there     800        yes
//   they      600        yes
// Word pairs ("main.bgm"): the -> house 50, home 10; for the -> best 5;
// big -> dog 30, house 10.
#include "prediction/PRDC.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "MapCommon/PList.h"
#include "prediction/ConMan.h"
#include "store/BigramBuffer.h"
#include "store/BigramFile.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManWords.h"
#include "store/TVXDiskMan.h"
#include "store/Topic.h"
#include "tests/host/navigator/FakeTextNavigator.h"
#include "tests/store/TestVocabParts.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

struct FixtureWord {
    const char16_t *word;
    unsigned short baseFreq;
    bool inVocab;
};

const FixtureWord kWords[] = {
    {u"best", 50, true},    {u"big", 400, true},     {u"dog", 300, true},  {u"for", 600, true},
    {u"for the", 40, true}, {u"Holland", 100, true}, {u"home", 900, true}, {u"hope", 300, true},
    {u"horse", 200, false}, {u"house", 500, true},   {u"Hover", 50, true}, {u"the", 1000, true},
    {u"their", 700, true},  {u"there", 800, true},   {u"they", 600, true},
};

struct Pair {
    const char16_t *next;
    unsigned freq;
};
// Followers of each word in the main word-pair file.
const std::map<std::u16string, std::vector<Pair>> kPairs = {
    {u"the", {{u"house", 50}, {u"home", 10}}},
    {u"for the", {{u"best", 5}}},
    {u"big", {{u"dog", 30}, {u"house", 10}}},
};

const std::u16string kSentenceDelims = u".?!\r\n";
// The word delimiters the navigator factory gives every navigator.
const std::u16string kNavSentenceDelims = u".!?\r\n";
const std::u16string kNavWordDelims = u" ,.!-\r\n";

std::u16string wordOf(const unsigned short *word) { return TestText(word); }

// The whole typing context, oldest first.
std::u16string typingContext() {
    std::vector<unsigned short> dest(kConManRingUnits + 1, 0xEEEE);
    EXPECT_EQ(1, ConMan_GetKeystrokeBuffer(dest.data(), (int)dest.size()));
    return TestText(dest.data());
}

std::string narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// "a b c" from a list of words, for readable failure messages.
std::string joined(const std::vector<std::u16string> &words) {
    std::string out;
    for (const auto &w : words) out += (out.empty() ? "" : " ") + narrow(w);
    return out;
}

class PRDCTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeFiles());
        ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(m_folder.file("v.vxv")),
                                     TestWidePath(m_folder.path())));
        ASSERT_EQ(1, TVXDictMan_IsNWPActive());
        ConMan_Init(TestWide(kSentenceDelims));
        ASSERT_EQ(1, PRDC_Init(20, &m_info));
        m_nav.SetDelimiters(TestWide(kNavSentenceDelims), TestWide(kNavWordDelims));
    }
    void TearDown() override {
        PRDC_DeInit();
        TVXDictMan_Unload();
        ConMan_Clear();
    }

    // Puts doc into the navigator with the selection [start, end) and
    // detects the context.
    int detect(const std::u16string &doc, int start, int end) {
        m_nav.text = doc;
        m_nav.selStart = start;
        m_nav.selEnd = end;
        m_nav.subRangeRequests.clear();
        return PRDC_DetectContext(&m_nav);
    }
    // The same with the caret at the end of doc.
    int detectAtEnd(const std::u16string &doc) {
        return detect(doc, (int)doc.size(), (int)doc.size());
    }

    // The words of the found records, best first.
    static std::vector<std::u16string> found() {
        std::vector<std::u16string> out;
        const PREDICTIONRESULTS *list = PRDC_GetPredictionArray();
        for (int i = 0; i < PRDC_GetNumPredictionsFound(); ++i) out.push_back(wordOf(list[i].word));
        return out;
    }

    static DictPosition pos(const std::u16string &word) {
        DictPosition p = kNoDictPosition;
        TVXDictMan_FindWord(TestWide(word), &p, 1, 1, 1);
        return p;
    }

    CSelectionInfo m_info;
    FakeTextNavigator m_nav;
    TestTempFolder m_folder;

private:
    void makeFiles() {
        TVXDictInfo *main = TVXDict_CreateNewDictHandle();
        ASSERT_NE(nullptr, main);
        TVXDict_SetDictInfo(main, 0, 1, TestWide(u"USEnglish"), nullptr, nullptr, 0, nullptr);
        for (const FixtureWord &w : kWords) {
            int i = -1;
            ASSERT_EQ(1, TVXDict_InsertItem(main, TestWide(w.word), &i, nullptr));
            ASSERT_EQ(1, TVXDict_SetBaseFreqToItem(main, i, w.baseFreq));
        }
        int rc = TVXDiskMan_SaveDictionary(TestWidePath(m_folder.file("main.dct")), main);
        ASSERT_EQ(0, rc);
        ASSERT_NO_FATAL_FAILURE(writePairs(main));
        TVXDict_DisposeDictHandle(&main);

        TestVocabParts parts;
        rc = -1;
        [&] {
            ASSERT_EQ(
                0, TVXDiskMan_LoadDictionary(TestWidePath(m_folder.file("main.dct")), parts.main));
            for (const FixtureWord &w : kWords) {
                if (!w.inVocab) continue;
                ASSERT_EQ(1, TVXDict_SetItemToCurVocab(parts.main, indexOf(parts.main, w.word), 1));
            }
            ASSERT_EQ(1, TVXDict_SetIsUserDict(parts.user, 1));
            ASSERT_EQ(1, TVXDict_SetDictInfo(parts.user, 0, 1, TestWide(u"USEnglish"), nullptr,
                                             nullptr, 0, nullptr));
            rc = parts.save(m_folder.file("v.vxv"));
        }();
        ASSERT_EQ(0, rc);
    }

    static int indexOf(TVXDictInfo *h, const std::u16string &word) {
        int index = -1;
        TVXDict_FindItemWord(h, TestWide(word), &index, 1);
        return index;
    }

    // The main word-pair file beside the main dictionary, blocks and nodes
    // in ascending id order.
    void writePairs(TVXDictInfo *main) {
        std::map<unsigned, std::map<unsigned, unsigned>> blocks;
        for (const auto &entry : kPairs) {
            unsigned prevId = TVXDict_GetIDOfItem(main, indexOf(main, entry.first));
            for (const Pair &p : entry.second)
                blocks[prevId][TVXDict_GetIDOfItem(main, indexOf(main, p.next))] = p.freq;
        }
        CBigramFile file;
        ASSERT_EQ(1, file.InitCreateMode(TestWidePath(m_folder.file("main")), 8, 1));
        for (const auto &block : blocks) {
            std::vector<unsigned> nodes;
            for (const auto &node : block.second) {
                unsigned word = 0;
                ASSERT_EQ(1, CBigramBuffer::SetIDHelper(&word, node.first));
                ASSERT_EQ(1, CBigramBuffer::SetFreqHelper(&word, node.second));
                nodes.push_back(word);
            }
            ASSERT_EQ(1, file.AppendMainBlock(block.first, (unsigned)nodes.size(), nodes.data()));
        }
        ASSERT_EQ(1, file.FinishMainFile());
        file.DeInit();
    }
};

// A document of 300 units: "word000 word001 ..." cut to length.
std::u16string longDocument() {
    std::u16string doc;
    for (int i = 0; doc.size() < 300; ++i) {
        std::string w = "w" + std::to_string(1000 + i) + " ";
        doc += std::u16string(w.begin(), w.end());
    }
    return doc.substr(0, 300);
}

// ---------------------------------------------------------------------------
// Context detection

TEST_F(PRDCTest, DetectContextReadsFiftyUnitsBeforeAndTenAfterTheCaret) {
    const std::u16string doc = longDocument();
    struct Row {
        int caret;
        int request;  // first offset read
    };
    const Row rows[] = {{0, 0}, {30, 0}, {50, 0}, {51, 1}, {80, 30}, {295, 245}, {300, 250}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.caret);
        ConMan_Clear();
        ASSERT_EQ(1, detect(doc, row.caret, row.caret));
        ASSERT_FALSE(m_nav.subRangeRequests.empty());
        EXPECT_EQ(row.request, m_nav.subRangeRequests.front().first);
        EXPECT_EQ(narrow(doc.substr(row.request, row.caret - row.request)),
                  narrow(typingContext()));
        EXPECT_EQ(1, m_info.bValid);
        EXPECT_EQ(row.caret, m_info.nStart);
        EXPECT_EQ(row.caret, m_info.nEnd);
        EXPECT_EQ("", narrow(TestText(m_info.strSelected)));
        EXPECT_EQ(narrow(doc.substr(row.caret, 10)), narrow(TestText(m_info.strAfter)));
        // A caret reads no neighbours.
        EXPECT_EQ(u' ', m_info.chBefore);
        EXPECT_EQ(u' ', m_info.chAfter);
        EXPECT_EQ(row.caret == 0, m_info.bAtDocStart);
        EXPECT_EQ(row.caret == 300, m_info.bAtDocEnd);
    }
}

TEST_F(PRDCTest, DetectContextDescribesTheSelection) {
    struct Row {
        const char16_t *doc;
        int start, end;
        const char16_t *selected, *after;
        char16_t before, afterChar;
        int atStart, atEnd, endsWithSpace;
        const char16_t *typed;
    };
    const Row rows[] = {
        {u"I think there is a cat", 8, 13, u"there", u" is a cat", u' ', u' ', 0, 0, 0,
         u"I think "},
        {u"there is", 0, 6, u"there ", u"is", u' ', u'i', 1, 0, 1, u""},
        {u"go home", 3, 7, u"home", u"", u' ', u' ', 0, 1, 0, u"go "},
        {u"xthere!", 1, 6, u"there", u"!", u'x', u'!', 0, 0, 0, u"x"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(narrow(row.doc));
        m_info.strSelected = TestWide(u"stale");
        ASSERT_EQ(1, detect(row.doc, row.start, row.end));
        EXPECT_EQ(1, m_info.bValid);
        EXPECT_EQ(narrow(row.selected), narrow(TestText(m_info.strSelected)));
        EXPECT_EQ(narrow(row.after), narrow(TestText(m_info.strAfter)));
        EXPECT_EQ(row.before, m_info.chBefore);
        EXPECT_EQ(row.afterChar, m_info.chAfter);
        EXPECT_EQ(row.atStart, m_info.bAtDocStart);
        EXPECT_EQ(row.atEnd, m_info.bAtDocEnd);
        EXPECT_EQ(row.endsWithSpace, m_info.bEndsWithSpace);
        EXPECT_EQ(narrow(row.typed), narrow(typingContext()));
    }
}

TEST_F(PRDCTest, DetectContextReadsSelectionsUpTo200Units) {
    const std::u16string doc = longDocument();
    ASSERT_EQ(1, detect(doc, 10, 210));
    EXPECT_EQ(1, m_info.bValid);
    EXPECT_EQ(narrow(doc.substr(10, 200)), narrow(TestText(m_info.strSelected)));

    ConMan_Clear();
    ASSERT_EQ(1, detect(doc, 10, 211));
    EXPECT_EQ(0, m_info.bValid);
    // No selected text was read: the whole read covers the units before the
    // selection and the 10 after it.
    for (const auto &request : m_nav.subRangeRequests) {
        EXPECT_TRUE(request.first == 0 || request.first == 211)
            << request.first << "," << request.second;
    }
    EXPECT_EQ(narrow(doc.substr(211, 10)), narrow(TestText(m_info.strAfter)));
    EXPECT_EQ(narrow(doc.substr(0, 10)), narrow(typingContext()));

    // A large selection that reaches the document end reads nothing after it.
    ASSERT_EQ(1, detect(doc, 10, 300));
    EXPECT_EQ(0, m_info.bValid);
    EXPECT_EQ("", narrow(TestText(m_info.strAfter)));
}

TEST_F(PRDCTest, DetectContextRecordsALetterBeforeTheCaret) {
    struct Row {
        const char16_t *doc;
        int caret;
        int check, initial, expected;
    };
    const Row rows[] = {
        {u"the wor", 7, 1, 0, 1}, {u"the WOR", 7, 1, 0, 1}, {u"the wor ", 8, 1, 1, 0},
        {u"page 12", 7, 1, 1, 0}, {u"word", 0, 1, 1, 1},    {u"word", 0, 1, 0, 0},
        {u"the wor", 7, 0, 0, 0}, {u"the ", 4, 0, 1, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(narrow(row.doc) + " @" + std::to_string(row.caret) +
                     " check=" + std::to_string(row.check));
        m_info.bCheckExistingWord = row.check;
        m_info.bReplaceExistingWord = row.initial;
        ASSERT_EQ(1, detect(row.doc, row.caret, row.caret));
        EXPECT_EQ(row.expected, m_info.bReplaceExistingWord);
    }
    // The same after a selection too large to read.
    m_info.bCheckExistingWord = 1;
    m_info.bReplaceExistingWord = 0;
    const std::u16string doc = u"abc" + std::u16string(250, u'z');
    ASSERT_EQ(1, detect(doc, 3, 253));
    EXPECT_EQ(0, m_info.bValid);
    EXPECT_EQ(1, m_info.bReplaceExistingWord);
}

// A navigator over a document that is not one linear text.
class NonLinearNavigator : public FakeTextNavigator {
public:
    using FakeTextNavigator::FakeTextNavigator;
    int IsLiner() override { return 0; }
};

TEST_F(PRDCTest, DetectContextFailuresLeaveTheTypingContextAlone) {
    enum Fault { kNull, kNonLinear, kInvalid, kLimits, kHighlight, kText, kTextAfterLarge };
    const Fault faults[] = {kNull,      kNonLinear, kInvalid,       kLimits,
                            kHighlight, kText,      kTextAfterLarge};
    for (Fault fault : faults) {
        SCOPED_TRACE(fault);
        ConMan_Clear();
        for (char16_t ch : std::u16string(u"kept words")) ConMan_NewCharacter(ch);
        FakeTextNavigator plain(u"the house is big");
        NonLinearNavigator nonLinear(u"the house is big");
        FakeTextNavigator *nav = fault == kNonLinear ? &nonLinear : &plain;
        nav->selStart = nav->selEnd = 9;
        switch (fault) {
            case kInvalid:
                nav->targetValid = false;
                break;
            case kLimits:
                nav->failLimits = true;
                break;
            case kHighlight:
                nav->failHighlight = true;
                break;
            case kText:
                nav->failSubRange = true;
                break;
            case kTextAfterLarge:
                nav->text = std::u16string(300, u'a');
                nav->selStart = 0;
                nav->selEnd = 250;
                nav->failSubRange = true;
                break;
            default:
                break;
        }
        EXPECT_EQ(0, PRDC_DetectContext(fault == kNull ? nullptr : nav));
        EXPECT_EQ("kept words", narrow(typingContext()));
        // A failed read of a small selection's text comes after the
        // selection was taken as valid.
        if (fault != kText) {
            EXPECT_EQ(0, m_info.bValid);
        }
    }

    // Without a selection info there is nothing to fill.
    ASSERT_EQ(1, PRDC_Init(20, nullptr));
    EXPECT_EQ(0, detectAtEnd(u"the ho"));
    EXPECT_EQ("kept words", narrow(typingContext()));
}

TEST_F(PRDCTest, DetectContextStaysInsideWhatAHostileHostReports) {
    // An inverted selection: the neighbours and the text after come from
    // the text read, never from outside it.
    ASSERT_EQ(1, detect(u"hello world", 5, 2));
    EXPECT_EQ("hello", narrow(typingContext()));
    EXPECT_EQ(u'o', m_info.chBefore);
    EXPECT_EQ(u'l', m_info.chAfter);
    EXPECT_EQ("", narrow(TestText(m_info.strSelected)));

    // A caret past the document end: the text up to it cannot be read.
    ConMan_Clear();
    EXPECT_EQ(0, detect(u"hello world", 50, 50));
    EXPECT_EQ("", narrow(typingContext()));

    // A selection end far past everything.
    EXPECT_EQ(1, detect(u"hello world", 6, INT_MAX));
    EXPECT_EQ(0, m_info.bValid);
    EXPECT_EQ("hello ", narrow(typingContext()));

    // The document end reported below the caret is raised to the caret.
    m_nav.fakeLimits = true;
    m_nav.fakeDocStart = 0;
    m_nav.fakeDocEnd = 3;
    EXPECT_EQ(0, detect(u"hello world", 6, 6));
    m_nav.fakeLimits = false;
}

// ---------------------------------------------------------------------------
// Previous phrase

TEST_F(PRDCTest, FindLongestPhraseInDictionary) {
    struct Row {
        const char16_t *prev;
        const char16_t *expected;  // null: none found
    };
    const Row rows[] = {
        {u"for the", u"for the"}, {u"look for the", u"for the"},
        {u"the big dog", u"dog"}, {u"the big", u"big"},
        {u"big the", u"the"},     {u"THE", u"THE"},
        {u"look at me", nullptr}, {u"  ", nullptr},
        {u"", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(narrow(row.prev));
        TestWide prev(row.prev);
        const unsigned short *phrase = nullptr;
        unsigned id = 12345;
        int rc = PRDC_FindLongestPhraseInDictionary(prev, &phrase, &id);
        if (row.expected == nullptr) {
            EXPECT_EQ(0, rc);
            continue;
        }
        ASSERT_EQ(1, rc);
        // The phrase points into the string given.
        EXPECT_GE(phrase, (const unsigned short *)prev);
        EXPECT_EQ(narrow(row.expected), narrow(TestText(phrase)));
        std::u16string lower(row.expected);
        for (auto &ch : lower) ch = (char16_t)std::tolower(ch);
        EXPECT_EQ(TVXDictMan_GetIdOfPos(pos(lower)), id);
    }
    const unsigned short *phrase = nullptr;
    EXPECT_EQ(0, PRDC_FindLongestPhraseInDictionary(nullptr, &phrase, nullptr));
    EXPECT_EQ(0, PRDC_FindLongestPhraseInDictionary(TestWide(u"the"), nullptr, nullptr));
    EXPECT_EQ(1, PRDC_FindLongestPhraseInDictionary(TestWide(u"the"), &phrase, nullptr));
}

// ---------------------------------------------------------------------------
// Prediction

struct Settings {
    int flexible, nextWords, wholeDict;
};
const Settings kDefaults = {1, 1, 1};
const Settings kNoFlexible = {0, 1, 1};

TEST_F(PRDCTest, PredictGivesTheRankedListForTheCaret) {
    struct Row {
        const char16_t *doc;
        int caret;  // -1: the document end
        Settings settings;
        std::vector<std::u16string> expected;
    };
    const Row rows[] = {
        // Completions by frequency; a word outside the vocabulary last.
        {u"ho", -1, kNoFlexible, {u"home", u"house", u"hope", u"Holland", u"Hover", u"horse"}},
        // Without the whole dictionary only the user's vocabulary.
        {u"ho", -1, {0, 1, 0}, {u"home", u"house", u"hope", u"Holland", u"Hover"}},
        // Typed capitals are matched.
        {u"Ho", -1, kNoFlexible, {u"Home", u"House", u"Hope", u"Holland", u"Hover", u"Horse"}},
        // Next words by their pair frequency, before the completions.
        {u"the ", -1, kNoFlexible, {u"house", u"home"}},
        {u"the ho", -1, kNoFlexible, {u"house", u"home", u"hope", u"Holland", u"Hover", u"horse"}},
        // Mid-word: only the text before the caret counts.
        {u"the house", 7, kNoFlexible, {u"house"}},
        {u"a big ", -1, kNoFlexible, {u"dog", u"house"}},
        // A phrase of the dictionary predicts before its last word.
        {u"look for the ", -1, kNoFlexible, {u"best", u"house", u"home"}},
        // A sentence end cuts the previous words off.
        {u"Hello there. ", -1, kDefaults, {}},
        {u"Hello there. Ho",
         -1,
         kNoFlexible,
         {u"Home", u"House", u"Hope", u"Holland", u"Hover", u"Horse"}},
        // Without next-word prediction nothing follows a bare space...
        {u"the ", -1, {0, 0, 1}, {}},
        // ... but a typed context still uses the previous word.
        {u"the ho", -1, {0, 0, 1}, {u"house", u"home", u"hope", u"Holland", u"Hover", u"horse"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(narrow(row.doc) + " @" + std::to_string(row.caret));
        int caret = row.caret < 0 ? (int)std::u16string(row.doc).size() : row.caret;
        ASSERT_EQ(1, detect(row.doc, caret, caret));
        ASSERT_NE(0, PRDC_Predict(row.settings.flexible, row.settings.nextWords,
                                  row.settings.wholeDict, 0, 5));
        EXPECT_EQ(joined(row.expected), joined(found()));
    }
}

TEST_F(PRDCTest, PredictWithFlexibleSpellingKeepsTheCompletionsFirst) {
    ASSERT_EQ(1, detectAtEnd(u"the ho"));
    ASSERT_NE(0, PRDC_Predict(1, 1, 1, 0, 5));
    std::vector<std::u16string> words = found();
    ASSERT_GE(words.size(), 6u);
    words.resize(6);
    EXPECT_EQ("house home hope Holland Hover horse", joined(words));
}

TEST_F(PRDCTest, PredictRespellsASelectedWord) {
    ASSERT_EQ(1, detect(u"I think there is", 8, 13));
    ASSERT_NE(0, PRDC_Predict(1, 1, 1, 0, 5));
    const PREDICTIONRESULTS *list = PRDC_GetPredictionArray();
    const int count = PRDC_GetNumPredictionsFound();
    ASSERT_GE(count, 2);
    // The word as selected first, then only its respellings.
    EXPECT_EQ("there", narrow(wordOf(list[0].word)));
    EXPECT_EQ(TVXDictMan_GetIdOfPos(pos(u"there")), list[0].ID);
    EXPECT_EQ(0u, list[0].flags);
    bool their = false;
    for (int i = 1; i < count; ++i) {
        SCOPED_TRACE(narrow(wordOf(list[i].word)));
        EXPECT_NE("there", narrow(wordOf(list[i].word)));
        EXPECT_NE(0u, list[i].flags & PREDICTIONRESULTS::SpellSug);
        their = their || wordOf(list[i].word) == u"their";
    }
    EXPECT_TRUE(their);
}

TEST_F(PRDCTest, RecordOfASelectedWordKeepsItsPosition) {
    // Position 0 is a real main-dictionary word, and not this one.
    ASSERT_NE("there", narrow(TestText(TVXDictMan_GetString(0))));
    ASSERT_EQ(1, detect(u"I think There is", 8, 13));
    ASSERT_NE(0, PRDC_Predict(1, 1, 1, 0, 5));
    const PREDICTIONRESULTS &first = PRDC_GetPredictionArray()[0];
    EXPECT_EQ("There", narrow(wordOf(first.word)));
    EXPECT_EQ(pos(u"there"), first.position);
    EXPECT_EQ("there", narrow(TestText(TVXDictMan_GetString(first.position))));
}

TEST_F(PRDCTest, PredictTreatsOnlyASingleBoundedWordAsOneToRespell) {
    struct Row {
        const char16_t *doc;
        int start, end;
        int flexible;
        std::vector<std::u16string> expected;  // the first words found
    };
    const Row rows[] = {
        // The document edges bound a selection.
        {u"there", 0, 5, 1, {u"there"}},
        // Two words are no single word: the text before predicts as usual.
        {u"the big dog ran", 4, 11, 1, {u"house", u"home"}},
        // Delimiters around the word inside the selection are fine.
        {u"a big, dog", 1, 6, 1, {u"big"}},
        // Part of a word is no word.
        {u"xthere", 1, 6, 1, {}},
        // Without flexible spelling the selection does not count.
        {u"the there", 4, 9, 0, {u"house", u"home"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(narrow(row.doc) + " [" + std::to_string(row.start) + "," +
                     std::to_string(row.end) + ")");
        ASSERT_EQ(1, detect(row.doc, row.start, row.end));
        ASSERT_NE(0, PRDC_Predict(row.flexible, 1, 1, 0, 5));
        std::vector<std::u16string> words = found();
        // An empty expectation means an empty list; otherwise the list
        // begins with the words expected.
        if (!row.expected.empty() && words.size() > row.expected.size())
            words.resize(row.expected.size());
        EXPECT_EQ(joined(row.expected), joined(words));
    }

    // A selected word the dictionary does not hold is only respelled.
    ASSERT_EQ(1, detect(u"I think thier", 8, 13));
    ASSERT_NE(0, PRDC_Predict(1, 1, 1, 0, 5));
    ASSERT_GE(PRDC_GetNumPredictionsFound(), 1);
    for (const auto &word : found()) EXPECT_NE("thier", narrow(word));
    EXPECT_NE(0u, PRDC_GetPredictionArray()[0].flags & PREDICTIONRESULTS::SpellSug);
}

TEST_F(PRDCTest, SelectedWordPushesTheLastRecordOffAFullList) {
    ASSERT_EQ(1, PRDC_Init(2, &m_info));
    ASSERT_EQ(1, detect(u"I think there is", 8, 13));
    ASSERT_NE(0, PRDC_Predict(1, 1, 1, 0, 5));
    EXPECT_EQ(2, PRDC_GetNumPredictionsFound());
    EXPECT_EQ("there", narrow(wordOf(PRDC_GetPredictionArray()[0].word)));
}

TEST_F(PRDCTest, PredictWithoutAnArrayFails) {
    EXPECT_EQ(0, PRDC_Init(0, &m_info));
    EXPECT_EQ(nullptr, PRDC_GetPredictionArray());
    ASSERT_EQ(1, detectAtEnd(u"ho"));
    EXPECT_EQ(0, PRDC_Predict(1, 1, 1, 0, 5));
    EXPECT_EQ(0, PRDC_Init(-1, &m_info));
    EXPECT_EQ(1, PRDC_DeInit());
    EXPECT_EQ(1, PRDC_DeInit());
    EXPECT_EQ(nullptr, PRDC_GetVisiblePredictionEntryAtPosition(0));
}

TEST_F(PRDCTest, TypedTextPredictsEndToEnd) {
    struct Row {
        const char16_t *keys;
        const char *expected;
    };
    const Row rows[] = {
        {u"the ho", "house home hope Holland Hover horse"},
        {u"Hello there. Ho", "Home House Hope Holland Hover Horse"},
        {u"a big ", "dog house"},
        {u"the hx\bo", "house home hope Holland Hover horse"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(narrow(row.keys));
        ConMan_Clear();
        for (const char16_t *k = row.keys; *k != 0; ++k) ConMan_NewCharacter(*k);
        ASSERT_NE(0, PRDC_Predict(0, 1, 1, 0, 5));
        EXPECT_EQ(row.expected, joined(found()));
    }
}

// ---------------------------------------------------------------------------
// The shown window

TEST_F(PRDCTest, VisibleWindowStaysWithinTheFoundRecords) {
    ASSERT_EQ(1, detectAtEnd(u"ho"));
    ASSERT_NE(0, PRDC_Predict(0, 1, 1, 0, 5));
    ASSERT_EQ(6, PRDC_GetNumPredictionsFound());
    struct Row {
        int count, first;
        int rc, visible;
    };
    // Each row starts from a window of 2 records.
    const Row rows[] = {
        {5, 0, 1, 5}, {10, 0, 1, 6}, {5, 3, 1, 3},  {5, 5, 1, 1},
        {5, 6, 0, 2}, {0, 0, 1, 0},  {1, -1, 0, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.count) + "," + std::to_string(row.first));
        ASSERT_EQ(1, PRDC_SetVisiblePredictions(2, 0));
        EXPECT_EQ(row.rc, PRDC_SetVisiblePredictions(row.count, row.first));
        EXPECT_EQ(row.visible, PRDC_GetNumVisiblePredictions());
    }

    // Slots map onto the window.
    ASSERT_EQ(1, PRDC_SetVisiblePredictions(3, 2));
    int index = -1;
    EXPECT_EQ(1, PRDC_GetVisiblePredictionAtPosition(0, &index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(1, PRDC_GetVisiblePredictionAtPosition(2, &index));
    EXPECT_EQ(4, index);
    EXPECT_EQ(0, PRDC_GetVisiblePredictionAtPosition(3, &index));
    EXPECT_EQ(0, PRDC_GetVisiblePredictionAtPosition(-1, &index));
    EXPECT_EQ(&PRDC_GetPredictionArray()[3], PRDC_GetVisiblePredictionEntryAtPosition(1));
    EXPECT_EQ(nullptr, PRDC_GetVisiblePredictionEntryAtPosition(3));

    // An empty list shows nothing, and nothing more.
    PRDC_Clear();
    EXPECT_EQ(0, PRDC_GetNumPredictionsFound());
    EXPECT_EQ(1, PRDC_SetVisiblePredictions(5, 0));
    EXPECT_EQ(0, PRDC_GetNumVisiblePredictions());
    EXPECT_EQ(0, PRDC_SetVisiblePredictions(1, 1));
}

TEST_F(PRDCTest, SortAlphaOrdersOnlyTheShownRecordsIgnoringCase) {
    ASSERT_EQ(1, detectAtEnd(u"ho"));
    ASSERT_NE(0, PRDC_Predict(0, 1, 1, 0, 5));
    ASSERT_EQ("home house hope Holland Hover horse", joined(found()));

    ASSERT_EQ(1, PRDC_SetVisiblePredictions(3, 1));
    EXPECT_EQ(1, PRDC_SortAlpha());
    EXPECT_EQ("home Holland hope house Hover horse", joined(found()));

    ASSERT_EQ(1, PRDC_SetVisiblePredictions(6, 0));
    EXPECT_EQ(1, PRDC_SortAlpha());
    EXPECT_EQ("Holland home hope horse house Hover", joined(found()));
}

}  // namespace
