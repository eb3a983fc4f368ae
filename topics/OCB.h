// The topic companion's engine bridge (prefix OCB_): the plain functions
// through which the window reaches the topic engine and the link. Main
// thread only.
#pragma once

#include <string>

// Clears the engine; with post also tells the main program (message 3).
void OCB_clear(int post);
int OCB_isLoaded();
int OCB_isFrench();
// Searches the engine for seed and posts the topic (message 2) when it
// found words; an empty seed only posts the current topic (1). 1 when
// words were found.
int OCB_search(const std::u16string &seed);
// Posts the export (message 14).
int OCB_Export(const std::u16string &seed, const std::u16string &words, int count);
std::u16string OCB_currentSeedText();
int OCB_numTopicalWords();
// The localised topic word at index into *word (at most 63 units); 0 when
// there is none or it does not fit.
int OCB_topicalWordAt(int index, std::u16string *word);
// Sets the engine's parameters; with post and success posts the topic.
int OCB_setParams(int maxWords, int generality, int post);
void OCB_getParams(int *maxWords, int *generality);
int OCB_IsTavixRunning();
int OCB_PostStrToTavixForSpeak(const std::u16string &text);
int OCB_messageTavix(int id);
