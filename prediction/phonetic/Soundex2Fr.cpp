// French Soundex2 key: see Soundex2Fr.h.
//
// Design. The word is copied into a fixed buffer of kSoundex2MaxChars + 1
// bytes (cutting longer input), cleaned to the capitals A to Z, and then
// rewritten in place, step by step: grapheme replacements (GUI, QU, CK...),
// a silent initial H, vowels after the first letter folded to A, the
// initial Y, the prefixes MAC, SCH, ASA, PF, PH and KN, silent H and Y, a
// silent final A, D, S or T, and finally the vowels and doubled letters
// dropped. The key is the first four letters of what remains. Every step
// only shortens the text or rewrites it at the same length, so the buffer
// never overflows.
#include "prediction/phonetic/Soundex2Fr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Longest line the command-line driver keys, in characters.
enum { kDriverMaxLineChars = 254 };

// The working text of one key: capitals A to Z, NUL-terminated.
struct Soundex2Text {
    char chars[kSoundex2MaxChars + 1];
    // Number of characters before the terminator.
    int nChars;
};

// Removes the character at index i, moving the rest (with the terminator)
// one place left.
static void removeAt(Soundex2Text &text, int i) {
    memmove(text.chars + i, text.chars + i + 1, static_cast<size_t>(text.nChars - i));
    --text.nChars;
}

// Replaces the first strlen(to) characters of the text by to when the text
// starts with from (both of the same length).
static bool replacePrefix(Soundex2Text &text, const char *from, const char *to) {
    const size_t nFrom = strlen(from);
    if (strncmp(text.chars, from, nFrom) != 0) return false;
    memcpy(text.chars, to, nFrom);
    return true;
}

// Walking from the second character, removes each occurrence of letter
// whose previous character is none of keepAfter; the character that moves
// into a removed one's place is not examined.
static void removeSilent(Soundex2Text &text, char letter, const char *keepAfter) {
    for (int i = 1; i < text.nChars; ++i) {
        if (text.chars[i] == letter && strchr(keepAfter, text.chars[i - 1]) == nullptr) {
            removeAt(text, i);
        }
    }
}

int soundex2_fr(const char *word, char *key) {
    if (key == nullptr) return 0;
    memset(key, 0, kSoundex2KeyBytes);
    if (word == nullptr || word[0] == 0) return 0;

    // Copy at most kSoundex2MaxChars characters, dropping the separators
    // and upper-casing; anything but a letter makes the word unusable.
    Soundex2Text text;
    text.nChars = 0;
    for (int i = 0; i < kSoundex2MaxChars && word[i] != 0; ++i) {
        const char c = word[i];
        if (c == ' ' || c == '\'' || c == '-') continue;
        if (c >= 'a' && c <= 'z') {
            text.chars[text.nChars++] = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            text.chars[text.nChars++] = c;
        } else {
            return 0;
        }
    }
    text.chars[text.nChars] = 0;
    // Only separators: nothing to key, like an empty word.
    if (text.nChars == 0) return 0;

    // Graphemes that sound K.
    static const char *const kReplacements[][2] = {
        {"GUI", "KI"}, {"GUE", "KE"}, {"GA", "KA"}, {"GO", "KO"}, {"GU", "K"}, {"CA", "KA"},
        {"CO", "KO"},  {"CU", "KU"},  {"Q", "K"},   {"CC", "K"},  {"CK", "K"},
    };
    for (const auto &replacement : kReplacements) {
        soundex2_replace(replacement[0], replacement[1], text.chars);
    }
    text.nChars = static_cast<int>(strlen(text.chars));

    // A silent initial H.
    if (text.chars[0] == 'H') removeAt(text, 0);

    // Vowels after the first letter all sound alike.
    for (int i = 1; i < text.nChars; ++i) {
        const char c = text.chars[i];
        if (c == 'E' || c == 'I' || c == 'O' || c == 'U') text.chars[i] = 'A';
    }

    // An initial Y.
    if (text.chars[0] == 'Y') {
        if (text.nChars == 1 || text.chars[1] == 'A') {
            removeAt(text, 0);
        } else {
            text.chars[0] = 'I';
        }
    }

    // Prefixes.
    if (!replacePrefix(text, "MAC", "MCC") && !replacePrefix(text, "SCH", "SSS") &&
        !replacePrefix(text, "ASA", "AZA")) {
        if (!replacePrefix(text, "PF", "FF") && !replacePrefix(text, "PH", "FF")) {
            replacePrefix(text, "KN", "NN");
        }
    }

    // Silent H (except in CH and SH) and Y (except in AY).
    if (text.nChars >= 2) {
        removeSilent(text, 'H', "CS");
        removeSilent(text, 'Y', "A");
    }

    // A silent final letter.
    if (text.nChars > 0) {
        const char last = text.chars[text.nChars - 1];
        if (last == 'A' || last == 'D' || last == 'S' || last == 'T')
            removeAt(text, text.nChars - 1);
    }

    // Drop the vowels after the first letter, then collapse doubled letters
    // (three in a row leave two).
    if (text.nChars >= 2) {
        for (int i = 1; i < text.nChars;) {
            if (text.chars[i] == 'A') {
                removeAt(text, i);
            } else {
                ++i;
            }
        }
        for (int i = 1; i < text.nChars; ++i) {
            if (text.chars[i] == text.chars[i - 1]) removeAt(text, i);
        }
    }

    for (int i = 0; i < kSoundex2KeyBytes && i < text.nChars; ++i) key[i] = text.chars[i];
    return 1;
}

