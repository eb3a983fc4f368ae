// CKVTable<T>: the typed key-value table. One object owns one table handle
// (KVT.h) of records of sizeof(T) bytes and registers itself as the
// handle's value callback, so that subclasses decide the value handling by
// overriding the virtual ValueCallback. Copies are deep: a copy holds its
// own handle (KVT_Copy), and a change to one object never shows in another.
//
// T is a trivially copyable record, copied as plain bytes. The template's
// own value handling:
//   1 set        copies the other value, 1
//   2 release    1
//   3 compare    +1, -1 or 0 by value (arithmetic T by <, other T by their
//                bytes); a null record sorts before a non-null one
//   4 serialise  sizeof(T) bytes as they are in memory (KVT_WriteBlock)
//   5 read       sizeof(T) bytes (KVT_ReadBlock)
//   6 parse      hexadecimal text, most significant byte first, read in
//                pairs from the end into the bytes from the least
//                significant one; missing or bad pairs give zero bytes, a
//                lone leading unit of an odd-length text is not used; 1
//   7 format     two upper-case hexadecimal digits per byte ("%02X"), most
//                significant first: 4779 as an int is "000012AB"
// With a null record or other pointer, or an object without handle, every
// action but 2 fails (0; action 4 gives 7). The byte order of the text and
// of action 4 is that of the machine (little-endian on the supported
// platforms).
//
// Failed assertions are reported with this file's path and execution goes
// on.
//
// An object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "MapCommon/CFSFile.h"
#include "MapCommon/ClassObject.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/KVT.h"

template <class T>
class CKVTable : private CClassObject {
public:
    // A new empty table; without memory the object has no handle and every
    // operation fails.
    CKVTable();
    // A deep copy of other's table (no value index, change flag clear).
    CKVTable(const CKVTable &other);
    // Nothing for self-assignment or a source without handle; otherwise the
    // own table is disposed and replaced by a deep copy of the source's.
    CKVTable &operator=(const CKVTable &other);
    // Disposes the handle (records are not released with action 2).
    virtual ~CKVTable();

    // KVT_Serialize of the handle: 0, or a file-layer code (7 without a
    // handle).
    virtual int Serialize(CFSStreamBuffer &buffer);
    // The value handling described above; subclasses override it.
    virtual int ValueCallback(KVTAction action, T *ptValue, const void *pOther);

    // Creates the handle when there is none, then KVT_Deserialize: nonzero
    // on success, 0 on failure (the table is then empty).
    int Deserialize(CFSStreamBuffer &buffer);
    // KVT_Insert when the table is mutable, else 0.
    int Insert(const unsigned short *wszKey, const T &tValue, int *pnIndex, int *pbExists);
    // KVT_RemoveAll when the table is mutable, else 0.
    int RemoveAll();
    // A copy of record nIndex; a missing record is a failed assertion and
    // gives a zero value.
    T GetValueAt(int nIndex) const;
    // A copy of the key's record; a null or missing key is a failed
    // assertion and gives a zero value.
    T GetValueForKey(const unsigned short *wszKey) const;
    // The key's record, inserted with a zero value when missing. The
    // reference is valid until the table next grows or loses a key; a write
    // through it neither marks the table changed nor moves the value index
    // (which must be disabled). After a failed assertion the reference is
    // to a zeroed scratch value that belongs to no key.
    T &operator[](const unsigned short *wszKey);
    // The handle, owned by the object (null without one).
    _KVTable *GetKVTableHandle() const { return m_hKVTable; }

    // The trampoline registered with the handle: calls the virtual
    // ValueCallback of the object given as user data; 0 without one.
    static int ValueCallback(KVTAction action, void *pValue, const void *pOther, void *pUserData);

protected:
    _KVTable *m_hKVTable;  // the table, owned; null when creation failed

private:
    static T zeroValue() {
        T tValue;
        memset(static_cast<void *>(&tValue), 0, sizeof(T));
        return tValue;
    }
    // The value of a hexadecimal digit in the low byte of u, -1 for none.
    static int hexDigitValue(unsigned short u) {
        unsigned char c = (unsigned char)(u & 0xFF);
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }
    void registerCallback() {
        if (m_hKVTable != nullptr) KVT_SetValueCallback(m_hKVTable, &CKVTable::ValueCallback, this);
    }
};

