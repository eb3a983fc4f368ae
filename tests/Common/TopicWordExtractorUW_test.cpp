// Tests of the topic word extractor lists: initialisation, extraction into
// sorted lists, editing, and the batch-move sessions with their marks.
#include "Common/TopicWordExtractorUW.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/TopicWordExtractor.h"
#include "store/TVXDictManFile.h"
#include "tests/Common/CommonVocab.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// TWEUW_Init fails while these files are absent from the folder. Each holds a single pair, and the
// second maps in the opposite direction to the other two.
void writeMaps(const std::string &folder) {
    CommonWriteFile(folder + "/spellC_AB-UTF-16.csv", "colour,color\n");
    CommonWriteFile(folder + "/spellA_BC-UTF-16.csv", "color,colour\n");
    CommonWriteFile(folder + "/spellB_AC-UTF-16.csv", "colour,color\n");
}

// A list as "word word ...".
std::string listOf(int (*count)(), const unsigned short *(*at)(int)) {
    // Takes the count and access functions as pointers so that both lists share one formatter. An
    // empty list gives an empty string.
    std::string out;
    for (int i = 0; i < count(); ++i) out += (i > 0 ? " " : "") + CommonNarrow(at(i));
    return out;
}
std::string inList() { return listOf(TWEUW_GetInDictWordCount, TWEUW_GetInDictWordAt); }
std::string outList() { return listOf(TWEUW_GetOutDictWordCount, TWEUW_GetOutDictWordAt); }

// The vocabulary is loaded before TWEUW_Init and unloaded after TWEUW_Deinit. Words flagged true
// are fillers and appear in neither list, while "and" is missing from the vocabulary and therefore
// counts as an unknown word.
class TopicWordExtractorUWTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CommonLoadVocabulary(m_folder.path(),
                                                     {{u"apple", 100, false},
                                                      {u"pear", 90, false},
                                                      {u"cat", 40, false},
                                                      {u"river", 50, false},
                                                      {u"the", 5000, true},
                                                      {u"by", 5000, true},
                                                      {u"saw", 5000, true}},
                                                     {}));
        writeMaps(m_folder.path());
        ASSERT_EQ(1, TWEUW_Init(m_folder.path().c_str(), "en-us"));
    }
    void TearDown() override {
        TWEUW_Deinit();
        TVXDictMan_Unload();
    }

    // Replaces both lists with the given words (the first extraction
    // creates the lists).
    static void setLists(const std::vector<std::u16string> &in,
                         const std::vector<std::u16string> &out) {
        // Extracting an empty text succeeds and leaves both lists empty but allocated; without
        // lists the add functions return -1. The helper returns void because the ASSERT macros
        // need that.
        ASSERT_EQ(1, TWEUW_Extract(TestWide(u"")));
        for (const std::u16string &w : in) ASSERT_GE(TWEUW_AddInDictWord(TestWide(w), nullptr), 0);
        for (const std::u16string &w : out)
            ASSERT_GE(TWEUW_AddOutDictWord(TestWide(w), nullptr), 0);
    }

    TestTempFolder m_folder;
};

// "river" occurs twice and is listed once. "Blip", at the start of a sentence, is listed in lower
// case, while "Zorbo" in mid-sentence keeps its capital.
TEST_F(TopicWordExtractorUWTest, ExtractsIntoSortedListsAndKeepsThemOnFailure) {
    ASSERT_EQ(1, TWEUW_Extract(TestWide(u"the river by the pear. the cat saw Zorbo by apple and "
                                        u"the river. Blip ")));
    EXPECT_EQ("apple cat pear river", inList());
    // Ordering by code unit would put "Zorbo" first, since 'Z' is below 'a'; the list sorts it
    // after "blip".
    EXPECT_EQ("and blip Zorbo", outList());  // the pool's order
    EXPECT_EQ(0, TWEUW_Extract(nullptr));
    EXPECT_EQ("apple cat pear river", inList());
    // A text without unknown words gives an empty out-of-dictionary list.
    ASSERT_EQ(1, TWEUW_Extract(TestWide(u"cat by the river.")));
    EXPECT_EQ("cat river", inList());
    EXPECT_EQ("", outList());
    ASSERT_EQ(1, TWEUW_Extract(TestWide(u"")));
    EXPECT_EQ(0, TWEUW_GetInDictWordCount());
    EXPECT_EQ(nullptr, TWEUW_GetInDictWordAt(0));
    EXPECT_EQ(nullptr, TWEUW_GetInDictWordAt(-1));
}

