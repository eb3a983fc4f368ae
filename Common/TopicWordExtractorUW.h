// Topic word extractor lists: the two results of the topic word extractor
// (Common/TopicWordExtractor.h, in-program mode) kept as two sorted word
// lists without duplicates, the in-dictionary words and the
// out-of-dictionary words, which a user interface reads, edits and moves
// words between.
//
// Design. Moves happen in batch sessions, one at a time:
//   no session -> open (1: in-dictionary to out-of-dictionary, 2: the other
//   way) -> mark / unmark source indices -> commit (at most once) -> close.
// Before the commit the session keeps the marked source indices, ascending;
// the commit moves those words and keeps instead their indices in the
// destination list, ascending, so that the interface can ask which words
// arrived. Marks are refused after the commit; the arrival questions answer
// only after it. Closing (also by Clear or Deinit) forgets the session.
//
// The lists live from the first extraction to TWEUW_Deinit. Words are
// UTF-16; returned strings are owned by the lists and stay valid until the
// list next changes. Failures are results (0, -1, null); traces go to
// channel 1. One set of lists per process, main thread only.
#pragma once

// Capacity of the marked-index array when first allocated, and its growth.
enum { kTWEUWFirstMarks = 256, kTWEUWMoreMarks = 32 };

// 0 when the extractor is already initialised; else TWE_initInTavix's
// result (a failed initialisation may be retried).
int TWEUW_Init(const char *folder, const char *languageCode);
// Ends any session, frees both lists and leaves the extractor's mode.
void TWEUW_Deinit();
int TWEUW_IsInitialized();
// Ends any session and empties both lists (they stay allocated).
void TWEUW_Clear();
// Replaces both lists with the extraction of a NUL-terminated text. 1, or
// 0 (not initialised, no text, out of memory, a failed extraction) with
// the lists unchanged.
int TWEUW_Extract(const unsigned short *text);

// The in-dictionary list: count (0 without a list), the word at an index
// (null outside), insertion at the sorted place (the word's index, also
// when *existed reports that it was there; -1 when it cannot be inserted,
// for example before the first extraction; existed may be null), removal
// (1 or 0).
int TWEUW_GetInDictWordCount();
const unsigned short *TWEUW_GetInDictWordAt(int i);
int TWEUW_AddInDictWord(const unsigned short *word, int *existed);
int TWEUW_RemoveInDictWordAt(int i);
int TWEUW_RemoveAllInDictWords();
// The same for the out-of-dictionary list.
int TWEUW_GetOutDictWordCount();
const unsigned short *TWEUW_GetOutDictWordAt(int i);
int TWEUW_AddOutDictWord(const unsigned short *word, int *existed);
int TWEUW_RemoveOutDictWordAt(int i);
int TWEUW_RemoveAllOutDictWords();

// Session 1: from the in-dictionary list to the out-of-dictionary list.
// Open: 0 unless initialised and no session is open. Mark, unmark, test: 1
// or 0; only in session 1 before its commit, for an index of the source
// list. Commit: 1, or 0 when not initialised, not in session 1 or already
// committed. Marked-as-added: after the commit, whether the
// out-of-dictionary word at i arrived in the session.
int TWEUW_OpenBatchMoveSessionFromInDictWords();
int TWEUW_MarkInDictWordForMoveAt(int i);
int TWEUW_UnmarkInDictWordForMoveAt(int i);
int TWEUW_IsInDictWordMarkedForMoveAt(int i);
int TWEUW_CommitMoveFromInDictWords();
int TWEUW_IsOutDictWordMarkedAsAdded(int i);
void TWEUW_CloseBatchMoveSessionFromInDictWords();
// Session 2: the mirror image.
int TWEUW_OpenBatchMoveSessionFromOutDictWords();
int TWEUW_MarkOutDictWordForMoveAt(int i);
int TWEUW_UnmarkOutDictWordForMoveAt(int i);
int TWEUW_IsOutDictWordMarkedForMoveAt(int i);
int TWEUW_CommitMoveFromOutDictWords();
int TWEUW_IsInDictWordMarkedAsAdded(int i);
void TWEUW_CloseBatchMoveSessionFromOutDictWords();

// Test view of the session: the number of entries and the capacity of the
// marked-index array (0 and 0 without one).
int TWEUW_GetMarkCount();
int TWEUW_GetMarkCapacity();
