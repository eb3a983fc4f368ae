// Spelling suggestions: see SpellSug.h.
//
// The main dictionary is walked through its word index (WordIndex.h): the
// first-letter test passes exactly for the items of the typed keys' groups
// (MetaphoneMatch) and of the typed text's prefix sums (AsciiSumMatch), so
// a query merges a few ascending runs of ordinals (up to six key groups,
// one sum run per length offered) and visits those items in the literal
// walk's id order.
#include "prediction/SpellSug.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "controller/lockmode/KXR.h"
#include "prediction/PredRecordInt.h"
#include "prediction/WordIndex.h"
#include "prediction/phonetic/LevenDist.h"
#include "store/BigramManager.h"
#include "store/TVXDict.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManWords.h"

namespace {

typedef PREDICTIONRESULTS Rec;

enum {
    kWordUnits = kPredWordUnits,  // working buffers: 45 units and a terminator
    kKeyLetters = 4,              // letters of a phonetic key
    kTypedKeys = 3,               // keys of the typed text and of its two slips at the start
    kSlipLetters = 4,             // typed letters from which the slips count
    kSlipDistance = 2,            // largest edit distance O of a word reached by a slip only
    kBagSlots = 64,               // letter-count slots of the distance bound
    kKeyCacheSlots = 4096         // slots of the key-distance cache
};

// ---------------------------------------------------------------------------
// The typed text and the walk's shared state

struct Walk {
    unsigned short lower[kWordUnits];    // the typed text lower-cased
    unsigned short reduced[kWordUnits];  // and without accents
    int L;                               // its length
    char key[kKeyLetters + 1];           // its phonetic key
    int K;                               // the key's length
    // The keys whose first letters pass the first-letter test: the typed
    // text's own, and those of the text with its first two letters
    // swapped and without its second letter (FirstLetterKeys).
    char typedKeys[kTypedKeys][kKeyLetters + 1];
    int nTypedKeys;
    int minW;                           // the shortest word length offered (ShortestOffered)
    unsigned int keyMask;               // over 4 key bytes: the first K
    unsigned char bag[kBagSlots];       // counts of the reduced units by slot
    unsigned long long typedMask;       // the slots of the reduced units
    unsigned long long typedLevels[4];  // the slots seen at least 1, 2, 3, 4 times
    // The dense test of the indexed walk (denseCommon): the typed text's
    // distinct slots numbered 0..15, one byte of two counters each.
    int denseOk;                              // at most 16 distinct slots: the test applies
    unsigned long long denseInc[2][256];      // by unit slot: 1 in the byte of its number, else 0
    unsigned long long denseTyped[2];         // the typed count of each number, by byte
    CBigramIterator *it;                      // the running iterator, or null
    int done;                                 // the iterator is past its last node
    unsigned int nodeId, nodeMain, nodeUser;  // its current node
    CPredOffer *offer;
    Rec blank;  // a zeroed record
    // Key distances already computed in this walk, by item key (a
    // direct-mapped cache; many words share a key).
    unsigned int cachedKey[kKeyCacheSlots];
    signed char cachedM[kKeyCacheSlots];  // -1: empty slot
};

// One dictionary item as the walk sees it. The heads are the first
// min(W, nHead) units of the two forms; the whole forms are read only when
// the heads do not tell.
struct Item {
    TVXDictInfo *dict;
    int index;
    unsigned int id;
    DictPosition pos;
    int W;
    const unsigned short *comp;         // comparison form, W units
    const unsigned short *reduced;      // accent-free comparison form, W units
    const unsigned short *compHead;     // the comparison form's first units
    const unsigned short *reducedHead;  // the accent-free form's first units
    int nHead;                          // units in the heads (W when they are the forms)
    unsigned long long mask;            // slots of the whole accent-free form
    char key[kKeyLetters + 1];          // stored key, terminated
};

inline unsigned short reduceUnit(unsigned short u) {
    return UCS2Map_NoAccent88591W(UCS2Map_CanonicalNoAccent(u));
}

inline int slotOf(unsigned short u) { return u & (kBagSlots - 1); }

void keyOfItem(TVXDictInfo *dict, int i, char *key) {
    memset(key, 0, kKeyLetters + 1);
    const char *stored = TVXDict_GetMetaphoneOfItem(dict, i);
    if (stored != nullptr) memcpy(key, stored, kKeyLetters);
}

// A lower bound of the edit distance O between the typed text (L units)
// and the first n units of the item's accent-free form, from letter counts:
// an edit, an exchange of two neighbours included, changes the units one
// text has beyond the other by one at most, and slots merging letters only
// lower the count. From the head alone when it holds the n units; else the
// larger of the head's units the typed text lacks and the typed units whose
// slot the whole word lacks.
inline int bitCount(unsigned long long x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (int)((x * 0x0101010101010101ull) >> 56);
}

// The typed units whose slot the whole word lacks: each costs an edit.
int missingBound(const Walk &w, unsigned long long wordMask) {
    int missing = 0;
    for (unsigned long long m = w.typedMask & ~wordMask; m != 0; m &= m - 1)
        missing += w.bag[__builtin_ctzll(m)];
    return missing;
}

int distanceBound(const Walk &w, const Item &item, int n) {
    const int nRead = std::min(n, item.nHead);
    // The units both hold, slot by slot the smaller count: level k of a
    // mask holds the slots seen at least k times (exact up to 3; a slot
    // that both hold 4 times or more is counted unit by unit).
    unsigned long long m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    for (int k = 0; k < nRead; ++k) {
        const unsigned long long bit = 1ull << slotOf(item.reducedHead[k]);
        m4 |= m3 & bit;
        m3 |= m2 & bit;
        m2 |= m1 & bit;
        m1 |= bit;
    }
    int common;
    if ((w.typedLevels[3] & m4) == 0) {
        common = bitCount(w.typedLevels[0] & m1) + bitCount(w.typedLevels[1] & m2) +
                 bitCount(w.typedLevels[2] & m3);
    } else {
        unsigned char bag[kBagSlots];
        memcpy(bag, w.bag, sizeof(bag));
        common = 0;
        for (int k = 0; k < nRead; ++k) {
            unsigned char &slot = bag[slotOf(item.reducedHead[k])];
            if (slot != 0) {
                --slot;
                ++common;
            }
        }
    }
    if (nRead == n) return std::max(w.L - common, n - common);
    return std::max(nRead - common, missingBound(w, item.mask));
}

// The distance bands alone decide against the candidate: the worst record
// and the candidate are both plain spelling suggestions, so the ranking
// reaches the bands first, and a larger edit distance than bound never
// ranks better. 1 when the candidate loses with the key distance M.
inline int losesByBand(const Rec *worst, int bound, int M) {
    if (worst == nullptr || (worst->flags & Rec::SpellSug) == 0 ||
        (worst->flags & Rec::fromPhonetic) != 0) {
        return 0;
    }
    // The edit distance bands (DistanceCompare's first four steps).
    if ((bound >= 2 && worst->O < 2) || (bound >= 3 && worst->O < 3)) return 1;
    return DistanceCompare(bound, worst->O, M, worst->M) == -1;
}

// The key distance M: the typed key against the item key cut to the typed
// key's length (the same Levenshtein distance LevenDist_CalculateA gives).
int keyDistanceOf(Walk &w, const char *itemKey) {
    // Only the first K letters count: keys that differ after them share a
    // slot.
    unsigned int packed;
    memcpy(&packed, itemKey, sizeof(packed));
    packed &= w.keyMask;
    const unsigned int slot = (packed * 2654435761u) >> 20;  // 12 bits
    if (w.cachedM[slot] >= 0 && w.cachedKey[slot] == packed) return w.cachedM[slot];
    int n = 0;
    while (n < kKeyLetters && n < w.K && itemKey[n] != 0) ++n;
    int row[kKeyLetters + 1];
    for (int j = 0; j <= n; ++j) row[j] = j;
    for (int i = 1; i <= w.K; ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= n; ++j) {
            const int up = row[j];
            row[j] = std::min(std::min(up + 1, row[j - 1] + 1),
                              diagonal + (w.key[i - 1] != itemKey[j - 1]));
            diagonal = up;
        }
    }
    w.cachedKey[slot] = packed;
    w.cachedM[slot] = (signed char)row[n];
    return row[n];
}

