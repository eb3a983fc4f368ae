// Tests of the vocabulary topics (store/Topic.cpp): the members of CTopic and
// CTopicArray, the current topic across deletions, the changed flags, and
// the TOPICS stream written and read through a container file.
#include "store/Topic.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestText.h"

namespace {

// Builds topic arrays through their members or from bytes in a container file, then flattens them
// to plain names and word ids that compare with ==. For the stream tests, expected bytes are put
// together here independently of the writer: one helper plants them in a file, another runs the
// reader on that file, and a third fetches the raw stream that the writer left. The helpers and
// tests open containers with the same signature, and a file is closed before another helper opens
// it again. Arrays start with their changed flags cleared, so a flag seen later comes from the
// step under test.
struct W {
    std::vector<unsigned short> units;
    W(const std::u16string &text) : units(TestUnits(text)) {}
    operator const unsigned short *() const { return units.data(); }
};

typedef std::vector<unsigned int> Ids;
// Order, repeated ids and the exact case of names all count in a comparison, so a reader that
// sorted, merged or folded topics would show up as a difference.
typedef std::vector<std::pair<std::u16string, Ids>> Topics;

Ids idsOf(const CTopic &topic) {
    Ids ids;
    for (int i = 0; i < topic.GetSize(); ++i) ids.push_back(topic.GetTopicWordAt(i)->GetWordId());
    return ids;
}

Topics topicsOf(const CTopicArray &array) {
    Topics topics;
    for (int i = 0; i < array.GetSize(); ++i) {
        CTopic *topic = array.GetTopicAt(i);
        topics.emplace_back(TestText(topic->GetName()), idsOf(*topic));
    }
    return topics;
}

// Appends to what the array already holds. The return type has to be void because ASSERT_GE leaves
// the function with a plain return.
void fill(CTopicArray &array, const Topics &topics) {
    for (const auto &t : topics) {
        int index = array.AddNewTopic(W(t.first));
        ASSERT_GE(index, 0);
        for (unsigned int id : t.second) array.GetTopicAt(index)->AddNewTopicWord(id);
    }
    // Adding topics and words sets the changed flags; without this a test could not tell its own
    // change from the setup.
    array.ClearChangeFlag();
}

// The data of the stream called name in the container at path.
std::string streamBytes(const std::string &path, const char *name) {
    CFSFile file("Tavix");
    // OpenA gives 0 for success, while OpenStreamA and ReadBlock give nonzero. Failures come back
    // as marker texts, so a comparison with the expected bytes fails and prints the reason.
    if (file.OpenA(path.c_str(), kCFSFileModeRead) != 0) return "<no file>";
    CFSStream *stream = nullptr;
    if (!file.OpenStreamA(&stream, name)) return "<no stream>";
    unsigned nBytes = 0;
    stream->GetDataSize(&nBytes);
    std::string bytes(nBytes, '\0');
    // An empty stream is a valid result and skips the read, leaving the empty string.
    if (nBytes > 0 && !stream->ReadBlock(&bytes[0], nBytes)) bytes = "<unreadable>";
    file.CloseStream(stream);
    file.Close();
    return bytes;
}

// Writes a container holding one TOPICS stream with bytes.
void plantStream(const std::string &path, const std::string &bytes) {
    CFSFile file("Tavix");
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, TOPIC_STREAM_NAME, bytes));
    ASSERT_EQ(1, file.Close());
}

int readStream(const std::string &path, CTopicArray *array) {
    CFSFile file("Tavix");
    // -1 keeps a container that does not open apart from the reader's own 0, so a test that
    // expects 0 for a damaged stream cannot pass merely because the file failed to open.
    if (file.OpenA(path.c_str(), kCFSFileModeRead) != 0) return -1;
    int ok = Topic_ReadTopicsStream(&file, TOPIC_STREAM_NAME, array);
    file.Close();
    return ok;
}

