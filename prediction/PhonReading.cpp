// Phonetic readings and the monotonic score: two further ways to relate
// typed letters to the pronunciations of the phonetic data, over the same
// chunk groupings as the search (PhonSearch.cpp). Nothing in the engine
// calls them yet.
//
// Exact readings: every reading of a grouping (one phoneme string per
// chunk, enumerated like an odometer) is looked up as a whole
// pronunciation, and the words of those found are listed once each.
// Monotonic score: one pronunciation is walked left to right against the
// chunks of the current grouping; chunks whose strings occur in order
// earn their length (1.3 times for a consonant chunk's consonant), skipped
// phonemes and unmatched chunks cost 0.8 (consonant) or 0.5 (other).
// The score's steps and small accessors over the chunk state follow.
#include <cstring>
#include <vector>

#include "MapCommon/Dbg.h"
#include "prediction/PhonInt.h"

namespace {

// As the code uses it, this unit stands for a chunk that adds no sound: it is dropped from
// readings and never offered as a candidate match.
const unsigned short kSilent = 0x00D7;
// Units of one reading.
const int kReadingUnits = 99;

// A null string counts as empty, so the result is 0 rather than a read through null.
int lenW(const unsigned short *s) {
    int n = 0;
    while (s != nullptr && s[n] != 0) ++n;
    return n;
}

// Neither pointer may be null. The loop stops at the first difference or at the end of a, so the
// last test holds only when both end together: "ab" against "abc" compares 0 with 'c' and gives 0.
int equalW(const unsigned short *a, const unsigned short *b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

// ---------------------------------------------------------------------------
// Exact readings

int PhoneticPrediction::GeneratePhonemesStrFromChunks(unsigned short *words, int max, int *count,
                                                      int width, unsigned long long startMs,
                                                      int budgetMs, int *timedOut) {
    // Each chunk's nCounter is one digit of the odometer and selects one of its strings, so the
    // walk has to start from all zeros.
    clearCounterInChunks();
    int ok = 1;
    for (int done = 0; !done;) {
        // The clock is read for each reading because their number is the product of the chunks'
        // string counts: three chunks of 4 strings already make 64.
        if (Phon_NowMs() - startMs >= (unsigned long long)budgetMs) {
            *timedOut = 1;
            // ok stays 1 here, so the words listed so far remain a valid result and only *timedOut
            // tells the caller that the walk was cut short.
            break;
        }
        unsigned short reading[kReadingUnits + 1];
        int nReading = 0;
        // Holds the chunk whose string cannot stand where it is, or -1. If several are wrong the
        // last one is kept, so the odometer moves on at the rightmost.
        int invalid = -1;
        for (int c = 0; c < m_nChunks && ok; ++c) {
            // m_chunkStart gives the position of the handle's first string and the counter is
            // added to it: a start of 40 and a counter of 2 read string 42.
            const unsigned short *s =
                m_chunkStrings[(size_t)(m_chunkStart[(size_t)m_chunks[c].nHandle] +
                                        m_chunks[c].nCounter)]
                    .data();
            int n = lenW(s);
            const int last = c == m_nChunks - 1;
            if (n == 1 && s[0] == kSilent) continue;
            // This has to come before the '$' is cut below, or the silent unit itself would be
            // added to the reading.
            if (last && n == 2 && s[0] == kSilent && s[1] == '$') continue;
            // A final '$' ties a string to the end of the word: in the last chunk only the mark is
            // cut off, in any other chunk the whole reading is void.
            if (s[n - 1] == '$') {
                if (!last) {
                    invalid = c;
                    continue;
                }
                --n;
            }
            // The array has one unit more than this limit, kept for the closing zero. With 98
            // units present, a string of 2 is refused and the whole call fails.
            if (nReading + n > kReadingUnits) {
                Dbg1("Cannot append '%lS' to the phoneme '%lS'", s, reading);
                ok = 0;
                break;
            }
            memcpy(reading + nReading, s, (size_t)n * 2);
            nReading += n;
        }
        if (!ok) break;
        reading[nReading] = 0;
        // A reading is empty when every chunk was silent; there is then nothing to look up.
        if (invalid < 0 && nReading > 0) {
            const int entry = KVT_FindIndexExact(m_pronunciations.GetKVTableHandle(), reading);
            if (entry >= 0) {
                const unsigned short *list = m_wordLists.GetStrAt(
                    (unsigned)m_pronunciations.GetValueAt(entry).nWordListOffset);
                // Lists hold up to 20 words; the buffer is sized to the list.
                const int nList = lenW(list);
                std::vector<unsigned short> copy((size_t)nList + 1);
                const unsigned short *parts[kPhonMaxListWords];
                const int nParts =
                    Phon_Split(list, copy.data(), nList + 1, parts, kPhonMaxListWords);
                if (nParts < 0) {
                    Dbg1("cannot split '%lS' in generateAllPhonemes function\n", list);
                    ok = 0;
                    break;
                }
                // *count is not reset here, so words from earlier groupings stay and new ones are
                // added after them.
                for (int k = 0; k < nParts && *count < max; ++k) {
                    int listed = 0;
                    for (int i = 0; i < *count && !listed; ++i) {
                        listed = equalW(words + (size_t)i * (size_t)width, parts[k]);
                    }
                    if (listed) continue;
                    unsigned short *slot = words + (size_t)*count * (size_t)width;
                    int u = 0;
                    // A word longer than width - 1 units is cut, which leaves room for the zero in
                    // every slot.
                    for (; u < width - 1 && parts[k][u] != 0; ++u) slot[u] = parts[k][u];
                    slot[u] = 0;
                    ++*count;
                }
                // This leaves the loop over readings, not just the word loop, and the counters are
                // still cleared on the way out.
                if (*count >= max) break;
            }
        }
        // Advance the odometer; after an invalid reading every reading with
        // that string at that chunk is skipped.
        int c = invalid >= 0 ? invalid : m_nChunks - 1;
        // Normally c is the last chunk and nothing is reset. With 2, 3 and 4 strings, counters
        // 0,1,2 and chunk 1 invalid, chunk 2 returns to 0 and chunk 1 steps on, so 0,2,0 follows
        // and 0,1,3 is skipped.
        for (int k = c + 1; k < m_nChunks; ++k) m_chunks[k].nCounter = 0;
        // Carries to the left as in counting: with 2, 3 and 4 strings, 0,2,3 becomes 1,0,0. When
        // chunk 0 wraps too, every reading has had its turn.
        for (;;) {
            if (++m_chunks[c].nCounter < m_chunks[c].nStrings) break;
            m_chunks[c].nCounter = 0;
            if (--c < 0) {
                done = 1;
                break;
            }
        }
    }
    clearCounterInChunks();
    return ok;
}

// Tries the exact readings of each grouping under one shared time budget. The caller sets *count
// beforehand, usually to 0, and words must hold max slots of kPhonResultUnits units. A timeout
// still returns 1 with the words found so far.
int PhoneticPrediction::GetMatchWordsForUserInput(const unsigned short *word, unsigned short *words,
                                                  int max, int *count, int budgetMs) {
    // filterWord also stores the normalised word and its table lookups in the object, which the
    // groupings below depend on. It gives 0 when no letter is left, so m_nWord is at least 1 in
    // the shift that follows.
    if (words == nullptr || count == nullptr || !filterWord(word)) return 0;
    const unsigned long long startMs = Phon_NowMs();
    // Each gap between letters is either cut or not, and bit i cuts after letter i. Four letters
    // make 8 groupings; for "ship", grouping 2 gives "sh" and "ip".
    const unsigned int nGroupings = 1u << (m_nWord - 1);
    int timedOut = 0;
    for (unsigned int g = 0; g < nGroupings; ++g) {
        if (Phon_NowMs() - startMs >= (unsigned long long)budgetMs) {
            Dbg1("Exceeds the '%d'MS for word '%lS'\n", budgetMs, word);
            return 1;
        }
        // A 0 means either that some chunk is not allowed, which only rules out this grouping, or
        // that time ran out; the flag tells the two apart.
        if (!generateChunksGrouping(g, startMs, budgetMs, &timedOut)) {
            if (timedOut) break;
            continue;
        }
        if (!GeneratePhonemesStrFromChunks(words, max, count, kPhonResultUnits, startMs, budgetMs,
                                           &timedOut)) {
            return 0;
        }
        if (*count >= max || timedOut) break;
    }
    if (timedOut) Dbg1("Exceeds the '%d'MS for word '%lS'\n", budgetMs, word);
    return 1;
}

// ---------------------------------------------------------------------------
// Monotonic score

int PhoneticPrediction::checkPhonemeValidation(const unsigned short *s, int length, int chunk,
                                               int chunks, int *caret, int *bang, int *silent,
                                               int *dollar, int *endSilent) const {
    // A final '^' admits a string only in the first chunk and '$' only in the last; with '!'
    // before the mark, '^' bars the first chunk and '$' the last. All five flags are written even
    // when the string turns out invalid, so none of the pointers may be null.
    const int first = chunk == 0, last = chunk == chunks - 1;
    const int n = length;
    *silent = (n == 1 && s[0] == kSilent) || (first && n == 2 && s[0] == kSilent && s[1] == '^');
    *endSilent = last && n == 2 && s[0] == kSilent && s[1] == '$';
    *bang = n >= 2 && s[n - 2] == '!';
    *caret = !*bang && n >= 1 && s[n - 1] == '^';
    *dollar = !*bang && last && n >= 1 && s[n - 1] == '$';
    return phonemeValid(s, n, chunk, chunks, nullptr);
}

// Returns the index of the candidate that starts earliest, or -1, in which case *start and *length
// are left untouched. On a tie the candidate listed first wins, since a later one must start
// strictly earlier.
int PhoneticPrediction::FindEarliestMatchingSubstring(const unsigned short *pronunciation, int m,
                                                      int q, int e,
                                                      const unsigned short *const *candidates,
                                                      int nCandidates, int *start, int *length) {
    // Only each candidate's first occurrence at or after q is looked at.
    int best = kPhonMaxPronunciation, bestCand = -1;
    for (int k = 0; k < nCandidates; ++k) {
        const int l = lenW(candidates[k]);
        // An empty candidate would match at every position.
        if (l == 0) continue;
        for (int o = q; o + l <= m; ++o) {
            if (memcmp(pronunciation + o, candidates[k], (size_t)l * 2) != 0) continue;
            // At most one phoneme may be skipped after the last match: with e at 3, a start at 3
            // or 4 is accepted and one at 5 is not.
            if (o - e < 2 && o < best) {
                best = o;
                *start = o;
                *length = l;
                bestCand = k;
            }
            break;
        }
    }
    return bestCand;
}

// Splits a weak or super-sound destination into copy; the number of parts,
// or -1 after tracing the failure with what (the message's subject) and
// prefix.
static int splitDestination(const unsigned short *dest, unsigned short *copy,
                            const unsigned short **parts, const char *copyMessage,
                            const char *splitMessage) {
    // Checked before splitting because copy holds kPhonWeakUnits units and a closing zero.
    if (lenW(dest) > kPhonWeakUnits) {
        Dbg1(copyMessage, dest);
        return -1;
    }
    const int n = Phon_Split(dest, copy, kPhonWeakUnits + 1, parts, kPhonMaxStringsPerChunk);
    if (n < 0) Dbg1(splitMessage, dest);
    return n;
}

// Looks for a weak string of the chunk exactly at q, with no skipping, and takes the first that
// fits. The result 1 only means that the data could be read; a match shows in *length being above
// 0.
int PhoneticPrediction::bMatchWeakPhonemes(int chunk, const unsigned short *pronunciation, int m,
                                           int q, int *length) {
    *length = 0;
    if (chunk < 0 || chunk >= m_nChunks || m_chunks[chunk].nWeak < 0) return 1;
    const unsigned short *weak = m_weakSounds.GetDestStrAt(m_chunks[chunk].nWeak);
    unsigned short copy[kPhonWeakUnits + 1];
    const unsigned short *parts[kPhonMaxStringsPerChunk];
    const int nParts = splitDestination(weak, copy, parts,
                                        "bMatchWeakPhonemes >> Cannot copy weak phonemes '%lS'\n",
                                        "bMatchWeakPhonemes >> Cannot split weak phonemes '%lS'\n");
    if (nParts < 0) return 0;
    for (int k = 0; k < nParts && *length == 0; ++k) {
        int l = lenW(parts[k]);
        int caret, bang, silent, dollar, endSilent;
        if (!checkPhonemeValidation(parts[k], l, chunk, m_nChunks, &caret, &bang, &silent, &dollar,
                                    &endSilent)) {
            continue;
        }
        // The marks are not part of the pronunciation and must not be compared: "ab!^" is matched
        // as "ab", and so is "ab^".
        l -= bang ? 2 : (caret || dollar) ? 1 : 0;
        if (l > 0 && l <= m - q && memcmp(pronunciation + q, parts[k], (size_t)l * 2) == 0) {
            *length = l;
        }
    }
    return 1;
}

// *found is 1 when the super-sound destination dest holds phonemes. 1, or 0
// when dest cannot be copied or split.
static int superListHolds(const unsigned short *dest, const unsigned short *phonemes, int *found) {
    unsigned short copy[kPhonWeakUnits + 1];
    const unsigned short *parts[kPhonMaxStringsPerChunk];
    const int nParts = splitDestination(dest, copy, parts, "Cannot copy super phonemes '%lS'\n",
                                        "Cannot split super phonemes '%lS'\n");
    if (nParts < 0) return 0;
    // *found must be 0 on entry, or the loop does not run at all.
    for (int k = 0; k < nParts && !*found; ++k) *found = equalW(parts[k], phonemes);
    return 1;
}

// The return value reports whether the check could be made and *isSuper holds the answer; a chunk
// without super sounds gives 1 and 0. The phonemes must equal a whole listed string, so marks have
// to be cut off beforehand.
int PhoneticPrediction::CheckSuperPhoneme(const unsigned short *phonemes, int *isSuper, int chunk) {
    if (phonemes == nullptr || isSuper == nullptr) return 0;
    *isSuper = 0;
    if (chunk < 0 || chunk >= m_nChunks || m_chunks[chunk].nSuper < 0) return 1;
    return superListHolds(m_superSounds.GetDestStrAt(m_chunks[chunk].nSuper), phonemes, isSuper);
}

// Charges the phonemes from first up to but not including end; an empty range costs nothing. Three
// phonemes, one of them in superPhonemes, cost 0.8 + 0.5 + 0.5 = 1.8.
float calculateDecreasedValue(CFlexStr<unsigned short> superPhonemes,
                              const unsigned short *pronunciation, int first, int end) {
    float d = 0.0f;
    for (int i = first; i < end; ++i) d += superPhonemes.Find(pronunciation[i]) >= 0 ? 0.8f : 0.5f;
    return d;
}

// Needs a current grouping, such as SetGrouping leaves behind. *score is written only at the end,
// so it keeps its old value when 0 is returned.
int PhoneticPrediction::GetScoreByMonotonicLogic(const unsigned short *pronunciation, float *score,
                                                 int ambiguous) {
    if (pronunciation == nullptr || score == nullptr || m_nChunks <= 0) return 0;
    const unsigned short *P = pronunciation;
    const int m = lenW(P);
    float s = 0.0f;
    // q is where the next search starts and e where the last match ended; both move together after
    // a match. t adds up the lengths on the chunks' side, and x is the chunk after the last one
    // matched or passed over as silent.
    int q = 0, e = 0, t = 0, x = 0, silent = 0, endSilent = 0;
    // Holds this chunk's strings without their marks. It is refilled for each chunk, so candidates
    // pointing into it are good for one turn of the loop only.
    unsigned short cut[kPhonMaxMarked][kPhonSymbolUnits + 2];
    for (int c = 0; c < m_nChunks; ++c) {
        const PhonChunk &chunk = m_chunks[c];
        const int first = c == 0;
        const unsigned short *cand[kPhonMaxStringsPerChunk];
        // shortest stays at 10 when the chunk has no usable string, and that 10 is what an
        // unmatched chunk then adds to t.
        int nCand = 0, nCut = 0, shortest = 10;
        for (int k = 0; k < chunk.nStrings; ++k) {
            const unsigned short *str =
                m_chunkStrings[(size_t)(m_chunkStart[(size_t)chunk.nHandle] + k)].data();
            const int n = lenW(str);
            int caret, bang, isSilent, dollar, isEndSilent;
            const int valid = checkPhonemeValidation(str, n, c, m_nChunks, &caret, &bang, &isSilent,
                                                     &dollar, &isEndSilent);
            // The chunk's last string decides the silent flag.
            silent = isSilent;
            if (isEndSilent) endSilent = 1;
            if (!valid) continue;
            if (n == 1 && str[0] == kSilent) continue;
            if (n == 2 && str[0] == kSilent && str[1] == '$') continue;
            const int keep = bang ? n - 2 : (caret || dollar) ? n - 1 : n;
            if (keep != n) {
                if (nCut >= kPhonMaxMarked) {
                    Dbg1("findSimilarPhonemesWords >> Cannot copy '%lS'\n", str);
                    return 0;
                }
                memcpy(cut[nCut], str, (size_t)keep * 2);
                cut[nCut][keep] = 0;
                cand[nCand++] = cut[nCut++];
            } else {
                cand[nCand++] = str;
            }
            if (keep < shortest) shortest = keep;
        }

        int best = 0, bestLen = 0;
        const int bestCand =
            FindEarliestMatchingSubstring(P, m, q, e, cand, nCand, &best, &bestLen);
        int weakLen = 0;
        // Weak sounds are tried only when no ordinary string was found within reach; a list that
        // cannot be split ends the scoring.
        if (bestCand < 0 && !bMatchWeakPhonemes(c, P, m, q, &weakLen)) return 0;
        if (weakLen > 0) {
            q += weakLen;
            // A weak match earns the same 0.4 however many phonemes it covers, though all of them
            // count in t.
            s += 0.4f;
            t += weakLen;
            x = c + 1;
            e = q;
        } else if (bestCand >= 0) {
            // The search accepts a gap of one phoneme at most, so this takes off 0.8 or 0.5.
            if (best != e) s -= calculateDecreasedValue(m_superPhonemes, P, e, best);
            q = best + bestLen;
            // A consonant chunk sounding as one of its consonants earns more.
            int isSuper = 0;
            if (!CheckSuperPhoneme(cand[bestCand], &isSuper, c)) return 0;
            // A match of two phonemes earns 2.6 for a super sound and 2 otherwise.
            s += isSuper ? 1.3f * (float)bestLen : (float)bestLen;
            t += bestLen;
            x = c + 1;
            e = q;
        } else {
            if (first) {
                // An ambiguous single first letter may be silent even if its strings do not say
                // so.
                if (chunk.nLength == 1 && ambiguous) silent = 1;
                int vowelCand = 0;
                for (int k = 0; k < nCand && !vowelCand; ++k) {
                    const int l = lenW(cand[k]);
                    const unsigned short *v = m_vowelSounds.GetBufferPtr();
                    for (int i = 0; l > 0 && i + l <= m_vowelSounds.GetLength() && !vowelCand; ++i)
                        vowelCand = memcmp(v + i, cand[k], (size_t)l * 2) == 0;
                }
                const int vowelFirst = m > 0 && m_vowelSounds.Find(P[0]) >= 0;
                // This comes on top of any cost below and applies even when the chunk then passes
                // as silent.
                if (vowelCand && !vowelFirst) s -= 0.8f;
            }
            // A silent chunk is free only if the chunk before it was matched or silent too. If
            // chunk 1 goes unmatched, x stays at 1 and a silent chunk 2 is charged.
            if (silent && c == x) {
                ++x;
            } else if (endSilent && (q == m || c == x)) {
                // a silent ending costs nothing
            } else {
                s -= chunk.nSuper >= 0 ? 0.8f : 0.5f;
                // Counting the length that was not found makes the divisor larger, so a miss also
                // lowers the final ratio.
                t += shortest;
            }
        }
    }
    // Phonemes left after the last match are charged before scaling. Three plain one-phoneme
    // chunks matching a pronunciation of 3 give 2 * 3 / (3 + 3) = 1; if one is a super sound the
    // sum is 3.3 and the score 1.1, so 1 is not the upper limit.
    if (q != m) s -= calculateDecreasedValue(m_superPhonemes, P, e, m);
    *score = t + m == 0 ? 0.0f : 2.0f * s / (float)(t + m);
    return 1;
}

// Splits the word list of one entry after another until the word turns up, so an absent word costs
// a pass over the whole table. The comparison is exact, including case.
int PhoneticPrediction::CheckWordInStrTable(const unsigned short *word, int *found) {
    if (word == nullptr || found == nullptr) return 0;
    *found = 0;
    for (int i = 0; i < m_nEntries && !*found; ++i) {
        const unsigned short *list =
            m_wordLists.GetStrAt((unsigned)m_pronunciations.GetValueAt(i).nWordListOffset);
        const int nList = lenW(list);
        std::vector<unsigned short> copy((size_t)nList + 1);
        const unsigned short *parts[kPhonMaxListWords];
        const int n = Phon_Split(list, copy.data(), nList + 1, parts, kPhonMaxListWords);
        if (n < 0) {
            Dbg1("cannot split '%lS' in CheckWordInStrTable function\n", list);
            // One list that cannot be split fails the whole check, whatever later entries hold.
            return 0;
        }
        for (int k = 0; k < n && !*found; ++k) *found = equalW(parts[k], word);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Accessors over the data and the chunk state

int PhoneticPrediction::bSuperPhonemeForChunk(const unsigned short *phonemes, int *found,
                                              const unsigned short *chunk) {
    if (phonemes == nullptr || found == nullptr || chunk == nullptr) return 0;
    *found = 0;
    // The chunk is looked up by its text, so unlike CheckSuperPhoneme this needs no current
    // grouping.
    const int index =
        m_superSounds.ItemCount() > 0 ? m_superSounds.FindSrcStrIndex(chunk, 1, 1) : -1;
    if (index < 0) return 1;
    return superListHolds(m_superSounds.GetDestStrAt(index), phonemes, found);
}

int PhoneticPrediction::bSuperChunk(const unsigned short *chunk) const {
    if (chunk == nullptr || m_superSounds.ItemCount() <= 0) return 0;
    return m_superSounds.FindSrcStrIndex(chunk, 1, 1) >= 0 ? 1 : 0;
}

// Appends to out from *n on, so several calls can gather into one list. The result is the number
// of phonemes walked, not the number appended. out needs kPhonMaxSuperInPron + 1 units, as the
// closing zero may land at that index.
int PhoneticPrediction::PopulateSuperPhonemesForSourcePhoneme(unsigned short *out,
                                                              const unsigned short *phonemes,
                                                              int *n) const {
    if (out == nullptr || phonemes == nullptr || n == nullptr || *n < 0 ||
        *n > kPhonMaxSuperInPron) {
        return 0;
    }
    int i = 0;
    for (; phonemes[i] != 0; ++i) {
        const unsigned short u = phonemes[i];
        // The bound on u keeps the index inside the 256 entries used here. Once out is full,
        // further super phonemes are left out but still counted in the result.
        if (u < 256 && m_superBits[u] != 0 && *n < kPhonMaxSuperInPron) out[(*n)++] = u;
    }
    out[*n] = 0;
    return i;
}

// costs needs room for n values, and phonemes must have n units, since the loop does not stop at a
// zero. Units of 256 and above get the cost of a phoneme that is not super.
void PhoneticPrediction::GetPhonemesCostForDBWord(int *costs, const unsigned short *phonemes,
                                                  int n) const {
    if (costs == nullptr || phonemes == nullptr) return;
    for (int j = 0; j < n; ++j) {
        const unsigned short u = phonemes[j];
        costs[j] = DeletionCostBySuperChunk(u < 256 && m_superBits[u] != 0);
    }
}

// i counts from 1, so i = 1 fills masks[0]. The stored mask joins all masks of the record, as in
// buildSuperChunks, but nMasks is left as it was.
void PhoneticPrediction::createSuperPhonemesMask(SuperPhonemeChunk &record, int i) {
    if (!m_bCache || i < 1 || i > kPhonMaxChunks) return;
    unsigned int all = 0;
    for (int k = 0; k < record.nSuperMasks; ++k) all |= record.superMasks[k];
    m_current.masks[i - 1] = all;
}

// out needs the chunk's length plus one unit. It is emptied before the range check, so an index
// outside the grouping leaves an empty string and gives 0.
int PhoneticPrediction::GetChunkByChunkIdx(unsigned short *out, int i) const {
    if (out == nullptr) return 0;
    out[0] = 0;
    if (i < 0 || i >= m_nChunks) return 0;
    const PhonChunk &chunk = m_chunks[i];
    memcpy(out, m_wszWord + chunk.nStart, (size_t)chunk.nLength * 2);
    out[chunk.nLength] = 0;
    return chunk.nLength;
}

// Only the chunks of the current grouping are reset; addChunk zeroes the counter of each chunk it
// makes.
void PhoneticPrediction::clearCounterInChunks() {
    for (int c = 0; c < m_nChunks; ++c) m_chunks[c].nCounter = 0;
}