// How the first-letter test passes for an item.
enum { kLettersFail = 0, kLettersPass = 1, kLettersBySlip = 2 };

// The first-letter test: the typed key or the letter sums pass; else a key
// of a slip at the start passes (MetaphoneMatch), the word then offered
// only within kSlipDistance edits of the typed text (the slip and one more
// edit explain it).
int lettersTest(const Walk &w, const Item &item) {
    if (MetaphoneMatch(w.key, item.key) || AsciiSumMatch(w.lower, item.comp, w.L, item.W)) {
        return kLettersPass;
    }
    for (int k = 1; k < w.nTypedKeys; ++k) {
        if (MetaphoneMatch(w.typedKeys[k], item.key)) return kLettersBySlip;
    }
    return kLettersFail;
}

void advanceIterator(Walk &w, unsigned int id) {
    while (w.it != nullptr && !w.done && w.nodeId < id) {
        w.it->Next(&w.done, &w.nodeId, &w.nodeMain, &w.nodeUser);
    }
}

// Steps 4 to 10 of the walk for one item whose position could be formed.
// letters: how the first-letter test passes, kLettersFail when it is yet
// to be made; checkBase: a main
// item whose base frequency has not been tested yet.
//
// Offering a candidate that cannot rank before the worst record of a full
// list changes nothing, so the candidate is tested early with the smallest
// distances it may have (the ranking never prefers larger distances) and
// passed over when it loses even so; the list comes out as if every
// candidate had been offered.
void consider(Walk &w, const Item &item, int letters, int checkBase) {
    const int L = w.L, W = item.W;
    // At most one unit shorter than the typed text, or than the typed text
    // without its repeated letters.
    if (W < w.minW) return;
    // An ordinary completion.
    if (W >= L) {
        const int nHead = std::min(L, item.nHead);
        int k = 0;
        while (k < nHead && item.compHead[k] == w.lower[k]) ++k;
        if (k == nHead) {
            while (k < L && item.comp[k] == w.lower[k]) ++k;
            if (k == L) return;
        }
    }
    if (letters == kLettersFail) letters = lettersTest(w, item);
    if (letters == kLettersFail) return;
    const int nCompared = std::min(L + 1, W);
    const Rec *worst = CWordIndex::IsEnabled() ? w.offer->Worst() : nullptr;
    int bound = 0, M = -1;
    if (letters == kLettersBySlip && distanceBound(w, item, nCompared) > kSlipDistance) return;
    if (worst != nullptr) {
        // The cheapest bounds first; the key distance only when the edit
        // distance bands leave the decision to it.
        if (losesByBand(worst, missingBound(w, item.mask), 0)) return;
        bound = distanceBound(w, item, nCompared);
        if (losesByBand(worst, bound, 0)) return;
        M = keyDistanceOf(w, item.key);
        if (losesByBand(worst, bound, M)) return;
    }
    if (M < 0) M = keyDistanceOf(w, item.key);
    if (checkBase && TVXDict_GetBaseFreqOfItem(item.dict, item.index) == 0) return;
    advanceIterator(w, item.id);

    Rec r = w.blank;
    r.position = item.pos;
    r.ID = item.id;
    r.B = TVXDict_GetBaseFreqOfItem(item.dict, item.index);
    r.U = TVXDict_GetUserFreqOfItem(item.dict, item.index);
    r.flags = Rec::SpellSug;
    if (w.it != nullptr && !w.done && w.nodeId == item.id) {
        r.flags |= Rec::NW;
        r.NB = (unsigned short)w.nodeMain;
        r.NU = (unsigned short)w.nodeUser;
        r.NPW = 1;
    }
    r.M = M;
    if (worst != nullptr) {
        r.O = bound;
        if (w.offer->Loses(&r)) return;
    }
    char cut[kKeyLetters + 1];
    memcpy(cut, item.key, sizeof(cut));
    cut[std::min(w.K, (int)strlen(cut))] = 0;
    r.M = LevenDist_CalculateA(w.key, cut, w.K, (int)strlen(cut));
    r.O = LevenDist_CalculateW(w.reduced, item.reduced, L, nCompared, 1);
    if (letters == kLettersBySlip && r.O > kSlipDistance) return;
    UCS2_A2U(cut, r.key);
    w.offer->Offer(&r);
}

