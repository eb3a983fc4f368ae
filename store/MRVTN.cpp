// Topic network: initialisation, the search and the sorting of the final
// keywords. See MRVTN.h.
#include "store/MRVTN.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/IdStrPl.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"
#include "MapCommon/UCS2Path.h"
#include "store/MRVDbMan.h"
#include "store/MRVTNInt.h"

// ---------------------------------------------------------------------------
// Module state

MRVTNState &MRVTN_State() {
    // The one state object is built on the first call and handed out by reference, so every
    // function here works on the same arrays and counters, and one search at a time can use them.
    static MRVTNState s_state = {};
    return s_state;
}

enum {
    kBasePathUnits = 1024,
    // Fields a title or seed keyword is split into for the one-seed title
    // test.
    kTitleFields = 10
};

// ---------------------------------------------------------------------------
// Comparison and merge functions

template <class A>
static int sign(A a, A b) {
    // Compares instead of subtracting, so unsigned fields cannot wrap and fractions below 1 are
    // not lost: 0.2 against 0.7 gives -1, where a difference cut to int would give 0.
    return a < b ? -1 : (a > b ? 1 : 0);
}

int MRVTN_CompKwdID(const MRVIAKwdItem *a, const MRVIAKwdItem *b) {
    return sign(a->nKwdId, b->nKwdId);
}
int MRVTN_CompDocID(const MRVIADocItem *a, const MRVIADocItem *b) {
    return sign(a->nDocId, b->nDocId);
}
// Returns 1 without touching the existing item, so a repeated keyword is dropped. Insert passes
// the merge's result on to its caller, which takes 0 as a failure.
int MRVTN_NoIncrementKwdFreq(MRVIAKwdItem *, const MRVIAKwdItem *) { return 1; }
int MRVTN_IncrementKwdFreq(MRVIAKwdItem *existing, const MRVIAKwdItem *) {
    ++existing->nFreq;
    return 1;
}
// With TopN descending: fewest documents first.
int MRVTN_CompKwdFreq(const MRVIAKwdItem *a, const MRVIAKwdItem *b) {
    // The sign is turned round because a descending TopN puts the highest item first: with 3
    // documents against 50, sign gives -1 and this gives 1, so the rarer keyword ranks higher.
    return -sign(a->nFreq, b->nFreq);
}
int MRVTN_CompFinalKwdFreq(const MRVIAKwdItem *a, const MRVIAKwdItem *b) {
    return sign(a->nFreq, b->nFreq);
}
int MRVTN_CompFinalKwdScore(const MRVIAKwdItem *a, const MRVIAKwdItem *b) {
    return sign(a->dScore, b->dScore);
}
int MRVTN_IncrementDocFreq(MRVIADocItem *existing, const MRVIADocItem *item) {
    // Each seed inserts a document with nFreq 1, so after merging nFreq is the number of seeds
    // that found it: three seeds give 3. Fields not added here, such as the title, keep the values
    // of the first insert.
    existing->nFreq += item->nFreq;
    existing->dWeight += item->dWeight;
    existing->nNumSuper += item->nNumSuper;
    existing->nNumTitle += item->nNumTitle;
    return 1;
}
int MRVTN_IncrementFinalKwdFreq(MRVIAKwdItem *existing, const MRVIAKwdItem *item) {
    existing->nFreq += item->nFreq;
    existing->dRelFreq += item->dRelFreq;
    // Assigned rather than added: it is the keyword's document count in the whole database, the
    // same for each document that brings the keyword, and a sum would multiply it.
    existing->nDocCount = item->nDocCount;
    existing->dScore += item->dScore;
    return 1;
}
int MRVTN_CompDocFreq(const MRVIADocItem *a, const MRVIADocItem *b) {
    // Each field decides only when the ones before it tie: a document with one title hit ranks
    // above one with none, whatever their weights are.
    if (a->nNumTitle != b->nNumTitle) return sign(a->nNumTitle, b->nNumTitle);
    if (a->nNumSuper != b->nNumSuper) return sign(a->nNumSuper, b->nNumSuper);
    if (a->nFreq != b->nFreq) return sign(a->nFreq, b->nFreq);
    return sign(a->dWeight, b->dWeight);
}
int MRVTN_CompDocCosine(const MRVIADocItem *a, const MRVIADocItem *b) {
    // Removed documents must rank below all kept ones, because Search::order takes the position of
    // the first removed document as the number kept. This test therefore comes before every other.
    if (a->bRemoved) return -1;
    if (b->bRemoved) return 1;
    // Of two title matches the one passed as a wins. TopN passes its current best as a, so the
    // earlier of the two stays in front.
    if (a->bTitleMatch) return 1;
    if (b->bTitleMatch) return -1;
    // bSuperFreq means that the count equals the number of seeds, so the limit of 2 switches this
    // rule off for a search with one seed. The nFreq rule below works the same way.
    if (a->nNumSuper >= 2 && a->bSuperFreq && !b->bSuperFreq) return 1;
    if (b->nNumSuper >= 2 && b->bSuperFreq && !a->bSuperFreq) return -1;
    if (a->nFreq >= 2 && a->bAllSeeds && !b->bAllSeeds) return 1;
    if (b->nFreq >= 2 && b->bAllSeeds && !a->bAllSeeds) return -1;
    if (a->dSelScore != b->dSelScore) return a->dSelScore > b->dSelScore ? 1 : -1;
    if (a->bMaxAvg) return 1;
    if (b->bMaxAvg) return -1;
    return a->dAvg > b->dAvg ? 1 : -1;
}

void GetDocKwds(const uint32_t *row, KWCounter &out) {
    // Emptied first so that a counter used before does not carry over old keywords. The result is
    // keyed by string, and an item whose id has no string is left out.
    out.RemoveAll();
    const int n = MRVDbMan_GetEnumLength(row);
    for (int k = 0; k < n; ++k) {
        const unsigned short *kwd = MRVDbMan_GetKwdString((uint32_t)MRVDbMan_GetNthItemId(row, k));
        if (kwd != nullptr) out[kwd] = MRVDbMan_GetNthItemFreq(row, k);
    }
}

