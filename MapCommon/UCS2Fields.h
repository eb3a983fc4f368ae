// Delimited fields: cutting one line of comma-separated (or key '=' value)
// text into fields in place, and joining fields into one line, both with
// double-quote quoting in the comma-separated-values manner. Every delimited
// text the suite reads or writes goes through these four functions.
//
// Quoting. A field is quoted when it begins with a double quote; inside a
// quoted part two double quotes in a row stand for one, and the delimiter,
// CR and LF are ordinary characters. The quoted part ends at a double quote
// that is not followed by another. A double quote without such a closing
// quote is an ordinary character.
//
// Delimiter. One unit (one byte in the 8-bit forms), neither 0, CR, LF nor
// the double quote. With the delimiter '=' the fields are also trimmed of
// white space, so the same function reads lines of a name, '=' and a value.
// White space is UCS2Map_IsWhiteSpace for UTF-16 text and the C library's
// isspace in the "C" locale (space, \t \n \v \f \r) for 8-bit text.
//
// Round trip: joining an array of fields and splitting the result with the
// same delimiter gives the non-null fields back, with every valid delimiter
// ('=' included: trimming never reaches into quoted text).
//
// No state; every function works only on the caller's memory.
#pragma once

// Splits wszLine in place. Each field is terminated where it ends (the
// delimiter, CR, LF or the end of the line); a quoted field loses its
// enclosing quotes when they enclose the whole field, and doubled quotes
// inside a quoted part become one. Anything after the first CR or LF that is
// not inside a quoted part is ignored. With the delimiter '=' the white
// space around each field is skipped (never across a CR or LF, and never
// inside a quoted part).
//
// ppFields (nCapacity entries, caller-owned) receives pointers into wszLine,
// which stay valid as long as the line does. *pnCount (when given) receives
// the number of fields.
//
// Returns 1 on success. Returns 0 with a count of 0 for invalid arguments (a
// null line or field array, nCapacity <= 0, a delimiter of 0, CR, LF or the
// double quote; the line is then untouched), and 0 with a count of
// nCapacity when the line has more fields than that: the first nCapacity
// fields are set and terminated, the rest of the line is left as it was.
int UCS2_SplitLine(unsigned short *wszLine, unsigned short uDelimiter, unsigned short **ppFields,
                   int nCapacity, int *pnCount);

// The same for an 8-bit line (bytes; the text may be UTF-8).
int UCS2_SplitLineA(char *szLine, char cDelimiter, char **ppFields, int nCapacity, int *pnCount);

// Joins the nFields fields of ppFields (null entries skipped) into wszDest,
// which has room for nCapacity units including the terminator. The
// delimiter goes between the fields written. A field is enclosed in double
// quotes, with each inner double quote doubled, when it contains a double
// quote, the delimiter, CR or LF, or begins or ends with white space.
//
// Returns 1 with the line terminated in wszDest and its length in units
// (terminator excluded) in *pnUnits (when given); nFields <= 0 gives the
// empty line. Returns 0 with a length of 0 for invalid arguments (a null
// field array or destination, nCapacity <= 0, a delimiter of 0, CR, LF or
// the double quote) and when the line does not fit; wszDest then holds the
// empty string (when nCapacity >= 1). Never writes at or beyond index
// nCapacity.
int UCS2_AssembleLine(const unsigned short *const *ppFields, int nFields, unsigned short uDelimiter,
                      unsigned short *wszDest, int nCapacity, int *pnUnits);

// The same for 8-bit fields; nCapacity and *pnBytes count bytes.
int UCS2_AssembleLineA(const char *const *ppFields, int nFields, char cDelimiter, char *szDest,
                       int nCapacity, int *pnBytes);