// The literal walk over one dictionary's items in id order.
void walkDictionary(Walk &w, TVXDictInfo *dict, int isMain) {
    const int n = TVXDict_GetItemCount(dict);
    unsigned short comp[kWordUnits], reduced[kWordUnits];
    for (int k = 0; k < n; ++k) {
        Item item;
        item.dict = dict;
        item.index = TVXDict_GetItemInIDOrderAt(dict, k);
        item.pos = kNoDictPosition;
        if (!TVXDictMan_Handles2Pos(dict, item.index, &item.pos)) {
            Dbg1("Couldn't convert using TVXDictMan_Handles2Pos()\n");
            continue;
        }
        if (isMain ? TVXDict_GetBaseFreqOfItem(dict, item.index) == 0
                   : TVXDict_IsItemSpelling(dict, item.index)) {
            continue;
        }
        item.id = TVXDict_GetIDOfItem(dict, item.index);
        advanceIterator(w, item.id);
        const unsigned short *word = TVXDict_GetWStringOfItem(dict, item.index);
        if (word == nullptr) continue;
        item.W = (int)UCS2_StrLen(word);
        if (item.W >= kWordUnits) {
            // Longer than any working buffer: passed over.
            Dbg1("!!!!! word greater than MAXCONLEN: %lS\n", word);
            continue;
        }
        const int bLower = TVXDict_IsItemUpCase(dict, item.index);
        item.mask = 0;
        for (int u = 0; u < item.W; ++u) {
            comp[u] = bLower ? UCS2_ToLower(word[u]) : word[u];
            reduced[u] = reduceUnit(comp[u]);
            item.mask |= 1ull << slotOf(reduced[u]);
        }
        item.comp = item.compHead = comp;
        item.reduced = item.reducedHead = reduced;
        item.nHead = item.W;
        keyOfItem(dict, item.index, item.key);
        consider(w, item, kLettersFail, 0);
    }
}