// ---------------------------------------------------------------------------
// Life

int MRVTN_Init(const unsigned short *base, WdXtrExtractFn text2kwds) {
    MRVTNState &s = MRVTN_State();
    s.szLogFilePathName[0] = 0;
    // Cleared before anything can fail and set again only at the very end, so after a failure at
    // any step the feed functions refuse to run.
    s.bInitialized = 0;
    if (base == nullptr || text2kwds == nullptr) return 0;
    s.procText2Kwds = text2kwds;
    // The order matters: entries 0 and 2 are the two index files given to MRVDbMan_Open, entries 1
    // and 3 the two table files given to MRVDbMan_OpenDbTable.
    static const char *const kExt[] = {".dix", ".dtb", ".kix", ".ktb"};
    unsigned short paths[4][kBasePathUnits];
    for (int k = 0; k < 4; ++k) {
        if (!UCS2_wcscpylen(paths[k], kBasePathUnits, base)) return 0;
        unsigned short ext[8];
        UCS2_A2U(kExt[k], ext);
        if (!UCS2_wcscatlen(paths[k], kBasePathUnits, ext)) return 0;
    }
    if (!MRVDbMan_Open(paths[0], paths[2])) {
        Dbg1("Failed MRVDbMan_Open\n");
        return 0;
    }
    if (!MRVDbMan_OpenDbTable(paths[1], paths[3])) {
        Dbg1("Failed MRVDbMan_OpenDbTable\n");
        return 0;
    }
    // Freeing first lets a repeated initialisation replace the old map. A failed allocation is not
    // an error here: the size is then 0, and MRVTN_SortFinalKeywords allocates a map when it finds
    // this one too small.
    free(s.pAlphaMap);
    s.pAlphaMap = (MRVAlphaEntry *)malloc(kMRVTNAlphaMapStart * sizeof(MRVAlphaEntry));
    s.nAlphaMapSize = s.pAlphaMap != nullptr ? kMRVTNAlphaMapStart : 0;
    s.nNumAlphaEntries = 0;
    free(s.pdDocsCosSimScores);
    // One square matrix stored row after row, kept across searches and borrowed by each Search as
    // M, which must not free it.
    s.pdDocsCosSimScores =
        (double *)calloc(kMRVTNMaxCosineDocs * kMRVTNMaxCosineDocs, sizeof(double));
    if (s.pdDocsCosSimScores == nullptr) {
        Dbg1("Failed in allocation memory for documents cosine similarity socres array\n");
        return 0;
    }
    s.bInitialized = 1;
    return 1;
}

void MRVTN_Deinit() {
    MRVTNState &s = MRVTN_State();
    // Reset runs first to empty the arrays and close an open log. It keeps the log path, which is
    // cleared separately below, so a path has to be set again after the next MRVTN_Init.
    MRVTN_Reset();
    s.procText2Kwds = nullptr;
    free(s.pAlphaMap);
    s.pAlphaMap = nullptr;
    s.nAlphaMapSize = 0;
    s.nNumAlphaEntries = 0;
    free(s.pdDocsCosSimScores);
    s.pdDocsCosSimScores = nullptr;
    MRVDbMan_CloseDbTable();
    MRVDbMan_Unload();
    s.szLogFilePathName[0] = 0;
    s.bInitialized = 0;
}

int MRVTN_Reset() {
    MRVTNState &s = MRVTN_State();
    // Resetting an array also clears its top-n mark. Without that, Insert would refuse items in
    // the next search, since the last one left these arrays in rank order instead of key order.
    s.oSeedArray.Reset();
    s.oDocArray.Reset();
    s.oDocArrayCosine.Reset();
    s.oFinalDocArray.Reset();
    s.oFinalKwdArray.Reset();
    s.oEvaWrdArray.Reset();
    // Allows the next seed text: MRVTN_FeedSeedText refuses to run while this is set.
    s.bCanInsert = 0;
    s.nUsedFinalDocCount = 0;
    s.nKeptDocCount = 0;
    s.nActualMinDocCount = 0;
    s.nActualMaxDocCount = 0;
    s.nNumAlphaEntries = 0;
    // The result is that of closing the log file, and 0 when no log was open; failures of the
    // array resets are not part of it.
    int rc = 0;
    if (s.pLogFile != nullptr) {
        rc = fclose(s.pLogFile);
        s.pLogFile = nullptr;
    }
    return rc;
}

void MRVTN_SetParams(int seedTopN, int startDocTopN, int finalKwdTopN, int maxKwdDocCount) {
    MRVTNState &s = MRVTN_State();
    // A negative argument leaves its setting as it is, while 0 is stored: (5, -1, -1, -1) changes
    // the seed limit alone.
    if (seedTopN >= 0) s.nSeedTopN = seedTopN;
    if (startDocTopN >= 0) s.nStartDocTopN = startDocTopN;
    if (finalKwdTopN >= 0) s.nFinalKwdTopN = finalKwdTopN;
    if (maxKwdDocCount >= 0) s.nMaxKwdDocCount = maxKwdDocCount;
}

void MRVTN_SetLogFile(const char *path) {
    MRVTNState &s = MRVTN_State();
    s.szLogFilePathName[0] = 0;
    if (path != nullptr) {
        strncpy(s.szLogFilePathName, path, kMRVTNLogPathBytes - 1);
        // strncpy writes no terminator when the path fills the buffer, so the last byte is set by
        // hand and a longer path is cut.
        s.szLogFilePathName[kMRVTNLogPathBytes - 1] = 0;
    }
}

