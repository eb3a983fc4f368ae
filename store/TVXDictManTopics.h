// Vocabulary manager, topics (prefix TVXDictMan_, defined in
// TVXDictManTopics.cpp): the open vocabulary's topics and the current one.
//
// The vocabulary's topics (Topic.h) and the in-topic mark (bit 0x08 of the
// items, TVXDict.h): while a topic is current, the items of its word ids
// that a dictionary holds carry the mark, so that prediction can favour
// them. The current topic is not stored: every load starts with none
// current and no mark set. Every function needs the topic array; those that
// touch marks also need the dictionaries. Texts returned are owned by the
// topic array and stay valid until its topics change.
//
// Concurrency: main thread only.
#pragma once

#include "store/TVXDictManWords.h"  // DictPosition

class CTopicArray;

// The vocabulary's topics, or null when none (owned by the module; valid
// until the vocabulary is unloaded). The topic editor of the user interface
// reads and changes the topics through it.
CTopicArray *TVXDictMan_GetTopicArray();

// Number of topics, 0 without a topic array.
int TVXDictMan_GetTopicCount();
// Name of topic i, or null when i is out of range.
const unsigned short *TVXDictMan_GetTopicNameAt(int i);
// Index of the first topic whose name equals name ignoring case, or -1.
int TVXDictMan_FindTopicIndex(const unsigned short *name);
// The current index (-1 for none or without a topic array) / the current
// topic's name (null for none).
int TVXDictMan_GetCurrentTopicIndex();
const unsigned short *TVXDictMan_GetCurrentTopicName();
// Number of words of the current topic, -1 when there is none.
int TVXDictMan_GetWordCountInCurrentTopic();
// Makes topic i current: every in-topic mark is cleared, then the words of
// topic i are marked (ids that no dictionary holds mark nothing); a
// negative i leaves no topic current. 1 (also when i is current already),
// or 0 without a topic array or for i at or beyond the count.
int TVXDictMan_SetCurrentTopicAt(int i);
// The same for the first topic named name (ignoring case); 0 when none.
int TVXDictMan_SetCurrentTopicByName(const unsigned short *name);
// Clears the in-topic mark of every item of both dictionaries and leaves no
// topic current. 1 when the vocabulary is loaded, else 0.
int TVXDictMan_ClearCurTopicAll();
// Appends a new empty topic (creating the topic array when missing). Its
// index, or -1 for a null name or when memory runs out.
int TVXDictMan_AddNewTopic(const unsigned short *name);
// Deletes topic i (the marks are cleared first when it is the current
// one). 1, or 0 for i out of range.
int TVXDictMan_RemoveTopicAt(int i);
// Clears every mark and deletes every topic. 1, or 0 without a topic
// array.
int TVXDictMan_RemoveAllTopics();
// Appends id to the current topic unless it is in it already; the item's
// mark is not set here. 1, or 0 for id 0, no current topic or no memory.
int TVXDictMan_AddWordToCurrentTopic(unsigned id);
// Removes id from the current topic and clears the mark of its item. 1
// when removed, else 0.
int TVXDictMan_RemoveWordFromCurrentTopic(unsigned id);
// Empties the current topic and clears every mark. 1, or 0 without a
// current topic.
int TVXDictMan_RemoveAllWordsFromCurrentTopic();
// Sets or clears the mark of the item at pos. 1, or 0 unless the
// vocabulary is loaded and a topic is current (or for an invalid pos).
int TVXDictMan_SetIsCurTopic(DictPosition pos, int bOn);