// ---------------------------------------------------------------------------
// The indexed walk over the main dictionary

// An ascending run of ordinals: a key group (slots side by side) or the
// entries of one prefix sum (ordinals in the sum values).
struct Run {
    const CWordIndex *wi;
    int slot, slotEnd;                         // a key group's slots
    const unsigned long long *sums, *sumsEnd;  // or a sum run's values
    int slip;  // a key group only a slip's key reaches (kLettersBySlip)
    int done() const { return sums != nullptr ? sums == sumsEnd : slot == slotEnd; }
    unsigned int ordinal() const {
        return sums != nullptr ? (unsigned int)(*sums & 0xFFFFFFFFu) : wi->OrdinalOfSlot(slot);
    }
    int currentSlot() const {
        return sums != nullptr ? wi->SlotOfOrdinal((unsigned int)(*sums & 0xFFFFFFFFu)) : slot;
    }
    void next() {
        if (sums != nullptr)
            ++sums;
        else
            ++slot;
    }
};

// The largest edit distance O with which a plain suggestion may still rank
// before worst (losesByBand with the key distance left open): 1 or 2, or
// kWordUnits when the edit distance bands cannot decide, there is no worst
// record yet, or it is no plain suggestion.
int maxDistanceOf(const Rec *worst) {
    if (worst == nullptr || (worst->flags & Rec::SpellSug) == 0 ||
        (worst->flags & Rec::fromPhonetic) != 0) {
        return kWordUnits;
    }
    if (worst->O < 2) return 1;
    if (worst->O < 3) return 2;
    return kWordUnits;
}

// The units the typed text and the first n units (n <= the dense units) of
// the accent-free form of a slot hold in common, counted by letter slot as
// distanceBound counts them: the typed slots' counters add up the word's
// units, and each counter is then held at the typed count. The counters
// stay below 128 (n <= 16), so one subtraction per byte compares them.
inline int heldCount(unsigned long long counts, unsigned long long typed) {
    const unsigned long long high = 0x8080808080808080ull;
    // The high bit of a byte: the word's count reaches the typed count.
    const unsigned long long reached = ((counts | high) - typed) & high;
    const unsigned long long pick = (reached >> 7) * 0xFF;
    const unsigned long long common = (typed & pick) | (counts & ~pick);
    return (int)((common * 0x0101010101010101ull) >> 56);
}