MRVKwdArray *MRVTN_GetSeedArrayPtr() { return &MRVTN_State().oSeedArray; }
// Hands out the final, ranked documents, not oDocArray, which holds the candidates. Like its
// neighbours it returns a pointer to the live array, whose contents change with the next reset or
// search. Entries from MRVTN_GetKeptDocCount() on are the removed documents.
MRVDocArray *MRVTN_GetDocArrayPtr() { return &MRVTN_State().oFinalDocArray; }
MRVKwdArray *MRVTN_GetKwdArrayPtr() { return &MRVTN_State().oFinalKwdArray; }
MRVKwdArray *MRVTN_GetEvaWrdArrayPtr() { return &MRVTN_State().oEvaWrdArray; }
MRVKwdArray *MRVTN_GetScratchArrayPtr() { return &MRVTN_State().oScratchKwdArray; }
int GetUsedFinalDocCount() { return MRVTN_State().nUsedFinalDocCount; }
int MRVTN_GetKeptDocCount() { return MRVTN_State().nKeptDocCount; }

// ---------------------------------------------------------------------------
// The search, step by step

namespace {

// A document's title: the last path component of its description without
// its extension, at most kMRVTitleUnits - 1 units. The description is
// UTF-16 already and is copied as it is.
void titleOf(const unsigned short *description, unsigned short *title) {
    // Set before the null test, so a document without a description gets an empty title.
    title[0] = 0;
    if (description == nullptr) return;
    const unsigned short *last = UCS2_FindLastPathComponent(description);
    size_t k = 0;
    for (; last[k] != 0 && k < kMRVTitleUnits - 1; ++k) title[k] = last[k];
    title[k] = 0;
    UCS2_RemoveFileExtension(title);
}

// Number of fields of text split at delimiter (at most kTitleFields).
int fieldCount(const unsigned short *text, unsigned short delimiter) {
    // The copy takes the terminator along (+1) and is what gets split, because text is const and
    // must stay whole. The field pointers die with the copy; only the count leaves.
    std::vector<unsigned short> copy(text, text + UCS2_StrLen(text) + 1);
    unsigned short *fields[kTitleFields];
    int count = 0;
    UCS2_SplitLine(copy.data(), delimiter, fields, kTitleFields, &count);
    return count;
}

// The working data of one search. MRVTN_FeedSeedText calls the steps in a fixed order, each using
// what the one before left in s and in these members. Results go to s; the object itself lasts for
// one call.
struct Search {
    MRVTNState &s;
    int nSeeds = 0;
    int nDocs = 0;  // documents in the similarity step
    double *M = nullptr;
    double totalAvg = 0, avgMax = 0, tsAvg = 0;
    // Positions in oDocArrayCosine of the documents with the highest and second highest average
    // similarity; -1 until select finds them.
    int i1 = -1, i2 = -1;

    // No bounds check: the row length is kMRVTNMaxCosineDocs, which must not fall below 20, the
    // largest quota chooseQuota can give.
    double &m(int a, int b) { return M[a * kMRVTNMaxCosineDocs + b]; }
    // Reads as 0 when i1 or i2 was never set, instead of indexing before the matrix.
    double mAt(int a, int b) { return a < 0 || b < 0 ? 0.0 : m(a, b); }

    // Step 3: the seed text's keywords of the database.
    int collectSeedKeywords(const unsigned short *text) {
        KWCounter kw;
        if (!s.procText2Kwds(text, kw, kWdXtrLongestPhrase, 0, nullptr, nullptr)) return 0;
        _KVTable *h = kw.GetKVTableHandle();
        for (int i = 0; i < KVT_GetItemCount(h); ++i) {
            const unsigned short *key = KVT_GetKeyAt(h, i);
            // bCanInsert must still be 0 in this step; MRVTN_FeedSeedText sets it right after the
            // seeds are collected.
            if (key == nullptr || s.bCanInsert || !MRVDbMan_IsOpen()) return 0;
            const uint32_t id = MRVDbMan_FindKwdId(key);
            Dbg1("%lS ", key);
            Dbg1("%lS\n", id != 0 ? MRVDbMan_GetKwdString(id) : key);
            // Words unknown to the database are skipped without an error. If none is known, the
            // seed array stays empty and the search still succeeds, with no documents and no
            // keywords.
            if (id == 0) continue;
            // A keyword whose row cannot be read would be taken first (its
            // count comes from the index) and then fail the whole search;
            // it is left out instead.
            uint32_t *row = MRVDbMan_CopyDocEnumForKwd((int32_t)id);
            if (row == nullptr) {
                Dbg1(
                    "[Failed] MRVTN_FeedSeedText: the row of keyword %u cannot be read; "
                    "skipped\n",
                    id);
                continue;
            }
            // The row was read only to prove that it can be; collectDocuments reads it again for
            // the seeds it chooses.
            MRVDbMan_DisposeEnum(&row);
            MRVIAKwdItem item = {};
            item.nKwdId = (int32_t)id;
            // For a seed, nFreq holds the number of documents containing the keyword, not its
            // occurrences in the text. MRVTN_CompKwdFreq ranks by it.
            item.nFreq = MRVDbMan_GetDocCountForKwd((int32_t)id);
            if (!s.oSeedArray.Insert(item, MRVTN_CompKwdID, MRVTN_NoIncrementKwdFreq)) return 0;
        }
        return 1;
    }

