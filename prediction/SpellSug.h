// Spelling suggestions (flexible spelling): words the user may have meant
// although the typed text is not their beginning, "fone" for "phone",
// "teh" for "the". Every word of the main dictionary and, as the lock mode
// allows, of the user dictionary is a candidate when its phonetic key
// starts like one of the typed keys (FirstLetterKeys) or the letter sums of
// their first units are equal, it is no completion of the typed text and
// it is not shorter than ShortestOffered allows; each is offered with its
// edit distance O (text) and M (keys)
// and the SpellSug flag, and with the bigram data of the previous word as a
// next word too. The ranking orders suggestions by the two distances in
// bands.
//
// Speed. The literal walk covers every dictionary item on each keystroke.
// The main dictionary, which cannot change while it is loaded, is walked
// instead through its word index (WordIndex.h): only the items that can
// pass the first-letter test (the typed keys' groups and the typed text's
// prefix sums), in the same id order. Offering a candidate that cannot rank
// before the worst record of a full list changes nothing, so such a
// candidate is passed over as soon as lower bounds of its distances (from
// letter counts and key distances, before its word is read where possible)
// show that it loses, or, where those tie with the worst record, its
// next-word mark and frequencies do; its edit distance is computed only
// otherwise. The list comes out exactly as from the literal walk. The user
// dictionary, which changes as the user writes, is walked item by item with
// the same early tests.
//
// Traces on channel 1. Concurrency: main thread only; the shared bigram
// iterator is started and stopped within the call.
#pragma once

#include "prediction/PredRecord.h"

// Offers the spelling suggestions for the lower-cased context to the list.
// usePrevious makes the next words of prevWordId recognisable; spellingOn
// is only reported in the opening trace line. 1 after a walk; 0 (list
// unchanged) for an empty context, one of 46 units or more, or no main
// dictionary.
int GenerateSpellingSuggestions(unsigned int prevWordId, const unsigned short *context,
                                int usePrevious, int spellingOn, PREDICTIONRESULTS *list,
                                unsigned int capacity, unsigned int *count);

// 1 when both 8-bit keys are non-empty and their first letters are equal,
// or the typed key starts with W and the word key with R, or the typed key
// starts with K and the word key with N; else 0.
int MetaphoneMatch(const char *typedKey, const char *wordKey);

// The keys whose first letters the first-letter test admits, into keys
// (terminated, at most 4 letters each): the key of text, then those of two
// slips at the word's start when their first letters differ from the keys
// before: the first two letters swapped ("htikn" for "think", "ahev" for
// "have") and a letter struck after the first one ("tyhat" for "that",
// "ytou" for "you"), for a text of four letters or more; a word that only
// a slip's key lets through is offered within two edits of the typed text.
// text is lower-cased and accent-free. The number of keys, 0 for an empty
// text, one of 46 units or more, or one without a key.
int FirstLetterKeys(const unsigned short *text, char keys[][5]);

// The shortest word length offered for the typed text: one unit shorter
// than the text, and shorter by the letters that repeat the letters just
// before them, two or more at a time ("admininistrative" for
// "administrative", "cumulatative" for "cumulative": a syllable typed
// twice). Single doubled letters do not count. 0 for null.
int ShortestOffered(const unsigned short *text);

// 1 when the first min(length1, length2) units of the two texts have the
// same sum.
int AsciiSumMatch(const unsigned short *text1, const unsigned short *text2, int length1,
                  int length2);