// The stream form of one topic.
std::string topicBytes(const std::u16string &name, const Ids &ids) {
    // Layout: name length in units, a width byte of 2, the name, the number of ids, the ids. For
    // u"a" with {5} that is 4 + 1 + 2 + 4 + 4 = 15 bytes. The length counts UTF-16 units, not
    // bytes, so u"a" is stored with length 1.
    std::string s = TestLE32((uint32_t)name.size()) + "\x02" + TestUTF16LE(name) +
                    TestLE32((uint32_t)ids.size());
    for (unsigned int id : ids) s += TestLE32(id);
    return s;
}

TEST(Topic, MembersOfATopic) {
    CTopic topic(W(u"Animals"));
    EXPECT_EQ(u"Animals", TestText(topic.GetName()));
    EXPECT_FALSE(topic.IsChanged());
    topic.RemoveAllTopicWords();  // nothing to remove: no change
    EXPECT_FALSE(topic.IsChanged());

    EXPECT_EQ(1, topic.AddNewTopicWord(7));
    EXPECT_EQ(1, topic.AddNewTopicWord(0xFFFFFFFEu));  // a user word
    EXPECT_EQ(1, topic.AddNewTopicWord(7));            // no duplicate check
    EXPECT_TRUE(topic.IsChanged());
    EXPECT_EQ((Ids{7, 0xFFFFFFFEu, 7}), idsOf(topic));
    // The id 7 is in the list twice; comparing pointers shows that the search returns the first
    // entry.
    EXPECT_EQ(topic.GetTopicWordAt(0), topic.FindTopicWord(7));
    EXPECT_EQ(nullptr, topic.FindTopicWord(8));
    EXPECT_EQ(nullptr, topic.GetTopicWordAt(3));
    EXPECT_EQ(nullptr, topic.GetTopicWordAt(-1));

    topic.ClearChangeFlag();
    // Removing an id that is not there returns 0 and must leave the flag clear, or the vocabulary
    // would count as unsaved for nothing.
    EXPECT_EQ(0, topic.RemoveTopicWord(8));
    EXPECT_FALSE(topic.IsChanged());
    EXPECT_EQ(1, topic.RemoveTopicWord(7));  // the first only
    EXPECT_EQ((Ids{0xFFFFFFFEu, 7}), idsOf(topic));
    EXPECT_TRUE(topic.IsChanged());
    topic.ClearChangeFlag();
    topic.RemoveAllTopicWords();
    EXPECT_EQ(0, topic.GetSize());
    EXPECT_TRUE(topic.IsChanged());

    // A topic made with a null name still returns a readable, empty name.
    CTopic unnamed(nullptr);
    EXPECT_EQ(u"", TestText(unnamed.GetName()));
}

