// Constant tables of the character module, shared by UCS2Map.cpp and the
// generated UCS2MapTables.cpp (tools/gen_ucs2map_tables.py writes it; the
// sources of each table are described there). No other file includes this
// header.
//
// Bit maps: 65,536 bits, one per UTF-16 unit; the bit of unit u is bit
// 7 - (u & 7) of byte u >> 3 (most significant bit first).
//
// Sorted tables are ascending by their key, keys unique, and searched by
// binary search:
//   table                entry                              key
//   g_pU2L, g_pL2U       {unit, mapped}                     unit
//   g_pL2U2, g_pL2U3     {unit, {upper units}}              unit
//   g_pwch... lists      unit                               unit
//   g_pU2Win1252         {unit, byte}                       unit
//   g_pNFC2To1Maps       {base, mark, composite}            (mark, base)
//   g_pNFC3To1Maps       {base, mark 1, mark 2, composite}  (mark 1, mark 2, base)
//   g_pwNFD1To2Indecs,   row numbers of the composition     composite of the row;
//   g_pwNFD1To3Indecs    tables                             among rows of one composite
//                                                           its canonical decomposition
//                                                           comes first
// Code-page tables are indexed by byte - 0x80 (g_pwchWin1252Map covers bytes
// 0x80..0x9F only); a 0 in an ISO-8859 table is an unassigned byte.
// g_pchNoAccent is indexed by unit - 0xC0; 0 keeps the letter.
#pragma once

constexpr int UCS2MAP_BITMAP_BYTES = 65536 / 8;
constexpr int UCS2MAP_N_U2L = 714;
constexpr int UCS2MAP_N_L2U = 696;
constexpr int UCS2MAP_N_L2U2 = 86;
constexpr int UCS2MAP_N_L2U3 = 16;
constexpr int UCS2MAP_N_NUMBERS = 230;
constexpr int UCS2MAP_N_WHITE_SPACES = 26;
constexpr int UCS2MAP_N_PUNCTUATIONS = 439;
constexpr int UCS2MAP_N_CONTROLS = 98;
constexpr int UCS2MAP_N_IDNS = 107;
constexpr int UCS2MAP_N_U2WIN1252 = 27;
constexpr int UCS2MAP_N_NFC2 = 1206;
constexpr int UCS2MAP_N_NFC3 = 727;

// One-to-one mapping of a unit.
struct UCS2MapPair {
    unsigned short u;       // key
    unsigned short mapped;  // the mapped unit
};

// One unit whose upper case is two or three units.
struct UCS2MapUpper2 {
    unsigned short u;
    unsigned short upper[2];
};
struct UCS2MapUpper3 {
    unsigned short u;
    unsigned short upper[3];
};

// A unit and its byte in an 8-bit code page.
struct UCS2MapToByte {
    unsigned short u;
    unsigned char byte;
};

// Composition rows: base followed by its mark(s) is canonically equivalent
// to the composite.
struct UCS2MapCompose2 {
    unsigned short base;
    unsigned short mark;
    unsigned short composite;
};
struct UCS2MapCompose3 {
    unsigned short base;
    unsigned short mark1;
    unsigned short mark2;
    unsigned short composite;
};

// Classes as bit maps.
extern const unsigned char g_pLowerCaseMap[UCS2MAP_BITMAP_BYTES];
extern const unsigned char g_pUpperCaseMap[UCS2MAP_BITMAP_BYTES];
extern const unsigned char g_pWordDlmtrMap[UCS2MAP_BITMAP_BYTES];

// Case mapping.
extern const UCS2MapPair g_pU2L[UCS2MAP_N_U2L];
extern const UCS2MapPair g_pL2U[UCS2MAP_N_L2U];
extern const UCS2MapUpper2 g_pL2U2[UCS2MAP_N_L2U2];
extern const UCS2MapUpper3 g_pL2U3[UCS2MAP_N_L2U3];

// Classes as sorted lists.
extern const unsigned short g_pwchNumbers[UCS2MAP_N_NUMBERS];
extern const unsigned short g_pwchWhiteSpaces[UCS2MAP_N_WHITE_SPACES];
extern const unsigned short g_pwchPunctuations[UCS2MAP_N_PUNCTUATIONS];
extern const unsigned short g_pwchControl[UCS2MAP_N_CONTROLS];
extern const unsigned short g_pwchIDNs[UCS2MAP_N_IDNS];

// Code pages.
extern const unsigned short g_pwchWin1252Map[32];
extern const UCS2MapToByte g_pU2Win1252[UCS2MAP_N_U2WIN1252];
extern const unsigned short g_pwchISO88592[128];
extern const unsigned short g_pwchISO88593[128];
extern const unsigned short g_pwchISO88594[128];
extern const unsigned short g_pwchISO88595[128];
extern const unsigned short g_pwchISO88596[128];
extern const unsigned short g_pwchISO88597[128];
extern const unsigned short g_pwchISO88598[128];
extern const unsigned short g_pwchISO88599[128];
extern const unsigned short g_pwchISO885910[128];
extern const unsigned short g_pwchISO885911[128];
extern const unsigned short g_pwchISO885913[128];
extern const unsigned short g_pwchISO885914[128];
extern const unsigned short g_pwchISO885915[128];
extern const unsigned short g_pwchISO885916[128];

// Accent removal for U+00C0..U+00FF.
extern const unsigned char g_pchNoAccent[64];

// Composition and decomposition.
extern const UCS2MapCompose2 g_pNFC2To1Maps[UCS2MAP_N_NFC2];
extern const UCS2MapCompose3 g_pNFC3To1Maps[UCS2MAP_N_NFC3];
extern const unsigned short g_pwNFD1To2Indecs[UCS2MAP_N_NFC2];
extern const unsigned short g_pwNFD1To3Indecs[UCS2MAP_N_NFC3];
