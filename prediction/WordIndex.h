// Internal to the prediction engine's sources: an index of the main
// dictionary's words for the per-keystroke walks (next words, completions,
// spelling suggestions). Not for other folders.
//
// The main dictionary cannot change while it is loaded (it is read-only),
// yet the literal walks of prediction visit every item, or thousands of
// items, and compare their words unit by unit through the dictionary's
// accessors on every keystroke. The index keeps, for every word of at most
// 45 units, one entry; an entry's ordinal is its place in ascending id
// order, its slot its place in memory:
//   - the item index, the id, the ordinal, the length W and the stored
//     phonetic key;
//   - two forms of W units in one unit buffer: the comparison form (the
//     word lower-cased when the dictionary marks it as holding capitals,
//     else as stored: exactly what the dictionary's prefix comparison and
//     the letter-sum test compare) and its accent-free form, and the first
//     12 units of both inline;
//   - a 64-bit mask of the accent-free units by slot (unit & 63), and,
//     side by side by slot with the ordinal, the mask of the first 8;
//   - densely by slot, for the spelling walk's first test of a whole key
//     group: the length W and the slots (unit & 63) of the first 16
//     accent-free units, 0xFF past W; and the item index, id and key.
// Entries lie grouped by the first byte of the key (ascending ordinals
// within a group), so that a group is read front to back. Ways in: item
// index to slot, id to item index (while the ids are dense), ordinal to
// slot, the key groups, and per prefix length p (1..45) one sorted 64-bit
// value per entry of at least p units: (sum of the first p units of the
// comparison form) << 32 | ordinal, so that the ordinals of one sum form
// an ascending run; the same once more for the words of exactly p units.
// A query needs the values of one or two prefix lengths, so each length
// is built on its first use rather than all with the index (most lengths
// are never typed).
//
// Staleness: the index remembers the handle, the item count, the item
// array, the word pool and the id and text of 32 items spread over the
// dictionary, and is rebuilt when any of them differs (another main
// dictionary). A mutable dictionary is never indexed. The frequencies and
// flags, which change as the user writes, are not kept: callers read them
// from the dictionary.
//
// Concurrency: main thread only; one process-wide index.
#pragma once

#include <cstddef>
#include <vector>

struct TVXDictInfo;

enum {
    kWordIndexMaxUnits = 45,     // longest word indexed
    kWordIndexKeyLetters = 4,    // letters of a phonetic key
    kWordIndexInlineUnits = 12,  // units of both forms kept in the entry itself
    kWordIndexMaskUnits = 8,     // units of the head mask
    kWordIndexDenseUnits = 16    // accent-free unit slots kept densely by slot
};

struct WordIndexEntry {
    unsigned int ordinal;                // place in ascending id order
    int index;                           // item index
    unsigned int id;                     // word id
    unsigned int off;                    // comparison form at off, accent-free at off + W
    int W;                               // length in units
    char key[kWordIndexKeyLetters + 1];  // stored phonetic key, terminated
    unsigned long long mask;             // accent-free units by slot
    // The first kWordIndexInlineUnits units of both forms (0 past W), so
    // that the spelling walk tests most words without reading them.
    unsigned short compHead[kWordIndexInlineUnits];
    unsigned short reducedHead[kWordIndexInlineUnits];
};

// The fields of an entry that the spelling walk reads for most candidates,
// kept side by side by slot.
struct WordIndexDense {
    int index;                       // item index
    unsigned int id;                 // word id
    char key[kWordIndexKeyLetters];  // stored phonetic key, 0 past its end
};

class CWordIndex {
public:
    // The index of dict (built or rebuilt as needed), or null when dict is
    // null, mutable, or memory ran out (traced). Valid until the next call.
    static CWordIndex *ForMainDict(TVXDictInfo *dict);
    // The shortcuts of the per-keystroke walks: this index and the early
    // tests that pass over candidates which cannot take a place. Tests and
    // benchmarks hold the walks with shortcuts against the literal ones:
    // while disabled ForMainDict answers null and every candidate is built
    // and offered. On by default.
    static void SetEnabled(int enabled);
    static int IsEnabled();

