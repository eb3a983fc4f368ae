// UTF-16 string library: the C-style functions over NUL-terminated strings
// of 16-bit UTF-16 code units (`unsigned short`) that every engine of the
// suite keeps its text in.
//
// Conventions that hold for the whole module:
// - A UTF-16 string is the units up to and excluding the first 0 unit;
//   lengths and positions count units. Apart from the functions named
//   UTF16/UTF8 below, nothing pairs surrogates: a surrogate is one unit.
// - An 8-bit string is widened byte by byte with zero extension (read as
//   ISO-8859-1); lossy narrowing keeps the low byte of each unit.
// - A 32-bit string is `unsigned int` units up to the first 0.
// - Functions that return a new buffer (UCS2_AUCS22UTF8, UCS2_AUTF82UCS2,
//   LPCWSTRFromPlatString) allocate it with malloc; the caller frees it with
//   free. Every other function works in caller-owned buffers, and the caller
//   guarantees room wherever a function lengthens a string.
// - Copy and append return the position of the terminator they wrote;
//   comparisons return 1, -1 or 0; converters return a count and accept a
//   null output buffer to only count.
// - Number and collation functions run in the "C" locale whatever locale the
//   process or thread has.
// - Only the literal pool (UCS2_L) keeps state; it is guarded by one mutex.
//   Every other function touches only caller-owned memory and may run on any
//   thread.
#pragma once

#include <cstddef>

// The platform's text value (platform/PlatString.h, which callers of the
// bridge functions include themselves).
class PlatString;

// ---------------------------------------------------------------------------
// Length, copy, search

// Number of units before the terminator. A null string is a programming
// error: it is reported as a failed assertion and 0 is returned.
unsigned int UCS2_StrLen(const unsigned short *wsz);

// Copies wszSrc with its terminator to wszDest (room guaranteed by the
// caller). Returns the position of the terminator written in wszDest; a null
// wszSrc copies nothing and returns wszDest. A null wszDest is reported as a
// failed assertion and gives null.
unsigned short *UCS2_StrCpy(unsigned short *wszDest, const unsigned short *wszSrc);

// Appends wszSrc at the terminator of wszDest (room guaranteed by the
// caller). Returns the position of the new terminator; a null wszSrc leaves
// wszDest unchanged and returns wszDest. A null wszDest is reported as a
// failed assertion and gives null.
unsigned short *UCS2_StrCat(unsigned short *wszDest, const unsigned short *wszSrc);

// Bounded copy: copies wszSrc with its terminator only when nCapacityUnits
// (the size of wszDest in units, terminator included) is at least
// length(wszSrc) + 1. Returns 1 on success; 0 with a "[Failed] " trace line
// on channel 1 and nothing copied when either pointer is null or the room is
// short.
int UCS2_wcscpylen(unsigned short *wszDest, int nCapacityUnits, const unsigned short *wszSrc);

// Bounded append: an empty wszSrc succeeds at once; otherwise appends only
// when nCapacityUnits (size of wszDest in units) is at least length(wszDest)
// + length(wszSrc) + 1. Returns 1 on success; 0 with a "[Failed] " trace line
// on channel 1 and nothing changed when either pointer is null or the room is
// short.
int UCS2_wcscatlen(unsigned short *wszDest, int nCapacityUnits, const unsigned short *wszSrc);

// First occurrence of unit u in wsz, or null; the terminator is never found
// (u == 0 gives null). A null wsz is reported as a failed assertion and gives
// null. The pointer points into wsz.
const unsigned short *UCS2_StrChr(const unsigned short *wsz, unsigned short u);
unsigned short *UCS2_StrChr(unsigned short *wsz, unsigned short u);

// First occurrence of wszPattern in wszStr by unit comparison, or null. An
// empty pattern matches at the start; a null pattern gives null. A null
// wszStr is reported as a failed assertion and gives null. The pointer points
// into wszStr.
const unsigned short *UCS2_StrStr(const unsigned short *wszStr, const unsigned short *wszPattern);
unsigned short *UCS2_StrStr(unsigned short *wszStr, const unsigned short *wszPattern);

// ---------------------------------------------------------------------------
// Comparison and collation. All return 1, -1 or 0 (the collations: only the
// sign is meaningful) and stop at the first difference. A null argument is
// reported as a failed assertion and then compares as the empty string.

