// Metaphone key: see Metaphone.h.
//
// Design. The ASCII letters of the word are collected, upper-cased, into a
// working string. The initial-letter rules (AE, GN, KN, PN, PS, WR, WH)
// drop a letter by leaving an empty position (0) at index 0 and starting
// the walk at index 1: the first letter walked then has no previous letter,
// yet indexes into the working string still count the empty position, which
// the GH rule relies on ("knight" gives NFT). Rules that speak of "position
// 0" mean the first letter walked. Every look-around goes through letterAt,
// which gives 0 outside the working string, so no rule reads out of bounds.
#include "prediction/phonetic/Metaphone.h"

// The working string and the key being written.
struct MetaphoneWork {
    // Upper-case letters of the word; index 0 may be an empty position (0).
    char letters[kMetaphoneMaxUnits];
    // Number of positions in letters.
    int nLetters;
    // Caller's key buffer and its size in bytes.
    char *key;
    int maxLength;
    // Characters written to key so far.
    int nKey;
};

// The letter at index i of the working string; 0 for an empty position and
// for indexes before the start or past the end.
static char letterAt(const MetaphoneWork &work, int i) {
    if (i < 0 || i >= work.nLetters) return 0;
    return work.letters[i];
}

static bool isVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

// E, I or Y: the letters that soften C and G.
static bool isSoftener(char c) { return c == 'E' || c == 'I' || c == 'Y'; }

// A letter that is not a vowel. An empty position or the end is not one.
static bool isConsonant(char c) { return c >= 'A' && c <= 'Z' && !isVowel(c); }

static void emit(MetaphoneWork &work, char c) {
    if (work.nKey < work.maxLength) work.key[work.nKey++] = c;
}

// Keys one letter at index i (walk position pos) of the working string.
static void keyLetter(MetaphoneWork &work, int i, int pos) {
    const char c = letterAt(work, i);
    const char prev = letterAt(work, i - 1);
    const char next = letterAt(work, i + 1);
    const char next2 = letterAt(work, i + 2);
    const char next3 = letterAt(work, i + 3);

    switch (c) {
        case 'A':
        case 'E':
        case 'I':
        case 'O':
        case 'U':
            if (pos == 0) emit(work, c);
            break;
        case 'F':
        case 'J':
        case 'L':
        case 'M':
        case 'N':
        case 'R':
            emit(work, c);
            break;
        case 'B':
            // Silent in a final MB ("thumb").
            if (!(next == 0 && prev == 'M')) emit(work, 'B');
            break;
        case 'C':
            if (prev == 'S' && isSoftener(next)) break;  // SCE, SCI, SCY
            if (next == 0) {
                emit(work, 'K');
            } else if (next == 'I' && next2 == 'A') {
                emit(work, 'X');
            } else if (isSoftener(next)) {
                emit(work, 'S');
            } else if (next == 'H') {
                if (pos == 0 && !isVowel(next2)) {
                    emit(work, 'K');  // CHR..., as in "chrome"
                } else {
                    emit(work, prev == 'S' ? 'K' : 'X');  // SCH, else CH
                }
            } else {
                emit(work, 'K');
            }
            break;
        case 'D':
            emit(work, next == 'G' && isSoftener(next2) ? 'J' : 'T');
            break;
        case 'G':
            if (next == 'N' && (next2 == 0 || (next2 == 'E' && next3 == 'D'))) break;  // -GN, GNED
            if (next == 'H' && (next2 == 0 || isConsonant(next2))) {
                // GH sounds F ("laugh", "knight") unless the letter three back is
                // B, D or H ("bough") or the letter four back is H; the empty
                // position of a dropped initial letter counts as "not B, D, H".
                const char back3 = letterAt(work, i - 3);
                if (i >= 3 && back3 != 'B' && back3 != 'D' && back3 != 'H' &&
                    letterAt(work, i - 4) != 'H') {
                    emit(work, 'F');
                }
                break;
            }
            if (prev == 'D') {
                if (!isSoftener(next)) emit(work, 'K');  // DGE, DGI, DGY are keyed by the D
                break;
            }
            if (isSoftener(next)) {
                emit(work, next2 == 'G' ? 'K' : 'J');
            } else {
                emit(work, 'K');
            }
            break;
        case 'H':
            if (pos == 0) {
                emit(work, 'H');
            } else if (prev == 'C' || prev == 'G' || prev == 'P' || prev == 'S' || prev == 'T') {
                // Keyed with the letter before it.
            } else if (!isVowel(prev)) {
                emit(work, 'H');
            } else if (isVowel(next)) {
                emit(work, 'H');
            }
            break;
        case 'K':
            if (prev != 'C') emit(work, 'K');
            break;
        case 'P':
            emit(work, next == 'H' ? 'F' : 'P');
            break;
        case 'Q':
            emit(work, 'K');
            break;
        case 'S':
            if (next == 'H' || (next == 'I' && (next2 == 'O' || next2 == 'A'))) {
                emit(work, 'X');
            } else {
                emit(work, 'S');
            }
            break;
        case 'T':
            if (next == 'C' && next2 == 'H') break;
            if (next == 'H') {
                emit(work, '0');
            } else if (next == 'I' && (next2 == 'O' || next2 == 'A')) {
                emit(work, 'X');
            } else {
                emit(work, 'T');
            }
            break;
        case 'V':
            emit(work, 'F');
            break;
        case 'W':
        case 'Y':
            if (isVowel(next)) emit(work, c);
            break;
        case 'X':
            if (pos == 0) {
                emit(work, 'S');
            } else if (work.nKey + 2 <= work.maxLength) {
                emit(work, 'K');
                emit(work, 'S');
            } else {
                emit(work, 'K');  // a KS that would not fit keeps its K
            }
            break;
        case 'Z':
            emit(work, 'S');
            break;
        default:
            break;
    }
}