    // Entries are addressed by slot: their place in the key-group order
    // (groups by the first key byte, ascending ordinals within a group), so
    // that a group's entries lie side by side.
    int Count() const { return (int)m_entries.size(); }
    const WordIndexEntry &Entry(int slot) const { return m_entries[(size_t)slot]; }
    const unsigned short *Comp(const WordIndexEntry &e) const { return &m_units[e.off]; }
    const unsigned short *Reduced(const WordIndexEntry &e) const {
        return &m_units[e.off + (unsigned int)e.W];
    }
    int SlotOfOrdinal(unsigned int ordinal) const { return (int)m_slotOfOrdinal[ordinal]; }
    // By slot, side by side for the walks over a key group: the ordinal,
    // and the slots of the first kWordIndexMaskUnits accent-free units.
    unsigned int OrdinalOfSlot(int slot) const { return m_ordinalOfSlot[(size_t)slot]; }
    unsigned long long HeadMaskOfSlot(int slot) const { return m_headMask[(size_t)slot]; }
    // By slot, densely: the slots (unit & 63) of the first
    // kWordIndexDenseUnits accent-free units, 0xFF past the word; and the
    // word's length W, held at 255.
    const unsigned char *DenseHeadOfSlot(int slot) const {
        return &m_denseHead[(size_t)slot * kWordIndexDenseUnits];
    }
    int LengthOfSlot(int slot) const { return m_lengthOfSlot[(size_t)slot]; }
    // By slot, densely: the item index, the id and the stored key's 4 bytes.
    const WordIndexDense &DenseOfSlot(int slot) const { return m_dense[(size_t)slot]; }
    // The slot of an item index; -1 when not indexed.
    int SlotOfItem(int item) const {
        return item >= 0 && (size_t)item < m_itemToSlot.size() ? m_itemToSlot[(size_t)item] : -1;
    }
    // The item index of an id, -1 when the dictionary has no such id.
    int ItemOfId(unsigned int id) const {
        if (id < m_idToItem.size()) return m_idToItem[id];
        return itemOfIdSearch(id);
    }
    // The items whose words begin with the n units of the lower-cased text
    // lower (n >= 1), as the dictionary's prefix comparison decides: the
    // range [*first, *end) of item indexes (the dictionary keeps them
    // together). 1, or 0 when that cannot be told here (the caller then
    // compares word by word).
    int PrefixRange(const unsigned short *lower, int n, int *first, int *end) const;
    // 1 when the comparison form begins with the n units of lower (n >= 1).
    int StartsWith(const WordIndexEntry &e, const unsigned short *lower, int n) const {
        if (e.W < n) return 0;
        const unsigned short *comp = Comp(e);
        for (int k = 0; k < n; ++k) {
            if (comp[k] != lower[k]) return 0;
        }
        return 1;
    }

    // The slots of the key group of a first key byte: [*begin, *end).
    void KeyGroup(unsigned char first, int *begin, int *end) const {
        *begin = (int)m_keyStart[first];
        *end = (int)m_keyStart[first + 1];
    }
    // The sum values of prefix length p and sum: [*begin, *end); the low 32
    // bits of each are an ordinal. With whole, only the words of exactly p
    // units. Builds the values of p on first use: 1, or 0 when memory ran
    // out (traced; the caller then walks the dictionary).
    int SumRun(int p, unsigned long long sum, int whole, const unsigned long long **begin,
               const unsigned long long **end);

private:
    struct Sample {
        int index;
        unsigned int id;
        std::vector<unsigned short> word;
    };

    int itemOfIdSearch(unsigned int id) const;
    int fits(TVXDictInfo *dict) const;
    void build(TVXDictInfo *dict);
    void clear();
    void buildSums(int p, int whole);

    int m_bBuilt = 0;
    TVXDictInfo *m_dict = nullptr;
    int m_nItems = 0;
    const void *m_items = nullptr;
    const void *m_pool = nullptr;
    std::vector<Sample> m_samples;
    std::vector<WordIndexEntry> m_entries;       // by slot
    std::vector<unsigned int> m_slotOfOrdinal;   // by ordinal
    std::vector<unsigned int> m_ordinalOfSlot;   // by slot
    std::vector<unsigned long long> m_headMask;  // by slot
    std::vector<unsigned char> m_denseHead;      // by slot, kWordIndexDenseUnits each
    std::vector<unsigned char> m_lengthOfSlot;   // by slot
    std::vector<WordIndexDense> m_dense;         // by slot
    std::vector<unsigned short> m_units;         // the two forms of every entry
    std::vector<int> m_itemToSlot;               // by item index, -1 for words not indexed
    std::vector<int> m_idToItem;                 // by id while ids are dense, -1 for none
    unsigned int m_keyStart[257] = {};           // group b: slots start[b] .. start[b + 1] - 1
    // By [whole][p]: the sum values of prefix length p, built on first use.
    std::vector<unsigned long long> m_sums[2][kWordIndexMaxUnits + 1];
    int m_bSumsBuilt[2][kWordIndexMaxUnits + 1] = {};
};
