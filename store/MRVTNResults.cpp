// Topic network results: choosing the topic words among the final keywords
// of a search and reading them out; the evaluation of a text against them.
// See MRVTN.h.
#include <cstdlib>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/DialectMap.h"
#include "MapCommon/UCS2.h"
#include "store/MRVDbMan.h"
#include "store/MRVTN.h"
#include "store/MRVTNInt.h"

// Units of a localised word, terminator included.
enum { kLocalizedWordUnits = 512 };

// Null switches localisation off. The map is only borrowed and is read each time a topic word list
// is built, so it must stay alive until it is replaced here.
void MRVTN_SetLocalizationMap(CDialectMap *map) { MRVTN_State().pLocalizationMap = map; }

// Does more than count: it rewrites the nSelected marks that the position lookup and the CSV lists
// read. Keywords are taken in array order until the word limit is reached. With limit 2, ceiling 5
// and document counts 9, 3, 5, 1, the second and third are marked and 2 is returned.
int MRVTN_GetNumMatchingKeywords() {
    MRVTNState &s = MRVTN_State();
    MRVIAKwdItem *items = s.oFinalKwdArray.GetItemArray();
    const int n = s.oFinalKwdArray.GetItemCount();
    int marked = 0;
    for (int i = 0; i < n; ++i) {
        // Cleared even once the limit is reached, which is why the loop does not stop early: marks
        // of an earlier, wider selection would otherwise survive.
        items[i].nSelected = 0;
        // The cast turns a ceiling of -1 into the largest unsigned value, so it excludes nothing.
        if (items[i].nDocCount <= (uint32_t)s.nMaxKwdDocCount && marked < s.nFinalKwdTopN) {
            items[i].nSelected = 1;
            ++marked;
        }
    }
    return marked;
}

int MRVTN_FilterResults(int topN, int generalityPct, int *count) {
    MRVTNState &s = MRVTN_State();
    s.nSeedTopN = 10;
    s.nStartDocTopN = 30;
    // A negative topN keeps the current word limit.
    if (topN >= 0) s.nFinalKwdTopN = topN;
    const long long max = s.nActualMaxDocCount;
    const long long min = s.nActualMinDocCount;
    // A higher percentage lowers the ceiling and drops the more widespread words: 0 gives max, 100
    // gives min. With min 2, max 12 and 30 percent it is 12 - 300 / 100 = 9. The 64-bit operands
    // keep the product from overflowing.
    const long long ceiling = max - ((max - min) * generalityPct) / 100;
    // A ceiling outside the int range is dropped and the previous one stays in force.
    if (ceiling >= 0 && ceiling <= 0x7FFFFFFF) s.nMaxKwdDocCount = (int)ceiling;
    const int c = MRVTN_GetNumMatchingKeywords();
    if (count != nullptr) *count = topN >= 0 && topN < c ? topN : c;
    return 1;
}

// Counts n from zero over the marked keywords in alphabetical order and returns a keyword id, or
// -1 when fewer than n + 1 are marked.
int32_t MRVTN_GetMatchingKeywordInPosition(int n) {
    MRVTNState &s = MRVTN_State();
    const int nKwds = s.oFinalKwdArray.GetItemCount();
    const MRVIAKwdItem *items = s.oFinalKwdArray.GetItemArray();
    if (nKwds == 0 || n < 0 || items == nullptr) return -1;
    // The map has an entry only for keywords with a string; it never holds
    // more entries than there are keywords.
    const int nEntries = s.nNumAlphaEntries < nKwds ? s.nNumAlphaEntries : nKwds;
    int found = 0;
    for (int k = 0; k < nEntries; ++k) {
        // Map entries hold positions in the final array, so reordering that array without
        // rebuilding the map would yield other keywords.
        const MRVIAKwdItem &item = items[s.pAlphaMap[k].nKwdIndex];
        if (item.nSelected != 1) continue;
        if (++found == n + 1) return item.nKwdId;
    }
    return -1;
}

