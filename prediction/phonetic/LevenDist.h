// Edit distance (Levenshtein, optionally with adjacent transpositions)
// between two texts, for flexible spelling: how many single-character
// insertions, deletions and substitutions (and, when asked, exchanges of two
// neighbouring characters) turn one text into the other.
//
// Design. The distance is computed over a matrix of (n + 1) x (m + 1) 32-bit
// cells for texts of n and m units; cell (i, j) lies at index
// i + j x (n + 1), so a column holds n + 1 cells. Distances are computed many
// times per keystroke, so each engine owns a scratch buffer (1600 bytes, 400
// cells, for the process-wide engine) and uses it whenever the matrix needs
// strictly fewer bytes than it holds; a larger matrix is allocated for the
// call and freed at its end.
//
// Characters are compared as whole units: 16-bit units by CalculateW, bytes
// by CalculateA. Nothing pairs surrogates or folds case or accents.
//
// The scratch buffer is shared by all callers of one engine: an engine (and
// so g_oLevenDist) is used from one thread only, the main thread.
#pragma once

#include <cstdint>

// Size of the process-wide engine's scratch buffer, in bytes (400 cells).
enum { kLevenDistScratchBytes = 1600 };

class CLevenDistW {
public:
    // Creates an engine with a scratch buffer of kLevenDistScratchBytes
    // bytes, owned and freed by the engine. When the buffer cannot be
    // allocated the engine still works and allocates a matrix per call.
    CLevenDistW();
    ~CLevenDistW();
    CLevenDistW(const CLevenDistW &) = delete;
    CLevenDistW &operator=(const CLevenDistW &) = delete;

    // Edit distance between the first n units of s and the first m units of
    // t (the caller guarantees that they exist); a negative n or m means the
    // whole string up to its terminator, and a null string counts as empty.
    // A nonzero transposition also counts an exchange of two adjacent units
    // as one edit. Returns the distance, at most max(n, m). There is no
    // failure result: when a matrix larger than the scratch buffer cannot be
    // allocated, a "[Failed] " line is traced on channel 1 and max(n, m), the
    // largest distance possible, is returned.
    int CalculateW(const unsigned short *s, const unsigned short *t, int n, int m,
                   int transposition);

    // The same for 8-bit strings (n and m in bytes), without transposition.
    int CalculateA(const char *s, const char *t, int n, int m);

    // The smallest of three values.
    static int Minimum(int a, int b, int c);

    // Address, value and store of cell (i, j) of a matrix whose columns hold
    // n + 1 cells (index i + j x (n + 1)). The caller guarantees that the
    // cell lies inside the matrix.
    static int32_t *GetCellPointer(int32_t *matrix, int i, int j, int n);
    static int32_t GetAt(const int32_t *matrix, int i, int j, int n);
    static void PutAt(int32_t *matrix, int i, int j, int n, int32_t value);

private:
    // Scratch matrix used when a call's matrix fits; owned; null when its
    // allocation failed.
    int32_t *m_pnScratch;
    // Size of m_pnScratch in bytes; 0 when there is none.
    int32_t m_nScratchBytes;
};

// The process-wide engine, created before the program's main work and
// destroyed at process exit. Main thread only.
extern CLevenDistW g_oLevenDist;

// Forward to g_oLevenDist.CalculateW and g_oLevenDist.CalculateA (same
// arguments, units and results). Main thread only.
int LevenDist_CalculateW(const unsigned short *s, const unsigned short *t, int n, int m,
                         int transposition);
int LevenDist_CalculateA(const char *s, const char *t, int n, int m);
