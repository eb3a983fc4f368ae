// Tests of the vocabulary manager's topic functions
// (store/TVXDictManTopics.cpp): listing and finding topics, the in-topic
// marks following the current topic, adding and removing topics and the
// words of the current topic, and answers without a vocabulary.
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManWords.h"

#include <gtest/gtest.h>

#include <string>

#include "store/TVXDict.h"
#include "store/Topic.h"
#include "tests/store/TVXDictManFixture.h"
#include "tests/support/TestText.h"

namespace {

// Runs the topic calls against the vocabulary that TVXDictManFixture loads, which starts with
// three topics: Animals at index 0, Fruit at 1 and Empty at 2. A topic's list of word ids and the
// in-topic marks on dictionary words are two separate states, so the tests read the first with
// topicWords() and the second with marked(). Marks follow whichever topic is current; a test
// therefore has to make a topic current before it changes words, and checks both states after each
// change.
class TVXDictManTopics : public TVXDictManFixture {};

TEST_F(TVXDictManTopics, ListsAndFindsTopics) {
    EXPECT_EQ(3, TVXDictMan_GetTopicCount());
    EXPECT_EQ("Animals Fruit Empty", FixtureNarrow(TVXDictMan_GetTopicNameAt(0)) + " " +
                                         FixtureNarrow(TVXDictMan_GetTopicNameAt(1)) + " " +
                                         FixtureNarrow(TVXDictMan_GetTopicNameAt(2)));
    EXPECT_EQ(nullptr, TVXDictMan_GetTopicNameAt(-1));
    EXPECT_EQ(nullptr, TVXDictMan_GetTopicNameAt(3));

    // A name must match in full but not in case: "ANIMALS" finds index 0, while "Fru", the
    // beginning of "Fruit", gives -1.
    struct Case {
        const char16_t *name;
        int index;
    } cases[] = {{u"ANIMALS", 0}, {u"fruit", 1}, {u"Empty", 2}, {u"Fru", -1}, {u"", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(FixtureNarrow(TestWide(c.name)));
        EXPECT_EQ(c.index, TVXDictMan_FindTopicIndex(TestWide(c.name)));
    }
    EXPECT_EQ(-1, TVXDictMan_FindTopicIndex(nullptr));

    // A load starts with no topic current and nothing marked.
    EXPECT_EQ(-1, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ(nullptr, TVXDictMan_GetCurrentTopicName());
    // -1 tells "no current topic" apart from a current topic without words, which counts 0.
    EXPECT_EQ(-1, TVXDictMan_GetWordCountInCurrentTopic());
    EXPECT_EQ("", marked());
}

TEST_F(TVXDictManTopics, MarksFollowTheCurrentTopic) {
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    EXPECT_EQ(0, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ("Animals", FixtureNarrow(TVXDictMan_GetCurrentTopicName()));
    // Ids that no dictionary holds stay in the topic and mark nothing.
    EXPECT_EQ(4, TVXDictMan_GetWordCountInCurrentTopic());
    // Four ids but two marks: the other two ids resolve to no word, so there is nothing to mark.
    EXPECT_EQ("cat zebra", marked());
    EXPECT_EQ(1, TVXDictMan_IsInCurTopic(pos(u"zebra")));

    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicByName(TestWide(u"FRUIT")));
    EXPECT_EQ(1, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ("apple", marked());

    // Making the current topic current again changes nothing.
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(1));
    EXPECT_EQ("apple", marked());

    // Refusals leave topic and marks as they were.
    EXPECT_EQ(0, TVXDictMan_SetCurrentTopicAt(3));
    EXPECT_EQ(0, TVXDictMan_SetCurrentTopicByName(TestWide(u"Plants")));
    EXPECT_EQ(1, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ("apple", marked());

    // An empty topic can be current like any other. Fruit's mark on "apple" must still go,
    // although no new mark replaces it.
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(2));
    EXPECT_EQ(0, TVXDictMan_GetWordCountInCurrentTopic());
    EXPECT_EQ("", marked());

    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    // -1 is accepted here and means "no topic", unlike the other index outside the range that was
    // tried above.
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(-1));
    EXPECT_EQ(-1, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ("", marked());
    // The marks come back from the topic's own ids, which shows that leaving the topic cleared
    // marks but not members.
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    EXPECT_EQ("cat zebra", marked());

    ASSERT_EQ(1, TVXDictMan_ClearCurTopicAll());
    EXPECT_EQ(-1, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ("", marked());
}

TEST_F(TVXDictManTopics, MarksAreNeverStored) {
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    // Saved while "cat" and "zebra" are marked, so a mark written to the file would show up after
    // the reload. Save reports success with 0, whereas the topic calls report it with 1.
    ASSERT_EQ(0, TVXDictMan_Save());
    ASSERT_NO_FATAL_FAILURE(reload());
    EXPECT_EQ(-1, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ("", marked());
    EXPECT_EQ("cat ?9999 zebra ?" + std::to_string(kFixtureStaleUserId), topicWords(0));
}

TEST_F(TVXDictManTopics, RemovingTopicsKeepsTheMarksRight) {
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(1));
    // A topic before the current one: the index follows the current topic,
    // whose words keep their marks.
    ASSERT_EQ(1, TVXDictMan_RemoveTopicAt(0));
    EXPECT_EQ(0, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ("Fruit", FixtureNarrow(TVXDictMan_GetCurrentTopicName()));
    EXPECT_EQ("apple", marked());

    // Two topics are left, so 2 now lies just past the end.
    EXPECT_EQ(0, TVXDictMan_RemoveTopicAt(2));
    EXPECT_EQ(0, TVXDictMan_RemoveTopicAt(-1));
    EXPECT_EQ(2, TVXDictMan_GetTopicCount());

    // The current topic: its marks go first.
    ASSERT_EQ(1, TVXDictMan_RemoveTopicAt(0));
    // "Empty" has moved to index 0. The current index must become -1, or it would silently point
    // at that topic.
    EXPECT_EQ(-1, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ("", marked());
    EXPECT_EQ("Empty", FixtureNarrow(TVXDictMan_GetTopicNameAt(0)));

    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    // Membership and mark are set by separate calls. Both are needed here, so that RemoveAllTopics
    // has a mark to clear.
    ASSERT_EQ(1, TVXDictMan_AddWordToCurrentTopic(id(u"dog")));
    ASSERT_EQ(1, TVXDictMan_SetIsCurTopic(pos(u"dog"), 1));
    ASSERT_EQ(1, TVXDictMan_RemoveAllTopics());
    EXPECT_EQ(0, TVXDictMan_GetTopicCount());
    EXPECT_EQ(-1, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ("", marked());
}

TEST_F(TVXDictManTopics, AddsTopicsThatAreSaved) {
    int t = TVXDictMan_AddNewTopic(TestWide(u"Food"));
    // A new topic goes to the end: the fixture's topics hold 0 to 2, so this one gets 3.
    ASSERT_EQ(3, t);
    // The failure value is -1 because 0 is a valid topic index.
    EXPECT_EQ(-1, TVXDictMan_AddNewTopic(nullptr));
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(t));
    ASSERT_EQ(1, TVXDictMan_AddWordToCurrentTopic(id(u"banana")));
    ASSERT_EQ(1, TVXDictMan_AddWordToCurrentTopic(id(u"Yak")));
    EXPECT_EQ(1, TVXDictMan_IsChanged());
    ASSERT_EQ(0, TVXDictMan_Save());
    ASSERT_NO_FATAL_FAILURE(reload());
    EXPECT_EQ(3, TVXDictMan_FindTopicIndex(TestWide(u"food")));
    EXPECT_EQ("banana Yak", topicWords(3));
}

TEST_F(TVXDictManTopics, ChangesWordsOfTheCurrentTopic) {
    // Without a current topic nothing changes.
    EXPECT_EQ(0, TVXDictMan_AddWordToCurrentTopic(id(u"dog")));
    EXPECT_EQ(0, TVXDictMan_RemoveWordFromCurrentTopic(id(u"cat")));
    EXPECT_EQ(0, TVXDictMan_RemoveAllWordsFromCurrentTopic());
    EXPECT_EQ(0, TVXDictMan_SetIsCurTopic(pos(u"dog"), 1));
    EXPECT_EQ("", marked());

    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    // Adding does not mark; adding twice keeps one member.
    ASSERT_EQ(1, TVXDictMan_AddWordToCurrentTopic(id(u"dog")));
    ASSERT_EQ(1, TVXDictMan_AddWordToCurrentTopic(id(u"dog")));
    // Id 0 is what TVXDictMan_GetIdOfPos gives for a missing word, so refusing it keeps failed
    // lookups out of the topic.
    EXPECT_EQ(0, TVXDictMan_AddWordToCurrentTopic(0));
    // The topic keeps its words in the order they were added, with "dog" last, whereas marked()
    // lists them alphabetically.
    EXPECT_EQ("cat ?9999 zebra ?" + std::to_string(kFixtureStaleUserId) + " dog", topicWords(0));
    EXPECT_EQ("cat zebra", marked());
    ASSERT_EQ(1, TVXDictMan_SetIsCurTopic(pos(u"dog"), 1));
    EXPECT_EQ("cat dog zebra", marked());
    EXPECT_EQ(0, TVXDictMan_SetIsCurTopic(kNoDictPosition, 1));

    // Removing clears the mark; an id not in the topic is refused.
    ASSERT_EQ(1, TVXDictMan_RemoveWordFromCurrentTopic(id(u"zebra")));
    EXPECT_EQ("cat dog", marked());
    EXPECT_EQ(0, TVXDictMan_RemoveWordFromCurrentTopic(id(u"zebra")));
    // Removal goes by id alone, so an id without a word in the dictionaries can still be taken
    // out.
    ASSERT_EQ(1, TVXDictMan_RemoveWordFromCurrentTopic(kFixtureStaleMainId));
    EXPECT_EQ("cat ?" + std::to_string(kFixtureStaleUserId) + " dog", topicWords(0));

    ASSERT_EQ(1, TVXDictMan_RemoveAllWordsFromCurrentTopic());
    EXPECT_EQ(0, TVXDictMan_GetWordCountInCurrentTopic());
    // Emptying a topic neither removes it nor ends its being current.
    EXPECT_EQ(0, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ("", marked());
    EXPECT_EQ("apple", topicWords(1));
}

TEST_F(TVXDictManTopics, AnswersWithoutAVocabulary) {
    TVXDictMan_Unload();
    EXPECT_EQ(0, TVXDictMan_GetTopicCount());
    EXPECT_EQ(nullptr, TVXDictMan_GetTopicNameAt(0));
    EXPECT_EQ(-1, TVXDictMan_FindTopicIndex(TestWide(u"Animals")));
    EXPECT_EQ(-1, TVXDictMan_GetCurrentTopicIndex());
    EXPECT_EQ(nullptr, TVXDictMan_GetCurrentTopicName());
    EXPECT_EQ(-1, TVXDictMan_GetWordCountInCurrentTopic());
    EXPECT_EQ(0, TVXDictMan_SetCurrentTopicAt(0));
    // With nothing loaded even -1 is refused, although it is a valid choice otherwise.
    EXPECT_EQ(0, TVXDictMan_SetCurrentTopicAt(-1));
    EXPECT_EQ(0, TVXDictMan_ClearCurTopicAll());
    EXPECT_EQ(0, TVXDictMan_RemoveTopicAt(0));
    EXPECT_EQ(0, TVXDictMan_RemoveAllTopics());
    EXPECT_EQ(0, TVXDictMan_AddWordToCurrentTopic(1));
    EXPECT_EQ(0, TVXDictMan_RemoveWordFromCurrentTopic(1));
    EXPECT_EQ(0, TVXDictMan_RemoveAllWordsFromCurrentTopic());
    EXPECT_EQ(0, TVXDictMan_SetIsCurTopic(0, 1));
}

}  // namespace
