// The spelling window's logic. The window lists the words of the user
// dictionary that carry the spelling mark (the words learning took from what
// the user typed); the user moves selected words out of the list either into
// the vocabulary or out of it, and nothing reaches the vocabulary until OK.
//
// The decision for each word moved out is its tag in the list's removed
// words: kSpellingTagAdd or kSpellingTagDelete. A user word is in the
// vocabulary exactly while it has no spelling mark, so deleting a user word
// removes it from the user dictionary (clearing its marks would make it a
// vocabulary word); a main-dictionary word loses its in-vocabulary and
// spelling marks.
// The vocabulary changes in memory only; saving is the vocabulary commands'
// business.
//
// The window itself is SpellingView.h. Main thread only.
#pragma once

#include <cstdint>
#include <set>

class WordList;

inline constexpr int32_t kSpellingTagAdd = 1;     // add to the vocabulary
inline constexpr int32_t kSpellingTagDelete = 2;  // take out of the vocabulary

// Adds every spelling-marked word of the user dictionary, in item order, to
// list, then refreshes it. The number of words added, or -1 when no user
// dictionary is loaded (the list is only refreshed then). Both outcomes are
// traced.
int Spelling_Fill(WordList &list);

// Tags the given rows of list and moves them to its removed words, highest
// row first so that earlier removals do not shift rows still to come; rows
// outside the list are skipped. Then refreshes the list.
void Spelling_MoveOut(WordList &list, const std::set<int64_t> &rows, int32_t tag);

// OK: applies the decisions of list's removed words, in order of removal.
// Tag add: a word found in neither dictionary (exact case) is added and, when
// that worked, marked in-vocabulary; a word found but not in the vocabulary
// is marked in-vocabulary; either way its spelling mark is cleared. Tag
// delete: a user word found is removed from the user dictionary (with its
// example and topic entries), a main word found loses its in-vocabulary and
// spelling marks. Other tags
// and words of 101 units or more are left alone. A vocabulary call that fails
// leaves its word as it was.
void Spelling_Apply(const WordList &list);
