// Topic network item arrays: TCMRVItemArray<T>, the ordered copy-on-write
// array in which the topic network collects its seed keywords, candidate
// documents and result keywords.
//
// Design. Items stay sorted by a comparison function given per call, so
// inserting an item whose key is present merges it into the one there (a
// merge function decides how) instead of adding it. TopN brings the best n
// items to the front by another comparison; from then on the array is no
// longer in key order and refuses keyed operations (Find, Insert, RemoveAt)
// until Reset.
//
// Data block, shared by copies until one of them writes:
//   reference count  arrays sharing the block
//   nNumOfItems      items in use
//   capacity         items allocated; <= 0 marks the shared empty block
//   reserved
//   top n            0, or the n of the last TopN
//   items            T x capacity, by value
// Every array starts on one process-wide empty block (all fields 0), which
// is never written and never freed. Capacity grows in steps of 64 items.
//
// Comparison functions return > 0 when the first item ranks after the
// second in key order (or higher for TopN), < 0 when before (lower), 0 when
// equal. Merge functions return nonzero for success. T is trivially
// copyable: items are moved as bytes.
//
// An array is used by one thread at a time (the reference count is plain).
#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "MapCommon/Dbg.h"

// Items added at a time when an array grows.
enum { kMRVItemArrayGrowStep = 64 };

template <class T>
class TCMRVItemArray {
public:
    typedef int (*CompareFn)(const T *, const T *);
    typedef int (*MergeFn)(T *existing, const T *item);

    TCMRVItemArray() : m_pData(emptyBlock()) {
        static_assert(std::is_trivially_copyable<T>::value, "items are moved as bytes");
    }
    TCMRVItemArray(const TCMRVItemArray &other) : m_pData(other.m_pData) { retain(); }
    virtual ~TCMRVItemArray() { release(); }
    TCMRVItemArray &operator=(const TCMRVItemArray &other) {
        if (&other == this || other.m_pData == m_pData) return *this;
        release();
        m_pData = other.m_pData;
        retain();
        return *this;
    }

    // Makes the block private: 1 when already the sole owner of a non-empty
    // block; otherwise a new block (from the empty block: capacity 64, count
    // 0; from a shared block: its capacity, header and items), and the old
    // block's count drops. 0 without memory (the array keeps its block).
    int CopyBeforeWrite() {
        if (!isEmptyBlock(m_pData) && m_pData->nRefs == 1) return 1;
        const int capacity = isEmptyBlock(m_pData) ? kMRVItemArrayGrowStep : m_pData->nCapacity;
        Block *b = allocBlock(capacity);
        if (b == nullptr) return 0;
        b->nNumOfItems = m_pData->nNumOfItems;
        b->nTopN = m_pData->nTopN;
        b->nReserved = m_pData->nReserved;
        if (b->nNumOfItems > 0)
            memcpy((void *)items(b), items(m_pData), (size_t)b->nNumOfItems * sizeof(T));
        release();
        m_pData = b;
        return 1;
    }

    // A privately owned block other than the empty one gains 64 items of
    // capacity. 1, or 0 otherwise or without memory.
    int GrowArray() {
        if (isEmptyBlock(m_pData) || m_pData->nRefs != 1) return 0;
        Block *b = reallocBlock(m_pData, m_pData->nCapacity + kMRVItemArrayGrowStep);
        if (b == nullptr) return 0;
        m_pData = b;
        return 1;
    }

    // Shrinks a privately owned block to exactly its items. 1, or 0 when the
    // reallocation fails. The empty block and shared blocks stay as they are.
    int FreeExtra() {
        if (isEmptyBlock(m_pData) || m_pData->nRefs != 1) return 1;
        if (m_pData->nNumOfItems == m_pData->nCapacity) return 1;
        // A block keeps room for one item so that it is never taken for the
        // empty block.
        Block *b = reallocBlock(m_pData, m_pData->nNumOfItems > 0 ? m_pData->nNumOfItems : 1);
        if (b == nullptr) return 0;
        m_pData = b;
        return 1;
    }

