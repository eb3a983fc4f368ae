// Serialisable objects and growable arrays.
//
// CClassObject is the root of the system's serialisable objects (containers,
// streams, pools, tables, topics...): a virtual destructor, Serialize, which
// writes or reads the object through a serialisation buffer, and
// IsSerializable. The base does neither (both return 0).
//
// TCArray<T> is the growable array of trivially copyable elements. Design:
// one malloc'd block of `capacity` elements, of which the first
// m_nArraySize are in use; every slot from m_nArraySize up to the capacity
// holds zero bytes, so growing the size within the capacity yields zero
// elements. The block grows by the grow-by step (128 elements unless set),
// so appending one element at a time reallocates every 128 elements, and it
// shrinks only once the spare room exceeds the grow-by. The array never owns
// what its elements point to: destroying, emptying or shrinking an array of
// pointers leaves the pointed-to objects to their owners.
//
// When the block cannot be (re)allocated the array stays as it was: Add
// returns -1, the inserting and sizing members change nothing.
//
// Stream form written by Serialize (encodings of the container files,
// little-endian):
//   offset  size  content
//   0       4     count, int32
//   4       ...   count elements: for the scalar instantiations without a
//                 callback one block of count × sizeof(T) bytes as they are in
//                 memory; for double without a callback each element in the
//                 number text form with 24 digits (length byte, text); with a
//                 callback (or each CClassObject*'s own Serialize) whatever
//                 those write.
//
// Instantiations and IsSerializable: CClassObject* (1 when every element is
// non-null and serialisable; loading needs a callback that creates the
// objects), double (0), every other T (1: unsigned char, unsigned short,
// unsigned int, int, 8-byte word-count records).
//
// An array belongs to one owner on one thread.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"

class CClassObject {
public:
    virtual ~CClassObject();
    // Writes (a storing buffer) or reads the object. The base does nothing
    // and returns 0 (not done); derived classes return nonzero when done.
    virtual int Serialize(CFSStreamBuffer &buffer);
    // 1 when Serialize can write the object; the base returns 0.
    virtual int IsSerializable() const;
};

// Grow-by step of a new array, in elements.
enum { kTCArrayDefaultGrowBy = 128 };

template <class T>
class TCArray : public CClassObject {
public:
    // Reads or writes one element; nonzero to go on. Reading into a
    // CClassObject* element, the callback creates the object and stores it.
    typedef int (*ElementSerializer)(CFSStreamBuffer &buffer, T &element);

    // Empty, no block, grow-by 128.
    TCArray();
    // A block of the source's capacity holding a copy of all its slots; the
    // source's size; grow-by 128. Empty when the block cannot be allocated.
    TCArray(const TCArray &src);
    // Frees the block (never what the elements point to).
    virtual ~TCArray();

    // Serialize(CFSStreamBuffer&) is the base's and returns 0; the array's
    // stream form is the two-argument Serialize below.
    using CClassObject::Serialize;
    virtual int IsSerializable() const;
    // Self-assignment does nothing; a source of capacity 0 empties the array
    // and frees its block; otherwise the capacity becomes at least the
    // source's, the array takes the source's size and elements, every other
    // slot is zero. The grow-by is kept. Returns the array.
    virtual TCArray &operator=(const TCArray &src);
    // Appends v; returns its index (-1 when the block cannot grow).
    virtual int Add(T v);
    // Appends src's elements (nothing when src is this array); returns the
    // old size.
    virtual int Append(const TCArray &src);
    // Becomes a copy of src's elements (nothing when src is this array).
    virtual void Copy(const TCArray &src);
    // Element i, unchecked: 0 <= i < size is the caller's promise.
    virtual T &ElementAt(int i);
    // Shrinks the block to exactly the size; returns the size.
    virtual int FreeExtra();
    // The block (null without one); valid until the array next changes.
    virtual const T *GetData() const;
    virtual T *GetData();
    // Inserts n copies of v at i; nothing for n < 1 or i < 0. At or past
    // the end the size becomes i + n (the gap is zero).
    virtual void InsertAt(int i, T v, int n = 1);
    // Inserts other's elements at i; nothing for i < 0, a null or empty
    // other. other may be this array (its elements before the insertion are
    // inserted).
    virtual void InsertAt(int i, TCArray *other);
    // Frees the block: size and capacity 0; the grow-by is kept.
    virtual void RemoveAll();
    // Removes n elements at i; nothing when i or n is negative or
    // i + n > size.
    virtual void RemoveAt(int i, int n = 1);
    // Element i = v; an index outside the array is reported as a failed
    // assertion and nothing is stored.
    virtual void SetAt(int i, T v);
    // Element i = v, growing the size to i + 1 when needed; nothing for i < 0.
    virtual void SetAtGrow(int i, T v);
    // SetSizeInternal(n, growBy).
    virtual void SetSize(int n, int growBy = -1);
    // Element i, unchecked.
    virtual T &operator[](int i);
    // Writes the array when the buffer is storing, else reads it (see the
    // header comment for the form). Returns 1 on success, 0 on failure. A
    // failed read leaves the array empty; objects a callback created before
    // the failure are the caller's. A count that cannot fit in the bytes
    // the buffer still holds fails the read before anything is allocated.
    virtual int Serialize(CFSStreamBuffer &buffer, ElementSerializer serializer);