    // Steps 4 and 5: the seeds and their documents.
    int collectDocuments() {
        nSeeds = s.oSeedArray.GetItemCount();
        // The limit is cut to the items present because TopN fails when asked for more than the
        // array holds.
        if (s.nSeedTopN < nSeeds) nSeeds = s.nSeedTopN;
        if (!MRVDbMan_IsOpen()) return 0;
        // Brings the rarest keywords to the front: with document counts 40, 3 and 12 and a limit
        // of 2, the seeds are those with 3 and 12. From here on the array accepts no insert until
        // it is reset.
        if (!s.oSeedArray.TopN(nSeeds, MRVTN_CompKwdFreq, 1)) return 0;
        Dbg1("Number of seeds: %d\n", nSeeds);
        for (int k = 0; k < nSeeds; ++k) {
            const int32_t seedId = s.oSeedArray[k].nKwdId;
            Dbg1("Seed word: %lS\n", MRVDbMan_GetKwdString((uint32_t)seedId));
            uint32_t *row = MRVDbMan_CopyDocEnumForKwd(seedId);
            if (row == nullptr) return 0;
            const int n = MRVDbMan_GetEnumLength(row);
            int ok = 1;
            for (int j = 0; ok && j < n; ++j) {
                const int32_t d = MRVDbMan_GetNthItemId(row, j);
                const int f = MRVDbMan_GetNthItemFreq(row, j);
                const int sum = MRVDbMan_GetKwdFreqSumForDoc(d);
                const int count = MRVDbMan_GetKwdCountForDoc(d);
                MRVIADocItem doc;
                memset(&doc, 0, sizeof doc);
                doc.nDocId = d;
                doc.nFreq = 1;
                doc.nNumTitle = MRVDbMan_IsNthItemTitle(row, j) ? 1 : 0;
                // Set for a seed with a low frequency in a document with a large frequency sum: 3
                // in a sum of 500 counts, 4 in 500 or 3 in 499 does not.
                doc.nNumSuper = f < 4 && sum >= 500 ? 1 : 0;
                uint32_t *docRow = MRVDbMan_CopyKwdEnumForDoc(d);
                const int at = MRVDbMan_FindNById(docRow, seedId);
                const int fd = at >= 0 ? MRVDbMan_GetNthItemFreq(docRow, at) : 0;
                MRVDbMan_DisposeEnum(&docRow);
                // The weight is the frequency in the document's row times the mean keyword
                // frequency (sum / count), divided by the root of the frequency in the keyword's
                // row. With both frequencies 4, sum 200 and count 50 it is 4 * 200 / (2 * 50) = 8.
                // The test keeps a zero frequency or count out of the divisor.
                doc.dWeight =
                    f != 0 && count != 0 ? fd * (double)sum / (sqrt((double)f) * count) : 0.0;
                titleOf(MRVDbMan_GetDocDescription((uint32_t)d), doc.wszTitle);
                // Keyed by document id, so a document found by several seeds becomes one item with
                // summed counters. A failure ends the loop through ok rather than by returning, so
                // that the row is still freed below.
                ok = s.oDocArray.Insert(doc, MRVTN_CompDocID, MRVTN_IncrementDocFreq);
            }
            MRVDbMan_DisposeEnum(&row);
            if (!ok) return 0;
        }
        Dbg1("Finished collecting documents\n");
        return 1;
    }

    // Step 7: the number of documents that take part in the similarity.
    void chooseQuota(int nStart) {
        int q = 10;
        // With one seed the quota grows with k, the number of leading documents that have the seed
        // in the title or carry the nNumSuper mark: 4 or fewer give 12, 7 gives 15, 12 gives 18
        // and 16 gives 20. Any other number of seeds uses 10.
        if (nSeeds == 1) {
            int k = 0;
            for (int i = 0; i < nStart; ++i) {
                const MRVIADocItem d = s.oDocArray[i];
                if (d.nNumTitle == 1 || d.nNumSuper == 1) ++k;
            }
            q = nStart < 1 || k <= 4 ? 12 : (k <= 10 ? 15 : (k <= 15 ? 18 : 20));
        }
        // This replaces the value given to MRVTN_SetParams. The next search takes its first cut of
        // the candidates from this quota unless the parameter is set again.
        s.nStartDocTopN = q;
        nDocs = s.oDocArray.GetItemCount() < q ? s.oDocArray.GetItemCount() : q;
        Dbg1("nStartDocTopN after filtering=%d\n", s.nStartDocTopN);
    }

    // Step 9: the similarity matrix.
    int similarities() {
        // Inserting by document id puts the documents in id order. From here until order() sorts
        // them, position a in oDocArrayCosine is also row and column a of M, so nothing between
        // may move the items.
        for (int i = 0; i < nDocs; ++i)
            if (!s.oDocArrayCosine.Insert(s.oDocArray[i], MRVTN_CompDocID,
                                          MRVTN_NoIncrementDocFreq))
                return 0;
        // Clears what the last search left. The diagonal is never filled in afterwards and stays
        // 0, so a document is not counted as similar to itself.
        memset(M, 0, sizeof(double) * kMRVTNMaxCosineDocs * kMRVTNMaxCosineDocs);
        // Held as a double so that the division in idfOf is not an integer one.
        const double D = MRVDbMan_GetNumOfDocsInDb();
        std::vector<KWCounter> vectors(nDocs);
        for (int a = 0; a < nDocs; ++a) {
            MRVIADocItem &doc = s.oDocArrayCosine[a];
            doc.bRemoved = doc.bTitleMatch = doc.bMaxAvg = doc.bSuperFreq = doc.bDuplicate =
                doc.bSelected = doc.bAllSeeds = 0;
            doc.dAvg = doc.dSelScore = 0;
            uint32_t *row = MRVDbMan_CopyKwdEnumForDoc(doc.nDocId);
            GetDocKwds(row, vectors[a]);
            MRVDbMan_DisposeEnum(&row);
        }
        for (int a = 0; a < nDocs; ++a) {
            // The matrix is symmetric: the rows above have already computed m(b, a) for each b
            // below a, so it is copied.
            for (int b = 0; b < a; ++b) m(a, b) = m(b, a);
            _KVTable *ka = vectors[a].GetKVTableHandle();
            for (int b = a + 1; b < nDocs; ++b) {
                _KVTable *kb = vectors[b].GetKVTableHandle();
                double sa = 0, sb = 0, dot = 0;
                for (int i = 0; i < KVT_GetItemCount(ka); ++i) {
                    const unsigned short *w = KVT_GetKeyAt(ka, i);
                    const double idf = idfOf(w, D);
                    const double x = vectors[a].GetValueAt(i) * idf;
                    // A keyword missing from b counts 0, so this loop covers everything in a and
                    // the shared part of b. The loop over kb adds to sb only what a lacks; without
                    // its HasKey test shared keywords would count twice in b's length.
                    const double y = vectors[b].CountOf(w) * idf;
                    sa += x * x;
                    sb += y * y;
                    dot += x * y;
                }
                for (int i = 0; i < KVT_GetItemCount(kb); ++i) {
                    const unsigned short *w = KVT_GetKeyAt(kb, i);
                    if (KVT_HasKey(ka, w)) continue;
                    const double y = vectors[b].GetValueAt(i) * idfOf(w, D);
                    sb += y * y;
                }
                const double norm = sqrt(sb) * sqrt(sa);
                // The cosine of the two weighted vectors. A length is 0 when a document has no
                // keywords, or only ones found in every document (log 1 = 0); the similarity is
                // then 0 instead of a division by zero.
                m(a, b) = norm != 0 ? dot / norm : 0.0;
            }
        }
        return 1;
    }

