// Index of the main dictionary's words: see WordIndex.h.
#include "prediction/WordIndex.h"

#include <algorithm>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "store/TVXDict.h"

namespace {

enum { kFingerprintSamples = 32 };

// Module state.
struct {
    CWordIndex index;  // the one index
    int bEnabled;      // ForMainDict may answer
} s_wi = {CWordIndex(), 1};

// The identity of dict as far as the index depends on it.
void identify(TVXDictInfo *dict, int *nItems, const void **items, const void **pool) {
    *nItems = TVXDict_GetItemCount(dict);
    *items = *nItems > 0 ? (const void *)TVXDict_GetMetaphoneOfItem(dict, 0) : nullptr;
    *pool = (const void *)TVXDict_GetWordPool(dict);
}

}  // namespace

// Hands out the one index, rebuilding it when it no longer fits dict. A rebuild reuses the same
// object, so pointers into its tables from before the call are then stale. Null for a mutable
// dictionary, since the index would not follow its changes.
CWordIndex *CWordIndex::ForMainDict(TVXDictInfo *dict) {
    CWordIndex &wi = s_wi.index;
    if (!s_wi.bEnabled || dict == nullptr || TVXDict_IsMutable(dict)) return nullptr;
    if (wi.m_bBuilt && wi.fits(dict)) return &wi;
    // build appends to the tables and counts up in m_keyStart, so it must start from the cleared
    // state.
    wi.clear();
    try {
        wi.build(dict);
    } catch (...) {
        // A failed allocation leaves some tables filled and others not; clearing them makes the
        // next call build afresh.
        wi.clear();
        Dbg1("[Failed] CWordIndex::ForMainDict> no memory for the word index\n");
        return nullptr;
    }
    return &wi;
}

// Switching off keeps the built index in memory; after switching on again it is reused if it still
// fits.
void CWordIndex::SetEnabled(int enabled) { s_wi.bEnabled = enabled != 0; }

int CWordIndex::IsEnabled() { return s_wi.bEnabled; }

int CWordIndex::itemOfIdSearch(unsigned int id) const {
    int index = -1;
    TVXDict_FindItemByID(m_dict, &index, id);
    return index;
}

