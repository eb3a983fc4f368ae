// Ordinal word list (prefix TVXOrdLst_): a ready-made alphabetical list of
// positions over the loaded vocabulary for a word-list editor, filtered by
// item flags, by dictionary and by a caller's test. It answers index-based
// questions about the list and performs the editor's changes (a word into
// or out of the vocabulary, spelling words into the vocabulary or out of
// it, words into or out of the current topic), rebuilding the list after
// each change. One list per process.
//
// Design. The list is an array of DictPosition values (TVXDictManWords.h) in the
// order of the vocabulary manager's ordinal walk: alphabetical ignoring
// case, then exact. A word is listed when its flags match, that is
// ((flags ^ pattern) & mask) == 0 (a user spelling word counting as outside
// the vocabulary), its dictionary is switched on and the callback, when
// there is one, accepts its position. Positions go stale when user words
// are inserted or removed, so every change rebuilds the list, and the
// changes that act on several entries collect their word ids before the
// first change.
//
// Failures: a change that fails at any step empties the list (it reads as
// empty until the next build) and returns 0; what it changed before that
// step stays in the vocabulary. Reading functions answer 0, null, -1 or
// kNoDictPosition outside the list. Traces go to channel 1.
//
// Lifecycle: uninitialised; TVXOrdLst_Init (vocabulary loaded) builds the
// list, which every change, TVXOrdLst_Refresh and TVXOrdLst_SetDesirableFlags
// rebuild; TVXOrdLst_Deinit frees it. A build that lists no word allocates
// nothing, so the module then reads as uninitialised.
//
// Concurrency: main thread only.
#pragma once

#include "store/TVXDictManWords.h"

// The caller's extra test: nonzero lists the word at pos.
typedef int (*TVXOrdLstCallback)(DictPosition pos);

// The list grows by this many entries.
enum { kTVXOrdLstGrowEntries = 64 };

// Stores the filter (the pattern is kept as pattern & mask; useMain and
// useUser switch the dictionaries on; callback may be null) and builds the
// list. 1; 0 when a list exists, the vocabulary is not loaded, or the build
// fails (the module is then deinitialised).
int TVXOrdLst_Init(unsigned char mask, unsigned char pattern, int useMain, int useUser,
                   TVXOrdLstCallback callback);
// Stores the filter as TVXOrdLst_Init does and rebuilds; the build's
// result.
int TVXOrdLst_SetDesirableFlags(unsigned char mask, unsigned char pattern, int useMain, int useUser,
                                TVXOrdLstCallback callback);
// Frees the list and clears mask, pattern and callback (the dictionary
// switches keep their values). Harmless without a list.
void TVXOrdLst_Deinit();
// 1 while a list is allocated.
int TVXOrdLst_IsInitialized();
// Rebuild the list from the vocabulary. 1, or 0 (the list then reads as
// empty).
int TVXOrdLst_Refresh();
int TVXOrdLst_BuildOrdinalList();
// The list reads as empty until the next build.
void TVXOrdLst_Empty();

// Number of entries.
int TVXOrdLst_GetItemCount();
// The position of entry i, kNoDictPosition outside the list.
DictPosition TVXOrdLst_GetItemAt(int i);
// The word of entry i (owned by its dictionary, valid until it changes), or
// null.
const unsigned short *TVXOrdLst_GetStringAt(int i);
// The usage example of entry i as the lock mode allows, or null.
const unsigned short *TVXOrdLst_GetExampleAt(int i);
// Sets the user's example of entry i (TVXDictMan_SetExampleToID); 0 outside
// the list.
int TVXOrdLst_SetUserExampleAt(const unsigned short *text, int i);
// 1 when entry i is a user-dictionary word.
int TVXOrdLst_IsUserAddedItemAt(int i);
// Where word stands or would be inserted in the list (ignoring case, then
// exact): *found (required) becomes 1 on an exact match. -1 for a null word
// or no list; 0 for an empty list.
int TVXOrdLst_FindIndexForInsertString(const unsigned short *word, int *found);
// The index of word in the list (exact), or -1.
int TVXOrdLst_FindIndexOfString(const unsigned short *word);

// Changes; each rebuilds the list and returns 1, or 0 on any failure (the
// list then reads as empty). Indexes name entries of the list as it is
// when the call begins.

// Adds word to the vocabulary (to the user dictionary when no dictionary
// holds it) and marks it in the vocabulary; *index (may be null) becomes
// its index in the rebuilt list, or -1.
int TVXOrdLst_Main_Add(const unsigned short *word, int *index);
// Takes entry i out of the vocabulary: clears its in-vocabulary mark and
// removes a user-dictionary word (a main-dictionary word stays in its
// dictionary).
int TVXOrdLst_Main_Delete(int i);
// Moves the n spelling entries at indexes into the vocabulary: each is
// marked in it and loses its spelling mark. n 0 only rebuilds; every index
// must lie in the list.
int TVXOrdLst_Spelling_AddToMain(const int *indexes, int n);
// Deletes the n spelling entries at indexes: each loses its spelling mark
// and a user-dictionary word is removed.
int TVXOrdLst_Spelling_Delete(const int *indexes, int n);
// Adds word to the vocabulary when new, to the current topic with its
// in-topic mark, and marks it in the vocabulary; *index as for
// TVXOrdLst_Main_Add.
int TVXOrdLst_Topics_AddWord(const unsigned short *word, int *index);
// Removes the n entries at indexes from the current topic and clears their
// in-topic marks.
int TVXOrdLst_Topics_Delete(const int *indexes, int n);
