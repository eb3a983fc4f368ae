// Keystroke counting. See KeySavings.h.
#include "bench/KeySavings.h"

#include <algorithm>
#include <vector>

#include "MapCommon/UCS2Map.h"
#include "bench/HeldOutText.h"
#include "prediction/ConMan.h"

namespace {

void typeText(const unsigned short *text, size_t nUnits, bool splitCompounds,
              KeySavingsShownFn shown, KeySavingsTypedFn typed, void *context,
              KeySavingsFigures *figures) {
    if (text == nullptr || shown == nullptr || typed == nullptr || figures == nullptr) return;
    // Where the counted words end: the typing context's delimiters and,
    // when compounds are split, every hyphen inside a word.
    auto endsWord = [&](size_t i) {
        return HeldOutText_IsDelimiterAt(text, nUnits, i) ||
               (splitCompounds && UCS2Map_IsHyphen(text[i]));
    };
    unsigned short word[kConManWordBufferUnits];
    bool inWord = false, chosen = false;
    // Start of the typing context's word (a compound's first part).
    size_t compoundStart = 0;
    for (size_t i = 0; i < nUnits; ++i) {
        if (!endsWord(i)) {
            if (!inWord) {
                inWord = true;
                chosen = false;
                ++figures->nWords;
                // After a split hyphen the start stays put, because that hyphen is no delimiter in
                // the typing context: in "full-time" the second part begins at 5 but compoundStart
                // remains 0, so shown is asked about "full-time".
                if (i == 0 || HeldOutText_IsDelimiterAt(text, nUnits, i - 1)) compoundStart = i;
                size_t end = i + 1;
                while (end < nUnits && !endsWord(end)) ++end;
                // An empty word marks one that is too long: shown is not asked about it, and each
                // of its characters costs a key.
                word[0] = 0;
                if (end - compoundStart <= kConManMaxWordUnits) {
                    std::copy(text + compoundStart, text + end, word);
                    word[end - compoundStart] = 0;
                }
            }
            // For "the " chosen before the "t", one key covers all 4 characters; chosen before the
            // "h", the typed "t" makes it 2. Once chosen is set, shown is not asked again for this
            // word.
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
        // Runs for chosen words too, and after the counting, so shown is asked about a character
        // before typed receives it.
        typed(context, text[i]);
        ++figures->nChars;
    }
}

}  // namespace

void KeySavings_Type(const unsigned short *text, size_t nUnits, KeySavingsShownFn shown,
                     KeySavingsTypedFn typed, void *context, KeySavingsFigures *figures) {
    typeText(text, nUnits, false, shown, typed, context, figures);
}

void KeySavings_TypeSplittingCompounds(const unsigned short *text, size_t nUnits,
                                       KeySavingsShownFn shown, KeySavingsTypedFn typed,
                                       void *context, KeySavingsFigures *figures) {
    typeText(text, nUnits, true, shown, typed, context, figures);
}

double KeySavings_Percent(const KeySavingsFigures &figures) {
    if (figures.nChars == 0) return 0;
    // 2 keys for 4 characters give 50 percent.
    return 100.0 * (1.0 - (double)figures.nKeys / (double)figures.nChars);
}