// Returns 1 with the half-open item range [first, end), empty when no word matches, and 0 when the
// range can't be determined here. n must be the length of lower, because the dictionary calls
// receive the text without n.
int CWordIndex::PrefixRange(const unsigned short *lower, int n, int *first, int *end) const {
    *first = *end = 0;
    if (lower == nullptr || n < 1) return 0;
    // The dictionary's prefix search lowers its key once more; a text that
    // lowering still changes is left to the caller.
    for (int k = 0; k < n; ++k) {
        if (UCS2_ToLower(lower[k]) != lower[k]) return 0;
    }
    int a = -1;
    if (!TVXDict_FindItem(m_dict, lower, &a)) return 0;
    if (a < 0) return 1;
    // The matches are the items from a on up to the first that does not
    // match; later items sort after the prefix and never match.
    auto matches = [&](int i) {
        // Items without a slot, such as words over kWordIndexMaxUnits, have no entry to compare
        // and go through the dictionary.
        const int slot = SlotOfItem(i);
        return slot >= 0 ? StartsWith(m_entries[(size_t)slot], lower, n)
                         : TVXDict_ItemCompStrL(m_dict, i, lower, 0) == 0;
    };
    // Item a is known to match. Throughout the loop the items from a up to lo match and those from
    // hi on do not. With 20 items and matches 10 to 13, lo and hi go 11, 20; 11, 15; 14, 15; 14,
    // 14, so end is 14.
    int lo = a + 1, hi = m_nItems;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (matches(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    *first = a;
    *end = lo;
    return 1;
}

// Finds the ordinals of the words whose first p units add up to sum; with whole set, only words of
// exactly p units count. Each table is built on first use. The run points into that table and
// lasts until the index is cleared; 0 means only that memory ran out.
int CWordIndex::SumRun(int p, unsigned long long sum, int whole, const unsigned long long **begin,
                       const unsigned long long **end) {
    *begin = *end = nullptr;
    // No word can reach such a sum, so the empty run is the right answer, and the shift below
    // cannot overflow.
    if (p < 1 || p > kWordIndexMaxUnits || sum >= (1ull << 24)) return 1;
    const int w = whole ? 1 : 0;
    if (!m_bSumsBuilt[w][p]) {
        try {
            buildSums(p, w);
        } catch (...) {
            // The built flag is still 0 here, so a later call tries this table again.
            std::vector<unsigned long long>().swap(m_sums[w][p]);
            Dbg1("[Failed] CWordIndex::SumRun> no memory for the prefix sums\n");
            return 0;
        }
    }
    const std::vector<unsigned long long> &sums = m_sums[w][p];
    // An element holds the sum in its upper 32 bits and the ordinal in the lower ones, so one sum
    // is a contiguous run: sum 3 spans 0x300000000 to 0x3FFFFFFFF.
    const unsigned long long lo = sum << 32;
    auto a = std::lower_bound(sums.begin(), sums.end(), lo);
    auto b = std::upper_bound(a, sums.end(), lo | 0xFFFFFFFFull);
    *begin = sums.data() + (a - sums.begin());
    *end = sums.data() + (b - sums.begin());
    return 1;
}

// The sum values of prefix length p (at most 45 units of at most 0xFFFF:
// below 2^24), by ordinal, sorted.
void CWordIndex::buildSums(int p, int whole) {
    std::vector<unsigned long long> &sums = m_sums[whole][p];
    sums.clear();
    // In slot order, which reads the entries front to back; the sort puts
    // the ordinals of one sum in ascending order.
    for (const WordIndexEntry &e : m_entries) {
        if (whole ? e.W != p : e.W < p) continue;
        const unsigned short *comp = Comp(e);
        unsigned long long sum = 0;
        for (int u = 0; u < p; ++u) sum += comp[u];
        sums.push_back((sum << 32) | e.ordinal);
    }
    std::sort(sums.begin(), sums.end());
    m_bSumsBuilt[whole][p] = 1;
}

// Equal addresses and item count do not prove equal content, since another dictionary may be
// loaded into the same memory; the sampled ids and words are therefore compared too.
int CWordIndex::fits(TVXDictInfo *dict) const {
    int nItems;
    const void *items, *pool;
    identify(dict, &nItems, &items, &pool);
    if (dict != m_dict || nItems != m_nItems || items != m_items || pool != m_pool) return 0;
    for (const Sample &s : m_samples) {
        if (TVXDict_GetIDOfItem(dict, s.index) != s.id) return 0;
        const unsigned short *word = TVXDict_GetWStringOfItem(dict, s.index);
        if (word == nullptr) return 0;
        size_t n = 0;
        while (n < s.word.size() && word[n] == s.word[n]) ++n;
        // The loop stops at the first difference, a terminator included, so it never runs past a
        // shorter word. The second test rejects a longer one, "them" against a sampled "the".
        if (n != s.word.size() || word[n] != 0) return 0;
    }
    return 1;
}

void CWordIndex::clear() {
    m_bBuilt = 0;
    m_dict = nullptr;
    m_nItems = 0;
    m_items = m_pool = nullptr;
    // Swapping with an empty temporary releases the memory, which vector::clear would keep.
    std::vector<Sample>().swap(m_samples);
    std::vector<WordIndexEntry>().swap(m_entries);
    std::vector<unsigned short>().swap(m_units);
    std::vector<unsigned int>().swap(m_slotOfOrdinal);
    std::vector<unsigned int>().swap(m_ordinalOfSlot);
    std::vector<unsigned long long>().swap(m_headMask);
    std::vector<unsigned char>().swap(m_denseHead);
    std::vector<unsigned char>().swap(m_lengthOfSlot);
    std::vector<WordIndexDense>().swap(m_dense);
    std::vector<int>().swap(m_itemToSlot);
    std::vector<int>().swap(m_idToItem);
    std::fill(m_keyStart, m_keyStart + 257, 0u);
    for (int w = 0; w < 2; ++w) {
        for (int p = 0; p <= kWordIndexMaxUnits; ++p) {
            std::vector<unsigned long long>().swap(m_sums[w][p]);
            m_bSumsBuilt[w][p] = 0;
        }
    }
}

// Fills the tables in two passes: entries in id order first, then regrouped by key, with the
// per-slot tables derived from the final order. It needs the cleared state and may throw from any
// allocation.
void CWordIndex::build(TVXDictInfo *dict) {
    identify(dict, &m_nItems, &m_items, &m_pool);
    m_dict = dict;
    const int n = m_nItems;
    m_entries.reserve((size_t)n);
    m_itemToSlot.assign((size_t)n, -1);
    for (int k = 0; k < n; ++k) {
        WordIndexEntry e;
        e.index = TVXDict_GetItemInIDOrderAt(dict, k);
        const unsigned short *word = TVXDict_GetWStringOfItem(dict, e.index);
        if (e.index < 0 || word == nullptr) continue;
        e.id = TVXDict_GetIDOfItem(dict, e.index);
        e.W = (int)UCS2_StrLen(word);
        // Such a word gets no entry and its item keeps slot -1, so walks over entries or sums
        // don't meet it.
        if (e.W > kWordIndexMaxUnits) continue;
        memset(e.key, 0, sizeof(e.key));
        const char *key = TVXDict_GetMetaphoneOfItem(dict, e.index);
        if (key != nullptr) memcpy(e.key, key, kWordIndexKeyLetters);
        e.off = (unsigned int)m_units.size();
        e.mask = 0;
        memset(e.compHead, 0, sizeof(e.compHead));
        memset(e.reducedHead, 0, sizeof(e.reducedHead));
        const int bLower = TVXDict_IsItemUpCase(dict, e.index);
        // m_units takes the W compare units first and the W accent-free ones right after: a word
        // of 4 units at off 100 fills 100 to 103 and 104 to 107. Units are reached by index
        // because growth may move the array.
        for (int u = 0; u < e.W; ++u) m_units.push_back(bLower ? UCS2_ToLower(word[u]) : word[u]);
        for (int u = 0; u < e.W && u < kWordIndexInlineUnits; ++u)
            e.compHead[u] = m_units[e.off + (unsigned)u];
        for (int u = 0; u < e.W; ++u) {
            const unsigned short r =
                UCS2Map_NoAccent88591W(UCS2Map_CanonicalNoAccent(m_units[e.off + (unsigned)u]));
            m_units.push_back(r);
            // One bit per value of the low six bits: "a" (97) sets bit 33, as "!" (33) would. A
            // clear bit proves a letter absent; a set bit only suggests it is present.
            e.mask |= 1ull << (r & 63);
            if (u < kWordIndexInlineUnits) e.reducedHead[u] = r;
        }
        e.ordinal = (unsigned int)m_entries.size();
        m_entries.push_back(e);
    }

    // Ids to items while the ids are dense (main ids count from 1).
    unsigned int maxId = 0;
    for (int k = 0; k < n; ++k)
        maxId = std::max(maxId, TVXDict_GetIDOfItem(dict, TVXDict_GetItemInIDOrderAt(dict, k)));
    // Limits the table to about two places per item. For 1000 items a highest id of 2001 is
    // accepted and 2002 is not; the table then stays empty.
    if (maxId < 0x7FFFFFFFu && maxId / 2 <= (unsigned int)n) {
        m_idToItem.assign((size_t)maxId + 1, -1);
        for (int k = 0; k < n; ++k) {
            const int index = TVXDict_GetItemInIDOrderAt(dict, k);
            const unsigned int id = TVXDict_GetIDOfItem(dict, index);
            if (index >= 0 && id <= maxId) m_idToItem[id] = index;
        }
    }

    // Key groups: the entries reordered by their first key byte, ordinals
    // ascending within a group.
    for (const WordIndexEntry &e : m_entries) ++m_keyStart[(unsigned char)e.key[0] + 1];
    // Turns counts into starts: group b fills the slots from m_keyStart[b] up to m_keyStart[b +
    // 1]. With three A keys, two B keys and none before them, A starts at 0, B at 3 and C at 5.
    // Words without a key form group 0.
    for (int b = 0; b < 256; ++b) m_keyStart[b + 1] += m_keyStart[b];
    std::vector<WordIndexEntry> grouped(m_entries.size());
    m_slotOfOrdinal.resize(m_entries.size());
    unsigned int next[256];
    // The cursors advance as slots are handed out, so they are a copy; m_keyStart has to keep the
    // group starts.
    memcpy(next, m_keyStart, sizeof(next));
    for (const WordIndexEntry &e : m_entries) {
        const unsigned int slot = next[(unsigned char)e.key[0]]++;
        grouped[slot] = e;
        m_slotOfOrdinal[e.ordinal] = slot;
        m_itemToSlot[(size_t)e.index] = (int)slot;
    }
    // From here on m_entries is in slot order, and m_slotOfOrdinal is the way back to id order.
    m_entries.swap(grouped);
    m_ordinalOfSlot.resize(m_entries.size());
    m_headMask.resize(m_entries.size());
    // Real values are at most 63, so the 0xFF filler behind a short word equals no letter.
    m_denseHead.assign(m_entries.size() * kWordIndexDenseUnits, 0xFF);
    m_lengthOfSlot.resize(m_entries.size());
    m_dense.resize(m_entries.size());
    for (size_t slot = 0; slot < m_entries.size(); ++slot) {
        const WordIndexEntry &e = m_entries[slot];
        m_ordinalOfSlot[slot] = e.ordinal;
        unsigned long long mask = 0;
        // Reads the inline head, so kWordIndexMaskUnits must not exceed kWordIndexInlineUnits.
        for (int u = 0; u < e.W && u < kWordIndexMaskUnits; ++u)
            mask |= 1ull << (e.reducedHead[u] & 63);
        m_headMask[slot] = mask;
        const unsigned short *reduced = Reduced(e);
        for (int u = 0; u < e.W && u < kWordIndexDenseUnits; ++u)
            m_denseHead[slot * kWordIndexDenseUnits + (size_t)u] = (unsigned char)(reduced[u] & 63);
        m_lengthOfSlot[slot] = (unsigned char)std::min(e.W, 255);
        m_dense[slot].index = e.index;
        m_dense[slot].id = e.id;
        memcpy(m_dense[slot].key, e.key, kWordIndexKeyLetters);
    }

    for (int s = 0; s < kFingerprintSamples && n > 0; ++s) {
        Sample sample;
        // Spreads the samples evenly: 1000 items give 0, 31, 62 and so on to 968. Fewer than 32
        // items repeat some indices, which does no harm. The product is widened so that a large n
        // cannot overflow.
        sample.index = (int)((long long)n * s / kFingerprintSamples);
        sample.id = TVXDict_GetIDOfItem(dict, sample.index);
        const unsigned short *word = TVXDict_GetWStringOfItem(dict, sample.index);
        if (word != nullptr) sample.word.assign(word, word + UCS2_StrLen(word));
        m_samples.push_back(sample);
    }
    // Set last, so an exception on the way never leaves a partial index marked as built.
    m_bBuilt = 1;
}