// ---------------------------------------------------------------------------
// Implementation (a template: every instantiation compiles it).

template <class T>
CKVTable<T>::CKVTable() : m_hKVTable(KVT_CreateNewKVTableHandle(sizeof(T))) {
    static_assert(std::is_trivially_copyable<T>::value,
                  "CKVTable holds trivially copyable records");
    registerCallback();
}

template <class T>
CKVTable<T>::CKVTable(const CKVTable &other)
    : CClassObject(other), m_hKVTable(KVT_Copy(other.m_hKVTable)) {
    registerCallback();
}

template <class T>
CKVTable<T> &CKVTable<T>::operator=(const CKVTable &other) {
    if (&other == this || other.m_hKVTable == nullptr) return *this;
    KVT_DisposeKVTableHandle(&m_hKVTable);
    m_hKVTable = KVT_Copy(other.m_hKVTable);
    registerCallback();
    return *this;
}

template <class T>
CKVTable<T>::~CKVTable() {
    KVT_DisposeKVTableHandle(&m_hKVTable);
}

template <class T>
int CKVTable<T>::Serialize(CFSStreamBuffer &buffer) {
    return KVT_Serialize(buffer, m_hKVTable);
}

template <class T>
int CKVTable<T>::Deserialize(CFSStreamBuffer &buffer) {
    if (m_hKVTable == nullptr) {
        m_hKVTable = KVT_CreateNewKVTableHandle(sizeof(T));
        registerCallback();
    }
    return KVT_Deserialize(buffer, m_hKVTable);
}

template <class T>
int CKVTable<T>::Insert(const unsigned short *wszKey, const T &tValue, int *pnIndex,
                        int *pbExists) {
    if (!KVT_IsMutable(m_hKVTable)) {
        if (pnIndex != nullptr) *pnIndex = -1;
        if (pbExists != nullptr) *pbExists = 0;
        return 0;
    }
    return KVT_Insert(m_hKVTable, wszKey, &tValue, pnIndex, pbExists);
}

template <class T>
int CKVTable<T>::RemoveAll() {
    return KVT_IsMutable(m_hKVTable) ? KVT_RemoveAll(m_hKVTable) : 0;
}

template <class T>
T CKVTable<T>::GetValueAt(int nIndex) const {
    const void *ptValue = KVT_GetValueAt(m_hKVTable, nIndex);
    MC_ASSERT(NULL != ptValue);
    T tValue = zeroValue();
    if (ptValue != nullptr) memcpy(static_cast<void *>(&tValue), ptValue, sizeof(T));
    return tValue;
}

template <class T>
T CKVTable<T>::GetValueForKey(const unsigned short *wszKey) const {
    MC_ASSERT(NULL != wszKey);
    const void *ptValue = wszKey != nullptr ? KVT_GetValueForKey(m_hKVTable, wszKey) : nullptr;
    MC_ASSERT(NULL != ptValue);
    T tValue = zeroValue();
    if (ptValue != nullptr) memcpy(static_cast<void *>(&tValue), ptValue, sizeof(T));
    return tValue;
}

template <class T>
T &CKVTable<T>::operator[](const unsigned short *wszKey) {
    MC_ASSERT((NULL != wszKey) && (NULL != m_hKVTable) && !KVT_IsValueIndexEnabled(m_hKVTable));
    void *ptValue = KVT_GetValueForKey(m_hKVTable, wszKey);
    if (ptValue == nullptr && wszKey != nullptr && m_hKVTable != nullptr) {
        T tValue = zeroValue();
        int nIndex = -1;
        int bExists = 0;
        // The condition's text is reported as it stands.
        // clang-format off
        MC_ASSERT(this->Insert(wszKey, tValue, &nIndex, &bExists) && !bExists && (nIndex>=0));
        // clang-format on
        ptValue = KVT_GetValueAt(m_hKVTable, nIndex);
    }
    MC_ASSERT(NULL != ptValue);
    if (ptValue == nullptr) {
        static T s_tScratch;
        s_tScratch = zeroValue();
        return s_tScratch;
    }
    return *static_cast<T *>(ptValue);
}