inline int denseCommon(const Walk &w, const unsigned char *head, int n) {
    unsigned long long counts = 0, counts2 = 0;
    for (int k = 0; k < n; ++k) {
        counts += w.denseInc[0][head[k]];
        counts2 += w.denseInc[1][head[k]];
    }
    return heldCount(counts, w.denseTyped[0]) +
           (w.denseTyped[1] != 0 ? heldCount(counts2, w.denseTyped[1]) : 0);
}

// 1 when the candidate at slot cannot rank before the worst record, from
// its length and the letter counts of its compared units alone (the first
// tests of consider, with maxO from maxDistanceOf); 0 when later tests must
// tell. *bound: a lower bound of the candidate's edit distance O, 0 when
// none is known.
inline int denseLoses(const Walk &w, const CWordIndex &wi, int slot, int maxO, int *bound) {
    *bound = 0;
    const int W = wi.LengthOfSlot(slot);
    if (W < w.minW) return 1;
    const int n = std::min(w.L + 1, W);
    if (!w.denseOk || n > kWordIndexDenseUnits) return 0;
    *bound = std::max(w.L, n) - denseCommon(w, wi.DenseHeadOfSlot(slot), n);
    return *bound > maxO;
}

// The worst record as tiesLose compares against it: a plain spelling
// suggestion (neither phonetic nor outside the vocabulary), with its
// filler mark.
struct PlainWorst {
    const Rec *rec;  // null: the worst record is none such
    int filler;
};

PlainWorst plainWorstOf(const Rec *worst) {
    PlainWorst p = {nullptr, 0};
    if (worst != nullptr && (worst->flags & Rec::SpellSug) != 0 &&
        (worst->flags & (Rec::fromPhonetic | Rec::BackDict)) == 0) {
        p.rec = worst;
        p.filler = worst->position != kNoDictPosition && TVXDictMan_IsFiller(worst->position);
    }
    return p;
}

// 1 when the main-dictionary candidate at slot, offered as a spelling
// suggestion with an edit distance of at least bound, cannot rank before
// the plain worst record: ComparePredictions for the two records, rule by
// rule as it reaches a plain suggestion against another (the spelling
// bands, the next-word mark and frequencies, the filler mark, the user and
// base frequencies), read from the dictionary and the bigram iterator
// without forming the record. 0 when the candidate may take a place and
// consider must tell. A main item of base frequency 0 is never offered.
int tiesLose(Walk &w, const CWordIndex &wi, TVXDictInfo *dict, int slot, int bound,
             const PlainWorst &worst) {
    const Rec &r = *worst.rec;
    const WordIndexDense &e = wi.DenseOfSlot(slot);
    char key[kKeyLetters + 1] = {0};
    memcpy(key, e.key, kKeyLetters);
    const int d = DistanceCompare(bound, r.O, keyDistanceOf(w, key), r.M);
    if (d != 0) return d != 1;
    const unsigned short B = TVXDict_GetBaseFreqOfItem(dict, e.index);
    if (B == 0) return 1;
    advanceIterator(w, e.id);
    const int next = w.it != nullptr && !w.done && w.nodeId == e.id;
    const int rNext = (r.flags & Rec::NW) != 0;
    if (next != rNext) return !next;
    if (next) {
        if (r.NPW != 1) return r.NPW > 1;
        const int sum = (unsigned short)w.nodeMain + (unsigned short)w.nodeUser;
        return !(sum > r.NB + r.NU);
    }
    const int filler = TVXDictMan_IsFiller((DictPosition)e.index);
    if (filler != worst.filler) return !filler;
    const unsigned short U = TVXDict_GetUserFreqOfItem(dict, e.index);
    if ((U != 0) != (r.U != 0)) return U == 0;
    return !(B + U > r.B + r.U);
}

// Adds the key group of first unless a run of it is there already.
void addKeyRun(const CWordIndex &wi, Run *runs, int *nRuns, unsigned char first, int slip,
               unsigned char *added, int *nAdded) {
    for (int k = 0; k < *nAdded; ++k) {
        if (added[k] == first) return;
    }
    added[(*nAdded)++] = first;
    int a, b;
    wi.KeyGroup(first, &a, &b);
    if (a != b) runs[(*nRuns)++] = Run{&wi, a, b, nullptr, nullptr, slip};
}

