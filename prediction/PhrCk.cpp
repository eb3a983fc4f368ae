// Phrase chunker: see PhrCk.h; the shared internals are declared in
// PhrCkInt.h.
#include "prediction/PhrCk.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/StringPool.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"
#include "MapCommon/UCS2Map.h"
#include "prediction/PhrCkInt.h"

namespace {

// Used both when a data file is written and when it is read, as is the stream name, so changing
// either one means that existing data files must be rebuilt.
const char kSignature[] = "PHRCK";
const char kStreamName[] = "PHRASE_CHUNK_DATA";
const unsigned kFileVersion = 100;  // written; not compared on reading

// Indexed by tag id, so the order must match PhrCkTag. Slot 0 is null because id 0 stands for no
// tag. Built data files store the ids and not the texts, so reordering the table would change what
// an existing file means.
const char *const kTagNames[kPhrCkNumTags + 1] = {
    nullptr, "CC", "DT",  "EX", "FW", "IN",  "JJ", "MD",  "NN", "PDT", "PRP", "PRP$",
    "RB",    "RP", "SYM", "TO", "UH", "UNC", "VB", "WDT", "WP", "WP$", "WRB"};

// Two units above the limit: a line of 511 units still fits with its terminator, so its length can
// be seen to exceed 510 and the line is skipped.
enum { kTaggedLineBufferUnits = kPhrCkMaxTaggedLineUnits + 2 };

// ---------------------------------------------------------------------------
// Module state

struct {
    // Allocated on the first PhrCk_Init that gets a path and then kept: PhrCk_Deinit empties the
    // pools but leaves both pointers set.
    CStringPool *expressions;     // the non-break expressions; null until first loaded
    CStringPool *tagged;          // the tagged words; null until first loaded
    // Runs parallel to the tagged pool: a pool index found for a word is used directly as an index
    // here.
    std::vector<int> tags;        // the tag of each tagged word, in pool order
    int loaded;                   // a data file is loaded
    std::vector<PhrCkRng> words;  // the word ranges of the last Parse
    // Grown with realloc by PhrCkInt_MakeCopy and released with free, so it must not come from
    // new.
    unsigned short *copy;         // the working copy, or null
    int capacity;                 // its capacity in units
} s;

int isIn(int tag, int a, int b, int c) { return tag == a || tag == b || tag == c; }

// The last expression range containing the word, or null.
const PhrCkRng *containing(const PhrCkRng &w, const std::vector<PhrCkRng> &kept) {
    // Ranges made by PhrCkInt_ScanExpressions do not overlap, so at most one of them can contain a
    // given word.
    const PhrCkRng *found = nullptr;
    for (const PhrCkRng &r : kept)
        if (w.start >= r.start && w.end <= r.end) found = &r;
    return found;
}

// Fills the linear-partition tables of blocks 1..N for up to K parts:
// m[i][j] the least largest part total, d[i][j] the first division that
// gives it.
struct PartitionTables {
    // Indices are 1-based in both tables. d[i][j] = x means that the last of j parts is blocks x +
    // 1 to i, and that blocks 1 to x form the other j - 1 parts.
    int m[kPhrCkMaxBlocks + 1][kPhrCkMaxBlocks + 1];
    int d[kPhrCkMaxBlocks + 1][kPhrCkMaxBlocks + 1];
};

// Needs 1 to kPhrCkMaxBlocks blocks and K in the same range, since blocks[0] is read and the
// tables have a fixed size; the callers check this. Example: blocks 3, 1, 2 give p = 0, 3, 4, 6.
// For m[3][2], x = 1 costs max(3, 3) = 3 and x = 2 costs max(4, 2) = 4, so the least is 3 with
// d[3][2] = 1: parts {3} and {1, 2}.
void fillTables(const PhrCkIntArray &blocks, int K, PartitionTables &t) {
    int N = (int)blocks.size();
    long long p[kPhrCkMaxBlocks + 1];
    p[0] = 0;
    for (int i = 1; i <= N; ++i) p[i] = p[i - 1] + blocks[i - 1];
    // The zeros carry meaning: d[1][j] stays 0 for j above 1, so one block split into several
    // parts gives empty parts first and the block last.
    memset(t.d, 0, sizeof t.d);
    memset(t.m, 0, sizeof t.m);
    for (int i = 1; i <= N; ++i) t.m[i][1] = (int)p[i];
    for (int j = 1; j <= K; ++j) t.m[1][j] = blocks[0];
    for (int i = 2; i <= N; ++i) {
        for (int j = 2; j <= K; ++j) {
            long long best = LLONG_MAX;
            for (int x = 1; x <= i - 1; ++x) {
                // The cost of a division is the larger of the best result for blocks 1 to x in j -
                // 1 parts and the total of the last part, x + 1 to i.
                long long cost = t.m[x][j - 1];
                if (p[i] - p[x] > cost) cost = p[i] - p[x];
                // A later division replaces the first only when strictly better.
                if (cost < best) {
                    best = cost;
                    t.d[i][j] = x;
                }
            }
            t.m[i][j] = (int)best;
        }
    }
}

int sumOf(const PhrCkIntArray &part) {
    // Sums in 64 bits and caps the result at INT_MAX, so large block sizes cannot wrap to a
    // negative total.
    long long total = 0;
    for (int b : part) total += b;
    return total > INT_MAX ? INT_MAX : (int)total;
}

// The arguments of one ParseWithWords for its segments.
struct ModuleCall {
    int target;
    int caseOption;
};

// Adapts PhrCkInt_EnglishSegment to the callback of PhrCkInt_ParseWithWords. It dereferences both
// pools, which PhrCk_ParseWithWords makes valid by refusing to run when nothing is loaded. The 0
// turns the apostrophe rule off.
int moduleSegmentCall(void *context, unsigned short *copy, const PhrCkRng *words, int first,
                      int count, std::vector<int> &sizes) {
    const ModuleCall *call = static_cast<const ModuleCall *>(context);
    return PhrCkInt_EnglishSegment(copy, call->target, call->caseOption, words, first, count,
                                   *s.expressions, *s.tagged, s.tags, 0, sizes);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared internals

int PhrCkInt_SplitWords(const unsigned short *text, int options, std::vector<PhrCkRng> &words) {
    // Appends to words without clearing it, so the caller empties the list first. "ab cd" gives
    // {0, 2} and {3, 5}. An exception from push_back becomes the result 0.
    try {
        int start = -1;
        for (int i = 0;; ++i) {
            unsigned short u = text[i];
            // The two options turn units that are otherwise delimiters into parts of a word: with
            // kPhrCkWordsHyphen, "well-known" is one word instead of two.
            bool wordUnit = u != 0 && (!UCS2Map_IsWordDelimiter(u) ||
                                       ((options & kPhrCkWordsRightQuote) && u == 0x2019) ||
                                       ((options & kPhrCkWordsHyphen) && u == 0x002D));
            if (wordUnit) {
                // The terminator counts as a non-word unit, so a word that runs to the end of the
                // text is stored here before the break below.
                if (start < 0) start = i;
            } else if (start >= 0) {
                words.push_back({start, i});
                start = -1;
            }
            if (u == 0) break;
            // Stops before ++i could overflow the int index.
            if (i == INT_MAX - 1) return 0;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

// Sets the units to copy to the end of the last word, not of the text: "Hi, you." with words {0,
// 2} and {4, 7} gives 7, so what follows the last word plays no part in the segmentation.
int PhrCkInt_CheckWords(const unsigned short *text, const PhrCkRng *words, int wordCount,
                        int *nCopyUnits) {
    *nCopyUnits = 0;
    if (wordCount == 0) return 1;
    long long nText = UCS2_StrLen(text);
    int previousEnd = 0;
    for (int i = 0; i < wordCount; ++i) {
        // Starting previousEnd at 0 also rejects a negative start. As the ends only grow,
        // comparing the last one with the text length afterwards covers every word.
        if (words[i].start < previousEnd || words[i].end <= words[i].start) return 0;
        previousEnd = words[i].end;
    }
    if (previousEnd > nText) return 0;
    *nCopyUnits = previousEnd;
    return 1;
}

// Keeps a private, terminated copy that the lookups may modify, since they write terminators into
// it. The buffer is reused between calls: 10 units allocate 266, and a later text of up to 265
// units fits without growing.
int PhrCkInt_MakeCopy(unsigned short **copy, int *capacity, const unsigned short *text,
                      int nUnits) {
    // Keeps both nUnits + 1 and nUnits + kPhrCkGrowStep within int.
    if (nUnits < 0 || nUnits > INT_MAX - kPhrCkGrowStep) return 0;
    if (*copy == nullptr || *capacity < nUnits + 1) {
        int nWanted = nUnits + kPhrCkGrowStep;
        unsigned short *grown =
            static_cast<unsigned short *>(realloc(*copy, (size_t)nWanted * sizeof(unsigned short)));
        // When realloc fails the old block is still valid, and *copy and *capacity still describe
        // it, so the caller can go on using or free it.
        if (grown == nullptr) return 0;
        *copy = grown;
        *capacity = nWanted;
    }
    memcpy(*copy, text, (size_t)nUnits * sizeof(unsigned short));
    (*copy)[nUnits] = 0;
    return 1;
}

int PhrCkInt_SegmentEndsAfter(const unsigned short *copy, int nCopyUnits, const PhrCkRng *words,
                              int i, int wordCount, int initials) {
    // The last word always closes a segment, so the loop in PhrCkInt_ParseWithWords leaves no
    // words over.
    if (i >= wordCount - 1) return 1;
    int gapStart = words[i].end;
    int gapEnd = words[i + 1].start;
    if (gapStart < gapEnd) {
        unsigned short first = copy[gapStart];
        // Punctuation directly after a word ends the segment only when white space or the end
        // follows. With words split at the full stop, "3.14" stays in one segment while "end.
        // Next" is cut.
        bool spaceOrEnd = gapStart + 1 >= nCopyUnits || UCS2Map_IsWhiteSpace(copy[gapStart + 1]);
        if (UCS2Map_IsPunctuaction(first) && spaceOrEnd) {
            // An initial (the J of "J. Smith") keeps its full stop inside
            // the segment.
            bool initial = initials && first == '.' && words[i].end - words[i].start == 1 &&
                           UCS2Map_IsUpper(copy[words[i].start]);
            if (!initial) return 1;
        }
    }
    // Punctuation later in the gap ends the segment whatever follows it. The unit at gapStart is
    // left out because it was judged above.
    for (int k = gapStart + 1; k < gapEnd; ++k)
        if (UCS2Map_IsPunctuaction(copy[k])) return 1;
    return 0;
}

// Finds expressions greedily from left to right: from word i the candidate grows one word at a
// time, and the longest exact match is kept. The candidate includes the text between the words, so
// two spaces where the expression has one prevent a match. kept is appended to, and its ranges
// come out in order without overlapping.
int PhrCkInt_ScanExpressions(unsigned short *copy, const PhrCkRng *words, int first, int count,
                             const CStringPool &expressions, int caseSensitive, int reportFailure,
                             std::vector<PhrCkRng> &kept) {
    int last = first + count - 1;
    int i = first;
    while (i <= last) {
        int nExpressionWords = 0;
        int j = i;
        for (; j <= last; ++j) {
            // The candidate is the text from word i to the end of word j,
            // terminated in place for the lookups.
            unsigned short *candidate = copy + words[i].start;
            // The unit after a word may be a space, punctuation or the copy's own terminator. It
            // is put back before any exit, as the later candidates and the tag lookup read the
            // same copy.
            unsigned short saved = copy[words[j].end];
            copy[words[j].end] = 0;
            int index = -1;
            // This lookup, with a last argument of 0, decides whether the candidate may go on
            // growing. Only the second one, with 1, records a length, so a candidate can grow past
            // words that are not an expression by themselves.
            int ran = expressions.FindIndexInRange(candidate, &index, 0, -1, 1, caseSensitive, 0);
            int exact = -1;
            if (ran && index >= 0)
                ran = expressions.FindIndexInRange(candidate, &exact, 0, -1, 1, caseSensitive, 1);
            copy[words[j].end] = saved;
            if (!ran) {
                // The caller chooses whether a failed lookup fails the whole scan or just ends
                // this candidate like a miss.
                if (reportFailure) return 0;
                index = -1;
            }
            if (index < 0) break;
            if (exact >= 0) nExpressionWords = j - i + 1;
        }
        // A match of one word is not kept, as there is nothing in it to hold together.
        if (nExpressionWords >= 2) {
            kept.push_back({words[i].start, words[i + nExpressionWords - 1].end});
            i += nExpressionWords;
        } else {
            // On after the word that ended the candidate.
            i = j > last ? last + 1 : j + 1;
        }
    }
    return 1;
}

// The flags are indexed from the segment's first word, not from the start of the text. For an
// expression of three words, opens is 1, 0, 0, inside is 0, 1, 0 and atEnd is 0, 0, 1; a word
// outside every expression has 0 in all three.
void PhrCkInt_ExpressionFlags(const PhrCkRng *words, int first, int count,
                              const std::vector<PhrCkRng> &kept, std::vector<char> &inside,
                              std::vector<char> &atEnd, std::vector<char> &opens) {
    inside.assign((size_t)count, 0);
    atEnd.assign((size_t)count, 0);
    opens.assign((size_t)count, 0);
    for (int k = 0; k < count; ++k) {
        const PhrCkRng &w = words[first + k];
        const PhrCkRng *r = containing(w, kept);
        if (r == nullptr) continue;
        atEnd[k] = w.end == r->end;
        inside[k] = w.start != r->start && w.end != r->end;
        opens[k] = w.start == r->start && w.end != r->end;
    }
}

int PhrCkInt_WordText(const unsigned short *copy, const PhrCkRng &w, unsigned short *out,
                      int nOutUnits) {
    int nUnits = w.end - w.start;
    // One unit is needed for the terminator; when the word does not fit, out is left untouched.
    if (nUnits + 1 > nOutUnits) return 0;
    memcpy(out, copy + w.start, (size_t)nUnits * sizeof(unsigned short));
    out[nUnits] = 0;
    return 1;
}

// Cuts in two places: before a word, which closes the open block of v words, and after a word,
// which closes the block including it. Block sizes are at least 1 and add up to the number of
// words. Example: tags DT NN VB DT NN. The verb closes a block of 2 before itself and then ends
// its own block of 1, and the last two words form a block of 2, giving 2, 1, 2.
void PhrCkInt_EnglishBlocks(const std::vector<int> &tags, const std::vector<char> &inside,
                            const std::vector<char> &atEnd, const std::vector<char> &opens,
                            const std::vector<char> *noCut, int target, PhrCkIntArray &blocks) {
    int n = (int)tags.size();
    int v = 0;         // words of the open block before the current word
    int keepPrev = 0;  // the previous word's keep flag
    for (int k = 0; k < n; ++k) {
        int w = tags[k];
        int p = k > 0 ? tags[k - 1] : 0;
        int p2 = k > 1 ? tags[k - 2] : 0;
        int next = k < n - 1 ? tags[k + 1] : 0;
        // An expression's first word is still free, so a cut may fall just before the expression
        // but not within it.
        bool free = !inside[k] && !atEnd[k];
        // A word with an apostrophe is never a place to cut: not before
        // it, not after it.
        bool fixedHere = noCut != nullptr && (*noCut)[k];
        bool fixedBefore = fixedHere || (noCut != nullptr && k > 0 && (*noCut)[k - 1]);
        // Tags that tend to start a new phrase. WRB does so only when no CC or IN comes before it,
        // so "and when" is not separated.
        bool cutTag = w == kPhrCkTagCC || w == kPhrCkTagIN || w == kPhrCkTagMD ||
                      w == kPhrCkTagVB || w == kPhrCkTagWDT ||
                      (w == kPhrCkTagWRB && p != kPhrCkTagCC && p != kPhrCkTagIN);
        // Conditions that tie this word to the one before: the previous word asked to be kept with
        // its successor, a verb follows TO, or a verb or IN follows RP, VB or IN.
        bool held = keepPrev || (w == kPhrCkTagVB && p == kPhrCkTagTO) ||
                    ((w == kPhrCkTagVB || w == kPhrCkTagIN) &&
                     isIn(p, kPhrCkTagRP, kPhrCkTagVB, kPhrCkTagIN));
        int open;
        if (k > 0 && v > 0 && free && !fixedBefore && cutTag && !held) {
            blocks.push_back(v);
            open = 1;
        } else {
            open = v + 1;
        }
        // Set when this word must stay with the next one, as a determiner must. It blocks the cut
        // after this word and, through keepPrev, the cut before the next. CC, IN and WDT are tied
        // forward only for targets of 3 or more, so a smaller target allows shorter blocks such as
        // one ending in CC.
        int keep = (w == kPhrCkTagIN && isIn(next, kPhrCkTagRP, kPhrCkTagVB, kPhrCkTagIN)) ||
                   w == kPhrCkTagDT ||
                   (target >= 3 && isIn(w, kPhrCkTagCC, kPhrCkTagIN, kPhrCkTagWDT)) ||
                   (w == kPhrCkTagVB && (next == kPhrCkTagVB || next == kPhrCkTagRP));
        bool mayEnd;
        // A noun can end a block only when no noun follows and it completes a noun group, NN NN or
        // NN CC NN; a single noun leaves the block open.
        if (w != kPhrCkTagNN || next == kPhrCkTagNN)
            mayEnd = isIn(w, kPhrCkTagCC, kPhrCkTagIN, kPhrCkTagVB);
        else
            mayEnd = p == kPhrCkTagNN || (p == kPhrCkTagCC && p2 == kPhrCkTagNN);
        // Nor after the first word of a kept expression: an expression is
        // never cut inside.
        if (k < n - 1 && !inside[k] && !opens[k] && mayEnd && !keep && !fixedHere) {
            blocks.push_back(open);
            v = 0;
        } else {
            v = open;
        }
        keepPrev = keep;
    }
    // The last word never closes its block in the loop, so v is at least 1 here and the remaining
    // words are always counted.
    if (n > 0) blocks.push_back(v);
}

// Splits into exactly k parts so that the largest part total is as small as possible; parts may be
// empty when several divisions tie. On failure parts may already hold some lists, which the caller
// still has to clear.
int PhrCkInt_PartitionNum(const PhrCkIntArray &blocks, int k, PhrCkIntArrayPtrs &parts) {
    int N = (int)blocks.size();
    if (N > kPhrCkMaxBlocks || k < 1 || k > N) return 0;
    // Two tables of 101 by 101 ints take about 80 KB, so they live on the heap instead of the
    // stack.
    PartitionTables *t = new (std::nothrow) PartitionTables;
    if (t == nullptr) return 0;
    fillTables(blocks, k, *t);
    int ok = reconstruct_partitions(blocks, t->d, N, k, parts);
    delete t;
    return ok;
}

// Tries each number of parts and keeps the split whose totals differ least from target in sum.
// Example: blocks 2, 1, 2 with target 3. One part of 5 differs by 2; {2}, {1, 2} by 1 + 0 = 1;
// three parts by 1 + 2 + 1 = 4. The second split wins, with phrases of 2 and 3 words.
int PhrCkInt_PartitionSize(const PhrCkIntArray &blocks, int target, PhrCkIntArrayPtrs &parts) {
    int N = (int)blocks.size();
    if (N > kPhrCkMaxBlocks) return 0;
    if (N == 0) return 1;
    PartitionTables *t = new (std::nothrow) PartitionTables;
    if (t == nullptr) return 0;
    // The tables for N parts hold those of every smaller k: column j does
    // not depend on the largest k asked for.
    fillTables(blocks, N, *t);
    int ok = 1;
    long long bestSum = LLONG_MAX;
    PhrCkIntArrayPtrs best;
    for (int k = 1; k <= N && ok; ++k) {
        PhrCkIntArrayPtrs split;
        ok = reconstruct_partitions(blocks, t->d, N, k, split);
        long long sum = 0;
        for (const PhrCkIntArray *part : split) sum += llabs((long long)target - sumOf(*part));
        // The strict comparison keeps the smaller number of parts, and so the longer phrases, on a
        // tie.
        if (ok && sum < bestSum) {
            bestSum = sum;
            clear_intArrayPtrs(best);
            // The swap moves ownership of the lists to best and leaves split empty, so the clear
            // below frees only losing splits.
            best.swap(split);
        }
        clear_intArrayPtrs(split);
    }
    delete t;
    if (!ok) {
        clear_intArrayPtrs(best);
        return 0;
    }
    try {
        // Hands the lists over to parts. best is not cleared afterwards, since that would free
        // lists that parts now owns.
        parts.insert(parts.end(), best.begin(), best.end());
    } catch (...) {
        clear_intArrayPtrs(best);
        return 0;
    }
    return 1;
}

int PhrCkInt_AppendPhraseSizes(const PhrCkIntArray &blocks, int target, std::vector<int> &sizes) {
    PhrCkIntArrayPtrs parts;
    int ok = PhrCkInt_PartitionSize(blocks, target, parts);
    try {
        // A part without words is no phrase: it would give a range that
        // ends before it starts.
        for (size_t i = 0; ok && i < parts.size(); ++i) {
            // Empty parts do occur: blocks 5, 1, 1 in three parts tie at a largest total of 5, the
            // first division wins, and the result is {}, {5}, {1, 1}.
            int total = sumOf(*parts[i]);
            if (total > 0) sizes.push_back(total);
        }
    } catch (...) {
        ok = 0;
    }
    clear_intArrayPtrs(parts);
    return ok;
}

// Sizes are used up in order from word 0: sizes 2 and 3 over five words give ranges over words 0
// to 1 and 2 to 4. The first size that is below 1 or exceeds the words left ends the conversion,
// which keeps the word index in bounds.
int PhrCkInt_SizesToRanges(const std::vector<int> &sizes, const PhrCkRng *words, int wordCount,
                           PhrCkRng *phrases, int maxPhrases) {
    int n = 0;
    int first = 0;
    for (size_t i = 0; i < sizes.size() && n < maxPhrases; ++i) {
        int size = sizes[i];
        if (size < 1 || size > wordCount - first) break;
        phrases[n].start = words[first].start;
        phrases[n].end = words[first + size - 1].end;
        ++n;
        first += size;
    }
    return n;
}

// Validates and copies the text, then hands each segment to onSegment and joins the sizes it
// returns. words must be non-null even when wordCount is 0. A failure before the loop leaves
// *sizeCount unchanged; a later one leaves the sizes of the segments finished so far.
int PhrCkInt_ParseWithWords(const unsigned short *text, const PhrCkRng *words, int wordCount,
                            int *sizes, int maxSizes, int *sizeCount, unsigned short **copy,
                            int *capacity, int initials, int quoteToApostrophe,
                            PhrCkSegmentFn onSegment, void *context) {
    if (text == nullptr || sizes == nullptr || sizeCount == nullptr || words == nullptr ||
        wordCount < 0)
        return 0;
    int nCopyUnits = 0;
    if (!PhrCkInt_CheckWords(text, words, wordCount, &nCopyUnits)) return 0;
    if (!PhrCkInt_MakeCopy(copy, capacity, text, nCopyUnits)) return 0;
    // Changes the copy and not the caller's text. One unit replaces one unit, so the word ranges
    // still fit.
    if (quoteToApostrophe)
        for (int i = 0; i < nCopyUnits; ++i)
            if ((*copy)[i] == 0x2019) (*copy)[i] = 0x0027;
    int nWritten = 0;
    *sizeCount = 0;
    int first = 0;
    for (int i = 0; i < wordCount; ++i) {
        if (!PhrCkInt_SegmentEndsAfter(*copy, nCopyUnits, words, i, wordCount, initials)) continue;
        std::vector<int> segment;
        int ok;
        try {
            ok = onSegment(context, *copy, words, first, i - first + 1, segment);
        } catch (...) {
            ok = 0;
        }
        if (!ok) return 0;
        // Sizes beyond maxSizes are dropped, but the later segments are still processed, so an
        // error in one of them still fails the call.
        for (size_t k = 0; k < segment.size() && nWritten < maxSizes; ++k)
            sizes[nWritten++] = segment[k];
        *sizeCount = nWritten;
        first = i + 1;
    }
    return 1;
}

// Both texts must end together, so "PRP" does not match "PRP$". The comparison is case-sensitive,
// and 0 means unknown.
int PhrCkInt_EnglishTagId(const unsigned short *tag) {
    if (tag == nullptr) return 0;
    for (int id = 1; id <= kPhrCkNumTags; ++id) {
        const char *name = kTagNames[id];
        int i = 0;
        while (name[i] != 0 && tag[i] == (unsigned char)name[i]) ++i;
        if (name[i] == 0 && tag[i] == 0) return id;
    }
    return 0;
}

// Handles one segment: finds its expressions, looks up the tag of each word, turns tags and flags
// into blocks, and groups the blocks into phrase sizes appended to sizes. The copy is modified
// during the lookups but restored after each.
int PhrCkInt_EnglishSegment(unsigned short *copy, int target, int caseOption, const PhrCkRng *words,
                            int first, int count, const CStringPool &expressions,
                            const CStringPool &tagged, const std::vector<int> &tags,
                            int apostropheRule, std::vector<int> &sizes) {
    int caseSensitive = caseOption != 0;
    std::vector<PhrCkRng> kept;
    if (!PhrCkInt_ScanExpressions(copy, words, first, count, expressions, caseSensitive, 1, kept))
        return 0;
    std::vector<char> inside, atEnd, opens, noCut;
    PhrCkInt_ExpressionFlags(words, first, count, kept, inside, atEnd, opens);
    std::vector<int> wordTags((size_t)count, 0);
    noCut.assign((size_t)count, 0);
    for (int k = 0; k < count; ++k) {
        const PhrCkRng &w = words[first + k];
        unsigned short saved = copy[w.end];
        copy[w.end] = 0;
        int index = -1;
        int ran = tagged.FindIndexInRange(copy + w.start, &index, 0, -1, 1, caseSensitive, 1);
        copy[w.end] = saved;
        if (!ran) return 0;
        // A word that is not in the pool keeps tag 0, which matches none of the cutting rules.
        if (index >= 0 && index < (int)tags.size()) wordTags[k] = tags[index];
        for (int u = w.start; apostropheRule && u < w.end; ++u)
            if (copy[u] == 0x0027 || copy[u] == 0x2019) noCut[k] = 1;
    }
    PhrCkIntArray blocks;
    PhrCkInt_EnglishBlocks(wordTags, inside, atEnd, opens, apostropheRule ? &noCut : nullptr,
                           target, blocks);
    return PhrCkInt_AppendPhraseSizes(blocks, target, sizes);
}

// Reads in the order PhrCkInt_WriteData writes: the pools, the count, the tags. The tagged words
// must be the last pool, because the count is checked against it.
int PhrCkInt_LoadData(const char *path, const std::vector<CStringPool *> &pools,
                      std::vector<int> &tags) {
    if (path == nullptr || pools.empty()) return 0;
    CFSFile file(kSignature);
    if (file.OpenA(path, kCFSFileModeRead) != kCFSOk) return 0;
    CFSStream *stream = nullptr;
    int ok = file.OpenStreamA(&stream, kStreamName);
    // The cleanup below uses the pointer to tell whether a stream was opened, so it must be null
    // after a failed open.
    if (!ok) stream = nullptr;
    try {
        CFSStreamBuffer buffer;
        ok = ok && buffer.AttachStream(stream);
        for (size_t i = 0; ok && i < pools.size(); ++i) ok = pools[i]->Deserialize(buffer);
        int n = 0;
        ok = ok && buffer.ReadInt(&n);
        // The count must match the words and the bytes left, so that a file
        // of another language fails here instead of being misread.
        ok = ok && n >= 0 && n == pools.back()->GetItemCount() &&
             (unsigned long long)n * 4 == buffer.GetUnreadSize();
        // The storage must have its full size before ReadItems fills it; three tags, for example,
        // need exactly 12 unread bytes.
        if (ok) tags.assign((size_t)n, 0);
        ok = ok && (n == 0 || buffer.ReadItems(tags.data(), n, 4));
        buffer.DetachStream();
    } catch (...) {
        ok = 0;
    }
    if (stream != nullptr && !file.CloseStream(stream)) ok = 0;
    if (ok) {
        ok = file.Close();
    } else {
        file.CloseOnFailure();
    }
    if (!ok) {
        // A failure midway may have filled some pools, so everything is emptied and no partial
        // data remains for lookups.
        for (CStringPool *pool : pools) pool->RemoveAll();
        tags.clear();
    }
    return ok;
}

int PhrCkInt_WriteData(const char *path, const std::vector<CStringPool *> &pools,
                       const std::vector<int> &tags) {
    if (path == nullptr) return 0;
    CFSFile file(kSignature);
    CFSStream *stream = nullptr;
    int ok = file.OpenA(path, kCFSFileModeCreate) == kCFSOk;
    ok = ok && file.SetVersion(kFileVersion);
    ok = ok && file.AppendNewStreamA(&stream, kStreamName, 0) == kCFSOk;
    if (!ok) stream = nullptr;
    {
        // The inner scope destroys the buffer before its stream is closed.
        CFSStreamBuffer buffer;
        ok = ok && buffer.AttachStream(stream) && buffer.SetStoring(1);
        // Serialize, WriteInt and WriteItems report success with 0, unlike AttachStream and
        // SetStoring, hence the comparisons.
        for (size_t i = 0; ok && i < pools.size(); ++i) ok = pools[i]->Serialize(buffer) == 0;
        int n = (int)tags.size();
        ok = ok && buffer.WriteInt(n) == 0;
        ok = ok && (n == 0 || buffer.WriteItems(tags.data(), n, 4) == 0);
        if (stream != nullptr && !buffer.DetachStream()) ok = 0;
    }
    if (stream != nullptr && !file.CloseStream(stream)) ok = 0;
    if (ok) {
        ok = file.Close();
    } else {
        file.CloseOnFailure();
    }
    return ok;
}

// Fills the pool and the tag list together; tagId must return 0 for an unknown tag. On failure
// both may be partly filled, and the caller must discard them.
int PhrCkInt_ReadTaggedWords(const char *path, int (*tagId)(const unsigned short *tag),
                             void (*onUnknown)(const unsigned short *tag), CStringPool &tagged,
                             std::vector<int> &tags) {
    TFIOHandle *h = TFIO_OpenForReadA(path, nullptr);
    if (h == nullptr) return 0;
    unsigned short line[kTaggedLineBufferUnits];
    int ok = 1;
    try {
        for (;;) {
            int nUnits = 0, atEnd = 0;
            if (!TFIO_ReadLine(h, line, kTaggedLineBufferUnits, &nUnits, &atEnd)) {
                ok = 0;
                break;
            }
            if (atEnd) break;
            if (nUnits > kPhrCkMaxTaggedLineUnits) continue;
            unsigned short *fields[2];
            int nFields = 0;
            if (!UCS2_SplitLine(line, '\t', fields, 2, &nFields)) {
                ok = 0;  // more than two fields (or a line the splitter refuses)
                break;
            }
            if (nFields < 2) continue;
            int id = tagId(fields[1]);
            if (id == 0) {
                if (onUnknown != nullptr) onUnknown(fields[1]);
                ok = 0;
                break;
            }
            int index = -1, existed = 0;
            if (!tagged.Insert(fields[0], &index, &existed) || existed || index < 0 ||
                index > (int)tags.size()) {
                ok = 0;
                break;
            }
            // The tag goes in at the word's own pool index, shifting later tags as the pool shifts
            // its words. With tags 8, 18 and a new word at index 1 with tag 5, the list becomes 8,
            // 5, 18.
            tags.insert(tags.begin() + index, id);
        }
    } catch (...) {
        ok = 0;
    }
    TFIO_Close(&h);
    return ok;
}

// ---------------------------------------------------------------------------
// Partition helpers

PhrCkIntArray *get_partition(const PhrCkIntArray &blocks, int first, int last) {
    if (first < 1 || last > (int)blocks.size()) {
        // An empty range is valid even outside the blocks: first 1 and last 0 give an empty list,
        // which reconstruct_partitions needs for empty parts.
        if (first <= last) return nullptr;
    }
    PhrCkIntArray *part = new (std::nothrow) PhrCkIntArray;
    if (part == nullptr) return nullptr;
    try {
        for (int i = first; i <= last; ++i) part->push_back(blocks[(size_t)i - 1]);
    } catch (...) {
        delete part;
        return nullptr;
    }
    return part;
}

// Recurses on the earlier blocks before adding its own part, so the parts come out in text order.
// With n = 3, k = 2 and a division of 1, it first adds block 1, then blocks 2 to 3. The depth is
// at most k.
int reconstruct_partitions(const PhrCkIntArray &blocks, const int (*divisions)[kPhrCkMaxBlocks + 1],
                           int n, int k, PhrCkIntArrayPtrs &parts) {
    if (n < 0 || n > kPhrCkMaxBlocks || k < 1 || k > kPhrCkMaxBlocks) return 0;
    PhrCkIntArray *part;
    if (k == 1) {
        part = get_partition(blocks, 1, n);
    } else {
        int division = divisions[n][k];
        if (division < 0 || division > n) return 0;
        if (!reconstruct_partitions(blocks, divisions, division, k - 1, parts)) return 0;
        part = get_partition(blocks, division + 1, n);
    }
    if (part == nullptr) return 0;
    try {
        parts.push_back(part);
    } catch (...) {
        delete part;
        return 0;
    }
    return 1;
}

void clear_intArrayPtrs(PhrCkIntArrayPtrs &parts) {
    for (PhrCkIntArray *part : parts) delete part;
    parts.clear();
}

// ---------------------------------------------------------------------------
// The module

const char *PhrCk_TagName(int id) {
    return id >= 1 && id <= kPhrCkNumTags ? kTagNames[id] : nullptr;
}

int PhrCk_Init(const char *path) {
    // Drops the old data first, so a failed load leaves the module unloaded and not running on the
    // previous file.
    PhrCk_Deinit();
    if (path == nullptr) return 0;
    if (s.expressions == nullptr) s.expressions = new (std::nothrow) CStringPool(256);
    if (s.tagged == nullptr) s.tagged = new (std::nothrow) CStringPool(256);
    if (s.expressions == nullptr || s.tagged == nullptr) return 0;
    // The pool order must match the one in PhrCk_CreateDataFromRawFiles.
    s.loaded = PhrCkInt_LoadData(path, {s.expressions, s.tagged}, s.tags);
    return s.loaded;
}

int PhrCk_IsInitialized() { return s.loaded; }

void PhrCk_Deinit() {
    if (s.expressions != nullptr) s.expressions->RemoveAll();
    if (s.tagged != nullptr) s.tagged->RemoveAll();
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<int>().swap(s.tags);
    std::vector<PhrCkRng>().swap(s.words);
    free(s.copy);
    s.copy = nullptr;
    s.capacity = 0;
    s.loaded = 0;
}

int PhrCk_ParseWithWords(const unsigned short *text, int target, int caseOption,
                         const PhrCkRng *words, int wordCount, int *sizes, int maxSizes,
                         int *sizeCount) {
    if (!s.loaded) return 0;
    ModuleCall call = {target, caseOption};
    return PhrCkInt_ParseWithWords(text, words, wordCount, sizes, maxSizes, sizeCount, &s.copy,
                                   &s.capacity, 0, 0, moduleSegmentCall, &call);
}

int PhrCk_Parse(const unsigned short *text, int target, int caseOption, PhrCkRng *phrases,
                int maxPhrases, int *count) {
    s.words.clear();
    if (text == nullptr || phrases == nullptr || count == nullptr || maxPhrases < 1 || !s.loaded)
        return 0;
    if (!PhrCkInt_SplitWords(text, kPhrCkWordsPlain, s.words)) return 0;
    // There are never more phrases than words: room for more is not used.
    const int room = (int)std::min<size_t>((size_t)maxPhrases, s.words.size() + 1);
    std::vector<int> sizes;
    try {
        // There is at least one element even for a text without words, so sizes.data() is not
        // null, which PhrCkInt_ParseWithWords would refuse.
        sizes.resize((size_t)room);
    } catch (...) {
        return 0;
    }
    int nSizes = 0;
    // Stands in because data() of an empty vector may be null and a null word list is refused;
    // with a count of 0 it is not read.
    PhrCkRng none = {0, 0};  // a word list for a text without words
    const PhrCkRng *words = s.words.empty() ? &none : s.words.data();
    if (!PhrCk_ParseWithWords(text, target, caseOption, words, (int)s.words.size(), sizes.data(),
                              room, &nSizes))
        return 0;
    sizes.resize((size_t)nSizes);
    *count =
        PhrCkInt_SizesToRanges(sizes, s.words.data(), (int)s.words.size(), phrases, maxPhrases);
    return 1;
}

int PhrCk_CreateDataFromRawFiles(const char *expressionsFile, const char *taggedWordsFile,
                                 const char *dataFile) {
    if (expressionsFile == nullptr || taggedWordsFile == nullptr || dataFile == nullptr) return 0;
    // Works on local pools, so data loaded in the module stays as it is.
    CStringPool expressions(256), tagged(256);
    std::vector<int> tags;
    int ok = expressions.ImportFromTextFile(expressionsFile);
    ok = ok &&
         PhrCkInt_ReadTaggedWords(taggedWordsFile, PhrCkInt_EnglishTagId, nullptr, tagged, tags);
    ok = ok && PhrCkInt_WriteData(dataFile, {&expressions, &tagged}, tags);
    return ok;
}
