// Prediction manager: an array of prediction records (PredRecord.h) with a
// count of valid records and a shown window over them, as an object. The
// prediction front (PRDC.h) keeps its records in one; other callers may
// keep their own list.
//
// Every index the window maps to lies inside the array: the window is
// accepted only within the valid records and is cleared with the array.
//
// Concurrency: main thread only.
#pragma once

#include "prediction/PredRecord.h"

class CPredictionManager {
public:
    // Constant: a module-static manager is ready before any code runs.
    constexpr CPredictionManager()
        : m_pPredictions(nullptr),
          m_nMaxPredictions(0),
          m_nNumPredictions(0),
          m_nFirstVisible(0),
          m_nNumVisible(0) {}
    // Frees the array.
    virtual ~CPredictionManager();
    CPredictionManager(const CPredictionManager &) = delete;
    CPredictionManager &operator=(const CPredictionManager &) = delete;

    // Replaces the array by capacity zeroed records and clears the count and
    // the window. 1, or 0 (traced; no array then) when capacity <= 0 or the
    // allocation fails.
    int Init(int capacity);
    // Frees the array and clears the counts and the window; returns 1.
    int DeInit();
    // Sets the number of valid records to 0.
    void Clear();

    // The array (owned by the object), null before Init.
    PREDICTIONRESULTS *GetPredictionArray() const { return m_pPredictions; }
    // Capacity of the array in records, 0 before Init.
    int GetMaxPredictions() const { return m_nMaxPredictions; }
    int GetNumPredictions() const { return m_nNumPredictions; }
    int GetNumVisiblePredictions() const { return m_nNumVisible; }
    // After the caller filled the array itself: count records are valid,
    // count cut to 0 .. capacity. The window stays.
    void SetNumPredictions(int count);

    // Shows count records from first: accepted (1) when first and count are
    // both 0, or first is below the number of records and first + count is
    // at most that number; else 0 and the window stays.
    int SetVisiblePredictions(int first, int count);
    // The array index of shown slot into *indexOut; 1, or 0 for a slot
    // outside 0 .. shown - 1 or a null indexOut.
    int GetVisiblePredictionAtPosition(int slot, int *indexOut) const;
    // Stores a copy of record at index (0 .. number of records), moving the
    // records from index down one place; the last one within the capacity
    // falls off and the count grows up to the capacity. 1 when stored; 0,
    // changing nothing (traced), for an index out of range, a null record
    // or an index at the end of a full array (the record would fall off at
    // once).
    int InsertPrediction(int index, const PREDICTIONRESULTS *record);
    // Sorts the shown records by their words, ignoring letter case (a
    // selection sort). Returns 1.
    int SortAlpha();
    // The same sort over count records (the prediction front sorts its own
    // shown window with it).
    static void SortAlphaRange(PREDICTIONRESULTS *records, int count);
    // Exchanges records a and b when both are valid record indexes; 1 or 0.
    int Swap(int a, int b);

private:
    PREDICTIONRESULTS *m_pPredictions;  // the records
    int m_nMaxPredictions;              // capacity of m_pPredictions
    int m_nNumPredictions;              // valid records
    int m_nFirstVisible;                // index of the first shown record
    int m_nNumVisible;                  // shown records
};