// 0 when the sums cannot be told (no memory).
int addSumRun(CWordIndex &wi, Run *runs, int *nRuns, int p, unsigned long long sum, int whole) {
    const unsigned long long *a, *b;
    if (!wi.SumRun(p, sum, whole, &a, &b)) return 0;
    if (a != b) runs[(*nRuns)++] = Run{&wi, 0, 0, a, b, 0};
    return 1;
}

// Visits, in id order, the main items that pass the first-letter test:
// those of the typed keys' groups (MetaphoneMatch) and those whose first
// min(L, W) units have the typed text's sum (AsciiSumMatch).
//
// A key group holds thousands of words, nearly all of which lose against
// the worst record once the list is full. Between two offers the worst
// record stays the same, so each run is walked on its own up to the next
// ordinal of another run, and its candidates are first tested from the
// index's dense by-slot data alone (length, letter counts, key, item and
// id: denseLoses, tiesLose); only the others are formed and go through
// consider.
//
// 0, before any item is visited, when the index cannot tell the runs (no
// memory); 1 after the walk.
int walkIndex(Walk &w, CWordIndex &wi, TVXDictInfo *dict) {
    // Up to two key groups per typed key, the sum run of the typed length
    // and one per shorter length offered.
    Run runs[2 * kTypedKeys + kWordUnits];
    int nRuns = 0;
    unsigned char added[2 * kTypedKeys];
    int nAdded = 0;
    // The typed key's groups first, so that a group both it and a slip's
    // key reach is no slip group.
    for (int k = 0; k < w.nTypedKeys; ++k) {
        const unsigned char first = (unsigned char)w.typedKeys[k][0];
        addKeyRun(wi, runs, &nRuns, first, k > 0, added, &nAdded);
        if (first == 'W') addKeyRun(wi, runs, &nRuns, 'R', k > 0, added, &nAdded);
        if (first == 'K') addKeyRun(wi, runs, &nRuns, 'N', k > 0, added, &nAdded);
    }
    // Words of at least L units with the typed sum over L units, and words
    // of p < L units (from the shortest offered) with the sum of the typed
    // text's first p.
    unsigned long long sum = 0;
    for (int u = 0; u < w.L; ++u) sum += w.lower[u];
    if (!addSumRun(wi, runs, &nRuns, w.L, sum, 0)) return 0;
    for (int p = w.L - 1; p >= std::max(w.minW, 1); --p) {
        sum -= w.lower[p];
        if (!addSumRun(wi, runs, &nRuns, p, sum, 1)) return 0;
    }

    unsigned int last = 0xFFFFFFFFu;
    int maxO = maxDistanceOf(w.offer->Worst());
    PlainWorst plain = plainWorstOf(w.offer->Worst());
    for (;;) {
        // The smallest ordinal left in any run, and the next smallest of
        // the other runs: up to it, the run is walked on its own.
        int best = -1;
        unsigned int bestOrd = 0, limit = 0xFFFFFFFFu;
        for (int r = 0; r < nRuns; ++r) {
            if (runs[r].done()) continue;
            const unsigned int ordinal = runs[r].ordinal();
            if (best < 0 || ordinal < bestOrd) {
                if (best >= 0) limit = bestOrd;
                best = r;
                bestOrd = ordinal;
            } else {
                limit = std::min(limit, ordinal);
            }
        }
        if (best < 0) break;
        Run &run = runs[best];
        // Passing over candidates offers nothing, so the worst record and
        // with it maxO stay as they are.
        // A slip group's item below the other runs' next ordinal is in no
        // other run: only the slip's key passes its first-letter test.
        // One at the limit may be in a sum run too; consider tells.
        int slot = -1, letters = kLettersPass;
        for (; !run.done() && run.ordinal() <= limit; run.next()) {
            const unsigned int ordinal = run.ordinal();
            if (ordinal == last) continue;
            last = ordinal;
            const int candidate = run.currentSlot();
            const int bySlip = run.slip && ordinal < limit;
            int bound;
            if (denseLoses(w, wi, candidate, bySlip ? std::min(maxO, (int)kSlipDistance) : maxO,
                           &bound)) {
                continue;
            }
            if (plain.rec != nullptr && tiesLose(w, wi, dict, candidate, bound, plain)) continue;
            slot = candidate;
            letters = bySlip ? kLettersBySlip : (run.slip ? kLettersFail : kLettersPass);
            run.next();
            break;
        }
        if (slot < 0) continue;

        // The typed units whose slot the word's first units lack: a bound
        // read from one word of memory, when those units hold the compared
        // ones.
        const Rec *worst = w.offer->Worst();
        if (worst != nullptr && w.L + 1 <= kWordIndexMaskUnits &&
            losesByBand(worst, missingBound(w, wi.HeadMaskOfSlot(slot)), 0)) {
            continue;
        }
        const WordIndexEntry &e = wi.Entry(slot);
        Item item;
        item.dict = dict;
        item.index = e.index;
        item.id = e.id;
        item.pos = (DictPosition)e.index;
        item.W = e.W;
        item.comp = wi.Comp(e);
        item.reduced = wi.Reduced(e);
        item.compHead = e.compHead;
        item.reducedHead = e.reducedHead;
        item.nHead = std::min(e.W, (int)kWordIndexInlineUnits);
        item.mask = e.mask;
        memcpy(item.key, e.key, sizeof(item.key));
        consider(w, item, letters, 1);
        maxO = maxDistanceOf(w.offer->Worst());
        plain = plainWorstOf(w.offer->Worst());
    }
    return 1;
}

}  // namespace

