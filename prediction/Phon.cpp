// Phonetic prediction: see Phon.h. Without phonetic data every search
// lists no word.
#include "prediction/Phon.h"

PREDICTIONRESULTS *g_poPhoneticPredictionResults = nullptr;

int Phon_IsAvailable() { return 0; }

int Phon_GetPhoneticPredictions(const unsigned short *, int, int, int *count, int) {
    if (count != nullptr) *count = 0;
    return 1;
}
