// Prediction manager: see PredictionManager.h.
#include "prediction/PredictionManager.h"

#include <new>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"

// Owns a heap array of prediction records, with a count of valid records and a shown window given
// as a first index and a length. Init has to succeed before anything can be stored. Records then
// enter through InsertPrediction, or the caller fills the array and reports the number to
// SetNumPredictions. Slots of the window are translated to array indexes, and SortAlpha reorders
// the records in place.
CPredictionManager::~CPredictionManager() { DeInit(); }

int CPredictionManager::Init(int capacity) {
    // Leaves the pointer null, so the test below catches a capacity of 0 or less as well as a
    // failed allocation.
    DeInit();
    if (capacity > 0) m_pPredictions = new (std::nothrow) PREDICTIONRESULTS[capacity]();
    if (m_pPredictions == nullptr) {
        Dbg1("CPredictionManager::Init> Couldn't allocate m_pPredictions (%d)\n", capacity);
        return 0;
    }
    m_nMaxPredictions = capacity;
    return 1;
}

int CPredictionManager::DeInit() {
    delete[] m_pPredictions;
    // Deleting a null pointer does nothing, so DeInit may run repeatedly or before Init.
    m_pPredictions = nullptr;
    m_nMaxPredictions = 0;
    m_nNumPredictions = 0;
    m_nFirstVisible = 0;
    m_nNumVisible = 0;
    return 1;
}

void CPredictionManager::Clear() { m_nNumPredictions = 0; }

void CPredictionManager::SetNumPredictions(int count) {
    if (count < 0) count = 0;
    m_nNumPredictions = count < m_nMaxPredictions ? count : m_nMaxPredictions;
}

int CPredictionManager::SetVisiblePredictions(int first, int count) {
    if (first < 0) return 0;
    const bool emptyWindow = first == 0 && count == 0;
    // Subtracting avoids the overflow that first + count could cause. With 10 records and first 7,
    // a count of 3 passes and 4 does not.
    const bool inside = first < m_nNumPredictions && count <= m_nNumPredictions - first;
    if (!emptyWindow && !inside) return 0;
    m_nFirstVisible = first;
    m_nNumVisible = count;
    return 1;
}

int CPredictionManager::GetVisiblePredictionAtPosition(int slot, int *indexOut) const {
    if (indexOut == nullptr || slot < 0 || slot >= m_nNumVisible) return 0;
    *indexOut = m_nFirstVisible + slot;
    return 1;
}

int CPredictionManager::InsertPrediction(int index, const PREDICTIONRESULTS *record) {
    // An index equal to a full array's capacity would store the record
    // past the array's end; the record is the one that falls off, so
    // nothing changes.
    if (record == nullptr || m_pPredictions == nullptr || index < 0 || index > m_nNumPredictions ||
        index >= m_nMaxPredictions) {
        Dbg1("CPredictionManager::InsertPrediction> insertion point out of range: %d\n", index);
        return 0;
    }
    // The slot the shift fills: with capacity 5, it is 3 for three records, but 4 for five, whose
    // last record is overwritten.
    int last = m_nNumPredictions < m_nMaxPredictions ? m_nNumPredictions : m_nMaxPredictions - 1;
    // Runs downwards so that each record is copied before its slot is overwritten.
    for (int i = last; i > index; --i) m_pPredictions[i] = m_pPredictions[i - 1];
    m_pPredictions[index] = *record;
    if (m_nNumPredictions < m_nMaxPredictions) ++m_nNumPredictions;
    return 1;
}

void CPredictionManager::SortAlphaRange(PREDICTIONRESULTS *records, int count) {
    if (records == nullptr) return;
    for (int i = 0; i < count; ++i) {
        int smallest = i;
        for (int j = i + 1; j < count; ++j) {
            if (UCS2_StrCaseCmp(records[j].word, records[smallest].word) < 0) smallest = j;
        }
        // This exchange can carry a record past another with an equal word, so equal words keep no
        // particular order.
        if (smallest != i) {
            PREDICTIONRESULTS swap = records[i];
            records[i] = records[smallest];
            records[smallest] = swap;
        }
    }
}

int CPredictionManager::SortAlpha() {
    if (m_pPredictions == nullptr || m_nNumVisible <= 1) return 1;
    SortAlphaRange(m_pPredictions + m_nFirstVisible, m_nNumVisible);
    return 1;
}

int CPredictionManager::Swap(int a, int b) {
    // Before Init the count is 0, so this also keeps the null array from being read.
    if (a < 0 || b < 0 || a >= m_nNumPredictions || b >= m_nNumPredictions) return 0;
    PREDICTIONRESULTS swap = m_pPredictions[a];
    m_pPredictions[a] = m_pPredictions[b];
    m_pPredictions[b] = swap;
    return 1;
}