    static int MRVTN_NoIncrementDocFreq(MRVIADocItem *, const MRVIADocItem *) { return 1; }

    static double idfOf(const unsigned short *w, double D) {
        int count = MRVDbMan_GetDocCountForKwd((int32_t)MRVDbMan_FindKwdId(w));
        // Keeps the divisor at 1 or more. For 1000 documents, a keyword in 10 of them weighs
        // log(100), about 4.6, and one in all 1000 weighs 0.
        if (count < 1) count = 1;
        return log(D / count);
    }

    // Step 10: does the title consist of exactly the seed keywords?
    bool titleMatches(const MRVIADocItem &doc) {
        KWCounter title;
        WdXtr_extract(doc.wszTitle, title, kWdXtrLongestPhrase, 1, nullptr, nullptr);
        _KVTable *h = title.GetKVTableHandle();
        // An equal count together with every seed being found means that the title has no further
        // keyword. The count alone would accept other words, and the lookup alone would accept
        // extra ones.
        if (KVT_GetItemCount(h) != nSeeds) return false;
        for (int k = 0; k < nSeeds; ++k) {
            const unsigned short *seed = MRVDbMan_GetKwdString((uint32_t)s.oSeedArray[k].nKwdId);
            int exact = 0, lower = 0;
            if (seed == nullptr || KVT_FindIndexBestCase(h, seed, &exact, &lower) < 0) return false;
        }
        // The extractor may return one keyword for a longer title, so with a single seed the
        // number of fields at blanks and at hyphens must agree too: a three-word title fails
        // against a one-word seed.
        if (nSeeds == 1) {
            const unsigned short *seed = MRVDbMan_GetKwdString((uint32_t)s.oSeedArray[0].nKwdId);
            if (fieldCount(doc.wszTitle, ' ') != fieldCount(seed, ' ') ||
                fieldCount(doc.wszTitle, '-') != fieldCount(seed, '-'))
                return false;
        }
        return true;
    }