    // Empties the array and makes it keyed again. 1 or 0.
    int Reset() {
        if (!CopyBeforeWrite()) return 0;
        m_pData->nNumOfItems = 0;
        m_pData->nTopN = 0;
        return FreeExtra();
    }

    // Bisection with compare(key, item): the index of an equal item, else -1;
    // -1 also without a function, on an empty array or after TopN.
    int Find(const T &key, CompareFn compare) const {
        if (compare == nullptr || m_pData->nTopN != 0 || m_pData->nNumOfItems <= 0) return -1;
        int last = 0;
        const int mid = bisect(key, compare, &last);
        return last == 0 ? mid : -1;
    }

    // Inserts item in key order, or merges it into an equal item (returning
    // the merge's result). 0 after TopN, without a compare function, or
    // without memory (the array is then unchanged).
    int Insert(const T &item, CompareFn compare, MergeFn merge) {
        if (compare == nullptr || m_pData->nTopN != 0) return 0;
        int at = 0;
        if (m_pData->nNumOfItems > 0) {
            int last = 0;
            const int mid = bisect(item, compare, &last);
            if (last == 0) {
                if (!CopyBeforeWrite()) return 0;
                return merge != nullptr ? merge(&items(m_pData)[mid], &item) : 1;
            }
            at = last > 0 ? mid + 1 : mid;
        }
        if (!CopyBeforeWrite()) return 0;
        if (m_pData->nNumOfItems >= m_pData->nCapacity && !GrowArray()) return 0;
        T *p = items(m_pData);
        memmove((void *)(p + at + 1), p + at, (size_t)(m_pData->nNumOfItems - at) * sizeof(T));
        memcpy((void *)(p + at), &item, sizeof(T));
        ++m_pData->nNumOfItems;
        return 1;
    }

    // Removes item i. 0 after TopN, for i outside [0, count) or without
    // memory.
    int RemoveAt(int i) {
        if (m_pData->nTopN != 0 || i < 0 || i >= m_pData->nNumOfItems || !CopyBeforeWrite())
            return 0;
        T *p = items(m_pData);
        memmove((void *)(p + i), p + i + 1, (size_t)(m_pData->nNumOfItems - i - 1) * sizeof(T));
        --m_pData->nNumOfItems;
        return 1;
    }

    // Partial selection: position i = 0 .. n (as far as there are items)
    // receives the best of the items from i on, the first of equal ones;
    // with descending set the first n items are the n highest by compare,
    // highest first, and equal items keep their order. Stores n as top n. 0 for n < 0, without
    // a function, when fewer than n items are held, or without memory.
    int TopN(int n, CompareFn compare, int descending) {
        if (n < 0 || compare == nullptr || m_pData->nNumOfItems < n) return 0;
        if (m_pData->nNumOfItems > 0 && !CopyBeforeWrite()) return 0;
        T *p = items(m_pData);
        const int count = m_pData->nNumOfItems;
        for (int i = 0; i <= n && i < count; ++i) {
            int best = i;
            for (int j = i + 1; j < count; ++j) {
                const int d = compare(&p[best], &p[j]);
                if (descending ? d < 0 : d > 0) best = j;
            }
            if (best != i) {
                // The best item moves to i and the ones it passes move up
                // by one (rather than trading places with the item at i),
                // so that equal items keep their order.
                T moved;
                memcpy((void *)&moved, &p[best], sizeof(T));
                memmove((void *)(p + i + 1), p + i, (size_t)(best - i) * sizeof(T));
                memcpy((void *)&p[i], &moved, sizeof(T));
            }
        }
        if (!isEmptyBlock(m_pData)) m_pData->nTopN = n;
        return 1;
    }