int metaphoneW(int maxLength, const unsigned short *word, char *key) {
    if (key == nullptr || maxLength < 1) return 0;
    key[0] = 0;
    if (word == nullptr) return 0;

    MetaphoneWork work;
    work.nLetters = 0;
    work.key = key;
    work.maxLength = maxLength;
    work.nKey = 0;

    // The letters never outnumber the units, so a word within the unit
    // limit always fits the working string.
    int nUnits = 0;
    for (; word[nUnits] != 0; ++nUnits) {
        if (nUnits >= kMetaphoneMaxUnits) return 0;
        const unsigned short u = word[nUnits];
        if (u >= 'A' && u <= 'Z') {
            work.letters[work.nLetters++] = static_cast<char>(u);
        } else if (u >= 'a' && u <= 'z') {
            work.letters[work.nLetters++] = static_cast<char>(u - 'a' + 'A');
        }
    }
    if (work.nLetters == 0) return 0;

    // Initial letters.
    int start = 0;
    const char first = letterAt(work, 0);
    const char second = letterAt(work, 1);
    if (first == 'A' && second == 'E') {
        start = 1;
    } else if ((second == 'N' && (first == 'G' || first == 'K' || first == 'P')) ||
               (first == 'P' && second == 'S') || (first == 'W' && second == 'R')) {
        start = 1;
    } else if (first == 'W' && second == 'H') {
        start = 1;
        work.letters[1] = 'W';
    } else if (first == 'X') {
        work.letters[0] = 'S';
    }
    if (start == 1) work.letters[0] = 0;

    for (int i = start; i < work.nLetters && work.nKey < work.maxLength; ++i) {
        const char c = work.letters[i];
        // Doubled letters count once, except CC ("accent" keys KS).
        if (c == letterAt(work, i - 1) && c != 'C') continue;
        keyLetter(work, i, i - start);
    }

    if (work.nKey < work.maxLength) key[work.nKey] = 0;
    return 1;
}
