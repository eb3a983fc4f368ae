// Character classes, case mapping, code pages, accent removal and canonical
// composition of single UTF-16 units: thin look-ups over the constant tables
// of UCS2MapTables.cpp (layouts in UCS2MapInt.h). No state, no allocation.

#include "MapCommon/UCS2Map.h"

#include <algorithm>

#include "MapCommon/UCS2MapInt.h"

// Latin-1 letters that keep their form when accents are removed (Æ Ð × Ø Þ
// ß æ ð ÷ ø þ): bit u - 0xC0. Their g_pchNoAccent entries are 0 as well.
static const unsigned long long kNoAccentKeptMask = 0x41810040C1810040ULL;

// The character a letter with more marks than the tables compose becomes:
// U+2612 BALLOT BOX WITH X.
static const unsigned short kUncomposable = 0x2612;

static int bitIsSet(const unsigned char *map, unsigned short u) {
    return (map[u >> 3] >> (7 - (u & 7))) & 1;
}

static int inList(const unsigned short *list, int nUnits, unsigned short u) {
    return std::binary_search(list, list + nUnits, u) ? 1 : 0;
}

// The row of a table sorted by its unit field whose unit is u, or null.
template <class Row>
static const Row *findRow(const Row *rows, int nRows, unsigned short u) {
    const Row *end = rows + nRows;
    const Row *row =
        std::lower_bound(rows, end, u, [](const Row &r, unsigned short key) { return r.u < key; });
    return (row != end && row->u == u) ? row : nullptr;
}

static int isCombiningMark(unsigned short u) { return u >= 0x0300 && u <= 0x036F; }

// ---------------------------------------------------------------------------
// Classes

int UCS2Map_IsLower(unsigned short u) { return bitIsSet(g_pLowerCaseMap, u); }

int UCS2Map_IsUpper(unsigned short u) { return bitIsSet(g_pUpperCaseMap, u); }

int UCS2Map_IsWordDelimiter(unsigned short u) { return bitIsSet(g_pWordDlmtrMap, u); }

int UCS2Map_IsNumber(unsigned short u) { return inList(g_pwchNumbers, UCS2MAP_N_NUMBERS, u); }

int UCS2Map_IsWhiteSpace(unsigned short u) {
    return inList(g_pwchWhiteSpaces, UCS2MAP_N_WHITE_SPACES, u);
}

int UCS2Map_IsPunctuaction(unsigned short u) {
    return inList(g_pwchPunctuations, UCS2MAP_N_PUNCTUATIONS, u);
}

int UCS2Map_IsControl(unsigned short u) { return inList(g_pwchControl, UCS2MAP_N_CONTROLS, u); }

int UCS2Map_IsIDN(unsigned short u) { return inList(g_pwchIDNs, UCS2MAP_N_IDNS, u); }

int UCS2Map_IsHyphen(unsigned short u) {
    // The run starts at U+200A, not at U+2010: the hair space, the zero-width
    // characters and the direction marks count as hyphens too, so the
    // in-word context rule applies to them as to U+2010 and U+2011.
    return u == 0x002D || u == 0x02D7 || (u >= 0x200A && u <= 0x2011) || u == 0x2043 || u == 0x2212;
}

int UCS2Map_IsDash(unsigned short u) { return u >= 0x2012 && u <= 0x2015; }

int UCS2Map_IsApostrophe(unsigned short u) {
    // U+0092 is the Windows-1252 byte of U+2019 taken as a unit, as text
    // decoded with the wrong code page shows it.
    return u == 0x0027 || u == 0x00B4 || u == 0x02BC || u == 0x2019 || u == 0x0092;
}

// ---------------------------------------------------------------------------
// Case

unsigned short UCS2Map_ToLower(unsigned short u) {
    const UCS2MapPair *row = findRow(g_pU2L, UCS2MAP_N_U2L, u);
    return row ? row->mapped : u;
}

unsigned short UCS2Map_ToUpper(unsigned short u) {
    const UCS2MapPair *row = findRow(g_pL2U, UCS2MAP_N_L2U, u);
    return row ? row->mapped : u;
}