    // Steps 10 to 13: flags, duplicates, averages, selection and removal.
    void select() {
        MRVDocArray &docs = s.oDocArrayCosine;
        const unsigned ns = (unsigned)nSeeds;
        for (int a = 0; a < nDocs; ++a) {
            MRVIADocItem &d = docs[a];
            // The counters were summed over the seeds, so equality with ns means that the property
            // holds for every seed, not just for some.
            d.bSuperFreq = d.nNumSuper == ns;
            d.bAllSeeds = d.nFreq == ns;
            d.bTitleMatch = d.nNumTitle == ns && titleMatches(d);
        }
        for (int a = 0; a < nDocs; ++a) {
            for (int b = 0; b < a; ++b) {
                // Of two near-identical documents the later one is marked, unless it alone matches
                // the title; then the earlier one is. Documents already marked are still compared,
                // so if 1 duplicates 0 and 2 duplicates 1, both 1 and 2 may go.
                if (m(a, b) < MRVTN_DUPLICATE_COSINE) continue;
                if (docs[a].bTitleMatch && !docs[b].bTitleMatch) {
                    docs[b].bDuplicate = 1;
                    Dbg1("doc index %d is duplicated\n", b);
                } else {
                    docs[a].bDuplicate = 1;
                    Dbg1("doc index %d is duplicated\n", a);
                }
            }
        }
        double max1 = 0, max2 = 0;
        int nLive = 0;
        for (int a = 0; a < nDocs; ++a) {
            if (docs[a].bDuplicate) continue;
            ++nLive;
            double sum = 0;
            int n = 0;
            for (int b = 0; b < nDocs; ++b) {
                if (b == a || docs[b].bDuplicate) continue;
                sum += m(a, b);
                ++n;
            }
            const double avg = n > 0 ? sum / n : 0.0;
            docs[a].dAvg = avg;
            Dbg1("avg %d: %f\n", a, avg);
            // Keeps the two highest averages in one pass. For 0.2, 0.5, 0.4: 0.2 becomes max1, 0.5
            // pushes it down to max2, and 0.4 then replaces 0.2. Two equal top averages make max1
            // and max2 the same.
            if (avg > max1) {
                max2 = max1;
                max1 = avg;
            } else if (avg > max2) {
                max2 = avg;
            }
        }
        Dbg1("Max1 : %f , Max2 : %f\n", max1, max2);
        int nMax = 0;
        double sumMax = 0, sumAvg = 0;
        for (int a = 0; a < nDocs; ++a) {
            MRVIADocItem &d = docs[a];
            if (d.bDuplicate) continue;
            sumAvg += d.dAvg;
            if (d.dAvg == max1 || d.dAvg == max2) {
                d.bMaxAvg = 1;
                ++nMax;
                sumMax += d.dAvg;
            }
            // On a tie the last document with that average is taken, and when max1 equals max2
            // both indexes name the same document.
            if (d.dAvg == max1) i1 = a;
            if (d.dAvg == max2) i2 = a;
        }
        avgMax = nMax > 0 ? sumMax / nMax : 0.0;
        Dbg1("num of max docs : %d , sum max : %f , avg max: %f\n", nMax, sumMax, avgMax);

        // Selection.
        int nSel = 0;
        for (int a = 0; a < nDocs; ++a) {
            MRVIADocItem &d = docs[a];
            if (d.bDuplicate) continue;
            // bAllSeeds counts only with several seeds. With one seed every candidate was found by
            // it, so the flag is set on all of them and would select everything.
            d.bSelected = d.bSuperFreq || d.bTitleMatch || (nSeeds > 1 && d.bAllSeeds);
            if (d.bSelected) ++nSel;
        }
        if (nSeeds == 1 && nSel == 1) {
            int only = -1;
            for (int a = 0; a < nDocs; ++a)
                if (!docs[a].bDuplicate && docs[a].bSelected) only = a;
            // A lone selected document that is no title match is too thin a base to measure the
            // others against, so the two with the highest averages join it. The bSelected test
            // keeps nSel right when i1 and i2 are equal or already selected.
            if (!docs[only].bTitleMatch) {
                for (int extra : {i1, i2}) {
                    if (extra >= 0 && !docs[extra].bSelected) {
                        docs[extra].bSelected = 1;
                        ++nSel;
                    }
                }
            }
        }
        // 0 also tells the removal step below that there is no usable average of scores, which
        // makes it fall back to the plain similarity averages.
        tsAvg = 0;
        if (nSel == 0) {
            for (int a = 0; a < nDocs; ++a) docs[a].dSelScore = 0;
        } else {
            if (nSeeds == 1) {
                for (int a = 0; a < nDocs; ++a) {
                    MRVIADocItem &d = docs[a];
                    if (d.bDuplicate || !d.bSelected) continue;
                    d.dSelScore = nSel == 1 ? 1.0 : meanOverSelected(a);
                    Dbg1("doc %d added to selected: %f\n", a, d.dSelScore);
                }
                // Drops selected documents that fit the others poorly: scores 0.6, 0.5 and 0.1
                // average 0.4, so the third goes. Title matches stay. The average is fixed before
                // the loop, so lowering nSel inside does not shift it.
                if (nSel >= 3) {
                    double sum = 0;
                    for (int a = 0; a < nDocs; ++a)
                        if (!docs[a].bDuplicate && docs[a].bSelected && docs[a].dSelScore != 0)
                            sum += docs[a].dSelScore;
                    const double avgSel = sum / nSel;
                    Dbg1("cosine avg total sel docs %f:\n", avgSel);
                    for (int a = 0; a < nDocs; ++a) {
                        MRVIADocItem &d = docs[a];
                        if (d.bDuplicate || !d.bSelected || d.bTitleMatch) continue;
                        if (d.dSelScore < avgSel) {
                            Dbg1("doc %d removed from selected: %f\n", a, d.dSelScore);
                            d.bSelected = 0;
                            d.dSelScore = 0;
                            --nSel;
                        }
                    }
                }
            }
            double sum = 0;
            int n = 0;
            for (int a = 0; a < nDocs; ++a) {
                MRVIADocItem &d = docs[a];
                if (d.bDuplicate) continue;
                // With fewer than three selected, those get a full 1.0 and the others their mean
                // similarity to them. Scores of exactly 1.0 are left out of tsAvg: 1.0, 1.0, 0.3
                // and 0.1 give 0.2, and the document with 0.1 is removed later.
                d.dSelScore = nSel < 3 && d.bSelected ? 1.0 : meanOverSelected(a);
                Dbg1("doc %d cosine avg sel docs: %f\n", a, d.dSelScore);
                if (d.dSelScore != 1.0) {
                    sum += d.dSelScore;
                    ++n;
                }
            }
            tsAvg = n > 0 ? sum / n : 0.0;
            Dbg1("title and super freq doc avg: %f\n", tsAvg);
        }
        totalAvg = nLive > 0 ? sumAvg / nLive : 0.0;
        Dbg1("avg total docs : %f\n", totalAvg);

        // Removal.
        for (int a = 0; a < nDocs; ++a) {
            MRVIADocItem &d = docs[a];
            bool removed = false;
            // The first rule that applies decides. Duplicates go even when they match the title;
            // title matches, and with several seeds bSuperFreq documents, stay whatever their
            // score. Only the rest are measured against an average.
            if (d.bDuplicate) {
                removed = true;
            } else if (d.bTitleMatch || (nSeeds > 1 && d.bSuperFreq)) {
                removed = false;
            } else if (tsAvg != 0) {
                removed = d.dSelScore < tsAvg;
            } else if (nSeeds == 1) {
                // The two leading documents stay. Another stays if its mean similarity to them
                // reaches avgMax: 0.5 and 0.3 give 0.4, which fails against 0.45.
                removed = a != i1 && a != i2 && (mAt(a, i1) + mAt(a, i2)) * 0.5 < avgMax;
            } else {
                removed = d.dAvg < totalAvg;
            }
            d.bRemoved = removed;
            if (removed) Dbg1("doc %d removed: %f\n", a, d.dSelScore);
        }
    }

    // Mean of M[a][b] over the selected non-duplicate documents b != a.
    double meanOverSelected(int a) {
        // The document itself is left out of both sum and count, so a selected document is
        // measured against the others only. Gives 0 when nothing else is selected.
        double sum = 0;
        int n = 0;
        for (int b = 0; b < nDocs; ++b) {
            const MRVIADocItem d = s.oDocArrayCosine[b];
            if (b == a || d.bDuplicate || !d.bSelected) continue;
            sum += m(a, b);
            ++n;
        }
        return n > 0 ? sum / n : 0.0;
    }

    // Step 14: the order of the documents; the number kept.
    int order() {
        MRVDocArray &docs = s.oDocArrayCosine;
        // Sorts all documents, not just the best ones. Positions no longer match the rows of M
        // afterwards, nor i1 and i2, so no similarity may be looked up after this call.
        if (!docs.TopN(nDocs, MRVTN_CompDocCosine, 1)) return 0;
        // Removed documents sort last, so the first one's position is the number kept; without
        // any, all are kept.
        int kept = nDocs;
        for (int a = 0; a < nDocs; ++a) {
            if (docs[a].bRemoved) {
                kept = a;
                break;
            }
        }
        Dbg1("number of unremoved %d\n", kept);
        for (int a = 0; a < kept; ++a) {
            const MRVIADocItem d = docs[a];
            char *title = UCS2_AUCS22UTF8(MRVDbMan_GetDocDescription((uint32_t)d.nDocId));
            Dbg1(
                "Sorted documents: numsuper=%d numtitle=%d freq=%d bTitleMatch=%d "
                "bSuperFreq=%d avg=%f totalAvg=%f title: %s\n",
                d.nNumSuper, d.nNumTitle, d.nFreq, d.bTitleMatch, d.bSuperFreq, d.dAvg, totalAvg,
                title != nullptr ? title : "");
            free(title);
        }
        Dbg1("Finished sorting documents\n");
        // The assignment only shares the block. gatherKeywords then writes through oFinalDocArray,
        // which gives that array its own copy, so the bUsed marks do not appear in
        // oDocArrayCosine.
        s.oFinalDocArray = docs;
        s.nKeptDocCount = kept;
        return 1;
    }