int soundex2_frW(const unsigned short *word, char *key) {
    if (key == nullptr) return 0;
    memset(key, 0, kSoundex2KeyBytes);
    if (word == nullptr) return 0;

    char letters[kSoundex2MaxChars + 1];
    int nLetters = 0;
    for (int i = 0; word[i] != 0 && nLetters < kSoundex2MaxChars; ++i) {
        const unsigned short u = word[i];
        if (u >= 'A' && u <= 'Z') {
            letters[nLetters++] = static_cast<char>(u);
        } else if (u >= 'a' && u <= 'z') {
            letters[nLetters++] = static_cast<char>(u - 'a' + 'A');
        }
    }
    letters[nLetters] = 0;
    if (nLetters == 0) return 0;
    return soundex2_fr(letters, key);
}

void soundex2_replace(const char *from, const char *to, char *text) {
    if (from == nullptr || to == nullptr || text == nullptr || text[0] == 0) return;
    if (strcmp(from, to) == 0) return;
    const size_t nFrom = strlen(from);
    const size_t nTo = strlen(to);
    // An empty from would match everywhere; a longer to would grow the text
    // past what the caller's buffer is known to hold.
    if (nFrom == 0 || nTo > nFrom) return;

    char *scan = text;
    while (*scan != 0) {
        if (strncmp(scan, from, nFrom) == 0) {
            memcpy(scan, to, nTo);
            memmove(scan + nTo, scan + nFrom, strlen(scan + nFrom) + 1);
            scan += nTo;
        } else {
            ++scan;
        }
    }
}

int replace_original(const char *from, const char *to, char *text) {
    if (text == nullptr) return 0;
    size_t nText = strlen(text);
    if (from == nullptr || to == nullptr) return static_cast<int>(nText);
    const size_t nFrom = strlen(from);
    const size_t nTo = strlen(to);
    if (nFrom == 0 || nTo > nFrom) return static_cast<int>(nText);

    // The scan covers at most the length the text had on entry; positions
    // past the current terminator hold nothing of the text, so it also
    // stops there.
    const size_t nEntry = nText;
    for (size_t i = 0; i < nEntry && i < nText; ++i) {
        if (strncmp(text + i, from, nFrom) != 0) continue;
        memcpy(text + i, to, nTo);
        if (nTo < nFrom) {
            memmove(text + i + nTo, text + i + nFrom, nText - i - nFrom + 1);
            nText -= nFrom - nTo;
        }
    }
    return static_cast<int>(nText);
}

void french_soundex_main() {
    char line[kDriverMaxLineChars + 1];
    for (;;) {
        // One line, cut to kDriverMaxLineChars characters.
        int nChars = 0;
        int c = 0;
        while ((c = fgetc(stdin)) != EOF && c != '\n') {
            if (nChars < kDriverMaxLineChars) line[nChars++] = static_cast<char>(c);
        }
        if (nChars == 0 && c == EOF) exit(0);
        if (nChars > 0 && line[nChars - 1] == '\r') --nChars;
        line[nChars] = 0;
        if (nChars == 0) exit(0);

        char key[kSoundex2KeyBytes];
        soundex2_fr(line, key);
    }
}

char StripAccent(char ch) {
    // The accented Latin-1 letters and, at the same index, their plain
    // letters.
    static const unsigned char kAccented[] = {
        0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5,  // A
        0xC7,                                // Ç
        0xC8, 0xC9, 0xCA, 0xCB,              // E
        0xCC, 0xCD, 0xCE, 0xCF,              // I
        0xD1,                                // Ñ
        0xD2, 0xD3, 0xD4, 0xD5, 0xD6,        // O
        0xD9, 0xDA, 0xDB, 0xDC,              // U
        0xDD,                                // Ý
        0xDF,                                // ß
        0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5,  // a
        0xE7,                                // ç
        0xE8, 0xE9, 0xEA, 0xEB,              // e
        0xEC, 0xED, 0xEE, 0xEF,              // i
        0xF0,                                // ð
        0xF1,                                // ñ
        0xF2, 0xF3, 0xF4, 0xF5, 0xF6,        // o
        0xF9, 0xFA, 0xFB, 0xFC,              // u
        0xFD, 0xFF,                          // ý ÿ
    };
    static const char kPlain[] = "AAAAAASEEEEIIIINOOOOOUUUUYSaaaaaaseeeeiiiionooooouuuuyy";
    static_assert(sizeof(kAccented) == sizeof(kPlain) - 1, "one plain letter per accented one");

    const unsigned char byte = static_cast<unsigned char>(ch);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return ch;
    for (size_t i = 0; i < sizeof(kAccented); ++i) {
        if (kAccented[i] == byte) return kPlain[i];
    }
    return ch;
}