int UCS2Map_ToUpperM(unsigned short *out, unsigned short u) {
    if (const UCS2MapPair *row = findRow(g_pL2U, UCS2MAP_N_L2U, u)) {
        if (out) out[0] = row->mapped;
        return 1;
    }
    if (const UCS2MapUpper2 *row = findRow(g_pL2U2, UCS2MAP_N_L2U2, u)) {
        if (out) std::copy(row->upper, row->upper + 2, out);
        return 2;
    }
    // Sixteen rows: a linear scan costs no more than a search.
    for (const UCS2MapUpper3 &row : g_pL2U3) {
        if (row.u == u) {
            if (out) std::copy(row.upper, row.upper + 3, out);
            return 3;
        }
    }
    if (out) out[0] = u;
    return 1;
}

// ---------------------------------------------------------------------------
// Code pages

unsigned short UCS2Map_FromISO88591(unsigned char byte) { return byte; }

unsigned char UCS2Map_ToISO88591(unsigned short u) {
    if (u < 0x100) return (unsigned char)u;
    if (u == 0x2029) return 0x0A;  // paragraph separator: a line break in 8-bit text
    if (UCS2Map_IsHyphen(u)) return 0x2D;
    if (u == 0x2019 || u == 0x02BC) return 0x27;
    return 0x3F;
}

unsigned short UCS2Map_FromWin1252(unsigned char byte) {
    return (byte >= 0x80 && byte <= 0x9F) ? g_pwchWin1252Map[byte - 0x80] : byte;
}

unsigned char UCS2Map_ToWin1252(unsigned short u) {
    // Every unit the bytes 0x80..0x9F stand for lies in U+0152..U+2122.
    if (u >= 0x0152 && u <= 0x2122) {
        const UCS2MapToByte *row = findRow(g_pU2Win1252, UCS2MAP_N_U2WIN1252, u);
        return row ? row->byte : 0x3F;
    }
    if (UCS2Map_IsHyphen(u)) return 0x2D;
    if (u == 0x0027 || u == 0x0092 || u == 0x00B4) return 0x27;
    if (u < 0x100) return (unsigned char)u;
    return 0x3F;
}

unsigned short UCS2Map_FromISO8859_N(unsigned char byte, int part) {
    // Indexed by part; null for part 1 (identity) and part 12 (never issued).
    static const unsigned short *const kParts[17] = {
        nullptr,         nullptr,         g_pwchISO88592, g_pwchISO88593,  g_pwchISO88594,
        g_pwchISO88595,  g_pwchISO88596,  g_pwchISO88597, g_pwchISO88598,  g_pwchISO88599,
        g_pwchISO885910, g_pwchISO885911, nullptr,        g_pwchISO885913, g_pwchISO885914,
        g_pwchISO885915, g_pwchISO885916,
    };
    if (byte < 0x80 || part == 1) return byte;
    if (part < 2 || part > 16 || !kParts[part]) return 0;
    unsigned short u = kParts[part][byte - 0x80];
    return u ? u : byte;
}

unsigned char UCS2Map_ToISO8859_N_Slow(unsigned short u) {
    if (UCS2Map_IsHyphen(u)) return 0x2D;
    if (u == 0x0027 || u == 0x0092 || u == 0x00B4 || u == 0x02BC || u == 0x2019) return 0x27;
    if (u < 0x100) return (unsigned char)u;
    return 0x3F;
}

// ---------------------------------------------------------------------------
// Accent removal

// The base letter of u in U+00C0..U+00FF, or u itself.
static unsigned short noAccent(unsigned short u) {
    if (u < 0xC0 || u > 0xFF || ((kNoAccentKeptMask >> (u - 0xC0)) & 1)) return u;
    return g_pchNoAccent[u - 0xC0];
}

unsigned char UCS2Map_NoAccentWin1252(unsigned char byte) { return (unsigned char)noAccent(byte); }

unsigned short UCS2Map_NoAccent88591W(unsigned short u) { return noAccent(u); }

