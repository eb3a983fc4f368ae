// Word extractor and keyword counter. The extractor turns a UTF-16 text into
// counted keywords: it splits the text into words, replaces dialect forms by
// their standard form, and counts in a KWCounter either every word or only
// the words and phrases of several words that an allowed-string list holds,
// the list's own form being what is counted.
//
// Words. A word is a run of units that are not word delimiters
// (UCS2Map_IsWordDelimiter). A hyphen or apostrophe of any form is written
// as '-' or '\'' and belongs to the word when a word is in progress and the
// next unit is not a delimiter ("well-known" and "don't" are one word);
// otherwise it is a delimiter.
//
// Modes (WdXtrMode): 0 counts single words; 1 counts every allowed phrase
// that starts at a word start; 2 counts only the longest allowed phrase
// found at a word start. Without an allowed-string function every word is
// counted, whatever the mode. Phrases are matched in the text as it stands
// between their words ("ice  cream" with two spaces is not "ice cream").
//
// With the case flag set, an allowed form whose match was not exact counts
// only when the text itself holds an upper-case unit: "New York" counts as
// "new york", but "paris" does not count as "Paris".
//
// The work buffer holds the normalised text; the position callback is
// called once per counted occurrence with the buffer, the occurrence's
// start and its length in units, which refer to the normalised text.
//
// Module state and one work buffer: one thread extracts at a time.
#pragma once

#include "MapCommon/KVTable.h"

class CStrTranslate;
class CStringPool;

// Counts of words and phrases: key = word, value = count. Keys are matched
// exactly, so "Apple" and "apple" are counted apart. The serialised form is
// the key-value table's; the text form of a value is decimal.
class KWCounter : public CKVTable<int> {
public:
    KWCounter() {}
    virtual ~KWCounter() {}
    // Counts one occurrence; null changes nothing.
    KWCounter &operator+=(const unsigned short *word);
    // Format (7): the value as decimal text into the UTF-16 buffer other
    // (at least 12 units). Parse (6): a text of fewer than 32 units read as
    // a base-10 integer, trailing characters allowed; fails when no digit is
    // used or the number does not fit an int32. Other actions: the table's.
    int ValueCallback(KVTAction action, int *value, const void *other) override;
    // The count of word, 0 when absent.
    int CountOf(const unsigned short *word) const;
};

enum WdXtrMode { kWdXtrWords = 0, kWdXtrAllPhrases = 1, kWdXtrLongestPhrase = 2 };

// Normalise function: the replacement of word, or word itself, or null.
typedef const unsigned short *(*WdXtrNormalizeFn)(const unsigned short *word, void *userData);
// Allowed-string function: the allowed form of text (prefix 0), or one
// beginning with it (prefix nonzero), or null; *exact as described at
// WdXtr_bestAllowedStr.
typedef const unsigned short *(*WdXtrBestAllowedFn)(const unsigned short *text, int prefix,
                                                    int *exact, void *userData);
// Position callback: one counted occurrence in the work buffer.
typedef void (*WdXtrPositionFn)(const unsigned short *buffer, int start, int nUnits,
                                void *userData);
// The shape of WdXtr_extract, as the topic network takes it.
typedef int (*WdXtrExtractFn)(const unsigned short *text, KWCounter &counter, WdXtrMode mode,
                              int caseFlag, WdXtrPositionFn position, void *userData);

// Stores the normaliser (source = dialect form, destination = standard
// form) and the allowed list, neither owned; marks the extractor
// initialised when both are given (never clears it). Installs the module's
// own normalise and allowed-string functions for those given, none for
// those missing, with null user data. Returns the allowed-string function
// installed, or null.
WdXtrBestAllowedFn WdXtr_setup(CStrTranslate *normalizer, CStringPool *allowed);
// Installs the caller's functions and user data; the stored lists and the
// initialised flag stay.
void WdXtr_setupWithCallbacks(WdXtrNormalizeFn normalize, WdXtrBestAllowedFn bestAllowed,
                              void *userData);
// With freeBuffer set and a work buffer allocated: frees the buffer and
// clears the initialised flag. Otherwise nothing.
void WdXtr_reset(int freeBuffer);
int WdXtr_IsInitialized();
// Empties counter, then extracts text into it. 1; 0 for a null text or when
// the work buffer cannot be had (the counter then stays empty).
int WdXtr_extract(const unsigned short *text, KWCounter &counter, WdXtrMode mode, int caseFlag,
                  WdXtrPositionFn position, void *userData);

// The module's normalise function: the destination of the word's best-case
// match in the normaliser, the word itself when there is none, null without
// normaliser or word.
const unsigned short *WdXtr_dialectNormalize(const unsigned short *word, void *userData);
// The module's allowed-string function over the allowed list. *exact
// (optional) starts at 0. prefix 0: the best-case match (exact form, else
// the all-lower-case form, else the first in pool order), *exact its exact
// flag. prefix nonzero: an entry whose lower-case form begins with the
// lower-cased text, *exact 1 when it begins with the text unit for unit.
// Null when nothing matches, for null text or without a list.
const unsigned short *WdXtr_bestAllowedStr(const unsigned short *text, int prefix, int *exact,
                                           void *userData);