// Units as unsigned 16-bit numbers; a string that ends first is smaller.
int UCS2_StrCmp(const unsigned short *wszStr1, const unsigned short *wszStr2);

// As UCS2_StrCmp after UCS2Map_ToLower of each unit (single-unit mappings
// only, so "STRASSE" and "straße" differ).
int UCS2_StrCaseCmp(const unsigned short *wszStr1, const unsigned short *wszStr2);

// strcoll of the UTF-8 forms in the "C" locale: the byte order of the UTF-8
// forms, which is the unsigned order of the units. Allocates two temporary
// buffers; when they cannot be had, the result is UCS2_StrCmp's, which has
// the same sign.
int UCS2_StrColl(const unsigned short *wszStr1, const unsigned short *wszStr2);

// UCS2_StrColl of copies lower-cased unit by unit with UCS2Map_ToLower; when
// the copies cannot be allocated, the result is UCS2_StrCaseCmp's, which has
// the same sign.
int UCS2_StrCaseColl(const unsigned short *wszStr1, const unsigned short *wszStr2);

// Wild-card match of the whole wszText against wszPattern: '?' matches any
// one unit, '*' any run of units including none. When bCaseSensitive is 0,
// both units are compared through UCS2Map_ToLower. Returns 1 on a match,
// else 0 (also for a null argument).
int UCS2_WildCmp(const unsigned short *wszText, const unsigned short *wszPattern,
                 int bCaseSensitive);

// ---------------------------------------------------------------------------
// Case. Single units forward to the character tables (UCS2Map.h); string
// functions work in place and return their argument (null stays null).

unsigned short UCS2_ToLower(unsigned short u);
unsigned short UCS2_ToUpper(unsigned short u);
int UCS2_IsLower(unsigned short u);
int UCS2_IsUpper(unsigned short u);

// Full upper case of one unit: writes 1 to 3 units into out (not terminated)
// and returns their number; a null out only counts.
int UCS2_ToUpperM(unsigned short *out, unsigned short u);

unsigned short *UCS2_StrLwr(unsigned short *wsz);
unsigned short *UCS2_StrUpr(unsigned short *wsz);

// Full upper case of wszSrc into wszDest ("ß" becomes "SS"), terminated.
// Returns the number of units written (terminator excluded). A null wszDest
// only counts; a null wszSrc gives 0 and writes nothing. wszDest may be
// wszSrc itself (or overlap it): unread units are then moved to a temporary
// buffer before they would be overwritten; when that buffer cannot be
// allocated, wszDest becomes the empty string and 0 is returned.
int UCS2_StrUprM(unsigned short *wszDest, const unsigned short *wszSrc);

// ---------------------------------------------------------------------------
// Editing in place

// Removes every occurrence of u from wsz; returns how many were removed (0
// for a null string or u == 0).
int UCS2_Remove(unsigned short *wsz, unsigned short u);

// Replaces every occurrence of uFrom by uTo; returns how many were replaced
// (0 and nothing changed when uFrom == uTo, either is 0, or wsz is null).
int UCS2_Replace(unsigned short *wsz, unsigned short uFrom, unsigned short uTo);

// Longest pattern or replacement UCS2_ReplaceStr accepts, in units,
// terminator excluded.
enum { kUCS2ReplaceMaxUnits = 511 };

// Replaces every occurrence of wszPattern in wsz by wszReplacement, scanning
// left to right; replaced text is never scanned again. Pattern and
// replacement may lie inside wsz. The caller provides room for the longer
// result. Returns the number of replacements; 0 and nothing changed when an
// argument is null, pattern and replacement are the same pointer or equal
// texts, the pattern is empty, the pattern or the replacement is longer
// than kUCS2ReplaceMaxUnits, or wsz is shorter than the pattern.
int UCS2_ReplaceStr(unsigned short *wsz, const unsigned short *wszPattern,
                    const unsigned short *wszReplacement);

// Remove leading / trailing white space (UCS2Map_IsWhiteSpace); an all-white
// string becomes empty. Return wsz (null stays null).
unsigned short *UCS2_TrimLeft(unsigned short *wsz);
unsigned short *UCS2_TrimRight(unsigned short *wsz);

// 1 when u delimits words given its neighbours (0 stands for no neighbour),
// else 0. Hyphens and apostrophes between word units do not delimit, so
// "don't", "self-help" and "rock'n'roll" are single words; one at the start
// of the text, or next to another delimiter that is not an apostrophe, does.
int UCS2_IsWordDelimiterInContext(unsigned short uPrevious, unsigned short u, unsigned short uNext);