TEST(Topic, FindAndCurrentTopic) {
    CTopicArray array;
    EXPECT_EQ(-1, array.GetCurTopicIndex());
    EXPECT_EQ(nullptr, array.GetCurTopic());
    // Two names that differ only in case are both accepted, which sets up the search below.
    fill(array, {{u"Animals", {1}}, {u"Food", {2}}, {u"animals", {3}}});

    // The search ignores case and the first match wins: "ANIMALS" fits index 0 and index 2 and
    // gives 0.
    EXPECT_EQ(array.GetTopicAt(0), array.FindTopic(W(u"ANIMALS")));
    EXPECT_EQ(array.GetTopicAt(1), array.FindTopic(W(u"food")));
    EXPECT_EQ(nullptr, array.FindTopic(W(u"Sport")));
    EXPECT_EQ(nullptr, array.FindTopic(nullptr));
    EXPECT_EQ(nullptr, array.GetTopicAt(3));

    // The rows run in order on one array, so each starts from the current topic the row before
    // left. Index 3 is one past the end and is refused with 0, leaving 2 current. A negative index
    // is accepted as "none" and is stored as -1, even when -5 is given.
    struct Case {
        int i;
        int result;
        int current;
    } cases[] = {{2, 1, 2}, {3, 0, 2}, {100, 0, 2}, {0, 1, 0}, {-1, 1, -1}, {1, 1, 1}, {-5, 1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(c.result, array.SetCurTopic(c.i));
        EXPECT_EQ(c.current, array.GetCurTopicIndex());
        // For -1 both sides are null, so the same check covers the state with no current topic.
        EXPECT_EQ(array.GetTopicAt(c.current), array.GetCurTopic());
    }
    EXPECT_FALSE(array.IsChanged());  // choosing a topic is no change
}

// The current index keeps naming its topic when another one is deleted.
TEST(Topic, DeletingATopicKeepsTheCurrentOne) {
    // Deleting below the current topic has to move the index down by one: with 2 current, deleting
    // 0 puts "c" at index 1. Deleting the current topic leaves none current instead of passing to
    // its neighbour. Indexes 4 and -1 lie outside the four topics and change nothing.
    struct Case {
        int current;
        int deleted;
        int result;
        const char16_t *currentName;  // null: none current afterwards
    } cases[] = {
        {2, 0, 1, u"c"},    {2, 1, 1, u"c"},     {2, 2, 1, nullptr}, {2, 3, 1, u"c"},
        {0, 0, 1, nullptr}, {-1, 1, 1, nullptr}, {2, 4, 0, u"c"},    {2, -1, 0, u"c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " delete " << c.deleted);
        CTopicArray array;
        // Each row needs a new array, since a deletion alters both the size and the positions.
        fill(array, {{u"a", {}}, {u"b", {}}, {u"c", {}}, {u"d", {}}});
        array.SetCurTopic(c.current);
        EXPECT_EQ(c.result, array.DeleteTopic(c.deleted));
        EXPECT_EQ(c.result == 1 ? 3 : 4, array.GetSize());
        EXPECT_EQ(c.result == 1, (bool)array.IsChanged());
        if (c.currentName == nullptr) {
            EXPECT_EQ(-1, array.GetCurTopicIndex());
            EXPECT_EQ(nullptr, array.GetCurTopic());
        } else {
            ASSERT_NE(nullptr, array.GetCurTopic());
            EXPECT_EQ(c.currentName, TestText(array.GetCurTopic()->GetName()));
        }
    }
}

TEST(Topic, ChangedFlags) {
    CTopicArray array;
    array.ClearAll();  // nothing to clear: no change
    EXPECT_FALSE(array.IsChanged());
    // The result is the new topic's index, so 0 here means success at the first place, not
    // failure.
    EXPECT_EQ(0, array.AddNewTopic(W(u"a")));
    EXPECT_TRUE(array.IsChanged());
    EXPECT_EQ(1, array.ClearChangeFlag());
    EXPECT_FALSE(array.IsChanged());

    // A change of one topic's words makes the array changed.
    array.GetTopicAt(0)->AddNewTopicWord(5);
    EXPECT_TRUE(array.IsChanged());
    array.ClearChangeFlag();
    // Clearing the array's flag also clears its topics' flags; a topic flag left set would make
    // the array report a change again.
    EXPECT_FALSE(array.GetTopicAt(0)->IsChanged());

    // A current topic is chosen first so that the -1 below shows ClearAll resetting it; an index
    // of 0 would name nothing in an empty array.
    array.SetCurTopic(0);
    array.ClearAll();
    EXPECT_TRUE(array.IsChanged());
    EXPECT_EQ(0, array.GetSize());
    EXPECT_EQ(-1, array.GetCurTopicIndex());
}

TEST(Topic, StreamRoundTripIsByteExact) {
    TestTempFolder folder;
    std::string path = folder.file("v.tvx");
    CTopicArray array;
    // Covers a repeated id, the largest 32-bit id, an empty name with no words, and a name outside
    // ASCII.
    fill(array, {{u"Animals", {3, 0xFFFFFFFFu, 3}}, {u"", {}}, {u"Ça", {0x80000000u}}});
    array.SetCurTopic(2);
    // Makes the array changed before the write, so the clear flag afterwards can be credited to
    // the write. The id 9 therefore ends the first topic's list in the expected bytes.
    array.GetTopicAt(0)->AddNewTopicWord(9);
    ASSERT_TRUE(array.IsChanged());
    {
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        ASSERT_EQ(0, Topic_AppendTopicsStream(&file, TOPIC_STREAM_NAME, &array));
        ASSERT_EQ(1, file.Close());
    }
    EXPECT_FALSE(array.IsChanged());
    std::string expected = TestLE32(3) + topicBytes(u"Animals", {3, 0xFFFFFFFFu, 3, 9}) +
                           topicBytes(u"", {}) + topicBytes(u"Ça", {0x80000000u});
    EXPECT_EQ(expected, streamBytes(path, TOPIC_STREAM_NAME));

    // Reading replaces what the array held; no topic is current afterwards.
    CTopicArray back;
    // The old topic and the current index are there to be replaced; reading into an empty array
    // would not show that.
    fill(back, {{u"old", {1}}});
    back.SetCurTopic(0);
    ASSERT_EQ(1, readStream(path, &back));
    EXPECT_EQ(topicsOf(array), topicsOf(back));
    EXPECT_EQ(-1, back.GetCurTopicIndex());
    EXPECT_FALSE(back.IsChanged());

    // No array writes an empty list.
    {
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        ASSERT_EQ(0, Topic_AppendTopicsStream(&file, TOPIC_STREAM_NAME, nullptr));
        ASSERT_EQ(1, file.Close());
    }
    EXPECT_EQ(TestLE32(0), streamBytes(path, TOPIC_STREAM_NAME));
}

TEST(Topic, StreamsThatRead) {
    TestTempFolder folder;
    std::string path = folder.file("v.tvx");
    // The leading count decides how many topics are read, so bytes after the last one are ignored.
    // Names that match the case-blind search still become separate topics in stream order.
    struct Case {
        const char *what;
        std::string bytes;
        Topics topics;
    } cases[] = {
        {"no topics", TestLE32(0), {}},
        {"an empty topic", TestLE32(1) + topicBytes(u"a", {}), {{u"a", {}}}},
        {"names equal but for case",
         TestLE32(3) + topicBytes(u"Sea", {1}) + topicBytes(u"SEA", {2, 3}) +
             topicBytes(u"Sea", {4}),
         {{u"Sea", {1}}, {u"SEA", {2, 3}}, {u"Sea", {4}}}},
        {"bytes after the topics", TestLE32(1) + topicBytes(u"a", {5}) + "junk", {{u"a", {5}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(plantStream(path, c.bytes));
        CTopicArray array;
        // The old topic has to disappear in every row, including the one whose stream holds no
        // topics.
        fill(array, {{u"old", {1}}});
        EXPECT_EQ(1, readStream(path, &array));
        EXPECT_EQ(c.topics, topicsOf(array));
        EXPECT_FALSE(array.IsChanged());
    }
}

TEST(Topic, DamagedStreamsFail) {
    TestTempFolder folder;
    std::string path = folder.file("v.tvx");
    // What is left shows how far reading got. The array is emptied once the topic count has been
    // read, so a stream too short for the count keeps "old". A topic is added as soon as its name
    // is read, and its ids only when the whole list is there: a count of 2 followed by 6 bytes
    // instead of 8 leaves "a" with no words. Topics completed before the failure stay.
    struct Case {
        const char *what;
        std::string bytes;
        Topics left;  // what the array holds afterwards
    } cases[] = {
        {"empty stream: the array is kept", "", {{u"old", {1}}}},
        {"cut count: the array is kept", std::string("\x01\x00", 2), {{u"old", {1}}}},
        {"no name", TestLE32(1), {}},
        {"huge topic count", TestLE32(0xFFFFFFFFu) + topicBytes(u"a", {1}), {{u"a", {1}}}},
        {"name longer than the stream", TestLE32(1) + TestLE32(0x7FFFFFFF) + "\x02" + "ab", {}},
        {"name of width 0",
         TestLE32(1) + TestLE32(1) + std::string(1, '\0') + "ab" + TestLE32(0),
         {}},
        {"no word count", TestLE32(1) + TestLE32(1) + "\x02" + TestUTF16LE(u"a"), {{u"a", {}}}},
        {"huge word count",
         TestLE32(1) + TestLE32(1) + "\x02" + TestUTF16LE(u"a") + TestLE32(0xFFFFFFFFu) +
             TestLE32(1),
         {{u"a", {}}}},
        {"cut word ids",
         TestLE32(1) + TestLE32(1) + "\x02" + TestUTF16LE(u"a") + TestLE32(2) + TestLE32(1) +
             std::string("\x02\x00", 2),
         {{u"a", {}}}},
        {"second topic missing", TestLE32(2) + topicBytes(u"a", {1}), {{u"a", {1}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(plantStream(path, c.bytes));
        CTopicArray array;
        fill(array, {{u"old", {1}}});
        EXPECT_EQ(0, readStream(path, &array));
        EXPECT_EQ(c.left, topicsOf(array));
    }

    // Missing stream and arguments.
    ASSERT_NO_FATAL_FAILURE(plantStream(path, TestLE32(0)));
    CFSFile file("Tavix");
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    CTopicArray array;
    EXPECT_EQ(0, Topic_ReadTopicsStream(&file, "OTHER", &array));
    EXPECT_EQ(0, Topic_ReadTopicsStream(&file, nullptr, &array));
    EXPECT_EQ(0, Topic_ReadTopicsStream(&file, TOPIC_STREAM_NAME, nullptr));
    EXPECT_EQ(0, Topic_ReadTopicsStream(nullptr, TOPIC_STREAM_NAME, &array));
    // The same open file and array still read after the refused calls, so those calls left both
    // usable.
    EXPECT_EQ(1, Topic_ReadTopicsStream(&file, TOPIC_STREAM_NAME, &array));
}

// A write that fails leaves every changed flag set, so the vocabulary still
// counts as unsaved.
TEST(Topic, FailedWriteKeepsTheChangedFlags) {
    TestTempFolder folder;
    std::string path = folder.file("v.tvx");
    EXPECT_EQ(7, Topic_AppendTopicsStream(nullptr, TOPIC_STREAM_NAME, nullptr));

    // Only the first topic is changed; the second is long enough that the
    // stream is written while it is being serialised. Every write of the
    // file fails in turn.
    int nFailures = 0;
    for (int nth = 1; nth <= 12; ++nth) {
        SCOPED_TRACE(nth);
        CTopicArray array;
        // 4000 ids take 16000 bytes in the stream.
        Ids many(4000, 42);
        fill(array, {{u"a", {1}}, {u"b", many}});
        // The change sits in the topic that is serialised first. If flags were cleared topic by
        // topic, a write failing during the second topic would already have lost this one.
        array.GetTopicAt(0)->AddNewTopicWord(3);
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        // A null stream name is refused, and the same file must still take the proper call that
        // follows.
        EXPECT_EQ(7, Topic_AppendTopicsStream(&file, nullptr, &array));
        PlatFile_InjectFault(kPlatFileOpWrite, nth, ENOSPC);
        int rc = Topic_AppendTopicsStream(&file, TOPIC_STREAM_NAME, &array);
        // Disarms the fault before anything else happens: when the append makes fewer than nth
        // writes, the fault is still pending and would hit a later write.
        PlatFile_ClearFaults();
        // Both outcomes are allowed, since a late nth may lie beyond the writes made by the
        // append. The flags have to agree with the result either way.
        if (rc != 0) {
            ++nFailures;
            EXPECT_TRUE(array.IsChanged());
            EXPECT_TRUE(array.GetTopicAt(0)->IsChanged());
        } else {
            EXPECT_FALSE(array.IsChanged());
        }
        file.CloseOnFailure();
    }
    // Guards the loop itself: with one failing position or none, the writes made during
    // serialising would not have been tested.
    EXPECT_GT(nFailures, 1);

    // A read-only file takes no stream.
    ASSERT_NO_FATAL_FAILURE(plantStream(path, TestLE32(0)));
    CTopicArray array;
    fill(array, {{u"a", {1}}});
    // Added after fill() so that the array counts as changed before the refused write.
    array.AddNewTopic(W(u"b"));
    CFSFile readOnly("Tavix");
    ASSERT_EQ(0, readOnly.OpenA(path.c_str(), kCFSFileModeRead));
    EXPECT_NE(0, Topic_AppendTopicsStream(&readOnly, "NEW", &array));
    EXPECT_TRUE(array.IsChanged());
}

}  // namespace