int MetaphoneMatch(const char *typedKey, const char *wordKey) {
    if (typedKey == nullptr || wordKey == nullptr || typedKey[0] == 0 || wordKey[0] == 0) return 0;
    return typedKey[0] == wordKey[0] || (typedKey[0] == 'W' && wordKey[0] == 'R') ||
           (typedKey[0] == 'K' && wordKey[0] == 'N');
}

int FirstLetterKeys(const unsigned short *text, char keys[][5]) {
    if (text == nullptr || text[0] == 0) return 0;
    const int L = (int)UCS2_StrLen(text);
    if (L >= kWordUnits) return 0;
    unsigned short variant[kWordUnits];
    int n = 0;
    for (int v = 0; v < kTypedKeys; ++v) {
        // 0: as typed; 1: the first two letters swapped; 2: the second
        // letter left out. The slips need four letters or more: with fewer
        // the letters after a slip are too few to tell a word by, and a
        // short text's slip keys would let whole key groups through.
        if (v > 0 && L < kSlipLetters) continue;
        int m = 0;
        for (int u = 0; u < L; ++u) {
            if (v == 2 && u == 1) continue;
            variant[m++] = text[u];
        }
        variant[m] = 0;
        if (v == 1) std::swap(variant[0], variant[1]);
        char key[8] = {0};
        TVXDictMan_CalculateMetaphone(kKeyLetters, variant, key);
        key[kKeyLetters] = 0;
        if (key[0] == 0) continue;
        int seen = 0;
        for (int k = 0; k < n; ++k) seen |= keys[k][0] == key[0];
        if (v == 0 || !seen) memcpy(keys[n++], key, kKeyLetters + 1);
    }
    return n;
}

int ShortestOffered(const unsigned short *text) {
    if (text == nullptr) return 0;
    const int L = (int)UCS2_StrLen(text);
    int extra = 0;
    for (int i = 1; i < L;) {
        // The longest run of at least two letters at i that repeats the
        // letters just before it.
        int repeat = 0;
        for (int k = std::min(i, L - i); k >= 2 && repeat == 0; --k) {
            if (memcmp(text + i - k, text + i, (size_t)k * sizeof(unsigned short)) == 0) repeat = k;
        }
        extra += repeat;
        i += std::max(repeat, 1);
    }
    return std::max(L - 1 - extra, 0);
}

int AsciiSumMatch(const unsigned short *text1, const unsigned short *text2, int length1,
                  int length2) {
    if (text1 == nullptr || text2 == nullptr) return 0;
    const int n = std::min(length1, length2);
    long long sum1 = 0, sum2 = 0;
    for (int k = 0; k < n; ++k) {
        sum1 += text1[k];
        sum2 += text2[k];
    }
    return sum1 == sum2;
}