    int GetSize() const { return m_nArraySize; }
    int GetUpperBound() const { return m_nArraySize - 1; }
    int IsEmpty() const { return m_nArraySize == 0; }
    // Element i; an index outside the array is reported as a failed
    // assertion and gives a zero element.
    T GetAt(int i) const;
    T operator[](int i) const { return m_pData[i]; }
    // The capacity in elements.
    int GetAllocatedSize() const { return m_nCapacity; }
    // Resizes to n elements (the rules are listed at the definition
    // below). growBy > 0 becomes the grow-by, 0 resets it to 128,
    // negative keeps it. Returns 1, or 0 when the block cannot grow (the
    // array is then unchanged).
    int SetSizeInternal(int n, int growBy);

protected:
    T *m_pData;        // the element block, or null
    int m_nArraySize;  // elements in use
    int m_nCapacity;   // elements allocated
    int m_nGrowBy;     // growth step in elements

private:
    static const bool kIsObjectArray = std::is_same<T, CClassObject *>::value;
    static const bool kIsDoubleArray = std::is_same<T, double>::value;
    // Gives the block exactly nCapacity elements, zeroing new slots.
    // Returns 1, or 0 when the allocation fails (the block unchanged).
    int reallocBlock(int nCapacity);
    void freeBlock();
    int writeTo(CFSStreamBuffer &buffer, ElementSerializer serializer);
    int readFrom(CFSStreamBuffer &buffer, ElementSerializer serializer);
};

// ---------------------------------------------------------------------------
// Implementation (a template: every instantiation compiles it).

template <class T>
TCArray<T>::TCArray()
    : m_pData(nullptr), m_nArraySize(0), m_nCapacity(0), m_nGrowBy(kTCArrayDefaultGrowBy) {
    static_assert(std::is_trivially_copyable<T>::value,
                  "TCArray holds trivially copyable elements");
}

template <class T>
TCArray<T>::TCArray(const TCArray &src)
    : CClassObject(src),
      m_pData(nullptr),
      m_nArraySize(0),
      m_nCapacity(0),
      m_nGrowBy(kTCArrayDefaultGrowBy) {
    if (src.m_nCapacity > 0 && reallocBlock(src.m_nCapacity)) {
        memcpy(static_cast<void *>(m_pData), src.m_pData, (size_t)src.m_nCapacity * sizeof(T));
        m_nArraySize = src.m_nArraySize;
    }
}

template <class T>
TCArray<T>::~TCArray() {
    freeBlock();
}

template <class T>
void TCArray<T>::freeBlock() {
    free(m_pData);
    m_pData = nullptr;
    m_nCapacity = 0;
    m_nArraySize = 0;
}

template <class T>
int TCArray<T>::reallocBlock(int nCapacity) {
    if (nCapacity <= 0) {
        freeBlock();
        return 1;
    }
    T *p = static_cast<T *>(realloc(static_cast<void *>(m_pData), (size_t)nCapacity * sizeof(T)));
    if (p == nullptr) return 0;
    if (nCapacity > m_nCapacity)
        memset(static_cast<void *>(p + m_nCapacity), 0,
               (size_t)(nCapacity - m_nCapacity) * sizeof(T));
    m_pData = p;
    m_nCapacity = nCapacity;
    if (m_nArraySize > nCapacity) m_nArraySize = nCapacity;
    return 1;
}

