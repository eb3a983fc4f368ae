// Escapes: three escape schemes of the string library, each an escaping and
// an unescaping function that work in place on a terminated string and
// return it (a null string gives null):
// - C-style backslash escapes of UTF-16 text (UCS2_Escape, UCS2_Unescape);
// - JSON string escapes of UTF-16 and 8-bit text (UCS2_EscapeJSON[A],
//   UCS2_UnescapeJSON[A]);
// - percent escapes for URL text, of bytes and of whole UTF-16 units
//   (UCS2_PercentEscape[A], UCS2_PercentUnescape[A]).
//
// Room. Escaping lengthens the string, and the caller provides room for the
// longest result, terminator included: 2n + 1 units for the backslash and
// JSON escapes of n units, 3n + 1 bytes for the 8-bit percent escape, 6n + 1
// units for the UTF-16 percent escape. Unescaping never lengthens a string.
//
// Unescaping walks the string once and never reads past its terminator,
// whatever the text holds (an escape at the very end, a truncated \x, \u or
// %XX). An escape it does not recognise, or a numeric escape without digits
// or of value 0, is left as it is. Each unescaping function is the inverse
// of its escaping function.
//
// No state; every function works only on the caller's memory.
#pragma once

// ---------------------------------------------------------------------------
// C-style backslash escapes (UTF-16)

// Escapes U+0007 \a, U+0008 \b, U+0009 \t, U+000A \n, U+000B \v, U+000C \f,
// U+000D \r, the double quote \", the apostrophe \' and the backslash \\.
// Never produces octal or hexadecimal escapes. Room: 2n + 1 units.
unsigned short *UCS2_Escape(unsigned short *wsz);

// Replaces \" \' \? \\ \a \b \f \n \r \t \v by their characters; \x or \X
// with one or two hexadecimal digits, \u or \U with one to four, and a
// backslash followed by one to three octal digits (0-7) by the unit of that
// value. A numeric escape of value 0 is left as it is (the string would end
// there).
unsigned short *UCS2_Unescape(unsigned short *wsz);

// ---------------------------------------------------------------------------
// JSON string escapes

// Escapes U+0008 \b, U+0009 \t, U+000A \n, U+000C \f, U+000D \r, the double
// quote \", '/' \/ and the backslash \\; nothing else. Room: 2n + 1 units
// (bytes in the 8-bit form).
unsigned short *UCS2_EscapeJSON(unsigned short *wsz);
char *UCS2_EscapeJSONA(char *sz);

// Replaces \" \/ \\ \b \f \n \r \t by their characters and \u or \U with one
// to four hexadecimal digits by that unit; in the 8-bit form by the unit's
// UTF-8 bytes (1 to 3, each unit encoded on its own as UCS2_WChar2UTF8Char
// does). A \u of value 0 is left as it is.
unsigned short *UCS2_UnescapeJSON(unsigned short *wsz);
char *UCS2_UnescapeJSONA(char *sz);

// ---------------------------------------------------------------------------
// Percent escapes

// Writes the escape of one byte to szOut (room for 3 bytes; not
// terminated): the byte itself when it is an ASCII letter, an ASCII digit or
// 0x7F, otherwise '%' and two uppercase hexadecimal digits. Returns the
// bytes written, 1 or 3; a null szOut only counts.
int UCS2_PercentEscapeCharA(char c, char *szOut);

// Each byte as UCS2_PercentEscapeCharA. Room: 3n + 1 bytes.
char *UCS2_PercentEscapeA(char *sz);

// A unit below 0x100 that the byte rule keeps stays; every other unit
// becomes six units '%', the high byte, '%', the low byte, in uppercase
// hexadecimal (so U+00E9 gives "%00%E9"). Room: 6n + 1 units.
unsigned short *UCS2_PercentEscape(unsigned short *wsz);

// "%%" becomes '%'; '%' and two hexadecimal digits (either case) become
// that byte. A '%' not followed by a complete escape, or "%00", is left.
char *UCS2_PercentUnescapeA(char *sz);

// "%%" becomes '%'; '%', two hexadecimal digits, '%', two hexadecimal digits
// become the unit of high byte and low byte. Anything else, "%00%00"
// included, is left.
unsigned short *UCS2_PercentUnescape(unsigned short *wsz);