// ---------------------------------------------------------------------------
// Numbers. Parsing uses the C library in the "C" locale (decimal point '.')
// on at most the first 31 units, and stops before the first unit at or above
// 0x80, so non-ASCII text never parses as digits. pnUnitsUsed, when given,
// receives the number of units consumed, or 0 when nothing was parsed or the
// value was out of range (the value is then clamped as the C library clamps
// it). A null string gives 0.

long UCS2_StrToL(const unsigned short *wsz, int *pnUnitsUsed);
// As UCS2_StrToL, clamped to the int range (out of range gives 0 units).
int UCS2_StrToI(const unsigned short *wsz, int *pnUnitsUsed);
float UCS2_StrToF(const unsigned short *wsz, int *pnUnitsUsed);
double UCS2_StrToD(const unsigned short *wsz, int *pnUnitsUsed);

// Boolean word: *pnResult becomes 5 when wsz begins with "true" (any case)
// followed by the terminator or a word delimiter, 6 when it begins so with
// "false", else 0. The return value is always 0; callers read *pnResult.
int UCS2_StrToBool(const unsigned short *wsz, int *pnResult);

// sscanf over UTF-16 text: the string and the format are converted to UTF-8
// and handed to vsscanf in the "C" locale, so "%s" stores UTF-8 bytes and
// numbers parse as in C. Returns 1 when the string and the format are both
// given, else 0 (vsscanf's own count is not reported).
int UCS2_sscanf(const unsigned short *wsz, const unsigned short *wszFormat, ...);

// ---------------------------------------------------------------------------
// Width conversions. Each writes a terminated string into caller-owned room
// and returns the destination. With a null source or destination nothing is
// written; UCS2_A2U and UCS2_U2Alossy then return null.

// 8-bit → UTF-16 by zero extension.
unsigned short *UCS2_A2U(const char *szSrc, unsigned short *wszDest);
// UTF-16 → 8-bit keeping the low byte of each unit.
char *UCS2_U2Alossy(const unsigned short *wszSrc, char *szDest);
// UTF-16 → 32-bit by zero extension.
unsigned int *UCS2_U2WT(const unsigned short *wszSrc, unsigned int *wtDest);
// 32-bit → UTF-16 keeping the low 16 bits of each unit.
unsigned short *UCS2_WT2Ulossy(const unsigned int *wtSrc, unsigned short *wszDest);
// Number of 32-bit units before the terminator. A null string is reported as
// a failed assertion and gives 0.
size_t UCS2_wtlen(const unsigned int *wt);

// The same conversions under the names the reference-counted strings export.
unsigned short *FlexStr_A2W(const char *szSrc, unsigned short *wszDest);
char *FlexStr_W2A(const unsigned short *wszSrc, char *szDest);

// ---------------------------------------------------------------------------
// UTF-8. Counts exclude the terminator; a null output only counts. The basic
// forms encode each unit on its own in 1 to 3 bytes (surrogates one by one);
// the UTF16/UTF8 forms pair surrogates into 4-byte sequences.

// UTF-16 → UTF-8, terminated. Returns the bytes written; -1 for a null input.
int UCS2_UCS22UTF8(const unsigned short *wszSrc, char *szOut);

// UTF-8 → UTF-16, terminated. Returns the units written; -1 for a null input
// or at the first invalid sequence (szOut then holds the units decoded so
// far, terminated).
int UCS2_UTF82UCS2(const char *szSrc, unsigned short *wszOut);

// Encodes one unit into szOut (room for 3 bytes, not terminated); returns 1,
// 2 or 3. A null szOut only counts.
int UCS2_WChar2UTF8Char(unsigned short u, char *szOut);

// Decodes one sequence of 1 to 3 bytes (overlong three-byte forms and
// encoded surrogates are accepted) into *pu, which is set to 0 first when
// given. Returns the bytes consumed, or 0 for an invalid sequence (including
// any lead byte 0xF0 or above). Reads no byte past a terminator.
int UCS2_UTF8Char2WChar(const char *sz, unsigned short *pu);

// New malloc'd conversions; the caller frees them. Null for a null input,
// for an invalid sequence (UCS2_AUTF82UCS2) or when allocation fails.
char *UCS2_AUCS22UTF8(const unsigned short *wszSrc);
unsigned short *UCS2_AUTF82UCS2(const char *szSrc);

