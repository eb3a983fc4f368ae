// Editable topic copies: the snapshot of the vocabulary's topics and the
// one-pass apply of a working dictionary, over a real small vocabulary.
#include <functional>

#include "store/TVXDictManFile.h"
#include "store/TVXDictManTopics.h"
#include "tests/ui/topics/TopicFixture.h"
#include "ui/logic/TopicModel.h"

using TopicModelTest = TopicFixture;

// Checks the way from the vocabulary to the editable copies and back. TopicModel_Snapshot reads
// the topics, TopicModel_MakeInfo keys them by name, edits touch only these copies, and
// TopicModel_Apply writes them back. The apply test reloads the fixture for each row, so rows do
// not depend on one another. originalIndex ties a copy to its topic, so the snapshot has to follow
// any direct change to the vocabulary and come before the edits.
TEST_F(TopicModelTest, SnapshotListsNamedTopicsSortedWithTheirReadableWords) {
    // A lower-case name sorts among the others, an unnamed topic is left
    // out, and a member with id 0 or without text is skipped.
    ASSERT_GE(TVXDictMan_AddNewTopic(TestWide(u"bats")), 0);
    ASSERT_GE(TVXDictMan_AddNewTopic(TestWide(u"")), 0);
    // The id 0 goes in before a real word, so the expected "apple dog" also shows that a skipped
    // member does not end the list.
    TVXDictMan_GetTopicArray()->GetTopicAt(1)->AddNewTopicWord(0);
    TVXDictMan_GetTopicArray()->GetTopicAt(1)->AddNewTopicWord(id(u"dog"));

    const std::vector<TopicModel> models = TopicModel_Snapshot();
    std::string out;
    for (const TopicModel &m : models) {
        out += FixtureNarrow((const unsigned short *)m.name.c_str()) + "@" +
               std::to_string(m.originalIndex) + ":";
        for (const std::u16string &w : m.wordsInTopic)
            out += " " + FixtureNarrow((const unsigned short *)w.c_str());
        // Set flags mark an edit for TopicModel_Apply, so a fresh snapshot must have none.
        EXPECT_FALSE(m.isNew || m.isDeleted || m.isModified);
        out += ";";
    }
    // The number is the topic's place in the vocabulary, not in the sorted list: bats comes second
    // here but keeps 3, as it was added after Animals, Fruit and Empty. Animals shows only cat and
    // zebra, because its other two ids have no text.
    EXPECT_EQ("Animals@0: cat zebra;bats@3:;Empty@2:;Fruit@1: apple dog;", out);

    const TopicInfo info = TopicModel_MakeInfo(models);
    EXPECT_EQ(4u, info.size());
    EXPECT_EQ(1, info.at(u"Fruit").originalIndex);
}

TEST_F(TopicModelTest, LiveNamesLeaveDeletedEntriesOutAndIgnoreCase) {
    TopicInfo info = TopicModel_MakeInfo(TopicModel_Snapshot());
    // Indexing creates the entry, without a topic behind it and without isNew; its name is still
    // listed.
    info[u"bats"].name = u"bats";
    info[u"Fruit"].isDeleted = true;
    // Ordering by character code would put "Empty" before "bats", since capitals come first there.
    std::vector<std::u16string> expected = {u"Animals", u"bats", u"Empty"};
    EXPECT_EQ(expected, TopicModel_LiveNames(info));
}

struct ApplyCase {
    const char *what;
    // May be null. The loop also takes it as the sign of whether the vocabulary must already count
    // as changed before the edits.
    std::function<void()> prepare;  // changes the vocabulary before the snapshot
    std::function<void(TopicInfo &)> edit;
    // Topics stand in index order, and a member without readable text is written as "?" and its
    // id.
    std::string topics;    // the topics afterwards (STALE: the stale user id)
    const char *spelling;  // the words with the spelling flag afterwards
    bool changed;          // the vocabulary counts as changed
};

// Finds or creates an entry. A created one gets its name here but no originalIndex, so unless the
// edit sets isNew or an index, TopicModel_Apply has nothing to apply it to.
static TopicModel &entry(TopicInfo &info, const char *name) {
    TopicModel &m = info[U(name)];
    if (m.name.empty()) m.name = U(name);
    return m;
}

// Replaces the whole list but sets no flag; the edit must set isModified or isNew itself for the
// words to count.
static void setWords(TopicModel &m, std::initializer_list<const char *> words) {
    m.wordsInTopic.clear();
    for (const char *w : words) m.wordsInTopic.push_back(U(w));
}