int GenerateSpellingSuggestions(unsigned int prevWordId, const unsigned short *context,
                                int usePrevious, int spellingOn, PREDICTIONRESULTS *list,
                                unsigned int capacity, unsigned int *count) {
    TVXDictInfo *mainDict = TVXDictMan_GetMainDict();
    Dbg1(
        "Starting GenerateSpellingSuggestions: word=%lS bUsePrevious=%d bUseMain=%d "
        "dwMaxPredictions=%d\n",
        context != nullptr ? context : UCS2_L(""), usePrevious, spellingOn, (int)capacity);
    if (context == nullptr || context[0] == 0 || list == nullptr || count == nullptr) return 0;
    Walk w;
    w.L = (int)UCS2_StrLen(context);
    if (w.L >= kWordUnits) {
        Dbg1("*$*$*$*$ GenerateSpellingSuggestions> conlen (%d)>MAXCONLEN context=%lS\n", w.L,
             context);
        return 0;
    }
    if (mainDict == nullptr) return 0;

    for (int u = 0; u <= w.L; ++u) {
        w.lower[u] = UCS2_ToLower(context[u]);
        w.reduced[u] = u < w.L ? reduceUnit(w.lower[u]) : 0;
    }
    char key[8] = {0};
    TVXDictMan_CalculateMetaphone(kKeyLetters, w.reduced, key);
    memcpy(w.key, key, kKeyLetters);
    w.key[kKeyLetters] = 0;
    w.K = (int)strlen(w.key);
    w.nTypedKeys = FirstLetterKeys(w.reduced, w.typedKeys);
    // Letters that begin a word of the main dictionary are taken as typed:
    // a slip at the start is assumed only for a text that no word begins
    // with (so that the common keystrokes, the beginnings of words, pay
    // nothing for the slips).
    int begun = -1;
    if (w.nTypedKeys > 1 && TVXDict_FindItem(mainDict, w.lower, &begun) && begun >= 0) {
        w.nTypedKeys = 1;
    }
    w.minW = ShortestOffered(w.lower);
    unsigned char keyBytes[kKeyLetters] = {0};
    memset(keyBytes, 0xFF, (size_t)w.K);
    memcpy(&w.keyMask, keyBytes, sizeof(w.keyMask));
    Dbg1("string: %lS metaphone: %s metalen=%d\n", w.lower, w.key, w.K);
    memset(w.bag, 0, sizeof(w.bag));
    w.typedMask = 0;
    memset(w.typedLevels, 0, sizeof(w.typedLevels));
    for (int u = 0; u < w.L; ++u) {
        const int slot = slotOf(w.reduced[u]);
        ++w.bag[slot];
        w.typedMask |= 1ull << slot;
        if (w.bag[slot] <= 4) w.typedLevels[w.bag[slot] - 1] |= 1ull << slot;
    }
    memset(w.denseInc, 0, sizeof(w.denseInc));
    w.denseTyped[0] = w.denseTyped[1] = 0;
    w.denseOk = bitCount(w.typedMask) <= 16;
    if (w.denseOk) {
        int number = 0;
        for (unsigned long long m = w.typedMask; m != 0; m &= m - 1, ++number) {
            const int slot = __builtin_ctzll(m);
            w.denseInc[number / 8][slot] = 1ull << (8 * (number % 8));
            w.denseTyped[number / 8] |= (unsigned long long)w.bag[slot] << (8 * (number % 8));
        }
    }

    w.it = nullptr;
    w.done = 1;
    w.nodeId = w.nodeMain = w.nodeUser = 0;
    CBigramIterator *pairs = TVXDictMan_GetBigramIterator();
    if (usePrevious && pairs != nullptr &&
        pairs->Init(TVXDictMan_GetBigramManager(), TVXDictMan_GetBigramAdaptationManager(),
                    prevWordId)) {
        w.it = pairs;
        w.it->Next(&w.done, &w.nodeId, &w.nodeMain, &w.nodeUser);
    }
    CPredOffer offer(list, capacity, count);
    w.offer = &offer;
    memset(&w.blank, 0, sizeof(w.blank));
    memset(w.cachedM, -1, sizeof(w.cachedM));

    CWordIndex *wi = CWordIndex::ForMainDict(mainDict);
    if (wi == nullptr || !walkIndex(w, *wi, mainDict)) walkDictionary(w, mainDict, 1);
    TVXDictInfo *userDict = TVXDictMan_GetUserDict();
    if (userDict != nullptr && KXR_IsAllowed(kKXRUserAddedWords)) walkDictionary(w, userDict, 0);

    if (w.it != nullptr) w.it->DeInit();
    Dbg1("Finished GenerateSpellingSuggestions\n");
    return 1;
}