// The indices follow from the sorted order. The text gives cat and river, apple goes in at 0, and
// river is then found at 2 without being added again. Removing index 1 therefore takes out cat.
TEST_F(TopicWordExtractorUWTest, EditsTheLists) {
    ASSERT_EQ(1, TWEUW_Extract(TestWide(u"cat by the river. ")));
    int existed = -1;
    EXPECT_EQ(0, TWEUW_AddInDictWord(TestWide(u"apple"), &existed));
    EXPECT_EQ(0, existed);
    EXPECT_EQ(2, TWEUW_AddInDictWord(TestWide(u"river"), &existed));
    EXPECT_EQ(1, existed);
    EXPECT_EQ(-1, TWEUW_AddInDictWord(nullptr, &existed));
    EXPECT_EQ(1, TWEUW_RemoveInDictWordAt(1));
    EXPECT_EQ(0, TWEUW_RemoveInDictWordAt(5));
    EXPECT_EQ("apple river", inList());
    EXPECT_EQ(0, TWEUW_AddOutDictWord(TestWide(u"zorbo"), nullptr));
    EXPECT_EQ(1, TWEUW_RemoveAllOutDictWords());
    EXPECT_EQ("", outList());
    TWEUW_Clear();
    EXPECT_EQ("", inList());
    EXPECT_EQ(0, TWEUW_AddInDictWord(TestWide(u"pear"), nullptr));  // the lists stay allocated
    // Unlike TWEUW_Clear, this gives up the lists themselves: the count reads 0 and adding fails
    // with -1.
    TWEUW_Deinit();
    EXPECT_EQ(0, TWEUW_GetInDictWordCount());
    EXPECT_EQ(-1, TWEUW_AddInDictWord(TestWide(u"pear"), nullptr));
}

TEST_F(TopicWordExtractorUWTest, KeepsMarksAscendingAndUnique) {
    // The words sort in the order given, so index i is the word "a" followed by i.
    setLists({u"a0", u"a1", u"a2", u"a3", u"a4", u"a5", u"a6", u"a7"}, {});
    ASSERT_EQ(1, TWEUW_OpenBatchMoveSessionFromInDictWords());
    for (int i : {7, 3, 5}) ASSERT_EQ(1, TWEUW_MarkInDictWordForMoveAt(i));
    auto marked = [] {
        std::vector<int> out;
        // Probes from -1 to 9, past both ends of the eight-word list, so out-of-range queries must
        // answer 0 too.
        for (int i = -1; i < 10; ++i)
            if (TWEUW_IsInDictWordMarkedForMoveAt(i)) out.push_back(i);
        return out;
    };
    EXPECT_EQ((std::vector<int>{3, 5, 7}), marked());
    EXPECT_EQ(1, TWEUW_UnmarkInDictWordForMoveAt(5));
    EXPECT_EQ(0, TWEUW_UnmarkInDictWordForMoveAt(5));
    // Marking a marked index again reports success but adds nothing, which is why the count below
    // is 2.
    EXPECT_EQ(1, TWEUW_MarkInDictWordForMoveAt(3));
    EXPECT_EQ((std::vector<int>{3, 7}), marked());
    EXPECT_EQ(2, TWEUW_GetMarkCount());
    EXPECT_EQ(0, TWEUW_MarkInDictWordForMoveAt(-1));
    // An index past the list could not be moved: refused.
    EXPECT_EQ(0, TWEUW_MarkInDictWordForMoveAt(8));
    // The other session's functions do nothing in this one.
    EXPECT_EQ(0, TWEUW_MarkOutDictWordForMoveAt(0));
    // While a session is open neither direction can be opened, not even the one already running.
    EXPECT_EQ(0, TWEUW_OpenBatchMoveSessionFromOutDictWords());
    EXPECT_EQ(0, TWEUW_OpenBatchMoveSessionFromInDictWords());
    TWEUW_CloseBatchMoveSessionFromOutDictWords();  // not this session: stays open
    EXPECT_EQ(1, TWEUW_IsInDictWordMarkedForMoveAt(3));
    TWEUW_CloseBatchMoveSessionFromInDictWords();
    EXPECT_EQ(0, TWEUW_IsInDictWordMarkedForMoveAt(3));
    // Closing releases the mark storage as well as the marks.
    EXPECT_EQ(0, TWEUW_GetMarkCapacity());
}

