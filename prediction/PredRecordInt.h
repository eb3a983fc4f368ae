// Internal to the prediction engine's sources (candidate generation and
// spelling suggestions): offering many candidates to one bounded list in a
// row. Not for other folders.
//
// A source may offer thousands of candidates per keystroke, nearly all of
// which lose against the worst record of a full list. While the list does
// not change its worst record does not change either, so the offer keeps it
// and tests a plain candidate against it before the full offer; the list
// ends up exactly as with AddTopFrequenciesToPredictionList for every
// candidate.
#pragma once

#include "prediction/PredRecord.h"
#include "prediction/WordIndex.h"

class CPredOffer {
public:
    CPredOffer(PREDICTIONRESULTS *list, unsigned int capacity, unsigned int *count)
        : m_list(list), m_capacity(capacity), m_count(count), m_worst(-1) {}

    // The worst record of the full list (as AddTopFrequenciesToPredictionList
    // finds it), or null while the list has room.
    const PREDICTIONRESULTS *Worst() {
        if (*m_count < m_capacity || *m_count == 0) return nullptr;
        if (m_worst < 0) {
            unsigned int worst = 0;
            for (unsigned int i = 1; i < *m_count; ++i) {
                if (ComparePredictions(&m_list[worst], &m_list[i]) == 1) worst = i;
            }
            m_worst = (int)worst;
        }
        return &m_list[m_worst];
    }

    // 1 when offering candidate can change nothing: the list is full, the
    // candidate cannot replace a duplicate (it is neither a companion word
    // nor phonetic) and it does not rank before the worst record. The
    // fields the ranking reads must be final; the word need not be filled.
    // Always 0 while the shortcuts are off (CWordIndex::SetEnabled).
    int Loses(const PREDICTIONRESULTS *candidate) {
        if (!CWordIndex::IsEnabled()) return 0;
        if ((candidate->flags & (PREDICTIONRESULTS::DT | PREDICTIONRESULTS::fromPhonetic)) != 0)
            return 0;
        const PREDICTIONRESULTS *worst = Worst();
        return worst != nullptr && ComparePredictions(candidate, worst) != 1;
    }

    // AddTopFrequenciesToPredictionList, skipped when the candidate Loses.
    void Offer(PREDICTIONRESULTS *candidate) {
        if (Loses(candidate)) return;
        AddTopFrequenciesToPredictionList(candidate, m_list, m_capacity, m_count);
        m_worst = -1;
    }

    int IsFull() const { return *m_count >= m_capacity; }

private:
    PREDICTIONRESULTS *m_list;
    unsigned int m_capacity;
    unsigned int *m_count;
    int m_worst;  // index of the worst record while the list is unchanged, else -1
};
