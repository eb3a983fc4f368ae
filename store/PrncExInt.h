// Internals shared by the pronunciation-exception table (PrncEx.cpp) and its
// user list (PrncExUW.cpp): the header and the pair lines of the
// pronunciation-exception text file (layout in PrncEx.h). No other folder
// includes this file.
#pragma once

#include "MapCommon/FlexStr.h"
#include "MapCommon/TFIO.h"
#include "store/PrncEx.h"

// Results of reading the header line.
enum {
    kPrncExHeaderOk = 0,       // "Vocalimbre!2.0"
    kPrncExHeaderMissing = 1,  // no line, or not two fields at '!'
    kPrncExHeaderWrong = 2     // two fields, but another word or version
};

// Results of reading a pair line.
enum {
    kPrncExLineEnd = 0,         // the end of the file: no line
    kPrncExLinePair = 1,        // exactly two fields
    kPrncExLineSkip = 2,        // one or three fields: skipped
    kPrncExLineReadError = -1,  // the line could not be read
    kPrncExLineSplitError = -2  // more than three fields: the line cannot be split
};

// Units of a line buffer: the longest line and its terminator.
enum { kPrncExLineCapacity = kPrncExLineUnits + 1 };

// Reads the first line of a text file open for reading (its first 62 units)
// and checks it. kPrncExHeaderOk, kPrncExHeaderMissing or
// kPrncExHeaderWrong.
int PrncEx_ReadTextHeader(TFIOHandle *file);

// Reads the next line (its first 1022 units) into line (kPrncExLineCapacity
// units, caller's) and splits it at commas. For kPrncExLinePair, *word and
// *pronunciation point into line. Returns one of the kPrncExLine results.
int PrncEx_ReadTextLine(TFIOHandle *file, unsigned short *line, unsigned short **word,
                        unsigned short **pronunciation);

// Writes the header line. 1, or 0 when the write fails.
int PrncEx_WriteTextHeader(TFIOHandle *file);

// Joins word and pronunciation with ',' (quoted where needed) into line
// (kPrncExLineCapacity units, caller's). 1, or 0 for a null string or when
// the line would pass 1022 units (line then holds the empty string).
int PrncEx_MakeTextLine(const unsigned short *word, const unsigned short *pronunciation,
                        unsigned short *line);

// The 8-bit form of wsz (narrowed as CFlexStr narrows) stored in tmp, which
// owns it; the text stays valid until tmp changes. Null for a null wsz or
// when the copy cannot be allocated (tmp is then left as it was).
const char *PrncEx_NarrowInto(CFlexStr<char> &tmp, const unsigned short *wsz);

// wsz, or the empty string for null (for trace arguments).
const unsigned short *PrncEx_OrEmpty(const unsigned short *wsz);

// The stream name to use: name, or PRNCEX_STREAM_NAME for null.
const char *PrncEx_StreamName(const char *name);
