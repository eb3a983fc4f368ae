// Phonetic search: the typed word is cut into every chunk grouping the
// mapping table allows; for each grouping the pronunciations that pass a
// length prefilter and a super-phoneme filter are compared with the
// grouping by a weighted edit distance in which the chunks play the part
// of letters. Each pronunciation keeps its best score; the 20 best give
// their words.
//
// Design. The prefilter runs once per search over all groupings. The
// super-phoneme filter's outcome per entry is cached as one bit per
// distinct super-chunk set (10 sets per search); a grouping whose set was
// seen before costs one bit test per entry, and a set that finds the cache
// full is filtered without caching rather than overwriting a cached one.
// All working storage is fixed-size inside the object.
//
// What does not depend on the pronunciation is worked out once: a chunk
// of the typed word is looked up in the tables once per search, and the
// phoneme strings, weak strings and costs of a grouping's chunks once per
// grouping (m_plans), so that the per-entry distance only compares
// phonemes. The super-phoneme filter first asks whether an entry's number
// of super phonemes can pass at all (m_superCountOk): the filter's length
// and score tests bound it from the grouping alone.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2Map.h"
#include "prediction/PhonInt.h"
#include "prediction/PhonWorkers.h"

namespace {

const unsigned short kSilent = 0x00D7;

int lenW(const unsigned short *s) {
    int n = 0;
    while (s != nullptr && s[n] != 0) ++n;
    return n;
}

// Bits set in v, without a library call on processors the build does not
// assume to count bits.
inline int popCount(unsigned int v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return (int)((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// 1 when the units s[0..n-1] occur in the string hay.
int occursIn(const unsigned short *s, int n, const CFlexStr<unsigned short> &hay) {
    const int nHay = hay.GetLength();
    const unsigned short *h = hay.GetBufferPtr();
    if (n <= 0) return 0;
    for (int i = 0; i + n <= nHay; ++i) {
        if (memcmp(h + i, s, (size_t)n * 2) == 0) return 1;
    }
    return 0;
}

// T(x) of the super-phoneme filter's score thresholds.
int threshold(int x) {
    static const int kSmall[4] = {0, 5, 10, 20};
    return x < 4 ? kSmall[x < 0 ? 0 : x] : 10 * x - 20;
}

int halfUp(int x) { return (x + 1) / 2; }

// 1 when the n units at a and b are the same (phoneme strings are short:
// a loop beats a library call here).
inline int sameUnits(const unsigned short *a, const unsigned short *b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) return 0;
    }
    return 1;
}

// The length tests of the super-phoneme filter for a pronunciation of a
// super phonemes against b super-sound chunks still counted.
int lengthsAgree(int a, int b) {
    if (a < halfUp(b) || (b >= 5 && a <= halfUp(b))) return 0;
    if (b < halfUp(a) || (a >= 5 && b <= halfUp(a))) return 0;
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Normalising and chunking

int PhoneticPrediction::filterWord(const unsigned short *word) {
    unsigned short copy[kPhonMaxWordUnits + 1];
    int n = 0;
    while (word != nullptr && n < kPhonMaxWordUnits && word[n] != 0) {
        copy[n] = word[n];
        ++n;
    }
    copy[n] = 0;
    int start = 0;
    while (start < n && UCS2Map_IsWhiteSpace(copy[start])) ++start;
    while (n > start && UCS2Map_IsWhiteSpace(copy[n - 1])) --n;
    m_nWord = 0;
    for (int i = start; i < n; ++i) {
        const unsigned short u = UCS2Map_ToLower(copy[i]);
        if (UCS2Map_IsLower(u) || UCS2Map_IsUpper(u)) m_wszWord[m_nWord++] = u;
    }
    m_wszWord[m_nWord] = 0;
    lookUpChunks();
    return m_nWord > 0;
}

void PhoneticPrediction::lookUpChunks() {
    memset(m_lookups, 0, sizeof m_lookups);
    const int haveSuper = m_superSounds.ItemCount() > 0;
    const int haveWeak = m_weakSounds.ItemCount() > 0;
    for (int start = 0; start < m_nWord; ++start) {
        unsigned short text[kPhonMaxWordUnits + 1];
        const unsigned short letter[2] = {m_wszWord[start], 0};
        m_letterCost[start] =
            haveSuper && m_superSounds.FindSrcStrIndex(letter, 1, 1) >= 0 ? 1000 : 800;
        for (int length = 1; start + length <= m_nWord; ++length) {
            memcpy(text, m_wszWord + start, (size_t)length * 2);
            text[length] = 0;
            PhonChunkLookup &look = m_lookups[start][length];
            look.nHandle = m_mapping.FindSrcStrIndex(text, 1, 1);
            look.nState = look.nHandle >= 0 ? 1 : -1;
            if (look.nState < 0) continue;
            look.nSuper = haveSuper ? m_superSounds.FindSrcStrIndex(text, 1, 1) : -1;
            look.nWeak = haveWeak ? m_weakSounds.FindSrcStrIndex(text, 1, 1) : -1;
        }
    }
}

int PhoneticPrediction::addChunk(int start, int length) {
    const unsigned short *w = m_wszWord;
    const int next = start + length;
    if (length == 1 && next < m_nWord) {
        const unsigned short c = w[start];
        const unsigned short after = w[next];
        // A lone letter that begins a two-letter sound would split it.
        if (after == 'h' && (c == 'c' || c == 'g' || c == 's' || c == 't' || c == 'w')) return 0;
        if (m_nLanguage == 1 && c == 'c' && after == 'k') return 0;
        if (after == c && (c == 'f' || c == 'r' || c == 't' || c == 'z')) return 0;
    }
    if (m_nChunks >= kPhonMaxChunks) return 0;
    const PhonChunkLookup &look = m_lookups[start][length];
    if (look.nState <= 0) return 0;
    PhonChunk &chunk = m_chunks[m_nChunks++];
    chunk.nStart = start;
    chunk.nLength = length;
    chunk.nHandle = look.nHandle;
    chunk.nStrings = m_chunkCount[(size_t)look.nHandle];
    chunk.nCounter = 0;
    chunk.nSuper = look.nSuper;
    chunk.nWeak = look.nWeak;
    return 1;
}

int PhoneticPrediction::generateChunksGrouping(unsigned int grouping, unsigned long long startMs,
                                               int budgetMs, int *timedOut) {
    m_nChunks = 0;
    if (Phon_NowMs() - startMs >= (unsigned long long)budgetMs) {
        *timedOut = 1;
        return 0;
    }
    int start = 0;
    for (int i = 0; i < m_nWord; ++i) {
        const int cut = i == m_nWord - 1 || ((grouping >> i) & 1u);
        if (!cut) continue;
        if (!addChunk(start, i + 1 - start)) {
            m_nChunks = 0;
            return 0;
        }
        start = i + 1;
    }
    return m_nChunks > 0;
}

int PhoneticPrediction::SetGrouping(const unsigned short *word, unsigned int grouping) {
    if (!filterWord(word)) return 0;
    int timedOut = 0;
    return generateChunksGrouping(grouping, Phon_NowMs(), 1 << 30, &timedOut);
}

// ---------------------------------------------------------------------------
// Valid phoneme strings of a chunk

int PhoneticPrediction::phonemeValid(const unsigned short *s, int length, int chunk, int chunks,
                                     int *silent) const {
    const int first = chunk == 0;
    const int last = chunk == chunks - 1;
    const unsigned short end = length > 0 ? s[length - 1] : 0;
    const int bang = length >= 2 && s[length - 2] == '!';
    if (bang && end == '^' && first) return 0;
    if (bang && end == '$' && last) return 0;
    if (!bang && end == '$' && !last) return 0;
    if (!bang && end == '^' && !first) return 0;
    if (!bang && silent != nullptr) {
        if (length == 1 && s[0] == kSilent) *silent = 1;
        if (last && length == 2 && s[0] == kSilent && s[1] == '$') *silent = 1;
        if (first && length == 2 && s[0] == kSilent && s[1] == '^') *silent = 1;
    }
    return 1;
}

int PhoneticPrediction::validPhonemeList(int chunk, const unsigned short **list, int *count,
                                         int *silent, unsigned short (*symbols)[kPhonSymbolUnits]) {
    const PhonChunk &c = m_chunks[chunk];
    const int last = chunk == m_nChunks - 1;
    int nSymbols = 0;
    *count = 0;
    *silent = 0;
    for (int k = 0; k < c.nStrings; ++k) {
        const unsigned short *s =
            m_chunkStrings[(size_t)(m_chunkStart[(size_t)c.nHandle] + k)].data();
        const int n = lenW(s);
        if (!phonemeValid(s, n, chunk, m_nChunks, silent)) continue;
        if (n == 1 && s[0] == kSilent) continue;
        if (n == 2 && s[0] == kSilent && s[1] == '$') continue;
        int cut = 0;
        if (n >= 2 && s[n - 2] == '!' && (s[n - 1] == '^' || s[n - 1] == '$'))
            cut = 2;
        else if (s[n - 1] == '^' || (s[n - 1] == '$' && last))
            cut = 1;
        if (cut == 0) {
            list[(*count)++] = s;
            continue;
        }
        if (nSymbols >= kPhonMaxMarked) {
            Dbg1(
                "getValidPhonemeListForChunk >> Number of phonemes with symbol exceeds the "
                "maximum number of array size\n");
            return 0;
        }
        // The reader keeps every string short enough for a symbol buffer.
        unsigned short *buffer = symbols[nSymbols++];
        memcpy(buffer, s, (size_t)(n - cut) * 2);
        buffer[n - cut] = 0;
        list[(*count)++] = buffer;
    }
    return 1;
}

int PhoneticPrediction::planChunks() {
    m_bPlansOk = 1;
    for (int c = 0; c < m_nChunks; ++c) {
        PhonChunkPlan &p = m_plans[c];
        p.nList = p.nWeak = 0;
        p.bSilent = p.bVowel = 0;
        p.bOk = validPhonemeList(c, p.list, &p.nList, &p.bSilent, p.symbols);
        if (!p.bOk) {
            m_bPlansOk = 0;
            continue;
        }
        for (int k = 0; k < p.nList; ++k) {
            p.listLen[k] = lenW(p.list[k]);
            if (!p.bVowel) p.bVowel = occursIn(p.list[k], p.listLen[k], m_vowelSounds);
        }
        const PhonChunk &ch = m_chunks[c];
        p.nLetterCost = 0;
        for (int k = 0; k < ch.nLength; ++k) p.nLetterCost += m_letterCost[ch.nStart + k];
        if (ch.nWeak < 0) continue;
        const unsigned short *weak = m_weakSounds.GetDestStrAt(ch.nWeak);
        const unsigned short *parts[kPhonMaxStringsPerChunk];
        const int n =
            Phon_Split(weak, p.weakCopy, kPhonWeakUnits + 1, parts, kPhonMaxStringsPerChunk);
        if (n < 0) {
            Dbg1("Cannot split weak phonemes '%lS'\n", weak);
            continue;
        }
        const int last = c == m_nChunks - 1;
        for (int k = 0; k < n; ++k) {
            const unsigned short *s = parts[k];
            int l = lenW(s);
            if (!phonemeValid(s, l, c, m_nChunks, nullptr)) continue;
            if (l >= 2 && s[l - 2] == '!' && (s[l - 1] == '^' || s[l - 1] == '$'))
                l -= 2;
            else if (l >= 1 && (s[l - 1] == '^' || (s[l - 1] == '$' && last)))
                l -= 1;
            if (l <= 0) continue;
            p.weak[p.nWeak] = s;
            p.weakLen[p.nWeak] = l;
            p.weakSuper[p.nWeak] = occursIn(s, l, m_superPhonemes);
            ++p.nWeak;
        }
    }
    return m_bPlansOk;
}

// ---------------------------------------------------------------------------
// Prefilter

void PhoneticPrediction::prefilter(unsigned long long startMs, int budgetMs) {
    int least = 1000, largest = -1, leastSuper = 1000;
    unsigned int unionBits = 0;
    const unsigned int nGroupings = 1u << (m_nWord - 1);
    for (unsigned int g = 0; g < nGroupings && !m_bTimedOut; ++g) {
        if (Phon_NowMs() - startMs >= (unsigned long long)budgetMs) {
            m_bTimedOut = 1;
            break;
        }
        if (spend(kPhonWorkGrouping)) break;
        if (!generateChunksGrouping(g, startMs, budgetMs, &m_bTimedOut)) continue;
        int sumMin = 0, sumMax = 0, nSuper = 0;
        int seen[kPhonMaxChunks];
        for (int c = 0; c < m_nChunks; ++c) {
            const MinAndMaxPhonemeLen &len = m_chunkLengths[(size_t)m_chunks[c].nHandle];
            sumMin += len.nMin;
            sumMax += len.nMax;
            const int super = m_chunks[c].nSuper;
            if (super < 0) continue;
            int known = 0;
            for (int k = 0; k < nSuper; ++k) known |= seen[k] == super;
            if (known) continue;
            seen[nSuper++] = super;
            for (const unsigned short *p = m_superSounds.GetDestStrAt(super); p && *p; ++p)
                unionBits |= *p < 256 ? m_superBits[*p] : 0;
        }
        if (sumMin < least) least = sumMin;
        if (sumMax > largest) largest = sumMax;
        if (nSuper < leastSuper) leastSuper = nSuper;
    }
    m_nMinLen = least;
    m_nMaxLen = largest;
    m_uSuperUnion = unionBits;
    const int halfSuper = leastSuper / 2;
    const int spread = largest - least;
    const int slack = spread >= 0 && spread <= 2 ? 2 : (spread == 3 ? 1 : 0);
    spend((long long)stripeEntries() * kPhonWorkVisit);
    m_passList.clear();
    const int nPlaces = stripeEntries();
    for (int place = 0; place < nPlaces; ++place) {
        const int i = entryAt(place);
        const int common = popCount(unionBits & m_sourceBits[(size_t)i]);
        const int required = SuperCount(i) / 2;
        const int len = m_keyLengths[(size_t)i];
        if (least - slack <= len && len <= largest + slack && required <= common &&
            halfSuper <= common)
            m_passList.push_back(place);
    }
}

// ---------------------------------------------------------------------------
// Super-chunk records, sets and the super-phoneme filter

int PhoneticPrediction::buildSuperChunks(SuperPhonemeChunk *records, int *nRecords) {
    *nRecords = 0;
    m_current.nMasks = 0;
    for (int c = 0; c < m_nChunks; ++c) {
        if (m_chunks[c].nSuper < 0) continue;
        SuperPhonemeChunk &r = records[*nRecords];
        memset(&r, 0, sizeof r);
        const PhonChunkPlan &plan = m_plans[c];
        const unsigned short *const *list = plan.list;
        const int nList = plan.nList;
        r.bSilent = plan.bSilent;
        if (!plan.bOk) {
            Dbg1(
                "PhoneticPrediction::AddSuperSoundsInSuperPhonemes >> cannot get valid "
                "phonemes\n");
            return 0;
        }
        for (int k = 0; k < nList; ++k) {
            unsigned int mask = 0;
            for (const unsigned short *p = list[k]; *p; ++p) mask |= *p < 256 ? m_superBits[*p] : 0;
            if (mask != 0) {
                r.superBits[r.nSuperMasks] = popCount(mask);
                r.superMasks[r.nSuperMasks++] = mask;
            }
        }
        if (r.nSuperMasks == 0) continue;
        if (m_chunks[c].nWeak >= 0) {
            const unsigned short *weak = m_weakSounds.GetDestStrAt(m_chunks[c].nWeak);
            unsigned short copy[kPhonWeakUnits + 1];
            const unsigned short *parts[kPhonMaxStringsPerChunk];
            const int n =
                Phon_Split(weak, copy, kPhonWeakUnits + 1, parts, kPhonMaxStringsPerChunk);
            if (n < 0) {
                Dbg1(
                    "PhoneticPrediction::AddSuperSoundsInWeakPhonemes >> Cannot split weak "
                    "phonemes '%lS'\n",
                    weak);
                return 0;
            }
            for (int k = 0; k < n; ++k) {
                if (!phonemeValid(parts[k], lenW(parts[k]), c, m_nChunks, nullptr)) continue;
                unsigned int mask = 0;
                for (const unsigned short *p = parts[k]; *p; ++p)
                    mask |= *p < 256 ? m_superBits[*p] : 0;
                if (mask != 0) {
                    r.weakBits[r.nWeakMasks] = popCount(mask);
                    r.weakMasks[r.nWeakMasks++] = mask;
                }
            }
        }
        if (m_bCache) {
            unsigned int all = 0;
            for (int k = 0; k < r.nSuperMasks; ++k) all |= r.superMasks[k];
            m_current.masks[m_current.nMasks++] = all;
        }
        ++*nRecords;
    }
    return 1;
}

int PhoneticPrediction::findOrAddSuperChunkSet() {
    if (!m_bCache) return -1;
    for (int s = 0; s < m_nSets; ++s) {
        if (m_sets[s].nMasks != m_current.nMasks) continue;
        if (memcmp(m_sets[s].masks, m_current.masks, sizeof(unsigned) * (size_t)m_current.nMasks) ==
            0)
            return s;
    }
    // A full cache keeps its sets: the new set is filtered uncached.
    if (m_nSets < kPhonMaxSets) m_sets[m_nSets++] = m_current;
    return -1;
}

int PhoneticPrediction::passSuperChunkSetFilter(const SuperPhonemeChunk *records, int entry,
                                                int nRecords, int ambiguous) const {
    const unsigned char *src = m_superSymbols.data() + m_superStart[(size_t)entry];
    const int q = SuperCount(entry);
    unsigned int pronBits[kPhonMaxSuperInPron];
    for (int x = 0; x < q; ++x) pronBits[x] = m_superBits[src[x]];
    const unsigned int all = m_sourceBits[(size_t)entry];
    // The bit of P[x]; 0 outside the pronunciation.
    auto bits = [&](int x) -> unsigned int { return x >= 0 && x < q ? pronBits[x] : 0u; };
    int score = 0, shift = 0, remaining = nRecords;
    for (int j = 0; j < nRecords; ++j) {
        const SuperPhonemeChunk &r = records[j];
        int matched = 0;
        for (int pass = 0; pass < 2 && !matched; ++pass) {
            const unsigned int *masks = pass == 0 ? r.superMasks : r.weakMasks;
            const int *counts = pass == 0 ? r.superBits : r.weakBits;
            const int nMasks = pass == 0 ? r.nSuperMasks : r.nWeakMasks;
            for (int k = 0; k < nMasks && !matched; ++k) {
                const unsigned int M = masks[k];
                // A mask with a bit the pronunciation lacks matches nowhere.
                if ((M & ~all) != 0) continue;
                const int t = counts[k];
                const int pos = shift + j;
                const int lo = pos - t > 0 ? pos - t : 0;
                const int hi = pos + t < q - 1 ? pos + t : q - 1;
                unsigned int B = 0;
                for (int x = lo; x <= hi; ++x) B |= pronBits[x];  // lo >= 0, hi < q
                if ((M & ~B) != 0) continue;
                matched = 1;
                const int outside = (bits(pos) & ~M) != 0;
                if (pass == 0) {
                    score += outside ? 8 * t : 10 * t;
                    if (t >= 2) {
                        for (int x = lo; x <= hi - t + 1; ++x) {
                            const unsigned int a = pronBits[x], b = pronBits[x + t - 1];
                            if (a != 0 && b != 0 && (a & ~M) == 0 && (b & ~M) == 0)
                                shift += x + t - 1 - j;
                        }
                    }
                } else {
                    score += outside ? 5 * t : 8 * t;
                }
            }
        }
        if (!matched && (r.bSilent || (ambiguous && j == 0))) {
            --remaining;
            --shift;
        }
    }
    const int a = q, b = remaining;
    if (!lengthsAgree(a, b)) return 0;
    return score >= threshold(a) && score >= threshold(b);
}

void PhoneticPrediction::planSuperFilter(const SuperPhonemeChunk *records, int nRecords,
                                         int ambiguous) {
    // The filter's score is at most the best mask of each record (10 per
    // bit of a super mask, 8 of a weak one), and the records it still
    // counts at the end lie between all of them and all but those it may
    // leave out (silent ones, the first when ambiguous).
    int most = 0, droppable = 0;
    for (int j = 0; j < nRecords; ++j) {
        const SuperPhonemeChunk &r = records[j];
        int best = 0;
        for (int k = 0; k < r.nSuperMasks; ++k)
            best = best > 10 * r.superBits[k] ? best : 10 * r.superBits[k];
        for (int k = 0; k < r.nWeakMasks; ++k)
            best = best > 8 * r.weakBits[k] ? best : 8 * r.weakBits[k];
        most += best;
        droppable += r.bSilent || (ambiguous && j == 0);
    }
    for (int a = 0; a <= kPhonMaxSuperInPron; ++a) {
        int ok = 0;
        if (threshold(a) <= most) {
            for (int b = nRecords - droppable; b <= nRecords && !ok; ++b)
                ok = lengthsAgree(a, b) && threshold(b) <= most;
        }
        m_superCountOk[a] = ok;
    }
}

// ---------------------------------------------------------------------------
// Weighted distance and scoring

int PhoneticPrediction::checkWeakPhoneme(int c, int j, const unsigned short *key, int *isSuper) {
    *isSuper = 0;
    const PhonChunkPlan &p = m_plans[c];
    for (int k = 0; k < p.nWeak; ++k) {
        const int l = p.weakLen[k];
        if (l > j || !sameUnits(p.weak[k], key + j - l, l)) continue;
        *isSuper = p.weakSuper[k];
        m_matched[c] = l;
        return m_matrix[c][j - l].nCost + 400;
    }
    return kPhonInfinite;
}

int PhoneticPrediction::substitutionCost(int c, int j, const unsigned short *key, int nKey,
                                         const int *w, int silent, int transposition) {
    const int n = m_nChunks;
    const int superChunk = m_chunks[c].nSuper >= 0;
    int best = kPhonInfinite;
    int exact = 0;
    int partialL = 100, partialQ = 0, partial = 0;
    const PhonChunkPlan &plan = m_plans[c];
    for (int k = 0; k < plan.nList; ++k) {
        const unsigned short *s = plan.list[k];
        const int l = plan.listLen[k];
        if (l > j) continue;
        const unsigned short *at = key + j - l;
        if (sameUnits(s, at, l)) {
            if (j == nKey && c == n - 2) m_bEnd = 1;
            m_matrix[c + 1][j].bExact = 1;
            if (j == l && c == 1 && m_bFirstSingle) m_matrix[1][0].nCost = 20;
            const int cand = m_matrix[c][j - l].nCost + (superChunk ? 0 : 20);
            if (cand < best) best = cand;
            exact = 1;
            m_matched[c] = l;
        } else {
            int q = 0;
            while (q < l && s[q] == at[q]) ++q;
            if (q > partialQ || !partial) {
                partialL = l;
                partialQ = q;
                partial = 1;
            } else if (q == partialQ && l < partialL) {
                partialL = l;
            }
        }
    }
    if (exact) return best;
    if (silent && (c == 0 || transposition) && !(c == n - 1 && !m_bEnd))
        return m_matrix[c][j].nCost + 20;

    int weakSuper = 0;
    int weak = checkWeakPhoneme(c, j, key, &weakSuper);
    const int weakMatched = weak < kPhonInfinite;
    if (weakMatched && weakSuper) weak += 100;
    int t = kPhonInfinite;
    int direct = 1;  // whether "when Q* = 0 the cost is t" applies
    if (c > 0 && j >= 2 && partial && m_matrix[c + 1][j - 1].bExact && m_matrix[c][j].bExact) {
        t = m_matrix[c - 1][j - 2].nCost + (c == 1 && j == 2 && m_bVowel ? 920 : 820);
        if (!weakMatched && j == nKey && c == n - 2) m_bEnd = 1;
        if (weak < t) t = weak;
    } else if (!weakMatched) {
        direct = 0;
    } else {
        t = weak < kPhonInfinite ? weak : kPhonInfinite;
    }
    if (direct && partialQ == 0) return t;

    if (partialL == 100) return m_matrix[c][j - 1].nCost + plan.nLetterCost;
    int u = 0;
    for (int x = j - partialL + partialQ; x < j; ++x) u += w[x];
    const int s = (c == n - 1 && transposition && silent) ? 20 : (superChunk ? 1000 : 20);
    const int cost = (u + s) * (partialL - partialQ) / partialL + m_matrix[c][j - partialL].nCost;
    return cost < t ? cost : t;
}

int PhoneticPrediction::weightedLevenshtein(const unsigned short *key, int m, const int *w,
                                            int ambiguous, int *extra, int total) {
    const int n = m_nChunks;
    for (int r = 0; r <= n; ++r) {
        for (int j = 0; j <= m; ++j) m_matrix[r][j] = PhonCell{kPhonInfinite, 0};
    }
    m_matrix[0][0].nCost = 0;
    for (int j = 1; j <= m; ++j) m_matrix[0][j].nCost = m_matrix[0][j - 1].nCost + w[j - 1];
    for (int r = 1; r <= n; ++r)
        m_matrix[r][0].nCost = m_matrix[r - 1][0].nCost + deletionCost(r - 1);
    memset(m_matched, 0, sizeof m_matched);
    m_bEnd = m_bFirstSingle = m_bVowel = 0;
    *extra = 0;
    int prevLeast = kPhonInfinite;  // the least cost of the row before

    for (int r = 1; r <= n; ++r) {
        const int c = r - 1;
        const PhonChunkPlan &plan = m_plans[c];
        if (!plan.bOk) return m_matrix[n][m].nCost;
        int silent = plan.bSilent;
        if (r == 1 && ambiguous && m_chunks[0].nLength == 1) {
            silent = 1;
            m_bFirstSingle = 1;
        }
        const int d = deletionCost(c);
        *extra += d;
        if (r == 1) {
            const int vowelList = plan.bVowel;
            const int vowelKey = m_vowelSymbols[key[0]];
            if (vowelList != vowelKey) {
                m_matrix[0][1].nCost += 100;
                m_matrix[1][0].nCost += 100;
                m_bVowel = 1;
            }
        }
        for (int j = 1; j <= m; ++j) {
            int dDel = d;
            int transposition = 0;
            const int P = r >= 2 ? m_matched[r - 2] : 0;
            if (r >= 2 && P > 0 && j - P >= 0) {
                const int cheap = m_matrix[r - 1][j].nCost - m_matrix[r - 2][j - P].nCost < 500;
                if (r == n && silent && cheap) {
                    dDel = m_bEnd ? 20 : d;
                    transposition = 1;
                } else {
                    transposition = cheap;
                    dDel = silent && cheap ? 20 : d;
                }
            }
            int best = m_matrix[r - 1][j].nCost + dDel;
            const int ins = m_matrix[r][j - 1].nCost + w[j - 1];
            if (ins < best) best = ins;
            const int sub = substitutionCost(c, j, key, m, w, silent, transposition);
            if (sub < best) best = sub;
            if (best > kPhonInfinite) best = kPhonInfinite;
            m_matrix[r][j].nCost = best;
        }
        if (r == 1) m_bFirstSingle = silent;
        // Every step adds a cost to a cell of the row before or the one
        // before that, so from the second row on no later cell costs less
        // than the least of the last two rows (the one cell an early row
        // is lowered to, [1][0], is lowered while the second row is made).
        // When that least cost already keeps the entry out of the results,
        // the rest of its rows are left out.
        int least = kPhonInfinite;
        for (int j = 0; j <= m; ++j)
            least = m_matrix[r][j].nCost < least ? m_matrix[r][j].nCost : least;
        if (r == 2 && m_matrix[1][0].nCost < prevLeast) prevLeast = m_matrix[1][0].nCost;
        const int bound = least < prevLeast ? least : prevLeast;
        prevLeast = least;
        if (total > 0 && r >= 2 && r < n && !mayEnterResults(bound, total)) return kPhonInfinite;
    }
    return m_matrix[n][m].nCost;
}

int PhoneticPrediction::mayEnterResults(int distance, int total) const {
    if (2LL * distance > total) return 0;
    const int r = (int)((long long)distance * 2000 / total);
    if (r > 700) return 0;
    // A full list takes only a score above its last; an entry already
    // listed has a score at least that.
    const int score = 1000 - r;
    if (m_nResults == kPhonMaxScored && score <= m_resultScores[kPhonMaxScored - 1]) return 0;
    // In a split search, a score below what kPhonMaxScored places of the
    // stripes' lists already hold cannot reach the merged list: those
    // places only rise. Leaving such a distance out changes only this
    // stripe's own list below the merged one's words, so the words found
    // do not depend on when the other stripes published their scores.
    if (m_pBoard != nullptr && score < m_nBar) return 0;
    return 1;
}

void PhoneticPrediction::scoreEntry(int entry, int ambiguous) {
    if (m_pBoard != nullptr && m_bShortcuts && m_nBarAge++ % kPhonBarReads == 0) readBar();
    const unsigned short *key = m_keys[(size_t)entry];
    const int m = m_keyLengths[(size_t)entry];
    int w[kPhonMaxPronunciation];
    int total = 0;
    for (int j = 0; j < m; ++j) {
        w[j] = m_superBits[key[j]] != 0 ? 1000 : 800;
        total += w[j];
    }
    // The distance adds each chunk's deletion cost to the total.
    int deletions = 0;
    for (int c = 0; c < m_nChunks; ++c) deletions += deletionCost(c);
    int extra = 0;
    const int d =
        weightedLevenshtein(key, m, w, ambiguous, &extra, m_bShortcuts ? total + deletions : 0);
    total += extra;
    if (total <= 0 || 2LL * d > total) return;
    const int r = (int)((long long)d * 2000 / total);
    if (r <= 700) addNewScore(1000 - r, entry);
}

void PhoneticPrediction::addNewScore(int score, int entry) {
    for (int i = 0; i < m_nResults; ++i) {
        if (m_resultEntries[i] != entry) continue;
        if (score <= m_resultScores[i]) return;
        // Raised: move up past the entries with lower scores.
        int at = i;
        while (at > 0 && m_resultScores[at - 1] < score) {
            m_resultEntries[at] = m_resultEntries[at - 1];
            m_resultScores[at] = m_resultScores[at - 1];
            --at;
        }
        m_resultEntries[at] = entry;
        m_resultScores[at] = score;
        publishScores();
        return;
    }
    if (m_nResults == kPhonMaxScored && score <= m_resultScores[kPhonMaxScored - 1]) return;
    int at = m_nResults < kPhonMaxScored ? m_nResults : kPhonMaxScored - 1;
    while (at > 0 && m_resultScores[at - 1] < score) {
        m_resultEntries[at] = m_resultEntries[at - 1];
        m_resultScores[at] = m_resultScores[at - 1];
        --at;
    }
    m_resultEntries[at] = entry;
    m_resultScores[at] = score;
    if (m_nResults < kPhonMaxScored) ++m_nResults;
    publishScores();
}

void PhoneticPrediction::publishScores() {
    if (m_pBoard == nullptr) return;
    // The score at each place of a list only rises while a search runs.
    for (int k = 0; k < m_nResults; ++k)
        m_pBoard[m_nFirstEntry][k].store(m_resultScores[k], std::memory_order_relaxed);
}

void PhoneticPrediction::readBar() {
    // Each place read is at most what it will hold, so kPhonMaxScored
    // places at or above the bar are words the merged list will rank
    // before any score below it.
    int scores[kPhonStripes * kPhonMaxScored];
    int n = 0;
    for (int u = 0; u < m_nEntryStep; ++u) {
        for (int k = 0; k < kPhonMaxScored; ++k) {
            const int v = m_pBoard[u][k].load(std::memory_order_relaxed);
            if (v >= 0) scores[n++] = v;
        }
    }
    if (n < kPhonMaxScored) return;
    std::nth_element(scores, scores + kPhonMaxScored - 1, scores + n, std::greater<int>());
    if (scores[kPhonMaxScored - 1] > m_nBar) m_nBar = scores[kPhonMaxScored - 1];
}

// ---------------------------------------------------------------------------
// The search

int PhoneticPrediction::searchStripe(const unsigned short *word, int budgetMs, int ambiguous,
                                     int prepared) {
    m_nResults = 0;
    m_bTimedOut = m_bClockCut = 0;
    m_nWork = 0;
    if (!prepared && !filterWord(word)) return 0;
    const unsigned long long startMs = Phon_NowMs();
    m_nSets = 0;
    if (m_bPrefilter) {
        prefilter(startMs, budgetMs);
    } else {
        m_passList.clear();
        for (int place = 0; place < stripeEntries(); ++place) m_passList.push_back(place);
    }
    const unsigned int nGroupings = 1u << (m_nWord - 1);
    SuperPhonemeChunk records[kPhonMaxChunks];
    for (unsigned int g = 0; g < nGroupings && !m_bTimedOut; ++g) {
        if (Phon_NowMs() - startMs >= (unsigned long long)budgetMs) {
            m_bTimedOut = 1;
            break;
        }
        if (spend(kPhonWorkGrouping)) break;
        if (!generateChunksGrouping(g, startMs, budgetMs, &m_bTimedOut)) continue;
        const int plansOk = planChunks();
        int nRecords = 0;
        if (!buildSuperChunks(records, &nRecords)) return 0;
        planSuperFilter(records, nRecords, ambiguous);
        const int setsBefore = m_nSets;
        const int found = findOrAddSuperChunkSet();
        const int stored = m_nSets > setsBefore;
        const unsigned int bit = 1u << ((m_nSets - 1) % 32);
        if (found < 0 && ++m_nStamp == 0) {
            // The stamps went round: none may look current.
            std::fill(m_seqStamp.begin(), m_seqStamp.end(), 0u);
            m_nStamp = 1;
        }
        int nScored = 0;
        // Only the entries that passed the prefilter are looked at; the
        // visits of those between them are counted all at once.
        int visited = -1;  // the last entry counted, by its place in the stripe
        const int nListed = (int)m_passList.size();
        for (int k = 0; k < nListed; ++k) {
            // One grouping may score thousands of entries: the budget is
            // also checked along the way, so that a keystroke is not held
            // far past it.
            if ((k & (kPhonEntriesPerCheck - 1)) == 0 && k > 0 &&
                Phon_NowMs() - startMs >= (unsigned long long)budgetMs) {
                m_bTimedOut = 1;
                break;
            }
            const int place = m_passList[(size_t)k];
            const int i = entryAt(place);
            if (spendVisits(place - visited)) break;
            visited = place;
            unsigned int &bits = m_filterBits[(size_t)i];
            int pass;
            if (found >= 0) {
                pass = (bits >> (found % 32)) & 1u;
            } else {
                if (spend(kPhonWorkFilter)) break;
                const unsigned int seq = m_superSeq[(size_t)i];
                if (m_bShortcuts && m_seqStamp[seq] == m_nStamp) {
                    pass = m_seqPass[seq];
                } else {
                    pass = (!m_bShortcuts || m_superCountOk[SuperCount(i)]) &&
                           passSuperChunkSetFilter(records, i, nRecords, ambiguous);
                    m_seqStamp[seq] = m_nStamp;
                    m_seqPass[seq] = (unsigned char)pass;
                }
                if (stored) bits = pass ? (bits | bit) : (bits & ~bit);
            }
            if (!pass) continue;
            if (spend(kPhonWorkScore)) break;
            // A grouping with a chunk whose list does not fit scores nothing.
            if (plansOk) scoreEntry(i, ambiguous);
            ++nScored;
        }
        if (!m_bTimedOut) spendVisits(stripeEntries() - 1 - visited);
        Dbg1("\nfor word %lS: Number of words for chunking pattern is %d\n", m_wszWord, nScored);
    }
    if (m_bTimedOut) Dbg1("Exceeds the '%d'MS for word '%lS'\n", budgetMs, word);
    m_bClockCut = m_bTimedOut && !(m_nWorkBudget > 0 && m_nWork > m_nWorkBudget);
    return 1;
}

int PhoneticPrediction::FindWordsWithSimilarPhonemes(const unsigned short *word, int budgetMs,
                                                     int ambiguous) {
    m_nFirstEntry = 0;
    m_nEntryStep = 1;
    m_pBoard = nullptr;
    const int nStripes = m_nStripes < kPhonStripes ? m_nStripes : kPhonStripes;
    if (m_nEntries < kPhonStripeMinEntries || nStripes <= 1)
        return searchStripe(word, budgetMs, ambiguous, 0);
    // The word and its chunks' table lookups are made here once: the
    // helpers then only read the tables.
    m_nResults = 0;
    m_bTimedOut = m_bClockCut = 0;
    m_nWork = 0;
    if (!filterWord(word)) return 0;
    if (m_workers == nullptr) {
        try {
            while ((int)m_helpers.size() < kPhonStripes - 1) {
                m_helpers.emplace_back(new PhoneticPrediction(m_tables));
                m_helpers.back()->sizeSearchState();
            }
            m_workers.reset(new PhonWorkers(kPhonStripes - 1));
        } catch (const std::exception &) {
            // Without helpers the search runs whole, on this thread.
            Dbg1("FindWordsWithSimilarPhonemes >> no memory for the stripes' helpers\n");
            m_helpers.clear();
            return searchStripe(word, budgetMs, ambiguous, 1);
        }
    }
    PhoneticPrediction *stripes[kPhonStripes];
    int ok[kPhonStripes];
    const long long share = m_nWorkBudget > 0 ? m_nWorkBudget / nStripes : 0;
    for (int s = 0; s < nStripes; ++s) {
        PhoneticPrediction *p = s == 0 ? this : m_helpers[(size_t)s - 1].get();
        p->m_nFirstEntry = s;
        p->m_nEntryStep = nStripes;
        p->m_pBoard = m_board;
        p->m_nBar = -1;
        p->m_nBarAge = 0;
        for (std::atomic<int> &place : m_board[s]) place.store(-1, std::memory_order_relaxed);
        p->m_nWorkBudget = share > 0 ? share : (m_nWorkBudget > 0 ? 1 : 0);
        p->m_bPrefilter = m_bPrefilter;
        p->m_bCache = m_bCache;
        p->m_bShortcuts = m_bShortcuts;
        if (p != this) {
            memcpy(p->m_wszWord, m_wszWord, sizeof m_wszWord);
            p->m_nWord = m_nWord;
            memcpy(p->m_lookups, m_lookups, sizeof m_lookups);
            memcpy(p->m_letterCost, m_letterCost, sizeof m_letterCost);
        }
        stripes[s] = p;
        ok[s] = 0;
    }
    const long long budget = m_nWorkBudget;
    m_workers->Run(nStripes,
                   [&](int s) { ok[s] = stripes[s]->searchStripe(word, budgetMs, ambiguous, 1); });
    m_nWorkBudget = budget;
    m_nFirstEntry = 0;
    m_nEntryStep = 1;
    m_pBoard = nullptr;
    // Merged by score; equal scores keep stripe order (a stable merge of
    // lists that are each best first).
    int entries[kPhonStripes * kPhonMaxScored], scores[kPhonStripes * kPhonMaxScored];
    int n = 0, allOk = 1;
    long long work = 0;
    int timedOut = 0, clockCut = 0;
    for (int s = 0; s < nStripes; ++s) {
        const PhoneticPrediction *p = stripes[s];
        for (int i = 0; i < p->m_nResults; ++i) {
            int at = n++;
            while (at > 0 && scores[at - 1] < p->m_resultScores[i]) {
                entries[at] = entries[at - 1];
                scores[at] = scores[at - 1];
                --at;
            }
            entries[at] = p->m_resultEntries[i];
            scores[at] = p->m_resultScores[i];
        }
        work += p->m_nWork;
        timedOut |= p->m_bTimedOut;
        clockCut |= p->m_bClockCut;
        allOk &= ok[s];
    }
    m_nResults = n < kPhonMaxScored ? n : kPhonMaxScored;
    for (int i = 0; i < m_nResults; ++i) {
        m_resultEntries[i] = entries[i];
        m_resultScores[i] = scores[i];
    }
    m_nWork = work;
    m_bTimedOut = timedOut;
    m_bClockCut = clockCut;
    return allOk;
}

int PhoneticPrediction::PopulateWordsAndScoresList(unsigned short *words, int *scores, int width,
                                                   int *count, int max) {
    *count = 0;
    for (int i = 0; i < m_nResults && *count < max; ++i) {
        const unsigned short *list = m_wordLists.GetStrAt(
            (unsigned)m_pronunciations.GetValueAt(m_resultEntries[i]).nWordListOffset);
        const int nList = lenW(list);
        // Lists converted into a dialect may be longer than the file's.
        std::vector<unsigned short> copy((size_t)nList + 1);
        const unsigned short *parts[kPhonMaxListWords];
        const int n = Phon_Split(list, copy.data(), nList + 1, parts, kPhonMaxListWords);
        if (n < 0) {
            Dbg1("PhoneticPrediction::getMatchedWords >> Cannot split '%lS'\n", list);
            return 0;
        }
        for (int k = 0; k < n && *count < max; ++k) {
            unsigned short *slot = words + (size_t)*count * (size_t)width;
            int u = 0;
            for (; u < width - 1 && parts[k][u] != 0; ++u) slot[u] = parts[k][u];
            slot[u] = 0;
            scores[*count] = m_resultScores[i];
            ++*count;
        }
    }
    return 1;
}