template <class T>
int CKVTable<T>::ValueCallback(KVTAction action, void *pValue, const void *pOther,
                               void *pUserData) {
    CKVTable<T> *pTable = static_cast<CKVTable<T> *>(pUserData);
    if (pTable == nullptr) return 0;
    // No exception may cross into the C functions that call back.
    try {
        return pTable->ValueCallback(action, static_cast<T *>(pValue), pOther);
    } catch (...) {
        return action == kKVTActionSerialize ? kCFSErrWrite : 0;
    }
}

template <class T>
int CKVTable<T>::ValueCallback(KVTAction action, T *ptValue, const void *pOther) {
    if (action == kKVTActionRelease) return 1;
    if (action == kKVTActionCompare && m_hKVTable != nullptr &&
        (ptValue == nullptr || pOther == nullptr)) {
        if (ptValue != nullptr) return 1;
        return pOther != nullptr ? -1 : 0;
    }
    if (m_hKVTable == nullptr || ptValue == nullptr || pOther == nullptr)
        return action == kKVTActionSerialize ? kCFSErrWrite : 0;

    unsigned char *pBytes = reinterpret_cast<unsigned char *>(ptValue);
    switch (action) {
        case kKVTActionSet:
            memmove(static_cast<void *>(ptValue), pOther, sizeof(T));
            return 1;
        case kKVTActionCompare: {
            T a, b;
            memcpy(static_cast<void *>(&a), static_cast<const void *>(ptValue), sizeof(T));
            memcpy(static_cast<void *>(&b), pOther, sizeof(T));
            if constexpr (std::is_arithmetic<T>::value) {
                return a > b ? 1 : (a < b ? -1 : 0);
            } else {
                int c = memcmp(&a, &b, sizeof(T));
                return c > 0 ? 1 : (c < 0 ? -1 : 0);
            }
        }
        case kKVTActionSerialize:
            return KVT_WriteBlock(static_cast<CFSStreamBuffer *>(const_cast<void *>(pOther)),
                                  ptValue, sizeof(T));
        case kKVTActionDeserialize:
            return KVT_ReadBlock(static_cast<CFSStreamBuffer *>(const_cast<void *>(pOther)),
                                 ptValue, sizeof(T));
        case kKVTActionParseText: {
            const unsigned short *wszText = static_cast<const unsigned short *>(pOther);
            size_t nUnits = 0;
            while (wszText[nUnits] != 0) ++nUnits;
            memset(pBytes, 0, sizeof(T));
            // Pairs from the end fill the bytes from the least significant.
            for (size_t i = 0; i < sizeof(T) && 2 * i + 2 <= nUnits; ++i) {
                const unsigned short *pPair = wszText + nUnits - 2 * i - 2;
                int nHigh = hexDigitValue(pPair[0]);
                int nLow = hexDigitValue(pPair[1]);
                pBytes[i] = (nHigh < 0 || nLow < 0) ? 0 : (unsigned char)(nHigh * 16 + nLow);
            }
            return 1;
        }
        case kKVTActionFormatText: {
            static const char kHex[] = "0123456789ABCDEF";
            unsigned short *wszOut = static_cast<unsigned short *>(const_cast<void *>(pOther));
            for (size_t i = 0; i < sizeof(T); ++i) {
                unsigned char b = pBytes[sizeof(T) - 1 - i];
                wszOut[2 * i] = (unsigned short)kHex[b >> 4];
                wszOut[2 * i + 1] = (unsigned short)kHex[b & 0x0F];
            }
            wszOut[2 * sizeof(T)] = 0;
            return 1;
        }
        default:
            return 0;
    }
}