// The word of a keyword, localised when a map is loaded; a word whose
// localisation fails keeps its unmapped form.
static const unsigned short *localized(const unsigned short *word, unsigned short *buffer) {
    // The result may point into the caller's buffer, so it must be used before the next call with
    // that buffer.
    CDialectMap *map = MRVTN_State().pLocalizationMap;
    if (map == nullptr) return word;
    if (map->map(word, buffer, kLocalizedWordUnits)) return buffer;
    Dbg1("MRVTN_MakeTopicWordCSVListW> cannot localise '%lS'; kept as it is\n", word);
    return word;
}

// Writes the marked keywords as word,frequency pairs, each value followed by a comma, for example
// "cat,12,dog,3,". The marks must already be set. With nothing to list, out is empty and the call
// still succeeds.
int MRVTN_MakeTopicWordCSVListW(int byScore, int maxWords, CFlexStr<unsigned short> &out,
                                int *count) {
    MRVTNState &s = MRVTN_State();
    out.Empty();
    int written = 0;
    const int nKwds = s.oFinalKwdArray.GetItemCount();
    const MRVIAKwdItem *items = s.oFinalKwdArray.GetItemArray();
    if (nKwds > 0 && maxWords >= 1 && items != nullptr) {
        const int nWalk =
            byScore ? nKwds : (s.nNumAlphaEntries < nKwds ? s.nNumAlphaEntries : nKwds);
        unsigned short buffer[kLocalizedWordUnits];
        for (int k = 0; k < nWalk && written < maxWords; ++k) {
            const MRVIAKwdItem &item = items[byScore ? k : s.pAlphaMap[k].nKwdIndex];
            if (item.nSelected != 1) continue;
            const unsigned short *word = MRVDbMan_GetKwdString((uint32_t)item.nKwdId);
            // A keyword without a string uses up none of maxWords.
            if (word == nullptr) continue;
            out += localized(word, buffer);
            out += (unsigned short)',';
            char number[16];
            snprintf(number, sizeof number, "%d", item.nFreq);
            for (const char *p = number; *p != 0; ++p) out += (unsigned short)*p;
            out += (unsigned short)',';
            ++written;
        }
    }
    if (count != nullptr) *count = written;
    return 1;
}

int MRVTN_MakeTopicWordCSVList(int byScore, int maxWords, CFlexStr<char> &out) {
    CFlexStr<unsigned short> list;
    MRVTN_MakeTopicWordCSVListW(byScore, maxWords, list, nullptr);
    // A UTF-16 unit needs at most 3 bytes in UTF-8, and one more holds the terminator: 4 units
    // reserve 13 bytes.
    char *utf8 = (char *)malloc((size_t)list.GetLength() * 3 + 1);
    if (utf8 == nullptr) return 0;
    UCS2_UCS22UTF8(list.GetBufferPtr(), utf8);
    out = utf8;
    free(utf8);
    return 1;
}

int MRVTN_GetMinMaxDocCount(int *min, int *max) {
    if (min != nullptr) *min = MRVTN_State().nActualMinDocCount;
    if (max != nullptr) *max = MRVTN_State().nActualMaxDocCount;
    return 1;
}

int MRVTN_GetDocName(uint32_t docId, char *out, int outBytes) {
    const unsigned short *description = MRVDbMan_GetDocDescription(docId);
    if (out == nullptr || outBytes < 1) return -1;
    out[0] = 0;
    if (description == nullptr) return -1;
    // The call without a destination only measures, so a name that does not fit leaves out empty
    // instead of cut short.
    const int nBytes = UCS2_UCS22UTF8(description, nullptr);
    // Equality fails too, leaving room for the terminator: a measured 10 needs outBytes of at
    // least 11.
    if (nBytes < 0 || nBytes >= outBytes) return -1;
    return UCS2_UCS22UTF8(description, out);
}