    // Step 15: the keywords of the kept documents. 1, or 0 when a row
    // cannot be read.
    int gatherKeywords() {
        MRVDocArray &docs = s.oFinalDocArray;
        for (int r = 0; r < s.nKeptDocCount; ++r) {
            MRVIADocItem &doc = docs[r];
            uint32_t *row = MRVDbMan_CopyKwdEnumForDoc(doc.nDocId);
            if (row == nullptr) return 0;
            const int n = MRVDbMan_GetEnumLength(row);
            int total = 0;
            for (int k = 0; k < n; ++k) total += MRVDbMan_GetNthItemFreq(row, k);
            // Documents count less the lower they rank: 1/ln 2 = 1.44 for rank 0, 1/ln 3 = 0.91
            // for rank 1, 1/ln 10 = 0.43 for rank 8. A title match gets the weight of rank 0 at
            // any rank. A keyword's score is the sum over its documents, so ranks 0 and 1 together
            // give 2.35.
            const double weight = doc.bTitleMatch ? 1.0 / log(2.0) : 1.0 / log(r + 2.0);
            int ok = 1;
            for (int k = 0; ok && k < n; ++k) {
                MRVIAKwdItem item = {};
                item.nKwdId = MRVDbMan_GetNthItemId(row, k);
                item.nFreq = 1;
                // A document whose frequencies sum to 0 gives its keywords
                // no relative frequency rather than a division by zero.
                item.dRelFreq = total != 0 ? (double)MRVDbMan_GetNthItemFreq(row, k) / total : 0;
                item.nDocCount = (uint32_t)MRVDbMan_GetDocCountForKwd(item.nKwdId);
                item.dScore = weight;
                const int c = (int)item.nDocCount;
                // 0 stands for not yet set, so the first keyword fills both bounds; MRVTN_Reset
                // puts them back to 0.
                if (s.nActualMaxDocCount == 0 || s.nActualMaxDocCount < c) s.nActualMaxDocCount = c;
                if (s.nActualMinDocCount == 0 || s.nActualMinDocCount > c) s.nActualMinDocCount = c;
                ok = s.oFinalKwdArray.Insert(item, MRVTN_CompKwdID, MRVTN_IncrementFinalKwdFreq);
            }
            MRVDbMan_DisposeEnum(&row);
            if (!ok) return 0;
            doc.bUsed = 1;
            // Advanced only once a document's whole row is merged, so after a failure it tells how
            // many documents went in completely.
            s.nUsedFinalDocCount = r + 1;
        }
        if (s.pLogFile != nullptr)
            fprintf(s.pLogFile, "\t\t<UsedNOfFinalDocs N=\"%d\" />\n", s.nUsedFinalDocCount);
        return 1;
    }
};

}  // namespace

// Runs one search from seed text to sorted keywords. It needs a successful MRVTN_Init and an
// MRVTN_Reset since the last search, and leaves its results in the state for the getters. Returns
// 0 as soon as a step fails; what earlier steps collected then stays until the next reset.
int MRVTN_FeedSeedText(const unsigned short *seed, int seedLen) {
    MRVTNState &s = MRVTN_State();
    if (seed == nullptr || !s.bInitialized || s.procText2Kwds == nullptr) return 0;
    std::vector<unsigned short> text;
    // With a length given, the text need not be terminated: it is copied up to that length or the
    // first zero unit. A negative length means that seed is terminated and is used in place. text
    // has to live as long as seed points into it.
    if (seedLen >= 0) {
        int n = 0;
        while (n < seedLen && seed[n] != 0) ++n;
        text.assign(seed, seed + n);
        text.push_back(0);
        seed = text.data();
    }
    Dbg1("wszSeedText = %lS\n", seed);
    // A search without a reset would mix its items into the last search's.
    if (s.bCanInsert) return 0;
    Search x{s};
    x.M = s.pdDocsCosSimScores;
    if (!x.collectSeedKeywords(seed)) return 0;
    // Set before the remaining steps, so even a search that fails later must be reset before the
    // next one.
    s.bCanInsert = 1;
    const int collected = x.collectDocuments();
    int nStart = s.oDocArray.GetItemCount();
    if (s.nStartDocTopN < nStart) nStart = s.nStartDocTopN;
    Dbg1("nStartDocTopN=%d\n", nStart);
    int ok = collected && s.oDocArray.TopN(nStart, MRVTN_CompDocFreq, 1);
    if (ok) {
        x.chooseQuota(nStart);
        // No candidates is a valid result, not a failure. The matrix is cleared and the empty list
        // becomes the final one, and the steps below then succeed with nothing to do.
        if (x.nDocs < 1) {
            memset(x.M, 0, sizeof(double) * kMRVTNMaxCosineDocs * kMRVTNMaxCosineDocs);
            Dbg1("Max1 : %f , Max2 : %f\n", 0.0, 0.0);
            Dbg1("num of max docs : %d , sum max : %f , avg max: %f\n", 0, 0.0, 0.0);
            Dbg1("avg total docs : %f\n", 0.0);
            ok = s.oDocArrayCosine.TopN(0, MRVTN_CompDocCosine, 1);
            Dbg1("number of unremoved %d\n", 0);
            Dbg1("Finished sorting documents\n");
            s.oFinalDocArray = s.oDocArrayCosine;
            s.nKeptDocCount = 0;
        } else {
            ok = x.similarities();
            if (ok) x.select();
            ok = ok && x.order();
        }
    } else {
        Dbg1("Finished sorting documents\n");
    }
    ok = ok && x.gatherKeywords();
    Dbg1("Finished gathering keywords\n");
    ok = ok && MRVTN_SortFinalKeywords();
    Dbg1("Finished sorting final keywords\n");
    return ok;
}

