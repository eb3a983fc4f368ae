// Keystroke counting of the benchmark (prefix KeySavings_): how many keys a
// user needs for a text when a list of predictions is shown before every
// keystroke.
//
// Protocol. Before each keystroke within a word (also before its first
// letter) the caller says whether the word being typed is among the shown
// predictions. When it is, choosing it costs one key and types the rest of
// the word and the space after it (when the text has a space there);
// otherwise the word's next character costs one key. Every other character
// costs one key. Words are delimited as HeldOutText_IsDelimiterAt says; a
// word longer than the typing context's longest word (45 units) is never
// asked about. Savings = 1 - keys / characters.
//
// The text that ends up typed is the same whether a word was chosen or typed
// out, so every character is handed on as typed in either case, and the
// caller can time one prediction after every keystroke and still count the
// keys of the protocol.
#pragma once

#include <cstddef>

// Whether word (terminated UTF-16, the whole word being typed) is among the
// shown predictions: 1 or 0.
typedef int (*KeySavingsShownFn)(void *context, const unsigned short *word);
// Called after each character of the text in turn, as it is typed.
typedef void (*KeySavingsTypedFn)(void *context, unsigned short ch);

// Counts, summed over the texts typed.
struct KeySavingsFigures {
    unsigned long long nChars;        // characters typed
    unsigned long long nKeys;         // keys the protocol counts
    unsigned long long nWords;        // words
    unsigned long long nWordsChosen;  // words chosen from the predictions
};

// Walks text (nUnits units) and adds its counts to *figures; shown is asked
// before each keystroke within a word until the word is chosen, typed is
// called after each character. Null functions or figures do nothing.
void KeySavings_Type(const unsigned short *text, size_t nUnits, KeySavingsShownFn shown,
                     KeySavingsTypedFn typed, void *context, KeySavingsFigures *figures);

// KeySavings_Type with hyphenated compounds split: a hyphen inside a word
// ("full-time") ends the counted word and costs one key like any other
// delimiter, so each part is counted as a word of its own, chosen or typed
// ("full", then "-", then "time"). This counts compounds alike for an
// engine that offers them whole and one that only offers their parts. The
// word shown is asked about is the compound from its start to the end of
// the current part ("full", then "full-time"): an engine that predicts the
// part after a hyphen joined to the letters before it compares it whole,
// one that predicts the part alone compares what follows the last hyphen.
void KeySavings_TypeSplittingCompounds(const unsigned short *text, size_t nUnits,
                                       KeySavingsShownFn shown, KeySavingsTypedFn typed,
                                       void *context, KeySavingsFigures *figures);

// 1 - keys / characters in percent; 0 without characters.
double KeySavings_Percent(const KeySavingsFigures &figures);
