// Word-frequency lists in JSON (prefix WordFreqJson_): the form in which
// the subtitle word counts behind the English main dictionary are published,
// one array of objects, one object per word:
//
//   [
//     {"word": "you", "count": 2134713},
//     {"word": "I", "count": 2038529},
//     ...
//   ]
//
// The file may be in any encoding the text-file layer reads (TFIO.h; in
// practice UTF-8); the text is parsed as UTF-16 units.
//
// What is accepted, strictly (anything else is damage and fails the read):
// - white space (space, tab, LF, CR) anywhere between tokens;
// - one top-level array, nothing but white space after it;
// - each element an object with a "word" member that is a string and a
//   "count" member that is a whole number from 0 to kWordFreqJsonMaxCount,
//   written as decimal digits (no sign, fraction or exponent); other members
//   may hold any JSON value and are passed over; when a member name repeats,
//   the last value counts;
// - strings with the JSON escapes (\" \\ \/ \b \f \n \r \t and \uXXXX, whose
//   units are kept as they are, surrogates included); a control unit below
//   U+0020 inside a string is damage;
// - values nested at most kWordFreqJsonMaxDepth deep.
// Entries are returned in file order, as given: no word is checked,
// changed or merged here.
#pragma once

#include <cstddef>
#include <vector>

#include "MapCommon/FlexStr.h"

// One element of the list.
struct WordFreqEntry {
    CFlexStr<unsigned short> word;  // the "word" member, UTF-16
    unsigned long long count;       // the "count" member
};

enum {
    // Largest file read, in bytes.
    kWordFreqJsonMaxBytes = 64 * 1024 * 1024,
    // Deepest nesting of arrays and objects, the top-level array included.
    kWordFreqJsonMaxDepth = 16
};

// Largest count accepted (2^53 - 1, the largest whole number every JSON
// reader holds exactly).
#define kWordFreqJsonMaxCount 9007199254740991ULL

// Parses nUnits units of text (need not be terminated) and appends the
// entries to `entries`. 1 on success. 0 for damage: entries is then as it
// was before the call and *errorOffset (may be null) receives the unit
// offset where the damage was found.
int WordFreqJson_Parse(const unsigned short *text, size_t nUnits,
                       std::vector<WordFreqEntry> &entries, size_t *errorOffset);

// Reads the file at utf8Path and parses it as above, appending to entries.
// 0 on success; 1 when the file cannot be opened; 2 when it is larger than
// kWordFreqJsonMaxBytes, cannot be read whole, or is damaged (*errorOffset,
// may be null, then receives the unit offset of the damage, or 0 when the
// file could not be read). On failure entries is as it was.
int WordFreqJson_ReadFile(const char *utf8Path, std::vector<WordFreqEntry> &entries,
                          size_t *errorOffset);
