// Tests of the ordinal word list (store/TVXOrdLst.cpp): the filters by
// flags, dictionary and callback, the index-based reading functions, the
// search for a word's place, and the editor's changes, each of which
// rebuilds the list (or empties it when it fails).
#include "store/TVXOrdLst.h"

#include <gtest/gtest.h>

#include <string>

#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"
#include "tests/store/TVXDictManFixture.h"
#include "tests/support/TestText.h"

namespace {

// The listed words, separated by spaces.
std::string listed() {
    // The words come out in list order, so a comparison with this text checks the order as well as
    // the contents. An empty list gives an empty string.
    std::string out;
    for (int i = 0; i < TVXOrdLst_GetItemCount(); ++i)
        out += (i == 0 ? "" : " ") + FixtureNarrow(TVXOrdLst_GetStringAt(i));
    return out;
}

// A nonzero result keeps the word. Both cases of the letter are tested because the words keep
// their own case, so this drops cat and Cherry alike.
int notBeginningWithC(DictPosition pos) {
    const unsigned short *word = TVXDictMan_GetString(pos);
    return word != nullptr && word[0] != 'c' && word[0] != 'C';
}

// Narrows the list to three neighbouring words, which gives the search test small, fixed indexes:
// 0, 1 and 2.
int appleBeeCat(DictPosition pos) {
    std::string word = FixtureNarrow(TVXDictMan_GetString(pos));
    return word == "apple" || word == "bee" || word == "cat";
}

class TVXOrdLst : public TVXDictManFixture {
protected:
    // The order matters. Setting the switches back can itself build a list, so a second Deinit
    // must follow to release it. The list goes before the fixture's own teardown, and the next
    // test starts with neither a live list nor narrowed filters.
    void TearDown() override {
        TVXOrdLst_Deinit();
        TVXOrdLst_SetDesirableFlags(0, 0, 1, 1, nullptr);  // the switches outlive Deinit
        TVXOrdLst_Deinit();
        TVXDictManFixture::TearDown();
    }
    // Indexes of the listed words.
    static int at(const std::u16string &word) {
        // Gives -1 for a word that is not listed, so a delete called with the result then gets an
        // index outside the list.
        return TVXOrdLst_FindIndexOfString(TestWide(word));
    }
};

// The mask says which flag bits count and the pattern says what value they must have. Mask kVocab
// with pattern 0 therefore picks the words whose vocabulary bit is clear, while a pattern bit
// outside the mask changes nothing. The dictionary switches and the callback narrow the result
// further.
TEST_F(TVXOrdLst, Filters) {
    const unsigned char kVocab = kTVXDictFlagInVocab;
    const unsigned char kSpelling = kTVXDictFlagSpelling;
    struct Case {
        const char *what;
        unsigned char mask, pattern;
        int useMain, useUser;
        TVXOrdLstCallback callback;
        const char *words;
    } cases[] = {
        {"everything", 0, 0, 1, 1, nullptr,
         "apple banana bee cat Cherry dog quokka the xylo Yak zebra"},
        {"the vocabulary", kVocab, kVocab, 1, 1, nullptr, "apple bee cat Yak zebra"},
        {"outside it", kVocab, 0, 1, 1, nullptr, "banana Cherry dog quokka the xylo"},
        {"spelling words", kSpelling, kSpelling, 1, 1, nullptr, "quokka xylo"},
        {"pattern bits outside the mask", kVocab, kVocab | kSpelling | 0x80, 1, 1, nullptr,
         "apple bee cat Yak zebra"},
        {"filler words", kTVXDictFlagFiller, kTVXDictFlagFiller, 1, 1, nullptr, "the"},
        {"main words only", kVocab, kVocab, 1, 0, nullptr, "apple bee cat"},
        {"user words only", 0, 0, 0, 1, nullptr, "quokka xylo Yak zebra"},
        {"no dictionary", 0, 0, 0, 0, nullptr, ""},
        {"the callback", 0, 0, 1, 1, notBeginningWithC,
         "apple banana bee dog quokka the xylo Yak zebra"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TVXOrdLst_Deinit();
        // Init reports success even when no word passes, as in the case with both dictionaries
        // switched off; an empty result is not a failure.
        ASSERT_EQ(1, TVXOrdLst_Init(c.mask, c.pattern, c.useMain, c.useUser, c.callback));
        EXPECT_EQ(c.words, listed());
        // A build that lists nothing allocates nothing.
        EXPECT_EQ(c.words[0] != 0 ? 1 : 0, TVXOrdLst_IsInitialized());
        // The same filter set on a live list gives the same list.
        TVXOrdLst_Deinit();
        // Starts from the full eleven words, so the expected text can only come from a rebuild
        // under the new filter.
        ASSERT_EQ(1, TVXOrdLst_Init(0, 0, 1, 1, nullptr));
        ASSERT_EQ(1,
                  TVXOrdLst_SetDesirableFlags(c.mask, c.pattern, c.useMain, c.useUser, c.callback));
        EXPECT_EQ(c.words, listed());
    }
}

TEST_F(TVXOrdLst, LifecycleAndReading) {
    ASSERT_EQ(1, TVXOrdLst_Init(kTVXDictFlagInVocab, kTVXDictFlagInVocab, 1, 1, nullptr));
    EXPECT_EQ(1, TVXOrdLst_IsInitialized());
    // One list per process.
    EXPECT_EQ(0, TVXOrdLst_Init(0, 0, 1, 1, nullptr));
    // The refused second Init asked for every word, yet the five vocabulary words are still here:
    // a failed Init leaves both the list and its filter alone.
    EXPECT_EQ("apple bee cat Yak zebra", listed());

    EXPECT_EQ(pos(u"bee"), TVXOrdLst_GetItemAt(1));
    // Index 2 is cat, a main word, and index 3 is Yak, a user word.
    EXPECT_EQ(0, TVXOrdLst_IsUserAddedItemAt(2));
    EXPECT_EQ(1, TVXOrdLst_IsUserAddedItemAt(3));
    EXPECT_EQ("an apple a day", FixtureNarrow(TVXOrdLst_GetExampleAt(0)));
    EXPECT_EQ(nullptr, TVXOrdLst_GetExampleAt(1));
    // bee is a main word without an example, and it can still be given a user example.
    ASSERT_EQ(1, TVXOrdLst_SetUserExampleAt(TestWide(u"hums"), 1));
    EXPECT_EQ("hums", FixtureNarrow(TVXOrdLst_GetExampleAt(1)));
    // The nearest indexes outside the list on each side; with five words the valid ones are 0 to
    // 4.
    for (int i : {-1, 5}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kNoDictPosition, TVXOrdLst_GetItemAt(i));
        EXPECT_EQ(nullptr, TVXOrdLst_GetStringAt(i));
        EXPECT_EQ(nullptr, TVXOrdLst_GetExampleAt(i));
        EXPECT_EQ(0, TVXOrdLst_SetUserExampleAt(TestWide(u"x"), i));
        EXPECT_EQ(0, TVXOrdLst_IsUserAddedItemAt(i));
    }

    // Empty drops the words but keeps the filter, so Refresh brings back the same five.
    TVXOrdLst_Empty();
    EXPECT_EQ(0, TVXOrdLst_GetItemCount());
    ASSERT_EQ(1, TVXOrdLst_Refresh());
    EXPECT_EQ(5, TVXOrdLst_GetItemCount());

    TVXOrdLst_Deinit();
    EXPECT_EQ(0, TVXOrdLst_IsInitialized());
    EXPECT_EQ(0, TVXOrdLst_GetItemCount());
    TVXOrdLst_Deinit();  // harmless twice

    // Without a vocabulary there is no list.
    TVXDictMan_Unload();
    EXPECT_EQ(0, TVXOrdLst_Init(0, 0, 1, 1, nullptr));
    EXPECT_EQ(0, TVXOrdLst_IsInitialized());
}

TEST_F(TVXOrdLst, FindsTheIndexForAWord) {
    int found = -7;
    // With no list built the answer is -1, unlike a list that was emptied, which answers 0.
    EXPECT_EQ(-1, TVXOrdLst_FindIndexForInsertString(TestWide(u"bee"), &found));
    ASSERT_EQ(1, TVXOrdLst_Init(0, 0, 1, 1, appleBeeCat));
    ASSERT_EQ("apple bee cat", listed());
    // The index is the word's own place, or the place where it would be inserted. Case only breaks
    // ties: Bee is not bee, but it belongs just before it, so the answer is 1 with found 0. BEES
    // falls between bee and cat at 2, and dog goes past the end at 3, the item count.
    struct Case {
        const char16_t *word;
        int index, found;
    } cases[] = {
        {u"bee", 1, 1},   {u"Bee", 1, 0}, {u"dog", 3, 0},  {u"a", 0, 0},
        {u"apple", 0, 1}, {u"cat", 2, 1}, {u"BEES", 2, 0}, {u"", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(FixtureNarrow(TestWide(c.word)));
        // Reset for each word, so a result left over from the previous search can't pass for a new
        // one.
        found = -7;
        EXPECT_EQ(c.index, TVXOrdLst_FindIndexForInsertString(TestWide(c.word), &found));
        EXPECT_EQ(c.found, found);
        // The plain search must agree with the insert search: the same index for an exact match,
        // otherwise -1.
        EXPECT_EQ(c.found ? c.index : -1, at(c.word));
    }
    EXPECT_EQ(-1, TVXOrdLst_FindIndexForInsertString(nullptr, &found));

    // An empty list answers 0.
    TVXOrdLst_Empty();
    EXPECT_EQ(0, TVXOrdLst_FindIndexForInsertString(TestWide(u"bee"), &found));
    EXPECT_EQ(0, found);
}

TEST_F(TVXOrdLst, MainAddAndDelete) {
    ASSERT_EQ(1, TVXOrdLst_Init(kTVXDictFlagInVocab, kTVXDictFlagInVocab, 1, 1, nullptr));
    int index = -7;
    // zebu is in neither dictionary, so it becomes a user word. It sorts after zebra and takes
    // index 5.
    ASSERT_EQ(1, TVXOrdLst_Main_Add(TestWide(u"zebu"), &index));
    EXPECT_EQ("apple bee cat Yak zebra zebu", listed());
    EXPECT_EQ(5, index);
    EXPECT_EQ(1, TVXOrdLst_IsUserAddedItemAt(index));
    // A main word joins the vocabulary; it is not copied.
    ASSERT_EQ(1, TVXOrdLst_Main_Add(TestWide(u"dog"), &index));
    EXPECT_EQ(3, index);
    EXPECT_EQ(0, TVXOrdLst_IsUserAddedItemAt(index));
    EXPECT_EQ("apple bee cat dog Yak zebra zebu", listed());

    // Deleting a main word keeps it in the main dictionary.
    ASSERT_EQ(1, TVXOrdLst_Main_Delete(at(u"bee")));
    EXPECT_EQ("apple cat dog Yak zebra zebu", listed());
    EXPECT_NE(kNoDictPosition, pos(u"bee"));
    EXPECT_EQ(1, TVXDictMan_IsInMainDict(pos(u"bee")));
    // Deleting a user word removes it.
    ASSERT_EQ(1, TVXOrdLst_Main_Delete(at(u"zebra")));
    EXPECT_EQ("apple cat dog Yak zebu", listed());
    EXPECT_EQ(kNoDictPosition, pos(u"zebra"));
    // Deleting the user word also took it out of the topic that held it; the neighbouring ids that
    // match no word stay.
    EXPECT_EQ("cat ?9999 ?" + std::to_string(kFixtureStaleUserId), topicWords(0));

    // Failures empty the list until the next build.
    EXPECT_EQ(0, TVXOrdLst_Main_Delete(5));
    EXPECT_EQ(0, TVXOrdLst_GetItemCount());
    // Refills the list, so that the next failure has something to empty.
    ASSERT_EQ(1, TVXOrdLst_Refresh());
    EXPECT_EQ(0, TVXOrdLst_Main_Add(nullptr, &index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(0, TVXOrdLst_GetItemCount());
}

TEST_F(TVXOrdLst, SpellingWordsMoveOrGo) {
    ASSERT_EQ(1, TVXOrdLst_Init(kTVXDictFlagSpelling, kTVXDictFlagSpelling, 1, 1, nullptr));
    ASSERT_EQ("quokka xylo", listed());

    ASSERT_EQ(1, TVXOrdLst_Spelling_AddToMain(nullptr, 0));
    EXPECT_EQ("quokka xylo", listed());
    const int kSecond[] = {1};
    // Index 1 is xylo. It gains the vocabulary flag and loses the spelling flag, so the rebuild
    // under the spelling filter no longer lists it.
    ASSERT_EQ(1, TVXOrdLst_Spelling_AddToMain(kSecond, 1));
    EXPECT_EQ("quokka", listed());
    EXPECT_EQ(1, TVXDictMan_IsInCurVocab(pos(u"xylo")));
    EXPECT_EQ(0, TVXDictMan_IsSpelling(pos(u"xylo")));

    // Only quokka is left at index 0, so index 1 is out of range, and one bad index fails the
    // whole call.
    const int kBad[] = {0, 1};
    EXPECT_EQ(0, TVXOrdLst_Spelling_AddToMain(kBad, 2));
    EXPECT_EQ(0, TVXOrdLst_GetItemCount());
    EXPECT_EQ(0, TVXOrdLst_Spelling_AddToMain(kBad, -1));
}

TEST_F(TVXOrdLst, SpellingDeleteRemovesEveryListedWord) {
    ASSERT_EQ(1, TVXOrdLst_Init(kTVXDictFlagSpelling, kTVXDictFlagSpelling, 1, 1, nullptr));
    ASSERT_EQ("quokka xylo", listed());
    // Removing quokka shifts xylo's position; the ids collected first still
    // find it.
    const int kBoth[] = {0, 1};
    ASSERT_EQ(1, TVXOrdLst_Spelling_Delete(kBoth, 2));
    EXPECT_EQ("", listed());
    EXPECT_EQ(kNoDictPosition, pos(u"quokka"));
    EXPECT_EQ(kNoDictPosition, pos(u"xylo"));
    EXPECT_EQ(1, TVXDict_CheckIntegrity(TVXDictMan_GetUserDict()));

    // An index outside the list changes nothing.
    ASSERT_EQ(1, TVXOrdLst_SetDesirableFlags(0, 0, 0, 1, nullptr));
    ASSERT_EQ("Yak zebra", listed());
    // Index 0 is valid and 2 is not. Yak surviving shows that the indexes are checked before
    // anything is removed.
    const int kOneBad[] = {0, 2};
    EXPECT_EQ(0, TVXOrdLst_Spelling_Delete(kOneBad, 2));
    EXPECT_NE(kNoDictPosition, pos(u"Yak"));
    EXPECT_EQ(0, TVXOrdLst_GetItemCount());
}

TEST_F(TVXOrdLst, TopicWords) {
    // The topic must be current before the list is built, because the in-topic flag that the
    // filter tests follows the current topic.
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    ASSERT_EQ(1, TVXOrdLst_Init(kTVXDictFlagInTopic, kTVXDictFlagInTopic, 1, 1, nullptr));
    ASSERT_EQ("cat zebra", listed());

    int index = -7;
    ASSERT_EQ(1, TVXOrdLst_Topics_AddWord(TestWide(u"emu"), &index));
    EXPECT_EQ("cat emu zebra", listed());
    EXPECT_EQ(1, index);
    // dog sorts between cat and emu, so it takes index 1 and pushes emu to 2. The topic itself
    // keeps the order of adding, with emu before dog.
    ASSERT_EQ(1, TVXOrdLst_Topics_AddWord(TestWide(u"dog"), &index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(1, TVXDictMan_IsInCurVocab(pos(u"dog")));
    EXPECT_EQ("cat ?9999 zebra ?" + std::to_string(kFixtureStaleUserId) + " emu dog",
              topicWords(0));

    // Indexes into the list as it now stands: cat 0, dog 1, emu 2, zebra 3.
    const int kCatAndZebra[] = {0, 3};
    ASSERT_EQ(1, TVXOrdLst_Topics_Delete(kCatAndZebra, 2));
    EXPECT_EQ("dog emu", listed());
    EXPECT_EQ("dog emu", marked());
    EXPECT_EQ("?9999 ?" + std::to_string(kFixtureStaleUserId) + " emu dog", topicWords(0));

    // Without a current topic the changes fail and empty the list.
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(-1));
    // Lists every word, so the failing add below has a filled list to empty.
    ASSERT_EQ(1, TVXOrdLst_SetDesirableFlags(0, 0, 1, 1, nullptr));
    EXPECT_EQ(0, TVXOrdLst_Topics_AddWord(TestWide(u"fox"), &index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(0, TVXOrdLst_GetItemCount());
    ASSERT_EQ(1, TVXOrdLst_Refresh());
    // Index 0 is valid after the refresh, so the failure comes from the lack of a current topic
    // and not from the index.
    const int kFirst[] = {0};
    EXPECT_EQ(0, TVXOrdLst_Topics_Delete(kFirst, 1));
    EXPECT_EQ(0, TVXOrdLst_GetItemCount());
}

}  // namespace