    int GetItemCount() const { return m_pData->nNumOfItems; }
    int GetN() const { return m_pData->nTopN; }
    // The first item (no copy), or null for an array that never held one.
    T *GetItemArray() { return isEmptyBlock(m_pData) ? nullptr : items(m_pData); }
    const T *GetItemArray() const { return isEmptyBlock(m_pData) ? nullptr : items(m_pData); }

    // Item i after making the block private; null when that fails or i is
    // outside [0, count) (a contract violation of the caller, reported as a
    // failed assertion).
    T *GetAt(int nIndex) {
        MC_ASSERT((0 <= nIndex) && (nIndex < m_pData->nNumOfItems));
        if (nIndex < 0 || nIndex >= m_pData->nNumOfItems || !CopyBeforeWrite()) return nullptr;
        return &items(m_pData)[nIndex];
    }
    // Item i after making the block private. Out of range or a failed copy
    // is traced and reported as a failed assertion, and gives a zeroed
    // scratch item that belongs to no array.
    T &operator[](int nIndex) {
        if (nIndex >= 0 && nIndex < m_pData->nNumOfItems && CopyBeforeWrite())
            return items(m_pData)[nIndex];
        Dbg1("tried to access illegal subscript: %d\n", nIndex);
        MC_ASSERT(false);
        static T s_scratch;
        memset((void *)&s_scratch, 0, sizeof(T));
        return s_scratch;
    }
    // A copy of item i; out of range as above (a zeroed item).
    T operator[](int nIndex) const {
        T item;
        memset((void *)&item, 0, sizeof(T));
        if (nIndex >= 0 && nIndex < m_pData->nNumOfItems) {
            memcpy((void *)&item, &items(m_pData)[nIndex], sizeof(T));
        } else {
            Dbg1("tried to access illegal subscript: %d\n", nIndex);
            MC_ASSERT(false);
        }
        return item;
    }

private:
    // Aligned so that the items after it are aligned for any T.
    struct alignas(16) Block {
        int nRefs;
        int nNumOfItems;
        int nCapacity;
        int nReserved;
        int nTopN;
    };

    static Block *emptyBlock() {
        static Block s_empty = {0, 0, 0, 0, 0};
        return &s_empty;
    }
    static bool isEmptyBlock(const Block *b) { return b->nCapacity <= 0; }
    static T *items(Block *b) { return reinterpret_cast<T *>(b + 1); }
    static const T *items(const Block *b) { return reinterpret_cast<const T *>(b + 1); }
    static Block *allocBlock(int capacity) {
        Block *b = (Block *)malloc(sizeof(Block) + (size_t)capacity * sizeof(T));
        if (b == nullptr) return nullptr;
        b->nRefs = 1;
        b->nNumOfItems = 0;
        b->nCapacity = capacity;
        b->nReserved = 0;
        b->nTopN = 0;
        return b;
    }
    static Block *reallocBlock(Block *b, int capacity) {
        Block *n = (Block *)realloc((void *)b, sizeof(Block) + (size_t)capacity * sizeof(T));
        if (n != nullptr) n->nCapacity = capacity;
        return n;
    }
    void retain() {
        if (!isEmptyBlock(m_pData)) ++m_pData->nRefs;
    }
    void release() {
        if (!isEmptyBlock(m_pData) && --m_pData->nRefs == 0) free(m_pData);
        m_pData = emptyBlock();
    }
    // Bisection; returns the last mid and the sign of the last comparison
    // of key against it in *last.
    int bisect(const T &key, CompareFn compare, int *last) const {
        int lo = 0;
        int hi = m_pData->nNumOfItems - 1;
        int mid = 0;
        *last = 1;
        const T *p = items(m_pData);
        while (lo <= hi) {
            mid = lo + (hi - lo) / 2;
            const int d = compare(&key, &p[mid]);
            *last = d == 0 ? 0 : (d < 0 ? -1 : 1);
            if (d == 0) break;
            if (d < 0) {
                hi = mid - 1;
            } else {
                lo = mid + 1;
            }
        }
        return mid;
    }

    Block *m_pData;  // the shared block, never null
};