int MRVTN_Evaluate(const unsigned short *text, int len, MRVTNEvalStats *stats) {
    MRVTNState &s = MRVTN_State();
    if (stats == nullptr || text == nullptr || !s.bInitialized || s.procText2Kwds == nullptr)
        return 0;
    *stats = MRVTNEvalStats();
    // A negative len means the text runs to its terminator.
    if (len < 0 && text[0] == 0) return 1;
    std::vector<unsigned short> copy;
    if (len >= 0) {
        int n = 0;
        while (n < len && text[n] != 0) ++n;
        // The extractor is given no length, so the part to evaluate is copied and terminated. It
        // ends at len or at an earlier NUL.
        copy.assign(text, text + n);
        copy.push_back(0);
        text = copy.data();
    }
    KWCounter counter;
    if (!s.procText2Kwds(text, counter, kWdXtrLongestPhrase, 1, nullptr, nullptr)) return 0;
    // Emptied only after extraction succeeded, so a failed one leaves the words of the previous
    // evaluation.
    s.oEvaWrdArray.Reset();
    int ok = 1;
    _KVTable *h = counter.GetKVTableHandle();
    for (int i = 0; i < KVT_GetItemCount(h); ++i) {
        const uint32_t id = MRVDbMan_FindKwdId(KVT_GetKeyAt(h, i));
        // Id 0 marks a word the database does not know; such words do not count in nEvalWords.
        if (id == 0) continue;
        MRVIAKwdItem item = {};
        item.nKwdId = (int32_t)id;
        // The counter's own values are not read: each extracted key enters with frequency 1.
        item.nFreq = 1;
        ok = s.oEvaWrdArray.Insert(item, MRVTN_CompKwdID, MRVTN_IncrementKwdFreq);
    }
    if (!ok) return 0;
    const int nEval = s.oEvaWrdArray.GetItemCount();
    // Marks the topic words afresh under the current limit and ceiling, as a side effect of
    // evaluating.
    const int nMatching = MRVTN_GetNumMatchingKeywords();
    stats->nEvalWords = nEval;
    // The topic words are those the last filter marked: an evaluation
    // compares against the word limit, or the count it was given.
    const int nTopicWords = s.nNumTopicWords > 0 ? s.nNumTopicWords : s.nFinalKwdTopN;
    // With 8 matching words, a setting of 20 compares 8 and a setting of 5 compares 5.
    stats->nTopicWordsCompared = nMatching < nTopicWords ? nMatching : nTopicWords;
    const MRVIAKwdItem *finals = s.oFinalKwdArray.GetItemArray();
    const int nFinal = s.oFinalKwdArray.GetItemCount();
    for (int e = 0; e < nEval; ++e) {
        MRVIAKwdItem &item = s.oEvaWrdArray[e];
        item.bMatched = 0;
        stats->nTotalFreq += item.nFreq;
        int compared = 0;
        // Visits the leading marked keywords, since the order and the ceiling are those used for
        // marking. Words above the ceiling use up no comparison: for counts 9, 3, 5, ceiling 5 and
        // one comparison, only the second is tried.
        for (int k = 0; k < nFinal && compared < stats->nTopicWordsCompared; ++k) {
            if (s.nMaxKwdDocCount >= 0 && finals[k].nDocCount > (uint32_t)s.nMaxKwdDocCount)
                continue;
            ++compared;
            if (finals[k].nKwdId == item.nKwdId) {
                item.bMatched = 1;
                ++stats->nMatchedWords;
                // If words of frequency 2 and 1 are evaluated and only the first matches,
                // nTotalFreq is 3, nMatchedFreq 2 and nMatchedWords 1.
                stats->nMatchedFreq += item.nFreq;
                break;
            }
        }
    }
    s.oEvaWrdArray.TopN(nEval, MRVTN_CompFinalKwdFreq, 1);
    Dbg1("***Predicted Words:%d\n", stats->nTopicWordsCompared);
    int compared = 0;
    // Must skip and count exactly as the matching loop does, or the log would list other words
    // than those compared.
    for (int k = 0; k < nFinal && compared < stats->nTopicWordsCompared; ++k) {
        if (s.nMaxKwdDocCount >= 0 && finals[k].nDocCount > (uint32_t)s.nMaxKwdDocCount) continue;
        ++compared;
        Dbg1("%lS\n", MRVDbMan_GetKwdString((uint32_t)finals[k].nKwdId));
    }
    return 1;
}
