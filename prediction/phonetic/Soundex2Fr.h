// French Soundex2 key: a short string of capital letters that French words
// sounding alike share ("guerre" and "guere" both give KR). The vocabulary
// store keeps the 4-byte key of every word of a French vocabulary, computed
// when the vocabulary loads, and candidate generation compares it with the
// key of the typed text.
//
// Key layout (4 bytes, as the store keeps it per word):
//   offset  size  content
//   0       4     the first four letters of the code, A to Z; a shorter
//                 code is padded with NUL bytes; an unusable word gives
//                 four NUL bytes
//
// The module also holds the in-place replacement the key is built with, a
// second replacement variant, an accent stripper for Latin-1 text and a
// command-line driver; no other module calls the last three. Pure
// computation in fixed stack buffers; any thread.
#pragma once

// Longest 8-bit word (and most letters of a UTF-16 word) that is keyed, in
// characters; longer input is cut to this many.
enum { kSoundex2MaxChars = 255 };

// Size of a key in bytes.
enum { kSoundex2KeyBytes = 4 };

// Writes the Soundex2 key of the NUL-terminated 8-bit word into key, a
// caller-owned buffer of kSoundex2KeyBytes bytes (always all four written).
// Spaces, apostrophes and hyphens are ignored and a to z count as A to Z;
// only the first kSoundex2MaxChars characters are read. Returns 1; returns 0
// with four NUL bytes when the word is null, holds no letter, or holds any
// other character (a digit, an accented letter...). A null key returns 0.
int soundex2_fr(const char *word, char *key);

// Keeps the ASCII letters of the NUL-terminated UTF-16 word, upper-cased
// (at most kSoundex2MaxChars of them; every other unit is skipped), and
// writes their soundex2_fr key into the 4-byte key. Returns 1; 0 with four
// NUL bytes when the word is null or holds no ASCII letter.
int soundex2_frW(const unsigned short *word, char *key);

// Replaces in place every occurrence of from in the NUL-terminated text by
// to, scanning from the start and going on just after each inserted text.
// to must not be longer than from, so the text never grows. Does nothing
// when any argument is null, from is empty, from and to are equal, to is
// longer than from, or text is empty.
void soundex2_replace(const char *from, const char *to, char *text);

// Replacement variant: for each position of the text, where from begins
// there, copies to over it and closes the gap when to is shorter; the scan
// goes on at the next position, inside the inserted text. Returns the new
// length of text in bytes; 0 for a null text; with a null or empty from, a
// null to, or a to longer than from, text is left as it is and its length
// returned.
int replace_original(const char *from, const char *to, char *text);

// Command-line driver: reads lines from standard input, keeping at most 254
// characters of each (the rest of a longer line is skipped), strips the
// trailing LF and CR, computes each line's key without printing anything,
// and ends the process with status 0 at the first empty line or at the end
// of input.
[[noreturn]] void french_soundex_main();

// Maps one 8-bit Latin-1 character to its unaccented letter: the accented
// letters of U+00C0 to U+00FF (Ç and ç to S and s, ß to S, ð to o) lose
// their accent; every other character, ASCII letters included, is returned
// unchanged.
char StripAccent(char ch);