// Resizing:
// 1. growBy > 0 becomes the grow-by; 0 resets it to 128; negative keeps it.
// 2. n above the capacity: the capacity becomes max(n, capacity + grow-by),
//    the new slots are zero, the size becomes n.
// 3. A negative n changes nothing further.
// 4. n below capacity - grow-by: the block shrinks to exactly n elements.
// 5. The size becomes n and the slots from n to the capacity are zeroed.
template <class T>
int TCArray<T>::SetSizeInternal(int n, int growBy) {
    if (growBy > 0)
        m_nGrowBy = growBy;
    else if (growBy == 0)
        m_nGrowBy = kTCArrayDefaultGrowBy;

    if (n > m_nCapacity) {
        long long nWanted = (long long)m_nCapacity + m_nGrowBy;
        if (nWanted < n) nWanted = n;
        if (nWanted > INT_MAX) nWanted = INT_MAX;
        if (!reallocBlock((int)nWanted)) return 0;
        m_nArraySize = n;
        return 1;
    }
    if (n < 0) return 1;
    if ((long long)n < (long long)m_nCapacity - m_nGrowBy) {
        // A failed shrink keeps the larger block, which is still valid.
        reallocBlock(n);
    }
    m_nArraySize = n;
    if (m_nCapacity > n)
        memset(static_cast<void *>(m_pData + n), 0, (size_t)(m_nCapacity - n) * sizeof(T));
    return 1;
}

template <class T>
TCArray<T> &TCArray<T>::operator=(const TCArray &src) {
    if (&src == this) return *this;
    if (src.m_nCapacity == 0) {
        freeBlock();
        return *this;
    }
    if (m_nCapacity < src.m_nCapacity && !reallocBlock(src.m_nCapacity)) return *this;
    if (src.m_nArraySize > 0)
        memcpy(static_cast<void *>(m_pData), src.m_pData, (size_t)src.m_nArraySize * sizeof(T));
    m_nArraySize = src.m_nArraySize;
    memset(static_cast<void *>(m_pData + m_nArraySize), 0,
           (size_t)(m_nCapacity - m_nArraySize) * sizeof(T));
    return *this;
}

template <class T>
int TCArray<T>::Add(T v) {
    int nIndex = m_nArraySize;
    if (nIndex == INT_MAX || !SetSizeInternal(nIndex + 1, -1)) return -1;
    m_pData[nIndex] = v;
    return nIndex;
}

template <class T>
int TCArray<T>::Append(const TCArray &src) {
    int nOldSize = m_nArraySize;
    if (&src == this || src.m_nArraySize == 0) return nOldSize;
    if ((long long)nOldSize + src.m_nArraySize > INT_MAX) return nOldSize;
    if (!SetSizeInternal(nOldSize + src.m_nArraySize, -1)) return nOldSize;
    memcpy(static_cast<void *>(m_pData + nOldSize), src.m_pData,
           (size_t)src.m_nArraySize * sizeof(T));
    return nOldSize;
}

template <class T>
void TCArray<T>::Copy(const TCArray &src) {
    if (&src == this) return;
    if (!SetSizeInternal(src.m_nArraySize, -1)) return;
    if (src.m_nArraySize > 0)
        memcpy(static_cast<void *>(m_pData), src.m_pData, (size_t)src.m_nArraySize * sizeof(T));
}

template <class T>
T &TCArray<T>::ElementAt(int i) {
    return m_pData[i];
}

template <class T>
int TCArray<T>::FreeExtra() {
    if (m_nArraySize < m_nCapacity) reallocBlock(m_nArraySize);
    return m_nArraySize;
}

template <class T>
const T *TCArray<T>::GetData() const {
    return m_pData;
}

template <class T>
T *TCArray<T>::GetData() {
    return m_pData;
}

template <class T>
void TCArray<T>::InsertAt(int i, T v, int n) {
    if (n < 1 || i < 0) return;
    if (i < m_nArraySize) {
        int nOldSize = m_nArraySize;
        if ((long long)nOldSize + n > INT_MAX || !SetSizeInternal(nOldSize + n, -1)) return;
        memmove(static_cast<void *>(m_pData + i + n), m_pData + i,
                (size_t)(nOldSize - i) * sizeof(T));
    } else {
        if ((long long)i + n > INT_MAX || !SetSizeInternal(i + n, -1)) return;
    }
    for (int k = 0; k < n; ++k) m_pData[i + k] = v;
}

template <class T>
void TCArray<T>::InsertAt(int i, TCArray *other) {
    if (i < 0 || other == nullptr || other->m_nArraySize == 0) return;
    int n = other->m_nArraySize;
    if (other == this) {
        // Inserting the array into itself inserts its elements as they were.
        TCArray copy(*this);
        if (copy.m_nArraySize != n) return;
        InsertAt(i, &copy);
        return;
    }
    int nOldSize = m_nArraySize;
    InsertAt(i, other->m_pData[0], n);
    if (m_nArraySize == nOldSize) return;  // the block could not grow
    memcpy(static_cast<void *>(m_pData + i), other->m_pData, (size_t)n * sizeof(T));
}

template <class T>
void TCArray<T>::RemoveAll() {
    freeBlock();
}

