// Learning as the benchmark drives it (prefix BenchLearn_): the store calls
// the logic controller makes when the user completes a word, so that
// "learning on" measures the prediction the user will see.
//
// After a keystroke that completed a word (ConMan_IsCompleteWord):
//   previous word  the longest run of complete words ending one word back
//                  (ConMan_GetLongestPossiblePrevWordString(1, ...)), cut to
//                  the longest ending the vocabulary holds
//                  (PRDC_FindLongestPhraseInDictionary), with its id; none:
//                  empty, id 0
//   current word   block 1 of the typing context, its id from
//                  TVXDictMan_FindBest(word, .., 1, 1, 0), 0 when unknown
//   delimiter      block 2, the delimiter run before the current word
// Then, with new words added and word pairs learned:
//   - a known word in the vocabulary is adapted when its base frequency is
//     not 0; one outside it is added to the vocabulary (base frequency not
//     0) and adapted; an adapted word that is not a filler has its user
//     frequency raised (TVXDictMan_IncrementUserFreq);
//   - an unknown word (lock mode allowing user words, not an
//     abbreviation) is added as typed when only its first letter is a
//     capital and it has 2 units or more, else in lower case, when valid
//     (TVXDictMan_ValidateWord), and marked spelling-only; it is not
//     adapted further;
//   - the pair (previous id, current id) is learned
//     (CBigramManager::Adapt on the adaptation manager) when the word was
//     adapted, the delimiter is exactly one space, both ids are not 0 and
//     neither word is spelling-only.
//
// Main thread only, like the modules it drives.
#pragma once

// What learning did so far.
struct BenchLearnFigures {
    unsigned long long nWords;         // completed words seen
    unsigned long long nUserFreqUps;   // user frequencies raised
    unsigned long long nAddedToVocab;  // main words put into the vocabulary
    unsigned long long nNewWords;      // new words added to the user dictionary
    unsigned long long nPairs;         // word pairs learned
};

// Turns the adaptation manager's learning on (word pairs are learned only
// while it is on). 1, or 0 without an adaptation manager or when its
// temporary file cannot be opened.
int BenchLearn_Begin();

// Learns from the word the last keystroke completed; does nothing unless
// ConMan_IsCompleteWord. 1, or 0 when a store call that learns failed.
int BenchLearn_WordComplete();

// The figures since the program started.
BenchLearnFigures BenchLearn_GetFigures();
