// Topic words of the topic companion: see TopicWordSource.h.
#include "prediction/TopicWordSource.h"

// Module state.
static struct {
    // Each wrapper below tests this flag before it calls through source, so the pointers count
    // only while it is 1.
    int bInstalled;          // a source is installed
    TopicWordSource source;  // the installed source's functions
} s_twsrc = {};

int TWSrc_Install(const TopicWordSource *source) {
    if (source == nullptr) {
        // Removal clears the flag alone; the old pointers stay in source, unused until the next
        // install overwrites them.
        s_twsrc.bInstalled = 0;
        return 1;
    }
    // All nine members are checked before anything is copied, so a refused source leaves the
    // earlier one working and the wrappers need no null test of their own.
    if (source->isEngaged == nullptr || source->contextSearch == nullptr ||
        source->getNumOfMatchingWords == nullptr || source->getTotalMatchingFreq == nullptr ||
        source->getNumOfTopicWords == nullptr || source->getTopicWordAt == nullptr ||
        source->getFlagsAt == nullptr || source->getFreqAt == nullptr ||
        source->findTopicWord == nullptr)
        return 0;
    s_twsrc.source = *source;
    s_twsrc.bInstalled = 1;
    return 1;
}

int TWSrc_IsEngaged() { return s_twsrc.bInstalled ? s_twsrc.source.isEngaged() : 0; }

int TWSrc_ContextSearch(const unsigned short *context) {
    if (s_twsrc.bInstalled) return s_twsrc.source.contextSearch(context);
    // An empty table still answers 1 for a context it searched in vain; 0 is kept for a null
    // context.
    return context != nullptr ? 1 : 0;
}

int TWSrc_GetNumOfMatchingWords() {
    return s_twsrc.bInstalled ? s_twsrc.source.getNumOfMatchingWords() : 0;
}

unsigned int TWSrc_GetTotalMatchingFreq() {
    return s_twsrc.bInstalled ? s_twsrc.source.getTotalMatchingFreq() : 0;
}

int TWSrc_GetNumOfTopicWords() {
    return s_twsrc.bInstalled ? s_twsrc.source.getNumOfTopicWords() : 0;
}

const unsigned short *TWSrc_GetTopicWordAt(int k) {
    return s_twsrc.bInstalled ? s_twsrc.source.getTopicWordAt(k) : nullptr;
}

unsigned int TWSrc_GetFlagsAt(int k) {
    return s_twsrc.bInstalled ? s_twsrc.source.getFlagsAt(k) : 0;
}

unsigned int TWSrc_GetFreqAt(int k) { return s_twsrc.bInstalled ? s_twsrc.source.getFreqAt(k) : 0; }

int TWSrc_FindTopicWord(const unsigned short *word, int onlyMatching, unsigned int *frequency) {
    if (s_twsrc.bInstalled) return s_twsrc.source.findTopicWord(word, onlyMatching, frequency);
    // Cleared as an installed source would clear it, so a caller that reads the frequency after a
    // 0 result finds 0.
    if (frequency != nullptr) *frequency = 0;
    return 0;
}
