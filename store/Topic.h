// Vocabulary topics: named word lists that the user builds inside a
// vocabulary. While a topic is current its words carry the in-topic mark of
// the dictionaries, so that prediction can favour them (the vocabulary
// manager sets and clears the marks; this module only holds the lists).
//
// Design. Three classes over the growable array of object pointers
// (ClassObject.h):
// - CTopicWord: one member of a topic, a word id (a negative id, read as
//   int32, belongs to the user dictionary).
// - CTopic: the CTopicWord objects of one topic, owned by it, with the
//   topic's name and a changed flag set by every change of the word list.
// - CTopicArray: the vocabulary's CTopic objects in the user's order, owned
//   by it, with the index of the current topic (-1 for none) and a changed
//   flag set when a topic is added, deleted or cleared.
// Elements are never null. Topic names are compared ignoring case when
// looked up; nothing prevents two topics with the same name. The current
// topic is not stored: every read of the TOPICS stream starts with none.
//
// TOPICS stream (a stream of the vocabulary file; little-endian, written
// and read through a serialisation buffer):
//   offset  size    content
//   0       4       T, int32: number of topics (read as unsigned)
//   then T times:
//   +0      4       n, uint32: units of the topic's name
//   +4      1       character width, 2
//   +5      2n      the name, UTF-16, no terminator
//   +5+2n   4       W, int32: number of word ids (read as unsigned)
//   +9+2n   4W      the word ids, int32 each, in the topic's order
//
// Failures return 0, -1 or null and change nothing, except where a member
// says otherwise. Traces go to channel 1.
//
// Concurrency: main thread only.
#pragma once

#include "MapCommon/ClassObject.h"
#include "MapCommon/FlexStr.h"

class CFSFile;

// Name of the topics' stream in the vocabulary file.
#define TOPIC_STREAM_NAME "TOPICS"

// One member of a topic.
class CTopicWord : public CClassObject {
public:
    explicit CTopicWord(unsigned int nWordId) : m_nWordId(nWordId) {}
    virtual ~CTopicWord();

    unsigned int GetWordId() const { return m_nWordId; }

private:
    unsigned int m_nWordId;  // the word id; read as int32, negative: user dictionary
};

// One topic: its members (CTopicWord objects, owned) and its name. The
// array's own members (Add, RemoveAt, RemoveAll...) do not free what they
// drop; use the members below.
class CTopic : public TCArray<CClassObject *> {
public:
    // An empty topic with a copy of name (null: the empty name); not
    // changed.
    explicit CTopic(const unsigned short *name);
    // Deletes every member.
    virtual ~CTopic();
    CTopic(const CTopic &) = delete;
    CTopic &operator=(const CTopic &) = delete;

    // The first member with that id, owned by the topic, or null.
    CTopicWord *FindTopicWord(unsigned int id) const;
    // Appends a new member (no duplicate check) and marks the topic
    // changed. 1, or 0 when memory runs out (nothing changes).
    int AddNewTopicWord(unsigned int id);
    // Deletes the first member with that id and marks the topic changed.
    // 1, or 0 when there is none.
    int RemoveTopicWord(unsigned int id);
    // Deletes every member; marks the topic changed when there were any.
    void RemoveAllTopicWords();

    // The member at i, owned by the topic, or null for i outside the topic.
    CTopicWord *GetTopicWordAt(int i) const;
    // The name (owned by the topic).
    const CFlexStr<unsigned short> &GetName() const { return m_strName; }
    int IsChanged() const { return m_bChanged; }
    void ClearChangeFlag() { m_bChanged = 0; }

private:
    CFlexStr<unsigned short> m_strName;  // the topic's name
    int m_bChanged;                      // 1 after any change of the word list
};

// The vocabulary's topics (CTopic objects, owned) in the user's order. The
// array's own members (Add, RemoveAt, RemoveAll...) do not free what they
// drop; use the members below.
class CTopicArray : public TCArray<CClassObject *> {
public:
    // No topics, none current, not changed.
    CTopicArray();
    // Deletes every topic.
    virtual ~CTopicArray();
    CTopicArray(const CTopicArray &) = delete;
    CTopicArray &operator=(const CTopicArray &) = delete;

    // Appends a new empty topic with a copy of name (null: the empty name)
    // and marks the array changed. Its index, or -1 when memory runs out
    // (nothing changes).
    int AddNewTopic(const unsigned short *name);
    // The first topic whose name equals name ignoring case, owned by the
    // array; null when there is none or name is null.
    CTopic *FindTopic(const unsigned short *name) const;
    // The topic at i, owned by the array, or null for i outside the array.
    CTopic *GetTopicAt(int i) const;
    // The current topic, or null when the current index is outside
    // [0, count).
    CTopic *GetCurTopic() const;
    // The current index, -1 for none.
    int GetCurTopicIndex() const { return m_nCurTopic; }
    // i below the count becomes the current index (any negative i: none,
    // stored as -1); 1. i at or beyond the count: traced, 0, nothing
    // changes.
    int SetCurTopic(int i);
    // Deletes the topic at i, closes the gap and marks the array changed.
    // The current index follows its topic: deleting the current topic
    // leaves none current, deleting one before it lowers the index by one.
    // 1, or 0 for i outside the array.
    int DeleteTopic(int i);
    // Deletes every topic (the array is marked changed when there were
    // any); none current.
    void ClearAll();
    // The array's flag or any topic's flag.
    int IsChanged() const;
    // Clears the array's flag and every topic's flag; 1.
    int ClearChangeFlag();
    // Marks the array changed (for a save that failed after writing it).
    void SetChangeFlag() { m_bChanged = 1; }

private:
    int m_nCurTopic;  // index of the current topic, -1 for none
    int m_bChanged;   // 1 after a topic was added, deleted or cleared
};

// Reads the TOPICS stream of that name of an open container into array.
// Once T has been read the array is cleared (none current), then each
// topic is appended and filled; a topic read whole has its changed flag
// clear. 1 (and the array's changed flag cleared); 0 for a null argument, a
// missing stream or damaged data (the topics read before the damage stay).
int Topic_ReadTopicsStream(CFSFile *file, const char *name, CTopicArray *array);
// Appends a stream of that name to a container open for writing and writes
// the topics into it (a null array writes T = 0). On success the changed
// flags of the array and of every topic are cleared. 0, or the failing
// step's code (7 when there is none, and for a null file or name); the
// flags then stay as they were.
int Topic_AppendTopicsStream(CFSFile *file, const char *name, CTopicArray *array);
