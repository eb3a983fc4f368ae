// Prediction front (prefix PRDC_): what the logic controller sees of the
// prediction engine. It owns the array of prediction records of the current
// prediction and the window of them that is shown; it reads the text around
// the caret from the current text navigator into the selection info and
// refills the typing context from it; it finds the previous words that form
// a dictionary phrase; and it runs one prediction, choosing the option bits
// of candidate generation (PredCand.h) from the user's settings and
// treating a single selected word as a word to respell.
//
// Design. Module state: the record array (capacity records, the first
// "found" of them valid, best first) and the shown window (first index and
// count), both kept by one CPredictionManager (PredictionManager.h), the
// selection info lent by the logic controller and the navigator of the last
// context detection (not owned; the controller disposes it).
// Every prediction overwrites the array and the count; the window stays
// until the next PRDC_SetVisiblePredictions, and every index it maps to lies
// inside the array.
//
// Trace lines go to channel 1, the prediction summary to channel 6.
// Concurrency: main thread only.
#pragma once

#include "prediction/PredRecord.h"
#include "prediction/SelectionInfo.h"

class CTextNavigatorW;

enum {
    // Units read before the caret and after the selection or caret.
    kPRDCContextBefore = 50,
    kPRDCContextAfter = 10,
    // Longest selection that is read.
    kPRDCMaxSelection = 200,
    // Units of the previous-words buffer.
    kPRDCPrevWordsUnits = 500
};

// ---- Lifecycle -------------------------------------------------------------

// Keeps the selection info (owned by the caller; may be null, context
// detection then fails), clears every count and the window, and replaces
// the array by capacity zeroed records. 1, or 0 when capacity <= 0 or the
// allocation fails (traced; no array then).
int PRDC_Init(int capacity, CSelectionInfo *selectionInfo);
// Frees the array and clears the counts and the window; returns 1. Harmless
// without PRDC_Init.
int PRDC_DeInit();
// Sets the number of found records to 0.
void PRDC_Clear();

// ---- The records and the shown window -------------------------------------

// The array (owned by the module), null without PRDC_Init.
PREDICTIONRESULTS *PRDC_GetPredictionArray();
int PRDC_GetNumPredictionsFound();
int PRDC_GetNumVisiblePredictions();
// Shows count records from first, the count cut to the records from first
// to the end. 1 when first is below the number found, or when first and the
// cut count are both 0 (an empty list); else 0 and the window stays (also
// for a negative first).
int PRDC_SetVisiblePredictions(int count, int first);
// The array index of shown slot (first + slot) into *indexOut; 1, or 0 for
// a slot outside 0 .. shown - 1 or a null indexOut.
int PRDC_GetVisiblePredictionAtPosition(int slot, int *indexOut);
// The record of shown slot, or null outside the shown slots.
PREDICTIONRESULTS *PRDC_GetVisiblePredictionEntryAtPosition(int slot);
// Sorts the shown records by their words, ignoring letter case (a
// selection sort). Returns 1.
int PRDC_SortAlpha();

// ---- Context and prediction ------------------------------------------------

// Reads the selection and the text around it through navigator (which
// becomes the front's navigator) into the selection info: up to 50 units
// before the selection start, a selection of at most 200 units, up to 10
// units after it; then refills the typing context (ConMan.h) in one batch
// with the units before the selection start. Nonzero on success; 0, with
// the typing context unchanged, for a null navigator, no selection info, a
// navigator that is not linear or not valid, or limits, selection or text
// that cannot be read.
int PRDC_DetectContext(CTextNavigatorW *navigator);

// What PRDC_DetectContextUnlessOvertaken returns for a read overtaken by
// input.
enum { kPRDCReadOvertaken = -1 };

// As PRDC_DetectContext, but once the host's text is read inputArrived
// (which may be null) is asked whether input came meanwhile that the typing
// context has not counted yet: that input may be in the text just read, and
// counted on top of it would double. Then kPRDCReadOvertaken, with the
// typing context unchanged and the selection info marked not valid.
int PRDC_DetectContextUnlessOvertaken(CTextNavigatorW *navigator, int (*inputArrived)());

// The longest word-aligned ending of prevWords that the main or the user
// dictionary holds (TVXDictMan_FindBest, letter case ignored), tried from
// the whole string down to its last word. 1 with *phraseOut pointing into
// prevWords at that ending and *idOut (may be null) its word id; 0 for null
// arguments, an empty string or no such ending.
int PRDC_FindLongestPhraseInDictionary(const unsigned short *prevWords,
                                       const unsigned short **phraseOut, unsigned int *idOut);

// Runs one prediction from the typing context (or, with flexibleSpelling,
// from a single selected word, which is then offered first, followed by its
// respellings) into the array. The arguments are the user's settings:
// flexible spelling, next-word prediction, use of the whole dictionary,
// phonetic prediction, and the number of predictions shown (only the
// summary trace uses it). Nonzero when the list is ready to show; 0 without
// an array or when candidate generation fails (the count then is what it
// left).
int PRDC_Predict(int flexibleSpelling, int nextWords, int wholeDictionary, int phonetic,
                 int shownCount);
