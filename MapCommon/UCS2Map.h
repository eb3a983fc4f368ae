// Character classes, case mapping, code pages, accent removal and canonical
// composition of single UTF-16 units of the Basic Multilingual Plane.
// All knowledge lives in constant tables (UCS2MapTables.cpp, generated);
// nothing here knows surrogate pairs, allocates or keeps state, so every
// function may run on any thread.
#pragma once

// Classes: 1 when the unit belongs to the class, else 0.
// Lower: units with a one-unit upper case different from themselves or a
// three-unit one (Unicode 4.0); U+00DF and U+0149, whose upper case is two
// units, are not lower case. Upper: units with a simple lower case.
// Word delimiters: all but letters, marks and numbers (Unicode 5.0),
// surrogates and U+FFF8..U+FFFF; apostrophes and hyphens are delimiters.
int UCS2Map_IsLower(unsigned short u);
int UCS2Map_IsUpper(unsigned short u);
int UCS2Map_IsWordDelimiter(unsigned short u);
int UCS2Map_IsNumber(unsigned short u);
int UCS2Map_IsWhiteSpace(unsigned short u);
int UCS2Map_IsPunctuaction(unsigned short u);
int UCS2Map_IsControl(unsigned short u);
int UCS2Map_IsIDN(unsigned short u);  // barred from internationalised domain names
// U+002D, U+02D7, U+200A..U+2011, U+2043, U+2212.
int UCS2Map_IsHyphen(unsigned short u);
// U+2012..U+2015.
int UCS2Map_IsDash(unsigned short u);
// U+0027, U+00B4, U+02BC, U+2019 and U+0092 (U+2019 read as Windows-1252).
int UCS2Map_IsApostrophe(unsigned short u);

// Simple case mapping: the mapped unit, or u when it has none. ToUpper leaves
// units whose upper case is several units (U+00DF) unchanged.
unsigned short UCS2Map_ToLower(unsigned short u);
unsigned short UCS2Map_ToUpper(unsigned short u);

// Full upper case of one unit: writes 1 to 3 units into out and returns their
// number; with a null out only returns the number.
int UCS2Map_ToUpperM(unsigned short *out, unsigned short u);

// Code pages. Conversions to bytes never fail: what a page cannot hold
// becomes '?' (0x3F).
unsigned short UCS2Map_FromISO88591(unsigned char byte);
// Units below U+0100 as the byte; hyphens '-', U+2019 and U+02BC '\'',
// U+2029 0x0A.
unsigned char UCS2Map_ToISO88591(unsigned short u);
// The five bytes Windows-1252 leaves unassigned read as U+0081 ... U+009D.
unsigned short UCS2Map_FromWin1252(unsigned char byte);
// Units of U+0152..U+2122 without a byte become '?' (U+2010 and U+02BC too);
// elsewhere hyphens '-', U+0092 and U+00B4 '\'', units below U+0100 as the byte.
unsigned char UCS2Map_ToWin1252(unsigned short u);
// part: 1 to 16 except 12; any other part gives 0 for bytes from 0x80.
// Unassigned bytes read as the unit of the same value.
unsigned short UCS2Map_FromISO8859_N(unsigned char byte, int part);
// For any part: hyphens '-', U+0027, U+0092, U+00B4, U+02BC and U+2019 '\'',
// other units below U+0100 as the byte.
unsigned char UCS2Map_ToISO8859_N_Slow(unsigned short u);

// Accent removal for the Latin-1 letters U+00C0..U+00FF: the base letter
// (É -> E, ÿ -> y); other units and Æ Ð × Ø Þ ß æ ð ÷ ø þ unchanged.
unsigned char UCS2Map_NoAccentWin1252(unsigned char byte);
unsigned short UCS2Map_NoAccent88591W(unsigned short u);

// Composition covers letters of the Latin, Greek and Cyrillic blocks and
// negated symbols (U+2260) with one or two marks of U+0300..U+0345, in every
// canonically equivalent spelling (U+00C2 U+0300, U+0041 U+0302 U+0300 and
// U+00C2 U+0340 all give U+1EA6).

// Canonical decomposition of one unit into out (room for 4 units: up to three
// and a 0); returns 1, 2 or 3, or 0 with a null out. The three-unit form is
// preferred (U+1EA6 -> U+0041 U+0302 U+0300); 1 writes u itself.
int UCS2Map_CanonicalDecompose(unsigned short u, unsigned short *out);

// u below U+0154; otherwise the first unit of its decomposition.
unsigned short UCS2Map_CanonicalNoAccent(unsigned short u);

// Composes the units at the start of a NUL-terminated string into one unit
// written to *out (out may be null); returns the number of units consumed
// (0 and *out = 0 for a null or empty string). A unit that starts no
// composition is consumed alone; marks (U+0300..U+036F) left over after a
// composition are consumed too and *out becomes U+2612.
int UCS2Map_CanonicalCompose(const unsigned short *units, unsigned short *out);
