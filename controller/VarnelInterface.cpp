// Topic companion link: see VarnelInterface.h. Without the link the
// topic-word table stays empty and the companion is never engaged.
#include "controller/VarnelInterface.h"

// Module state.
static struct {
    int nMatchingWords;           // words marked by the last context search
    unsigned int dwMatchingFreq;  // their total frequency
} s_vlif = {0, 0};

int VLIF_IsVarnelEngaged() { return 0; }

int VLIF_ContextSearch(const unsigned short *context) {
    s_vlif.nMatchingWords = 0;
    s_vlif.dwMatchingFreq = 0;
    return context != nullptr ? 1 : 0;
}

int VLIF_GetNumOfMatchingWords() { return s_vlif.nMatchingWords; }

unsigned int VLIF_GetTotalMatchingFreq() { return s_vlif.dwMatchingFreq; }

int VLIF_GetNumOfTopicWords() { return 0; }

const unsigned short *VLIF_GetTopicWordAt(int) { return nullptr; }

unsigned int VLIF_GetFlagsAt(int) { return 0; }

unsigned int VLIF_GetFreqAt(int) { return 0; }

int VLIF_FindTopicWord(const unsigned short *, int, unsigned int *frequency) {
    if (frequency != nullptr) *frequency = 0;
    return 0;
}