// Does a complete run: reset, log, search and, when evalText is given, evaluation, which needs
// stats. The result arrays stay readable after the return; the log file does not stay open.
int MRVTN_FeedText(const unsigned short *seed, int seedLen, const unsigned short *evalText,
                   int evalLen, MRVTNEvalStats *stats) {
    MRVTNState &s = MRVTN_State();
    if (seed == nullptr || !s.bInitialized || (evalText != nullptr && stats == nullptr)) {
        if (s.pLogFile != nullptr) {
            fclose(s.pLogFile);
            s.pLogFile = nullptr;
        }
        return 0;
    }
    // Must come before the log is opened, since the reset closes whatever log file the state
    // holds.
    MRVTN_Reset();
    if (s.szLogFilePathName[0] != 0) {
        s.pLogFile = fopen(s.szLogFilePathName, "w");
        // A log that cannot be opened does not stop the search; the later writes test the pointer
        // and are skipped.
        if (s.pLogFile != nullptr)
            fputs("<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n\t<log>\n", s.pLogFile);
    }
    int ok = MRVTN_FeedSeedText(seed, seedLen);
    if (ok && evalText != nullptr) ok = MRVTN_Evaluate(evalText, evalLen, stats);
    if (s.pLogFile != nullptr) {
        if (ok) fputs("\t</log>", s.pLogFile);
        fclose(s.pLogFile);
        s.pLogFile = nullptr;
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Sorting the final keywords

// Inserts {poolPos, kwdIndex} into the map in ascending pool position.
static void insertAlphaEntry(MRVTNState &s, int32_t poolPos, int32_t kwdIndex) {
    // When the loop ends without a match, lo is the number of entries with a smaller position,
    // which is where the new one belongs: for 10 and 30, inserting 20 ends with lo = 1. The caller
    // must have made room for one more entry.
    int lo = 0;
    int hi = s.nNumAlphaEntries - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (s.pAlphaMap[mid].nPoolPos == poolPos) {
            Dbg1("MRVTN_InsertAlphaMapEntry> Item %d already exists\n", poolPos);
            return;
        }
        if (s.pAlphaMap[mid].nPoolPos < poolPos) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    memmove(s.pAlphaMap + lo + 1, s.pAlphaMap + lo,
            (size_t)(s.nNumAlphaEntries - lo) * sizeof(MRVAlphaEntry));
    s.pAlphaMap[lo].nPoolPos = poolPos;
    s.pAlphaMap[lo].nKwdIndex = kwdIndex;
    ++s.nNumAlphaEntries;
}

// Orders the final keywords by score and builds pAlphaMap, which lists them in the order of their
// strings in the pool. The map is built while the keywords are still in id order, then pointed at
// their new places.
int MRVTN_SortFinalKeywords() {
    MRVTNState &s = MRVTN_State();
    MRVKwdArray &kwds = s.oFinalKwdArray;
    const int n = kwds.GetItemCount();
    if (n == 0) return 1;
    if (s.nAlphaMapSize < n) {
        // Freed and allocated anew rather than resized, because the old entries are rebuilt from
        // nothing below.
        free(s.pAlphaMap);
        s.pAlphaMap = (MRVAlphaEntry *)malloc((size_t)(n + 1) * sizeof(MRVAlphaEntry));
        s.nAlphaMapSize = s.pAlphaMap != nullptr ? n + 1 : 0;
        if (s.pAlphaMap == nullptr) {
            Dbg1("MRVTN_SortFinalKeywords> AlphaMap is null\n");
            s.nNumAlphaEntries = 0;
            return 0;
        }
    }
    s.nNumAlphaEntries = 0;
    MRVIAKwdItem *items = kwds.GetItemArray();
    for (int i = 1; i < n; ++i) {
        // The walk below needs strictly ascending ids. An array already sorted by score normally
        // fails here, so this function runs once per search.
        if (items[i - 1].nKwdId >= items[i].nKwdId) {
            Dbg1("MRVTN_SortFinalKeywords> Matching keywords are not sorted by id\n");
            return 0;
        }
    }
    MRVDb *side = MRVDbMan_GetCurrentKwdDbHandle();
    _IdStrPool *pool = side != nullptr ? side->hPool : nullptr;
    const int nPool = IdStrPl_GetItemCount(pool);
    // Walks both id-ordered lists side by side and advances the one with the smaller id. Keywords
    // 3, 7, 9 against pool ids 3, 5, 9 match at 3, skip 5, then skip 7 and match at 9; keyword 7
    // gets no map entry.
    for (int i = 0, j = 0; i < n && j < nPool;) {
        const int32_t id = (int32_t)IdStrPl_GetIDAtIDIndex(pool, j);
        if (items[i].nKwdId == id) {
            insertAlphaEntry(s, IdStrPl_GetStrIndexAtIDIndex(pool, j), i);
            ++i;
            ++j;
        } else if (items[i].nKwdId < id) {
            ++i;
        } else {
            ++j;
        }
    }
    // Each keyword carries its map rank through the reordering (-1 for a
    // keyword without a string), so that the map can follow it.
    for (int i = 0; i < n; ++i) items[i].nSelected = -1;
    for (int k = 0; k < s.nNumAlphaEntries; ++k) items[s.pAlphaMap[k].nKwdIndex].nSelected = k;
    // Asking for all n items makes this a full sort, and equal scores keep their id order. The
    // work grows with the square of n: 1000 keywords take about 500000 comparisons.
    const int rc = kwds.TopN(n, MRVTN_CompFinalKwdScore, 1);
    // Fetched again because TopN may have moved the items to a new block.
    items = kwds.GetItemArray();
    for (int i = 0; i < n; ++i)
        if (items[i].nSelected >= 0) s.pAlphaMap[items[i].nSelected].nKwdIndex = i;
    return rc;
}
