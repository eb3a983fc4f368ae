// Selection info: the caret and the selection of the host document as the
// prediction front last read them (PRDC_DetectContext, PRDC.h). The logic
// controller owns one instance for the life of the program, lends it to
// the front at PRDC_Init, clears bValid when a keystroke makes it stale and
// drives the two word-replacement flags.
//
// Positions are indexes of UTF-16 units in the host's document, as the
// navigator counts them.
//
// Concurrency: main thread only.
#pragma once

#include "MapCommon/FlexStr.h"

class CSelectionInfo {
public:
    CSelectionInfo()
        : bValid(0),
          nStart(0),
          nEnd(0),
          chBefore(0x20),
          chAfter(0x20),
          bAtDocStart(0),
          bAtDocEnd(0),
          bEndsWithSpace(0),
          bCheckExistingWord(0),
          bReplaceExistingWord(0) {}

    // 1 when the last context detection read a selection of at most 200
    // units, else 0.
    int bValid;
    // The selected text; empty for a caret without selection.
    CFlexStr<unsigned short> strSelected;
    // Up to 10 units following the selection or the caret.
    CFlexStr<unsigned short> strAfter;
    // Document offsets of the selection start (the caret) and end.
    int nStart;
    int nEnd;
    // The units just before and just after the selection; a space when they
    // were not read.
    unsigned short chBefore;
    unsigned short chAfter;
    // The selection starts at the document start / ends at the document end.
    int bAtDocStart;
    int bAtDocEnd;
    // The selected text ends with a space.
    int bEndsWithSpace;
    // Set by the logic controller: when nonzero, context detection records
    // in bReplaceExistingWord whether a letter stands before the caret.
    int bCheckExistingWord;
    // 1 when the last detection made with bCheckExistingWord set found a
    // lower-case or upper-case letter just before the selection start;
    // cleared only by the logic controller.
    int bReplaceExistingWord;
};
