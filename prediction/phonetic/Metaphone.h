// Metaphone key of an English word: a short string of capital letters (and
// the digit 0 for "th") that words sounding alike share. The vocabulary
// store keeps the 4-character key of every dictionary word, computed when a
// vocabulary loads, and candidate generation compares it with the key of
// the typed text; both must call this function with the same maxLength (4)
// for keys to match.
//
// Only the ASCII letters of the word count: A to Z as they are, a to z made
// upper case; every other unit (accented letters, digits, punctuation) is
// skipped. Pure computation in fixed stack buffers; any thread.
#pragma once

// Longest word, in UTF-16 units, that metaphoneW accepts.
enum { kMetaphoneMaxUnits = 500 };

// Writes the Metaphone key of the NUL-terminated UTF-16 word into key, a
// caller-owned buffer of maxLength bytes: at most maxLength characters,
// followed by a NUL when shorter than maxLength (a key of exactly maxLength
// characters is not terminated). Returns 1; returns 0 with an empty key
// (first byte 0) when the word is null or empty, longer than
// kMetaphoneMaxUnits units, or holds no ASCII letter. A word with letters
// whose rules give nothing (e.g. "w") yields 1 and an empty key. A
// maxLength below 1 or a null key writes nothing and returns 0.
int metaphoneW(int maxLength, const unsigned short *word, char *key);