TEST_F(TopicWordExtractorUWTest, CommitsMovesInBothDirections) {
    setLists({u"apple", u"berry", u"cherry"}, {u"banana", u"cherry"});
    ASSERT_EQ(1, TWEUW_OpenBatchMoveSessionFromInDictWords());
    ASSERT_EQ(1, TWEUW_MarkInDictWordForMoveAt(0));
    ASSERT_EQ(1, TWEUW_MarkInDictWordForMoveAt(2));
    EXPECT_EQ(0, TWEUW_IsOutDictWordMarkedAsAdded(0));  // not before the commit
    // Moves apple and cherry. The out list held banana and cherry, so apple is inserted at 0,
    // banana shifts to 1, and cherry merges with its equal at 2. The added marks are indices in
    // the finished list, not positions at the moment of insertion.
    ASSERT_EQ(1, TWEUW_CommitMoveFromInDictWords());
    EXPECT_EQ("berry", inList());
    EXPECT_EQ("apple banana cherry", outList());
    std::vector<int> added;
    for (int i = 0; i < TWEUW_GetOutDictWordCount(); ++i)
        if (TWEUW_IsOutDictWordMarkedAsAdded(i)) added.push_back(i);
    // cherry was there already: its index counts as well.
    EXPECT_EQ((std::vector<int>{0, 2}), added);
    // After the commit the session stays open only for asking what was added; a second commit,
    // marking and unmarking are all refused until it is closed and a new one opened.
    EXPECT_EQ(0, TWEUW_CommitMoveFromInDictWords());
    EXPECT_EQ(0, TWEUW_MarkInDictWordForMoveAt(0));
    EXPECT_EQ(0, TWEUW_UnmarkInDictWordForMoveAt(0));
    EXPECT_EQ(0, TWEUW_IsInDictWordMarkedForMoveAt(0));
    TWEUW_CloseBatchMoveSessionFromInDictWords();

    ASSERT_EQ(1, TWEUW_OpenBatchMoveSessionFromOutDictWords());
    // The out list is now apple, banana, cherry, so marks 1 and 2 move the last two. They settle
    // around berry at 0 and 2, and berry at 1 is not reported as added.
    ASSERT_EQ(1, TWEUW_MarkOutDictWordForMoveAt(1));
    ASSERT_EQ(1, TWEUW_MarkOutDictWordForMoveAt(2));
    ASSERT_EQ(1, TWEUW_CommitMoveFromOutDictWords());
    EXPECT_EQ("banana berry cherry", inList());
    EXPECT_EQ("apple", outList());
    EXPECT_EQ(1, TWEUW_IsInDictWordMarkedAsAdded(0));
    EXPECT_EQ(0, TWEUW_IsInDictWordMarkedAsAdded(1));
    EXPECT_EQ(1, TWEUW_IsInDictWordMarkedAsAdded(2));
    EXPECT_EQ(0, TWEUW_IsOutDictWordMarkedAsAdded(0));
    TWEUW_Clear();  // ends the session
    EXPECT_EQ(0, TWEUW_IsInDictWordMarkedAsAdded(0));
    EXPECT_EQ(1, TWEUW_OpenBatchMoveSessionFromInDictWords());
}

TEST_F(TopicWordExtractorUWTest, GrowsTheMarksBy32After256) {
    std::vector<std::u16string> words;
    // Three letters count in base 26, so the words are unique and already sorted: k = 299 gives 0,
    // 11 and 13, that is "waln".
    for (int k = 0; k < 300; ++k)
        words.push_back(std::u16string(u"w") + (char16_t)(u'a' + k / 26 / 26) +
                        (char16_t)(u'a' + k / 26 % 26) + (char16_t)(u'a' + k % 26));
    ASSERT_NO_FATAL_FAILURE(setLists(words, {}));
    ASSERT_EQ(1, TWEUW_OpenBatchMoveSessionFromInDictWords());
    // Storage starts at 256 marks and grows only when a mark no longer fits: the 257th raises it
    // to 288 and the 289th to 320.
    const struct {
        int marks;
        int capacity;
    } steps[] = {{1, 256}, {256, 256}, {257, 288}, {288, 288}, {289, 320}, {300, 320}};
    int marked = 0;
    for (const auto &s : steps) {
        // marked carries over from step to step, so each step adds just the missing marks. Going
        // down from 299 makes every new index smaller than those present, so it belongs at the
        // front of the ascending marks, also when the storage has to grow.
        for (; marked < s.marks; ++marked)
            ASSERT_EQ(1, TWEUW_MarkInDictWordForMoveAt(299 - marked));
        EXPECT_EQ(s.marks, TWEUW_GetMarkCount());
        EXPECT_EQ(s.capacity, TWEUW_GetMarkCapacity()) << s.marks;
    }
    // With all 300 words marked, the commit empties one list and fills the other, whose last index
    // must still be reported as added.
    ASSERT_EQ(1, TWEUW_CommitMoveFromInDictWords());
    EXPECT_EQ(0, TWEUW_GetInDictWordCount());
    EXPECT_EQ(300, TWEUW_GetOutDictWordCount());
    EXPECT_EQ(1, TWEUW_IsOutDictWordMarkedAsAdded(299));
}

// Loads no vocabulary, so it shows that initialisation depends on the maps and not on a
// dictionary. Extraction and sessions are refused until it succeeds.
TEST(TopicWordExtractorUWInit, RetriesAFailedInitialisationAndRefusesASecond) {
    TestTempFolder folder;
    EXPECT_EQ(0, TWEUW_Init(folder.path().c_str(), "en-us"));  // no maps yet
    EXPECT_EQ(0, TWEUW_IsInitialized());
    EXPECT_EQ(0, TWEUW_Extract(TestWide(u"cat river. ")));
    EXPECT_EQ(0, TWEUW_OpenBatchMoveSessionFromInDictWords());
    // Nothing else changes between the two calls, and the failed first one does not block the
    // second.
    writeMaps(folder.path());
    EXPECT_EQ(1, TWEUW_Init(folder.path().c_str(), "en-us"));
    EXPECT_EQ(1, TWEUW_IsInitialized());
    EXPECT_EQ(0, TWEUW_Init(folder.path().c_str(), "en-uk"));
    // The refused call for "en-uk" must leave the language chosen by the successful one in place.
    EXPECT_EQ(1, CTopicWordExtractor::selectedLang);
    TWEUW_Deinit();
    EXPECT_EQ(0, TWEUW_IsInitialized());
    TWEUW_Deinit();  // harmless twice
}

}  // namespace
