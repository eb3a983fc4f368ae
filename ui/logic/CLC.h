// Colour strings: the text form in which the user's settings keep the
// prediction colours. A colour string is eight hexadecimal digits, either
// case, read as four bytes in the order red, green, blue, alpha
// ("6600ccff": red 0x66, green 0x00, blue 0xcc, alpha 0xff). The packed form
// keeps red in the lowest byte:
//   red | green << 8 | blue << 16 | alpha << 24
// so that its bytes in memory on this little-endian host read red, green,
// blue, alpha.
//
// Failures write a "StringToRGBA> " line on trace channel 1. Any thread.
#pragma once

// The colour string text (UTF-16, terminated) into *rgba, packed as above.
// Returns 1 on success; 0, with *rgba untouched, for a null text or
// destination, a text shorter than eight units, or a unit among the first
// eight that is no hexadecimal digit. A text longer than eight units is
// traced as illegal and still read from its first eight units.
int CLC_StringToRGBA(const unsigned short *text, unsigned int *rgba);

// The four bytes of a packed colour.
inline unsigned char CLC_Red(unsigned int rgba) { return (unsigned char)(rgba & 0xFF); }
inline unsigned char CLC_Green(unsigned int rgba) { return (unsigned char)((rgba >> 8) & 0xFF); }
inline unsigned char CLC_Blue(unsigned int rgba) { return (unsigned char)((rgba >> 16) & 0xFF); }
inline unsigned char CLC_Alpha(unsigned int rgba) { return (unsigned char)((rgba >> 24) & 0xFF); }
