// Keystroke counting. See KeySavings.h.
#include "bench/KeySavings.h"

#include <algorithm>
#include <vector>

#include "bench/HeldOutText.h"
#include "prediction/ConMan.h"

void KeySavings_Type(const unsigned short *text, size_t nUnits, KeySavingsShownFn shown,
                     KeySavingsTypedFn typed, void *context, KeySavingsFigures *figures) {
    if (text == nullptr || shown == nullptr || typed == nullptr || figures == nullptr) return;
    unsigned short word[kConManWordBufferUnits];
    bool inWord = false, chosen = false;
    for (size_t i = 0; i < nUnits; ++i) {
        if (!HeldOutText_IsDelimiterAt(text, nUnits, i)) {
            if (!inWord) {
                inWord = true;
                chosen = false;
                ++figures->nWords;
                size_t end = i + 1;
                while (end < nUnits && !HeldOutText_IsDelimiterAt(text, nUnits, end)) ++end;
                word[0] = 0;
                if (end - i <= kConManMaxWordUnits) {
                    std::copy(text + i, text + end, word);
                    word[end - i] = 0;
                }
            }
            if (!chosen && word[0] != 0 && shown(context, word)) {
                chosen = true;
                ++figures->nWordsChosen;
                ++figures->nKeys;  // the letters before it were counted as typed
            }
            if (!chosen) ++figures->nKeys;
        } else {
            // The space after a chosen word came with it.
            if (!(inWord && chosen && text[i] == ' ')) ++figures->nKeys;
            inWord = false;
            chosen = false;
        }
        typed(context, text[i]);
        ++figures->nChars;
    }
}

double KeySavings_Percent(const KeySavingsFigures &figures) {
    if (figures.nChars == 0) return 0;
    return 100.0 * (1.0 - (double)figures.nKeys / (double)figures.nChars);
}
