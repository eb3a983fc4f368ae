// Printf-style formatting into UTF-16 text. One format grammar serves three
// engines: UCS2_DoVSprintF (UTF-16 format, units into a caller buffer or only
// counted), CFlexStr<char>::FormatV (8-bit format) and
// CFlexStr<unsigned short>::FormatV (UTF-16 format, see FlexStr.h). Literal
// text is copied as it is; numbers go through the C library's snprintf in
// the "C" locale (decimal point '.', no grouping), whatever the process
// locale; strings and characters are placed by the engines themselves.
//
// A conversion is '%', then in this order:
//   flags      any run of '-', '+', ' ', '0', '#' and '*'; each '*' takes
//              the field width from the next int argument
//   width      without a '*', a run of digits (none: 0)
//   precision  '.' and then '*' (the next int argument) or digits (none: 0)
//   size       at most one of 'h', 'l', 'F', 'L', 'N'
//   conversion one character:
//     '%'                  '%'
//     'c' 'C'              an int, its low 16 bits (8-bit engine: low 8
//                          bits); width - 1 spaces first when width >= 2
//     'd' 'i' 'o' 'u' 'x' 'X'  an int; with 'l' a 64-bit long
//     'e' 'f' 'g' 'E' 'G'  a double
//     'p'                  a pointer
//     'n'                  an int*: receives the units produced so far
//     's' 'S'              a string (which width: see the rules below);
//                          right-aligned in the width whatever the flags,
//                          cut to the precision; an empty string produces
//                          nothing, not even the spaces of its width
// At most two '*' values per conversion. Flags affect only the numbers.
// 'F', 'L' and 'N' are accepted and ignored: the argument is read as for the
// plain conversion.
//
// Formatting ends early at a '%' that ends the format, an unsupported
// conversion character (a second size letter included), a third '*', a
// width or precision beyond the int range, a C-library error or a null "%n"
// pointer. The UTF-16 engine then terminates the text produced so far and
// returns its count; the string engines keep the string's previous value.
//
// No shared state: every engine may run on any thread with its own buffers.
#pragma once

#include <cstdarg>

// How a string conversion reads its argument.
enum UCS2PrintfText {
    kPrintfTextBytes,  // const char*: 8-bit text, each byte one unit (ISO-8859-1)
    kPrintfTextUTF8,   // const char*: UTF-8, decoded as UCS2_UTF8ToUTF16 does
    kPrintfTextUTF16   // const unsigned short*: UTF-16 units
};

// The string rules of one engine run.
struct UCS2PrintfRules {
    UCS2PrintfText plain_s;  // %s
    UCS2PrintfText plain_S;  // %S
    UCS2PrintfText long_s;   // %ls and %lS
    UCS2PrintfText short_s;  // %hs and %hS
    int objectConversion;    // nonzero: %@ takes a const char* UTF-8 description
};

// The UTF-16 engine. Formats format with args; when dest is given, writes
// the units and a terminator there (the caller provides room for the count
// plus one), otherwise only counts. Returns the number of units produced
// (terminator excluded); a null format gives 0. String rules: "%s", "%S",
// "%hs" take 8-bit text, each byte widened to one unit; "%ls" takes UTF-16
// text; a null string pointer stands for "(null)". args is read through a
// copy, so the caller may pass the same list again.
int UCS2_DoVSprintF(unsigned short *dest, const unsigned short *format, va_list args);

// As UCS2_DoVSprintF with the given string rules (null: UCS2_DoVSprintF's,
// {Bytes, Bytes, UTF16, Bytes, 0}).
int UCS2_DoVSprintFWith(unsigned short *dest, const unsigned short *format, va_list args,
                        const UCS2PrintfRules *rules);

// The engine into wszDest (room provided by the caller). Returns the count.
// A null wszDest or wszFormat is reported as a failed assertion; a null
// wszDest then only counts, a null wszFormat gives 0.
int UCS2_sprintf(unsigned short *wszDest, const unsigned short *wszFormat, ...);
int UCS2_vsprintf(unsigned short *wszDest, const unsigned short *wszFormat, va_list args);

// Counts on a copy of the arguments, allocates count + 1 units with malloc
// into *pwszDest (the caller frees it), formats into it and returns the
// count. For a count of 0 or less *pwszDest is left untouched; when the
// allocation fails *pwszDest becomes null and the count is still returned.
// A null pwszDest or wszFormat is reported as a failed assertion and gives 0
// (nothing allocated).
int UCS2_asprintf(unsigned short **pwszDest, const unsigned short *wszFormat, ...);
int UCS2_vasprintf(unsigned short **pwszDest, const unsigned short *wszFormat, va_list args);

// Formats (in a 256-unit buffer, or count + 32 units from malloc when the
// count reaches 224), converts the text to UTF-8 (each unit on its own, as
// UCS2_UCS22UTF8) and writes it to standard output with printf. Returns the
// count of units; -1 when the buffers cannot be allocated (nothing written).
// A null wszFormat is reported as a failed assertion and gives 0.
int UCS2_printf(const unsigned short *wszFormat, ...);

// Places one string at wszDest: a null wszSrc stands for "(null)"; an empty
// one produces nothing; otherwise min(nPrecision, length) units (all for a
// negative precision) preceded by enough spaces to fill nWidth, then a
// terminator. Returns the units produced (terminator excluded); a null
// wszDest only counts.
int UCS2_StrCatF(unsigned short *wszDest, int nWidth, int nPrecision, const unsigned short *wszSrc);