TEST_F(TopicModelTest, ApplyCarriesTheEditsIntoTheVocabulary) {
    const std::vector<ApplyCase> cases = {
        {"untouched entries change nothing", nullptr, [](TopicInfo &) {},
         "Animals: cat ?9999 zebra ?STALE | Fruit: apple | Empty:", "quokka xylo", false},
        {"a modified topic is refilled; stale ids go, empty texts are skipped, a word is added "
         "to the user dictionary, a repeated word is one member",
         nullptr,
         [](TopicInfo &info) {
             TopicModel &m = entry(info, "Animals");
             // Of five entries three members remain: the empty text is skipped and the second
             // "dog" adds nothing. The ids 9999 and STALE go because the old members are replaced,
             // not merged.
             setWords(m, {"dog", "", "wombat", "zebra", "dog"});
             m.isModified = true;
         },
         "Animals: dog wombat zebra | Fruit: apple | Empty:", "quokka xylo", true},
        {"deleted topics go from the highest index down", nullptr,
         [](TopicInfo &info) {
             // Animals is 0 and Empty is 2. Removing 0 first would move Empty to 1, and index 2
             // would then point past the end.
             entry(info, "Animals").isDeleted = true;
             entry(info, "Empty").isDeleted = true;
         },
         "Fruit: apple", "quokka xylo", true},
        {"deleting 2 and 5 of six removes both; modified 3 is refilled before",
         [] {
             for (const char16_t *name : {u"T3", u"T4", u"T5"})
                 ASSERT_GE(TVXDictMan_AddNewTopic(TestWide(name)), 0);
         },
         [](TopicInfo &info) {
             // Empty is 2 and T5 is 5. With 5 removed first, 2 still points to Empty; the other
             // way round T5 would have moved to 4. T3 is refilled while it still stands at 3.
             entry(info, "Empty").isDeleted = true;
             entry(info, "T5").isDeleted = true;
             TopicModel &m = entry(info, "T3");
             setWords(m, {"bee"});
             m.isModified = true;
         },
         "Animals: cat ?9999 zebra ?STALE | Fruit: apple | T3: bee | T4:", "quokka xylo", true},
        {"a modified topic loses the spelling flag of its words, a new topic keeps it", nullptr,
         [](TopicInfo &info) {
             TopicModel &m = entry(info, "Fruit");
             // quokka and xylo both start with the spelling flag. quokka loses it through the
             // modified Fruit, while xylo keeps it in the new topic, so only "xylo" remains.
             setWords(m, {"apple", "quokka"});
             m.isModified = true;
             TopicModel &n = entry(info, "Odd");
             setWords(n, {"xylo", "kiwi"});
             n.isNew = true;
         },
         "Animals: cat ?9999 zebra ?STALE | Fruit: apple quokka | Empty: | Odd: xylo kiwi", "xylo",
         true},
        {"modified, deleted and new together: refilled by old index, then removed, then "
         "appended",
         nullptr,
         [](TopicInfo &info) {
             // Empty is refilled at its old index 2 before the removal of Animals moves it to 1,
             // and Birds then goes to the end.
             TopicModel &m = entry(info, "Empty");
             setWords(m, {"cat"});
             m.isModified = true;
             entry(info, "Animals").isDeleted = true;
             TopicModel &n = entry(info, "Birds");
             setWords(n, {"Yak"});
             n.isNew = true;
         },
         "Fruit: apple | Empty: cat | Birds: Yak", "quokka xylo", true},
        {"a topic made and deleted again leaves no trace; a not-new entry without index is "
         "ignored",
         nullptr,
         [](TopicInfo &info) {
             TopicModel &gone = entry(info, "Gone");
             setWords(gone, {"dog"});
             gone.isDeleted = true;
             TopicModel &lost = entry(info, "Lost");
             setWords(lost, {"dog"});
             lost.isModified = true;
         },
         "Animals: cat ?9999 zebra ?STALE | Fruit: apple | Empty:", "quokka xylo", false},
        {"a revived topic holds only its new words", nullptr,
         [](TopicInfo &info) {
             TopicModel &m = entry(info, "Fruit");
             setWords(m, {"banana"});
             m.isModified = true;
         },
         "Animals: cat ?9999 zebra ?STALE | Fruit: banana | Empty:", "quokka xylo", true},
        {"indexes that no longer resolve are skipped", nullptr,
         [](TopicInfo &info) {
             TopicModel &m = entry(info, "Far");
             // The fixture has three topics, so 7 and the 9 below lie beyond the last index, 2.
             // Skipping them must not mark the vocabulary as changed either.
             m.originalIndex = 7;
             m.isModified = true;
             setWords(m, {"dog"});
             TopicModel &d = entry(info, "Farther");
             d.originalIndex = 9;
             d.isDeleted = true;
         },
         "Animals: cat ?9999 zebra ?STALE | Fruit: apple | Empty:", "quokka xylo", false},
    };
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A failed ASSERT leaves only the function it stands in; the macro passes the stop on to
        // this test, so no row runs on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(reload());
        if (c.prepare) ASSERT_NO_FATAL_FAILURE(c.prepare());
        ASSERT_EQ(c.prepare ? 1 : 0, TVXDictMan_IsChanged());
        // Taken after prepare, so that topics it added, such as T3 to T5, have an index.
        TopicInfo info = TopicModel_MakeInfo(TopicModel_Snapshot());
        c.edit(info);
        TopicModel_Apply(info);
        std::string expected = c.topics;
        // The stale id is a constant of the fixture, so the table holds a placeholder of 5
        // characters that is replaced here.
        const size_t at = expected.find("STALE");
        if (at != std::string::npos) expected.replace(at, 5, std::to_string(kFixtureStaleUserId));
        EXPECT_EQ(expected, topics());
        EXPECT_EQ(c.spelling, spellingWords());
        EXPECT_EQ(c.changed ? 1 : 0, TVXDictMan_IsChanged());
    }
}