// Encodes the character at wsz: a high surrogate followed by a low surrogate
// gives a 4-byte sequence (2 units consumed), any other unit its 1 to 3 byte
// form (1 unit consumed). Writes into szOut (room for 4 bytes, not
// terminated; null only counts) and the units consumed into *pnUnitsUsed
// when given. Returns the bytes (1 to 4).
int UCS2_UTF16Char2UTF8Char(const unsigned short *wsz, char *szOut, int *pnUnitsUsed);

// Decodes the sequence at sz: a lead byte 0xF0-0xF8 with three continuation
// bytes gives one unit (below U+10000) or a surrogate pair; other sequences
// decode as UCS2_UTF8Char2WChar. A byte that starts no valid sequence is
// consumed alone: below 0xF0 it becomes one unit of its value, from 0xF0 up
// it produces none. Writes into wszOut (room for 2 units, not terminated)
// and the units produced (0 to 2) into *pnUnitsProduced when given. Returns
// the bytes consumed, 1 to 4 (the terminator decodes as one byte giving the
// unit 0).
int UCS2_UTF8Char2UTF16Char(const char *sz, unsigned short *wszOut, int *pnUnitsProduced);

// Whole strings with surrogate pairs, terminated. Return the length written
// (bytes / units); -1 for a null input. UCS2_UTF8ToUTF16 never fails on bad
// input: a byte below 0xF0 that starts no valid sequence becomes one unit,
// an invalid byte from 0xF0 up is dropped.
int UCS2_UTF16ToUTF8(const unsigned short *wszSrc, char *szOut);
int UCS2_UTF8ToUTF16(const char *szSrc, unsigned short *wszOut);

// ---------------------------------------------------------------------------
// Canonical forms (string forms of the UCS2Map unit functions). Nothing is
// written for a null source or destination.

// Each unit through UCS2Map_CanonicalNoAccent, terminated; returns wszDest.
unsigned short *UCS2_CanonicalNoAccent(const unsigned short *wszSrc, unsigned short *wszDest);

// Composes left to right with UCS2Map_CanonicalCompose, terminated;
// wszDest may be wszSrc. Returns 0.
int UCS2_CanonicalCompose(const unsigned short *wszSrc, unsigned short *wszDest);

// Expands each unit with UCS2Map_CanonicalDecompose (1 to 3 units each,
// room for up to 3 × length + 1 units), terminated; when wszDest overlaps
// wszSrc the result is built in a temporary buffer first (when that cannot
// be allocated, wszDest is left unchanged). Returns 0.
int UCS2_CanonicalDecompose(const unsigned short *wszSrc, unsigned short *wszDest);

// ---------------------------------------------------------------------------
// Literal pool (one per process, shared by all threads under one mutex)

// Returns the pooled UTF-16 copy of the 8-bit literal sz (each byte widened
// to one unit): the same pointer for the same text every time, found in
// O(log n) without allocating after the first call. The pool owns the copy;
// it never moves and stays valid until UCS2_FreeConstantStrPool (run at
// process exit). Null gives null; the empty literal gives a static empty
// string; null when memory runs out (the pool is then unchanged).
const unsigned short *UCS2_L(const char *sz);

// Frees the pool under its mutex; every pointer UCS2_L handed out becomes
// invalid. The pool can be refilled afterwards.
void UCS2_FreeConstantStrPool();

// ---------------------------------------------------------------------------
// Bridge to the platform's text value (PlatString)

// A text value holding the units of wsz up to its terminator. A null wsz is a
// violated precondition: reported as a failed assertion, and the program
// stops.
PlatString PlatStringWithLPCWSTR(const unsigned short *wsz);

// Copies the units of str into buffer (room for nMaxNumWChars units), writes
// the terminator after them and returns buffer; null when the copy fails (a
// null buffer). nMaxNumWChars must exceed str.length(): a violated
// precondition is reported as a failed assertion and the program stops.
unsigned short *PlatString_GetUTF16Chars(const PlatString &str, unsigned short *buffer,
                                         int nMaxNumWChars);

// A new malloc'd, terminated UTF-16 copy of *str; the caller frees it. Null
// for a null str or when allocation fails.
unsigned short *LPCWSTRFromPlatString(const PlatString *str);
