// Edit distance: see LevenDist.h.
#include "prediction/phonetic/LevenDist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MapCommon/Dbg.h"

// The process-wide engine; its scratch buffer is allocated during static
// initialisation and freed at exit.
CLevenDistW g_oLevenDist;

// Number of units before the terminator of a string of any unit type; a
// null string is empty.
template <typename Unit>
static int unitCount(const Unit *text) {
    if (text == nullptr) return 0;
    int nUnits = 0;
    while (text[nUnits] != 0 && nUnits < INT32_MAX) ++nUnits;
    return nUnits;
}

// The distance over units of type Unit. scratch may be null.
template <typename Unit>
static int distance(const Unit *s, const Unit *t, int n, int m, int transposition, int32_t *scratch,
                    int32_t nScratchBytes, const char *function) {
    // A null pointer overrides even a positive length, so the loops below never read through it.
    if (n < 0 || s == nullptr) n = unitCount(s);
    if (m < 0 || t == nullptr) m = unitCount(t);
    // Against an empty text every unit is one insertion or deletion, so no matrix is needed.
    if (n == 0) return m;
    if (m == 0) return n;

    // (n + 1) x (m + 1) fits in 64 bits for any two int lengths; only the
    // byte count can pass what malloc can be asked for.
    const size_t nCells = (static_cast<size_t>(n) + 1) * (static_cast<size_t>(m) + 1);
    int32_t *matrix = nullptr;
    int32_t *allocated = nullptr;
    // The limit is strict: texts of 19 and 18 units need 20 x 19 cells, 1520 bytes, and use the
    // scratch buffer, while 19 and 19 need exactly 1600 bytes and are allocated.
    if (scratch != nullptr && nCells * sizeof(int32_t) < static_cast<size_t>(nScratchBytes)) {
        matrix = scratch;
    } else {
        if (nCells <= SIZE_MAX / sizeof(int32_t)) {
            allocated = static_cast<int32_t *>(malloc(nCells * sizeof(int32_t)));
        }
        if (allocated == nullptr) {
            Dbg1("[Failed] %s: no memory for a %d x %d distance matrix.\n", function, n + 1, m + 1);
            return n > m ? n : m;
        }
        matrix = allocated;
    }

    // Border cells: turning i units into none takes i edits, and none into j takes j. The matrix
    // is not cleared and may hold an earlier call's values, so these must be written before the
    // loops read them.
    for (int i = 0; i <= n; ++i) CLevenDistW::PutAt(matrix, i, 0, n, i);
    for (int j = 0; j <= m; ++j) CLevenDistW::PutAt(matrix, 0, j, n, j);

    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= m; ++j) {
            const int cost = s[i - 1] == t[j - 1] ? 0 : 1;
            // Deletion, insertion, then match or substitution. Ascending i and j ensure that all
            // three neighbours are already final.
            int cell = CLevenDistW::Minimum(CLevenDistW::GetAt(matrix, i - 1, j, n) + 1,
                                            CLevenDistW::GetAt(matrix, i, j - 1, n) + 1,
                                            CLevenDistW::GetAt(matrix, i - 1, j - 1, n) + cost);
            // The tests on i and j come first because they keep both the units two back and cell
            // (i - 2, j - 2) in range.
            if (transposition != 0 && i > 1 && j > 1 && s[i - 1] == t[j - 2] &&
                s[i - 2] == t[j - 1]) {
                // For "ab" and "ba" the three ordinary edits give 2, but cell (0, 0) + 1 gives 1.
                // When all four units are equal cost is 0, so exchanging identical units is free.
                const int exchanged = CLevenDistW::GetAt(matrix, i - 2, j - 2, n) + cost;
                if (exchanged < cell) cell = exchanged;
            }
            CLevenDistW::PutAt(matrix, i, j, n, cell);
        }
    }

    const int result = CLevenDistW::GetAt(matrix, n, m, n);
    // Null when the scratch buffer was used, which free ignores; the result had to be read before
    // this.
    free(allocated);
    return result;
}

CLevenDistW::CLevenDistW() : m_pnScratch(nullptr), m_nScratchBytes(0) {
    m_pnScratch = static_cast<int32_t *>(malloc(kLevenDistScratchBytes));
    // The size stays 0 when the allocation fails, and distance then allocates for each call.
    if (m_pnScratch != nullptr) m_nScratchBytes = kLevenDistScratchBytes;
}

CLevenDistW::~CLevenDistW() {
    free(m_pnScratch);
    m_pnScratch = nullptr;
    m_nScratchBytes = 0;
}

int CLevenDistW::CalculateW(const unsigned short *s, const unsigned short *t, int n, int m,
                            int transposition) {
    return distance(s, t, n, m, transposition, m_pnScratch, m_nScratchBytes,
                    "CLevenDistW::CalculateW");
}

int CLevenDistW::CalculateA(const char *s, const char *t, int n, int m) {
    // Bytes are only compared for equality, so the signedness of char does not matter.
    return distance(s, t, n, m, 0, m_pnScratch, m_nScratchBytes, "CLevenDistW::CalculateA");
}

int CLevenDistW::Minimum(int a, int b, int c) {
    int smallest = a < b ? a : b;
    return c < smallest ? c : smallest;
}

int32_t *CLevenDistW::GetCellPointer(int32_t *matrix, int i, int j, int n) {
    // Widened before multiplying, so that a large matrix does not overflow int. With n = 3, cell
    // (2, 1) is at 2 + 1 x 4 = 6.
    return matrix + static_cast<size_t>(i) + static_cast<size_t>(j) * (static_cast<size_t>(n) + 1);
}

int32_t CLevenDistW::GetAt(const int32_t *matrix, int i, int j, int n) {
    // The cast only lets reads share the address calculation; nothing is written through it.
    return *GetCellPointer(const_cast<int32_t *>(matrix), i, j, n);
}

void CLevenDistW::PutAt(int32_t *matrix, int i, int j, int n, int32_t value) {
    *GetCellPointer(matrix, i, j, n) = value;
}

int LevenDist_CalculateW(const unsigned short *s, const unsigned short *t, int n, int m,
                         int transposition) {
    return g_oLevenDist.CalculateW(s, t, n, m, transposition);
}

int LevenDist_CalculateA(const char *s, const char *t, int n, int m) {
    return g_oLevenDist.CalculateA(s, t, n, m);
}