template <class T>
void TCArray<T>::RemoveAt(int i, int n) {
    if (i < 0 || n < 0 || (long long)i + n > m_nArraySize) return;
    if (n == 0) return;
    memmove(static_cast<void *>(m_pData + i), m_pData + i + n,
            (size_t)(m_nArraySize - i - n) * sizeof(T));
    SetSizeInternal(m_nArraySize - n, -1);
}

template <class T>
T TCArray<T>::GetAt(int nIndex) const {
    // The condition is reported as written here.
    // clang-format off
    MC_ASSERT((nIndex >=0) && (nIndex < m_nArraySize));
    // clang-format on
    if (nIndex < 0 || nIndex >= m_nArraySize) return T();
    return m_pData[nIndex];
}

template <class T>
void TCArray<T>::SetAt(int nIndex, T v) {
    MC_ASSERT((nIndex >= 0) && (nIndex < m_nArraySize));
    if (nIndex < 0 || nIndex >= m_nArraySize) return;
    m_pData[nIndex] = v;
}

template <class T>
void TCArray<T>::SetAtGrow(int i, T v) {
    if (i < 0) return;
    if (i >= m_nArraySize && (i == INT_MAX || !SetSizeInternal(i + 1, -1))) return;
    m_pData[i] = v;
}

template <class T>
void TCArray<T>::SetSize(int n, int growBy) {
    SetSizeInternal(n, growBy);
}

template <class T>
T &TCArray<T>::operator[](int i) {
    return m_pData[i];
}

template <class T>
int TCArray<T>::IsSerializable() const {
    if constexpr (kIsObjectArray) {
        for (int i = 0; i < m_nArraySize; ++i) {
            CClassObject *po = m_pData[i];
            MC_ASSERT(NULL != po);
            if (po == nullptr || !po->IsSerializable()) return 0;
        }
        return 1;
    } else if constexpr (kIsDoubleArray) {
        return 0;
    } else {
        return 1;
    }
}

template <class T>
int TCArray<T>::Serialize(CFSStreamBuffer &buffer, ElementSerializer serializer) {
    return buffer.IsStoring() ? writeTo(buffer, serializer) : readFrom(buffer, serializer);
}

template <class T>
int TCArray<T>::writeTo(CFSStreamBuffer &buffer, ElementSerializer serializer) {
    if (!buffer.IsWritable()) return 0;
    if (buffer.WriteInt(m_nArraySize) != 0) return 0;
    if (serializer != nullptr) {
        for (int i = 0; i < m_nArraySize; ++i)
            if (!serializer(buffer, m_pData[i])) return 0;
        return 1;
    }
    if constexpr (kIsObjectArray) {
        for (int i = 0; i < m_nArraySize; ++i) {
            CClassObject *po = m_pData[i];
            MC_ASSERT(NULL != po);
            if (po == nullptr || !po->Serialize(buffer)) return 0;
        }
    } else if constexpr (kIsDoubleArray) {
        for (int i = 0; i < m_nArraySize; ++i)
            if (buffer.WriteDouble(m_pData[i], -1) != 0) return 0;
    } else {
        if (m_nArraySize > 0 && buffer.WriteItems(m_pData, m_nArraySize, (int)sizeof(T)) != 0)
            return 0;
    }
    return 1;
}

template <class T>
int TCArray<T>::readFrom(CFSStreamBuffer &buffer, ElementSerializer serializer) {
    RemoveAll();
    int nCount = 0;
    if (!buffer.ReadInt(&nCount)) return 0;
    if (nCount < 1) return 1;

    // Every element takes at least one byte (two for a number text, the
    // element size for a block), so a count the buffer cannot hold is
    // refused before the array is sized.
    unsigned long long nMinBytes = (unsigned long long)nCount;
    if (serializer == nullptr) {
        if constexpr (kIsObjectArray) return 0;  // loading objects needs a callback
        nMinBytes *= kIsDoubleArray ? 2 : sizeof(T);
    }
    if (nMinBytes > buffer.GetUnreadSize()) return 0;
    if (!SetSizeInternal(nCount, -1)) return 0;

    int ok = 1;
    if (serializer != nullptr) {
        for (int i = 0; ok && i < nCount; ++i) {
            ok = serializer(buffer, m_pData[i]);
            if constexpr (kIsObjectArray) {
                if (ok && m_pData[i] == nullptr) ok = 0;
            }
        }
    } else if constexpr (kIsDoubleArray) {
        for (int i = 0; ok && i < nCount; ++i) ok = buffer.ReadDouble(&m_pData[i]);
    } else if constexpr (!kIsObjectArray) {
        ok = buffer.ReadItems(m_pData, nCount, (int)sizeof(T));
    }
    if (!ok) {
        RemoveAll();
        return 0;
    }
    return 1;
}
