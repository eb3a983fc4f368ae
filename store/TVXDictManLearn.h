// Vocabulary manager, learning (prefix TVXDictMan_): what the vocabulary
// learns from what the user writes, that is the user frequency of each word
// (defined in TVXDictManWords.cpp) and the adapted word pairs of the bigram
// managers opened beside the vocabulary (TVXDictManFile.cpp opens and
// closes them, TVXDictMan_LoadNWPFile).
//
// Concurrency: main thread only.
#pragma once

#include "store/TVXDictManWords.h"  // DictPosition

class CBigramIterator;
class CBigramManager;

// Empties the user dictionary and clears the main dictionary's user
// frequencies and in-vocabulary marks. 1 when both dictionaries exist.
int TVXDictMan_ClearUserFreqAndVocab();
// Learns one use of the word: its user frequency goes up by one, every
// frequency of both dictionaries halved first when it would pass 255 or
// when too many words reach 200. A filler word is left alone (1). 1, or 0
// (none-position, nothing loaded, a word not in the current vocabulary, a
// refused change).
int TVXDictMan_IncrementUserFreq(DictPosition pos);
// 1 while the bigram managers are open.
int TVXDictMan_IsNWPActive();
// The main manager (read-only), the adaptation manager (learning: Adapt,
// EnableAdaptation) and the one shared iterator over the two while open,
// else null. Owned by the module; valid until the managers are closed
// (TVXDictMan_UnloadNWPFile, TVXDictMan_Unload, a failed load or save).
CBigramManager *TVXDictMan_GetBigramManager();
CBigramManager *TVXDictMan_GetBigramAdaptationManager();
CBigramIterator *TVXDictMan_GetBigramIterator();