// ---------------------------------------------------------------------------
// Composition

// The first row of the given composite in an index over a composition table
// (its canonical decomposition, by the order of the index), or null.
template <class Row>
static const Row *findComposite(const Row *rows, const unsigned short *index, int nRows,
                                unsigned short u) {
    const unsigned short *end = index + nRows;
    const unsigned short *at = std::lower_bound(
        index, end, u,
        [rows](unsigned short i, unsigned short key) { return rows[i].composite < key; });
    return (at != end && rows[*at].composite == u) ? &rows[*at] : nullptr;
}

static const UCS2MapCompose2 *findPair(unsigned short base, unsigned short mark) {
    const UCS2MapCompose2 *end = g_pNFC2To1Maps + UCS2MAP_N_NFC2;
    const UCS2MapCompose2 *row =
        std::lower_bound(g_pNFC2To1Maps, end, 0, [base, mark](const UCS2MapCompose2 &r, int) {
            return r.mark != mark ? r.mark < mark : r.base < base;
        });
    return (row != end && row->mark == mark && row->base == base) ? row : nullptr;
}

static const UCS2MapCompose3 *findTriple(unsigned short base, unsigned short mark1,
                                         unsigned short mark2) {
    const UCS2MapCompose3 *end = g_pNFC3To1Maps + UCS2MAP_N_NFC3;
    const UCS2MapCompose3 *row = std::lower_bound(
        g_pNFC3To1Maps, end, 0, [base, mark1, mark2](const UCS2MapCompose3 &r, int) {
            if (r.mark1 != mark1) return r.mark1 < mark1;
            if (r.mark2 != mark2) return r.mark2 < mark2;
            return r.base < base;
        });
    return (row != end && row->mark1 == mark1 && row->mark2 == mark2 && row->base == base)
               ? row
               : nullptr;
}

int UCS2Map_CanonicalDecompose(unsigned short u, unsigned short *out) {
    if (!out) return 0;
    out[0] = 0;
    int nUnits = 1;
    if (const UCS2MapCompose2 *row =
            findComposite(g_pNFC2To1Maps, g_pwNFD1To2Indecs, UCS2MAP_N_NFC2, u)) {
        out[0] = row->base;
        out[1] = row->mark;
        out[2] = 0;
        nUnits = 2;
    }
    // A three-unit row wins: it names the plain base letter.
    if (const UCS2MapCompose3 *row =
            findComposite(g_pNFC3To1Maps, g_pwNFD1To3Indecs, UCS2MAP_N_NFC3, u)) {
        out[0] = row->base;
        out[1] = row->mark1;
        out[2] = row->mark2;
        out[3] = 0;
        nUnits = 3;
    }
    if (nUnits == 1) {
        out[0] = u;
        out[1] = 0;
    }
    return nUnits;
}

unsigned short UCS2Map_CanonicalNoAccent(unsigned short u) {
    if (u < 0x0154) return u;
    unsigned short units[4];
    UCS2Map_CanonicalDecompose(u, units);
    return units[0];
}

int UCS2Map_CanonicalCompose(const unsigned short *units, unsigned short *out) {
    unsigned short composed = 0;
    int nUnits = 0;
    if (units && units[0]) {
        const UCS2MapCompose2 *pair = units[1] ? findPair(units[0], units[1]) : nullptr;
        if (!pair) {
            composed = units[0];
            nUnits = 1;
        } else {
            composed = pair->composite;
            nUnits = 2;
            if (units[2]) {
                if (const UCS2MapCompose3 *triple = findTriple(units[0], units[1], units[2])) {
                    composed = triple->composite;
                    nUnits = 3;
                }
            }
            // Marks left over after a composition: the letter cannot be shown
            // as one unit, so it shows as a crossed box and takes its marks.
            if (isCombiningMark(units[nUnits])) {
                while (isCombiningMark(units[nUnits])) nUnits++;
                composed = kUncomposable;
            }
        }
    }
    if (out) *out = composed;
    return nUnits;
}
