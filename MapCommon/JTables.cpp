// J-prefixed tables and lists: JStrHashtable, JStrIntHashtable,
// JStrStrHashtable, JIntArrayList and JStringList (see JTables.h).
#include "MapCommon/JTables.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "MapCommon/ClassObject.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/StrTranslate.h"
#include "MapCommon/UCS2.h"

// ---------------------------------------------------------------------------
// Payloads

// The base of the table and list payloads: eq and neq compare payload
// identity (a payload equals only itself), then the sharing count.
struct _BaseData {
    // A null pOther gives false here, because this is never null; samePayload handles the case of
    // two null payloads before it calls eq.
    virtual bool eq(const _BaseData *pOther) const { return pOther == this; }
    virtual bool neq(const _BaseData *pOther) const { return pOther != this; }
    virtual ~_BaseData() {}
    // The 1 stands for the handle whose validate() stores the new payload, so that store must not
    // raise the count again.
    int nRefCount = 1;  // objects sharing the payload (1 when new)
};

struct _StrHshTable : _BaseData {
    CStringPool oKeys;  // the members
};

struct _StrIntHsh : _BaseData {
    // The array comes from realloc, so it has to go back through free. It is still null when no
    // key was ever stored, which free accepts.
    ~_StrIntHsh() override { free(pnValues); }
    CStringPool oKeys;        // the keys
    int *pnValues = nullptr;  // value of the key at pool index i at index i
    // Grows in steps of 16 (0, 16, 32) and does not shrink: remove and clear leave it alone, so
    // later puts reuse the room.
    int nAllocValues = 0;     // capacity of pnValues, at least the number of keys
};

struct _StrStrHshtable : _BaseData {
    CStrTranslate oPairs;  // key and value strings
};

// The strings of a list, each a JString of its own on the heap that shares
// the payload of the string added.
class JStrArray : public TCArray<JString *> {
public:
    int size() const { return GetSize(); }
};

struct _JSL : _BaseData {
    // The list owns its JString objects, while the array holds only pointers to them. Deleting
    // each one here gives up its share of the string's payload; strings still held elsewhere live
    // on.
    ~_JSL() override {
        for (int i = 0; i < oStrList.size(); ++i) delete oStrList[i];
    }
    JStrArray oStrList;  // the strings in order
};

// A plain block (not a _BaseData).
struct JIntArrayData {
    int nRefCount;       // objects sharing the payload (1 when new)
    int nIntsPerRow;     // the row width
    // Order of the list as callers see it. The pointers may be rearranged through toArray(), so
    // entry i need not point at the i-th row of pnIntBuff.
    int **ppnIntArrays;  // row pointers, nAllocRows of them
    // Rows stay here in the order they were added, whatever order the row pointers are in; add
    // relies on this to find the next unused place.
    int *pnIntBuff;      // all rows back to back, nAllocRows x nIntsPerRow ints
    int nAllocRows;      // rows the two arrays hold
    int nNumRows;        // rows in use
};

// Growth step of the value and row arrays.
enum { kJTableGrowBy = 16 };

// ---------------------------------------------------------------------------
// Helpers

namespace {

// An 8-bit key widened to UTF-16 (UCS2_A2U): short keys on the stack,
// longer ones in a heap block. get() is null for a null key and when the
// block cannot be had (reported as a failed allocation).
class WideKey {
public:
    // Both pointers start as null, so each early return leaves get() null and gives the destructor
    // nothing to free.
    explicit WideKey(const char *sz) : m_pwsz(nullptr), m_pHeap(nullptr) {
        if (sz == nullptr) return;
        size_t nBytes = strlen(sz);
        unsigned short *pData = m_aUnits;
        // strlen leaves out the terminator, which needs a unit too: 127 bytes plus the zero just
        // fill the 128 stack units, while 128 bytes already need the heap.
        if (nBytes >= kStackUnits) {
            // The size test runs before the multiplication, so (nBytes + 1) * sizeof(unsigned
            // short) cannot wrap round to a block that is too small.
            pData =
                nBytes < SIZE_MAX / sizeof(unsigned short) - 1
                    ? static_cast<unsigned short *>(malloc((nBytes + 1) * sizeof(unsigned short)))
                    : nullptr;
            MC_ASSERT(NULL != pData);
            if (pData == nullptr) return;
            m_pHeap = pData;
        }
        m_pwsz = UCS2_A2U(sz, pData);
    }
    // The pointer from get() ends with this object, so callers use it only while their WideKey is
    // in scope.
    ~WideKey() { free(m_pHeap); }
    // A copy would free the same heap block a second time, and for a short key its m_pwsz would
    // point into the stack array of the other object.
    WideKey(const WideKey &) = delete;
    WideKey &operator=(const WideKey &) = delete;
    const unsigned short *get() const { return m_pwsz; }

private:
    enum { kStackUnits = 128 };
    unsigned short m_aUnits[kStackUnits];  // the widened key when it is short
    const unsigned short *m_pwsz;          // the widened key, or null
    unsigned short *m_pHeap;               // the block of a long key, or null
};

}  // namespace

// A new payload of type D with count 1, or null (reported).
template <class D>
static D *newPayload() {
    // nothrow turns a failed allocation into null, so validate() simply leaves its handle null
    // instead of letting an exception out.
    D *pData = new (std::nothrow) D();
    MC_ASSERT(NULL != pData);
    return pData;
}

// Shares pFrom in place of *ppTo (the own payload released first).
template <class D>
static void sharePayload(D **ppTo, D *pFrom) {
    // Covers self-assignment and two handles that already share: the count stays as it is, and a
    // payload with count 1 is not deleted and then stored again.
    if (*ppTo == pFrom) return;
    // The new share is counted before the old one is dropped. With counts 2 for the old payload
    // and 1 for pFrom, the result is 1 and 2; had the old count been 1, that payload would be
    // deleted.
    if (pFrom != nullptr) ++pFrom->nRefCount;
    if (*ppTo != nullptr && --(*ppTo)->nRefCount <= 0) delete *ppTo;
    *ppTo = pFrom;
}

template <class D>
static void releasePayload(D **ppData) {
    // From count 2 the payload stays for the other handle; from 1 it is deleted. Setting the
    // pointer to null afterwards lets releaseData() run more than once, as when the destructor
    // follows an explicit call.
    if (*ppData != nullptr && --(*ppData)->nRefCount <= 0) delete *ppData;
    *ppData = nullptr;
}

template <class D>
static bool samePayload(const D *pData, const D *pOther) {
    // The pointer test comes first because eq cannot be called on a null payload. Two nulls are
    // equal, and a null and a non-null payload are not. As eq compares identity, tables with the
    // same contents in separate payloads are unequal.
    return pData == pOther || (pData != nullptr && pData->eq(pOther));
}

// ---------------------------------------------------------------------------
// JStrHashtable

JStrHashtable::JStrHashtable() : m_pData(nullptr) {}

JStrHashtable::JStrHashtable(const JNULL &) : m_pData(nullptr) {}

JStrHashtable::JStrHashtable(const JStrHashtable &oTable) : JObject(), m_pData(nullptr) {
    // m_pData has to be null before this call, since sharePayload releases whatever payload the
    // pointer names.
    sharePayload(&m_pData, oTable.m_pData);
}

JStrHashtable::~JStrHashtable() { releaseData(); }

JStrHashtable &JStrHashtable::operator=(const JStrHashtable &oTable) {
    sharePayload(&m_pData, oTable.m_pData);
    return *this;
}

JStrHashtable &JStrHashtable::operator=(const JNULL &) {
    // Only this handle lets go; other objects sharing the payload keep their entries.
    releaseData();
    return *this;
}

// Hands over to the UTF-16 overload, which checks for a null table. That overload's result is
// dropped, so a caller who must know whether the key went in has to use the other form.
void JStrHashtable::put(const char *szKey) {
    if (szKey == nullptr) return;
    WideKey oKey(szKey);
    if (oKey.get() != nullptr) put(oKey.get());
}

// The other two overloads end up here, so this is the one place where the empty string is kept out
// of the set.
int JStrHashtable::put(const unsigned short *wszKey) {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr || wszKey == nullptr || wszKey[0] == 0) return 0;
    // Insert reports the position and whether the key was there before; a set needs neither, so
    // only its return value is passed on.
    int nIndex = -1, bExisted = 0;
    return m_pData->oKeys.Insert(wszKey, &nIndex, &bExisted);
}

int JStrHashtable::put(const JString &oKey) { return put((const unsigned short *)oKey); }

int JStrHashtable::containsKey(const char *szKey) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr || szKey == nullptr) return 0;
    // The pool searches for the 8-bit text itself, so no WideKey is built and a look-up cannot
    // fail here for want of a key buffer.
    return m_pData->oKeys.IsInStringPoolA(szKey);
}

int JStrHashtable::containsKey(const unsigned short *wszKey) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr || wszKey == nullptr) return 0;
    return m_pData->oKeys.IsInStringPool(wszKey);
}

int JStrHashtable::containsKey(const JString &oKey) const {
    return containsKey((const unsigned short *)oKey);
}

int JStrHashtable::size() const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr ? m_pData->oKeys.GetItemCount() : 0;
}

void JStrHashtable::validate() {
    // An existing payload is kept with its members, so this can be called at any time. If the
    // allocation fails the table stays null, and isNull() tells.
    if (m_pData == nullptr) m_pData = newPayload<_StrHshTable>();
}

void JStrHashtable::releaseData() { releasePayload(&m_pData); }

bool JStrHashtable::isNull() const { return m_pData == nullptr; }

// Turns a table created with new into a value and destroys the original. It must not be called on
// a local or member object, and the pointer it was called through is dead afterwards.
JStrHashtable JStrHashtable::exuviate() {
    validate();
    // The result takes its share before the delete: an unshared payload goes from count 1 to 2
    // here and back to 1 below. In the opposite order it would be destroyed with the object.
    JStrHashtable oResult(*this);
    delete this;
    return oResult;
}

bool JStrHashtable::operator==(const JStrHashtable &oTable) const {
    return samePayload(m_pData, oTable.m_pData);
}

bool JStrHashtable::operator!=(const JStrHashtable &oTable) const { return !(*this == oTable); }

// ---------------------------------------------------------------------------
// JStrIntHashtable

JStrIntHashtable::JStrIntHashtable() : m_pData(nullptr) {}

JStrIntHashtable::JStrIntHashtable(const JNULL &) : m_pData(nullptr) {}

JStrIntHashtable::JStrIntHashtable(const JStrIntHashtable &oTable) : JObject(), m_pData(nullptr) {
    sharePayload(&m_pData, oTable.m_pData);
}

JStrIntHashtable::~JStrIntHashtable() { releaseData(); }

JStrIntHashtable &JStrIntHashtable::operator=(const JStrIntHashtable &oTable) {
    sharePayload(&m_pData, oTable.m_pData);
    return *this;
}

JStrIntHashtable &JStrIntHashtable::operator=(const JNULL &) {
    releaseData();
    return *this;
}

// The whole-pool search, case-sensitive, whole key, first-match flag clear.
int JStrIntHashtable::indexOf(const unsigned short *wszKey) const {
    // -1 is the answer when the search stores no index. The payload is used without a test, so
    // callers must have ruled out a null table first.
    int nIndex = -1;
    if (wszKey == nullptr) return -1;
    m_pData->oKeys.FindIndexInRange(wszKey, &nIndex, 0, -1, 0, 1, 1);
    return nIndex;
}

// A null result can mean a new key or a failed widening as well as a null key, so it does not
// prove that the value was stored.
JInteger JStrIntHashtable::put(const char *szKey, int nValue) {
    MC_ASSERT(NULL != szKey);
    if (szKey == nullptr) return JInteger();
    WideKey oKey(szKey);
    if (oKey.get() == nullptr) return JInteger();
    return put(oKey.get(), nValue);
}

// The value array grows BEFORE a new key goes into the pool, so that a
// failed growth leaves keys and values as they were (growing after the
// insertion would leave a key without a value).
JInteger JStrIntHashtable::put(const unsigned short *wszKey, int nValue) {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return JInteger();
    MC_ASSERT(NULL != wszKey);
    if (wszKey == nullptr) return JInteger();
    _StrIntHsh *pData = m_pData;
    // Counted before the insertion; the shift further down needs the number of old values, not the
    // number of keys after Insert.
    int nKeys = pData->oKeys.GetItemCount();
    // Growth is needed only for a key that is really new. With 16 keys and capacity 16,
    // overwriting a known key keeps the array, while a 17th key takes it to 32. The empty key is
    // passed over because the pool will not take it.
    if (wszKey[0] != 0 && nKeys >= pData->nAllocValues && indexOf(wszKey) < 0) {
        // Near INT_MAX the sum would overflow, so -1 is used instead; it skips realloc and ends in
        // the same reported failure as lack of memory.
        int nAlloc = pData->nAllocValues <= INT_MAX - kJTableGrowBy
                         ? pData->nAllocValues + kJTableGrowBy
                         : -1;
        // The result goes into a local first, because a failing realloc returns null and leaves
        // the old block allocated; storing it directly would lose the values. For the first key
        // pnValues is null and realloc acts as malloc.
        int *pnValues =
            nAlloc > 0 ? static_cast<int *>(realloc(pData->pnValues, (size_t)nAlloc * sizeof(int)))
                       : nullptr;
        MC_ASSERT(NULL != pnValues);
        if (pnValues == nullptr) return JInteger();
        pData->pnValues = pnValues;
        pData->nAllocValues = nAlloc;
    }
    int nIndex = -1, bExisted = 0;
    pData->oKeys.Insert(wszKey, &nIndex, &bExisted);
    MC_ASSERT(nIndex >= 0);
    // Nothing was inserted, so the values must not be shifted. An array enlarged above may stay
    // that way, as the capacity only has to be at least the number of keys.
    if (nIndex < 0) return JInteger();
    if (bExisted) {
        // The key keeps its index when it exists, so one slot is overwritten and the old value is
        // saved first for the caller.
        int nPrevious = pData->pnValues[nIndex];
        pData->pnValues[nIndex] = nValue;
        return JInteger(nPrevious);
    }
    // Opens a gap so that values stay in step with the sorted keys. With keys a, c, d and values
    // 1, 3, 4, inserting b gives nIndex 1: two values move up one place, then slot 1 takes b's
    // value. A key that sorts last moves nothing.
    memmove(pData->pnValues + nIndex + 1, pData->pnValues + nIndex,
            (size_t)(nKeys - nIndex) * sizeof(int));
    pData->pnValues[nIndex] = nValue;
    return JInteger();
}

JInteger JStrIntHashtable::put(const JString &oKey, int nValue) {
    return put((const unsigned short *)oKey, nValue);
}

JInteger JStrIntHashtable::get(const char *szKey) const {
    if (szKey == nullptr) return JInteger();
    WideKey oKey(szKey);
    if (oKey.get() == nullptr) return JInteger();
    return get(oKey.get());
}

JInteger JStrIntHashtable::get(const unsigned short *wszKey) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return JInteger();
    int nIndex = indexOf(wszKey);
    // The null JInteger keeps an absent key apart from a key whose stored value is 0.
    return nIndex >= 0 ? JInteger(m_pData->pnValues[nIndex]) : JInteger();
}

JInteger JStrIntHashtable::get(const JString &oKey) const {
    return get((const unsigned short *)oKey);
}

JInteger JStrIntHashtable::remove(const char *szKey) {
    MC_ASSERT(NULL != szKey);
    if (szKey == nullptr) return JInteger();
    WideKey oKey(szKey);
    if (oKey.get() == nullptr) return JInteger();
    return remove(oKey.get());
}

JInteger JStrIntHashtable::remove(const unsigned short *wszKey) {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return JInteger();
    MC_ASSERT(NULL != wszKey);
    if (wszKey == nullptr) return JInteger();
    _StrIntHsh *pData = m_pData;
    int nIndex = indexOf(wszKey);
    if (nIndex < 0) return JInteger();
    // Saved now, because the shift below overwrites this slot.
    int nRemoved = pData->pnValues[nIndex];
    // The key goes first: if the pool does not remove it, the values are still untouched and each
    // key keeps its own.
    if (!pData->oKeys.Remove(nIndex)) return JInteger();
    // GetItemCount() is already the count after the removal. Taking index 1 out of four keys
    // leaves 3, so 3 - 1 = 2 values move down; removing the last key moves none.
    memmove(pData->pnValues + nIndex, pData->pnValues + nIndex + 1,
            (size_t)(pData->oKeys.GetItemCount() - nIndex) * sizeof(int));
    return JInteger(nRemoved);
}

JInteger JStrIntHashtable::remove(const JString &oKey) {
    return remove((const unsigned short *)oKey);
}

int JStrIntHashtable::containsKey(const char *szKey) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr || szKey == nullptr) return 0;
    return m_pData->oKeys.IsInStringPoolA(szKey);
}

int JStrIntHashtable::containsKey(const unsigned short *wszKey) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr || wszKey == nullptr) return 0;
    return m_pData->oKeys.IsInStringPool(wszKey);
}

int JStrIntHashtable::containsKey(const JString &oKey) const {
    return containsKey((const unsigned short *)oKey);
}

int JStrIntHashtable::contains(int nValue) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return 0;
    // The scan stops at the key count, since slots beyond it may hold leftovers from removed keys
    // or may never have been set. It is linear, unlike a look-up by key.
    int nKeys = m_pData->oKeys.GetItemCount();
    for (int i = 0; i < nKeys; ++i)
        if (m_pData->pnValues[i] == nValue) return 1;
    return 0;
}

int JStrIntHashtable::containsValue(int nValue) const { return contains(nValue); }

// Only as many values count as there are keys, so the values need no
// clearing.
void JStrIntHashtable::clear() {
    MC_ASSERT(NULL != m_pData);
    if (m_pData != nullptr) m_pData->oKeys.RemoveAll();
}

// The copy constructor only raises the count, so a put or clear through the result also changes
// this table.
JStrIntHashtable JStrIntHashtable::clone() const { return JStrIntHashtable(*this); }

CStringPool JStrIntHashtable::keys() const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr ? m_pData->oKeys : CStringPool();
}

const int *JStrIntHashtable::elements() const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr ? m_pData->pnValues : nullptr;
}

// A null table counts as empty, after the report made by size().
int JStrIntHashtable::isEmpty() const { return size() == 0; }

int JStrIntHashtable::size() const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr ? m_pData->oKeys.GetItemCount() : 0;
}

void JStrIntHashtable::rehash() {}

void JStrIntHashtable::validate() {
    // The value array is not allocated here; the first put with a new key does that.
    if (m_pData == nullptr) m_pData = newPayload<_StrIntHsh>();
}

void JStrIntHashtable::releaseData() { releasePayload(&m_pData); }

bool JStrIntHashtable::isNull() const { return m_pData == nullptr; }

JStrIntHashtable JStrIntHashtable::exuviate() {
    validate();
    // This share keeps keys and values alive through the delete that follows. If validate() could
    // not get a payload, the result is a null table.
    JStrIntHashtable oResult(*this);
    delete this;
    return oResult;
}

bool JStrIntHashtable::operator==(const JStrIntHashtable &oTable) const {
    return samePayload(m_pData, oTable.m_pData);
}

bool JStrIntHashtable::operator!=(const JStrIntHashtable &oTable) const {
    return !(*this == oTable);
}

// ---------------------------------------------------------------------------
// JStrStrHashtable

JStrStrHashtable::JStrStrHashtable() : m_pData(nullptr) {}

JStrStrHashtable::JStrStrHashtable(const JNULL &) : m_pData(nullptr) {}

JStrStrHashtable::JStrStrHashtable(const JStrStrHashtable &oTable) : JObject(), m_pData(nullptr) {
    sharePayload(&m_pData, oTable.m_pData);
}

JStrStrHashtable::~JStrStrHashtable() { releaseData(); }

JStrStrHashtable &JStrStrHashtable::operator=(const JStrStrHashtable &oTable) {
    sharePayload(&m_pData, oTable.m_pData);
    return *this;
}

JStrStrHashtable &JStrStrHashtable::operator=(const JNULL &) {
    releaseData();
    return *this;
}

void JStrStrHashtable::put(const char *szKey, const char *szValue) {
    MC_ASSERT(NULL != szKey);
    if (szKey == nullptr || szValue == nullptr) return;
    // Both strings are widened before anything is stored, so a failure on the value cannot leave
    // the key in the table without it.
    WideKey oKey(szKey), oValue(szValue);
    if (oKey.get() != nullptr && oValue.get() != nullptr) put(oKey.get(), oValue.get());
}

int JStrStrHashtable::put(const unsigned short *wszKey, const unsigned short *wszValue) {
    MC_ASSERT(NULL != m_pData);
    // Failure is -1 and not 0, because 0 is the index of the first pair.
    if (m_pData == nullptr || wszKey == nullptr || wszValue == nullptr) return -1;
    return m_pData->oPairs.Add(wszKey, wszValue, 1);
}

int JStrStrHashtable::put(const JString &oKey, const JString &oValue) {
    return put((const unsigned short *)oKey, (const unsigned short *)oValue);
}

JString JStrStrHashtable::get(const char *szKey) const {
    // This overload returns before the null-table check, so a null key gives the null string
    // without a report.
    if (szKey == nullptr) return JString();
    WideKey oKey(szKey);
    if (oKey.get() == nullptr) return JString();
    return get(oKey.get());
}

JString JStrStrHashtable::get(const unsigned short *wszKey) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr || wszKey == nullptr) return JString();
    return JString(m_pData->oPairs.GetDestStrForSrcStr(wszKey, 1));
}

JString JStrStrHashtable::get(const JString &oKey) const {
    return get((const unsigned short *)oKey);
}

int JStrStrHashtable::size() const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr ? m_pData->oPairs.ItemCount() : 0;
}

void JStrStrHashtable::validate() {
    if (m_pData == nullptr) m_pData = newPayload<_StrStrHshtable>();
}

void JStrStrHashtable::releaseData() { releasePayload(&m_pData); }

bool JStrStrHashtable::isNull() const { return m_pData == nullptr; }

JStrStrHashtable JStrStrHashtable::exuviate() {
    validate();
    // The payload now has a second owner, so the delete below ends only the handle. As with the
    // other exuviate methods, the object must come from new.
    JStrStrHashtable oResult(*this);
    delete this;
    return oResult;
}

bool JStrStrHashtable::operator==(const JStrStrHashtable &oTable) const {
    return samePayload(m_pData, oTable.m_pData);
}

bool JStrStrHashtable::operator!=(const JStrStrHashtable &oTable) const {
    return !(*this == oTable);
}

// ---------------------------------------------------------------------------
// JIntArrayList

// A zero-filled payload for rows of nIntsPerRow ints, count 1; null
// (reported) when memory runs out.
static JIntArrayData *newIntArrayData(int nIntsPerRow) {
    JIntArrayData *pData = static_cast<JIntArrayData *>(malloc(sizeof(JIntArrayData)));
    MC_ASSERT(NULL != pData);
    if (pData == nullptr) return nullptr;
    // No constructor runs for this malloc block, so the zeros set up the empty state: null arrays
    // and no rows, which realloc and free both accept. A member that needs a constructor could not
    // simply be added to the struct.
    memset(pData, 0, sizeof(JIntArrayData));
    pData->nRefCount = 1;
    // The width is later cast to size_t, where -1 would turn into a huge row size.
    pData->nIntsPerRow = nIntsPerRow < 0 ? 0 : nIntsPerRow;
    return pData;
}

// The counterpart of releasePayload for this malloc block, which has no destructor: its two arrays
// are freed by hand, and sharePayload or releasePayload, which use delete, must not be applied to
// it.
static void releaseIntArrayData(JIntArrayData **ppData) {
    JIntArrayData *pData = *ppData;
    *ppData = nullptr;
    if (pData == nullptr || --pData->nRefCount > 0) return;
    // The arrays go before the block, since their addresses are stored in it.
    free(pData->ppnIntArrays);
    free(pData->pnIntBuff);
    free(pData);
}

// Room for kJTableGrowBy more rows than are in use. The row buffer moves to
// a new block; each row pointer is then set from its offset in the old
// block, taken while that block is still allocated (so a pointer never
// derives from freed memory, and row pointers that a caller reordered
// through toArray() keep pointing at their rows). Returns 1, or 0
// (reported) with the rows and their pointers unchanged.
static int growRows(JIntArrayData *pData) {
    // add calls this only when all allocated rows are in use, so the capacity runs 0, 16, 32.
    int nAllocRows =
        pData->nNumRows <= INT_MAX - kJTableGrowBy ? pData->nNumRows + kJTableGrowBy : -1;
    size_t nInts = nAllocRows > 0 ? (size_t)nAllocRows * (size_t)pData->nIntsPerRow : 0;
    // Tested before the multiplication by sizeof(int), so an oversized request is refused rather
    // than wrapped to a small one.
    bool bFits = nAllocRows > 0 && nInts < SIZE_MAX / sizeof(int);
    // malloc(0) may return null, which the check below would take for lack of memory.
    if (nInts == 0) nInts = 1;  // a buffer even for rows of width 0

    int **ppnIntArrays =
        bFits
            ? static_cast<int **>(realloc(pData->ppnIntArrays, (size_t)nAllocRows * sizeof(int *)))
            : nullptr;
    MC_ASSERT(NULL != ppnIntArrays);
    // When realloc fails the old pointer array is still allocated and still recorded in pData, so
    // the list remains usable.
    if (ppnIntArrays == nullptr) return 0;
    // The pointer array may now be longer than nAllocRows says: harmless.
    pData->ppnIntArrays = ppnIntArrays;

    int *pnIntBuff = static_cast<int *>(malloc(nInts * sizeof(int)));
    MC_ASSERT(NULL != pnIntBuff);
    if (pnIntBuff == nullptr) return 0;
    // On the first growth there is no old buffer, and so no rows to copy or pointers to move.
    if (pData->pnIntBuff != nullptr) {
        memcpy(pnIntBuff, pData->pnIntBuff,
               (size_t)pData->nNumRows * (size_t)pData->nIntsPerRow * sizeof(int));
        // Each pointer keeps its distance from the start of the buffer. With width 3 and pointers
        // sorted to rows 2, 0, 1, the offsets 6, 0, 3 carry over to the new block, so the caller's
        // order survives.
        for (int i = 0; i < pData->nNumRows; ++i)
            ppnIntArrays[i] = pnIntBuff + (ppnIntArrays[i] - pData->pnIntBuff);
        free(pData->pnIntBuff);
    }
    pData->pnIntBuff = pnIntBuff;
    // Raised only after both arrays have the room; an earlier update would let add write past the
    // old buffer if the second allocation failed.
    pData->nAllocRows = nAllocRows;
    return 1;
}

JIntArrayList::JIntArrayList() : m_pData(nullptr) {}

JIntArrayList::JIntArrayList(const JNULL &) : m_pData(nullptr) {}

JIntArrayList::JIntArrayList(int nIntsPerRow) : m_pData(newIntArrayData(nIntsPerRow)) {}

JIntArrayList::JIntArrayList(const JIntArrayList &oList) : JObject(), m_pData(oList.m_pData) {
    // Counted by hand, because sharePayload would use delete on a payload that came from malloc.
    if (m_pData != nullptr) ++m_pData->nRefCount;
}

JIntArrayList::~JIntArrayList() { releaseData(); }

JIntArrayList &JIntArrayList::operator=(const JIntArrayList &oList) {
    // Without this test, self-assignment would release the only share and then store a pointer to
    // freed memory.
    if (oList.m_pData == m_pData) return *this;
    if (oList.m_pData != nullptr) ++oList.m_pData->nRefCount;
    releaseData();
    m_pData = oList.m_pData;
    return *this;
}

JIntArrayList &JIntArrayList::operator=(const JNULL &) {
    releaseData();
    return *this;
}

void JIntArrayList::add(const int *pnRow) {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr || pnRow == nullptr) return;
    JIntArrayData *pData = m_pData;
    // Growth happens only when every allocated row is taken; if it fails the row is dropped, with
    // the report already made.
    if (pData->nNumRows >= pData->nAllocRows && !growRows(pData)) return;
    // The place follows from the number of rows, not from the last row pointer, which a caller may
    // have moved. With width 4 the third row starts at int 8.
    int *pnNewRow = pData->pnIntBuff + (size_t)pData->nNumRows * (size_t)pData->nIntsPerRow;
    if (pData->nIntsPerRow > 0) memcpy(pnNewRow, pnRow, (size_t)pData->nIntsPerRow * sizeof(int));
    pData->ppnIntArrays[pData->nNumRows] = pnNewRow;
    // Raised last, once the row and its pointer are both filled in.
    ++pData->nNumRows;
}

int *JIntArrayList::get(int nIndex) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr || nIndex < 0 || nIndex >= m_pData->nNumRows) return nullptr;
    // Goes through the row pointers, so after a caller has sorted them through toArray() the index
    // follows the sorted order.
    return m_pData->ppnIntArrays[nIndex];
}

int JIntArrayList::size() const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr ? m_pData->nNumRows : 0;
}

int **JIntArrayList::toArray() const {
    MC_ASSERT(NULL != m_pData);
    // Also null for a non-null list to which no row was ever added, since the pointer array is
    // first allocated by growRows.
    return m_pData != nullptr ? m_pData->ppnIntArrays : nullptr;
}

void JIntArrayList::validate() {
    // The width is fixed when the payload is made, so rows added to this list carry no ints. A
    // list meant to hold data has to come from the constructor with a row width.
    if (m_pData == nullptr) m_pData = newIntArrayData(0);
}

void JIntArrayList::releaseData() { releaseIntArrayData(&m_pData); }

bool JIntArrayList::isNull() const { return m_pData == nullptr; }

JIntArrayList JIntArrayList::exuviate() {
    validate();
    // Raises the count through the copy constructor, so the rows outlive the object deleted next.
    JIntArrayList oResult(*this);
    delete this;
    return oResult;
}

bool JIntArrayList::operator==(const JIntArrayList &oList) const {
    // Compares the pointers directly, as this payload has no eq. Two lists with equal rows in
    // separate payloads differ.
    return m_pData == oList.m_pData;
}

bool JIntArrayList::operator!=(const JIntArrayList &oList) const {
    return m_pData != oList.m_pData;
}

// ---------------------------------------------------------------------------
// JStringList

JStringList::JStringList() : m_pData(nullptr) {}

JStringList::JStringList(const JNULL &) : m_pData(nullptr) {}

JStringList::JStringList(const JStringList &oList) : JObject(), m_pData(nullptr) {
    sharePayload(&m_pData, oList.m_pData);
}

JStringList::~JStringList() { releaseData(); }

JStringList &JStringList::operator=(const JStringList &oList) {
    sharePayload(&m_pData, oList.m_pData);
    return *this;
}

JStringList &JStringList::operator=(const JNULL &) {
    releaseData();
    return *this;
}

void JStringList::add(const JString &oStr) {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return;
    // The array stores pointers, so each entry gets a JString of its own; the caller's object may
    // go away afterwards.
    JString *pData = new (std::nothrow) JString(oStr);
    // Ownership passes to the list only when Add succeeds. On failure the copy is deleted here,
    // and the null pointer lets the one check below report both kinds of failure.
    if (pData != nullptr && m_pData->oStrList.Add(pData) < 0) {
        delete pData;  // the array could not grow
        pData = nullptr;
    }
    MC_ASSERT(NULL != pData);
}

void JStringList::add(const char *szStr) {
    MC_ASSERT(NULL != szStr);
    if (szStr == nullptr) return;
    JString oStr(szStr);
    // A null string here means that the text could not be turned into a JString; it is not added,
    // so it cannot pass for an entry.
    if (!oStr.isNull()) add(oStr);
}

void JStringList::add(const unsigned short *wszStr) {
    MC_ASSERT(NULL != wszStr);
    if (wszStr == nullptr) return;
    JString oStr(wszStr);
    if (!oStr.isNull()) add(oStr);
}

JString JStringList::get(int nIndex) const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return JString();
    MC_ASSERT((0 <= nIndex) && (nIndex < m_pData->oStrList.size()));
    // Tested again after the assertion, so that a bad index never reaches the array when execution
    // goes on after the report.
    if (nIndex < 0 || nIndex >= m_pData->oStrList.size()) return JString();
    return *m_pData->oStrList[nIndex];
}

int JStringList::size() const {
    MC_ASSERT(NULL != m_pData);
    return m_pData != nullptr ? m_pData->oStrList.size() : 0;
}

JString JStringList::toString() const {
    MC_ASSERT(NULL != m_pData);
    if (m_pData == nullptr) return JString();
    JSimpleStringBuffer oBuf;
    if (!oBuf.createData(32)) return JString();
    // The expected length tells whether every append got its room.
    long long nExpected = 2;
    // The 2 in nExpected covers the two brackets. For "ab", a null string and "c" the text is
    // "[ab, , c]": 2 + 2 + 2 + 0 + 2 + 1 = 9 units.
    oBuf.append('[');
    for (int i = 0; i < m_pData->oStrList.size(); ++i) {
        if (i > 0) {
            oBuf.append(", ");
            nExpected += 2;
        }
        const JString &oStr = *m_pData->oStrList[i];
        // A null string adds no text and no expected length, but its separator is still written,
        // so the entry keeps its place.
        if (!oStr.isNull()) {
            oBuf.append(oStr);
            nExpected += oStr.length();
        }
    }
    oBuf.append(']');
    // The append calls are not checked one by one; a single one that fell short makes the lengths
    // differ, and the caller gets the null string instead of a cut-off list.
    if (oBuf.length() != nExpected) return JString();
    return oBuf.toString();
}

void JStringList::validate() {
    // Strings already in the list are kept, and a failed allocation leaves the handle null, so a
    // later add would only report.
    if (m_pData == nullptr) m_pData = newPayload<_JSL>();
}

void JStringList::releaseData() { releasePayload(&m_pData); }

bool JStringList::isNull() const { return m_pData == nullptr; }

JStringList JStringList::exuviate() {
    validate();
    // Takes a share before the object goes, so the strings are neither copied nor deleted when
    // this was the only handle.
    JStringList oResult(*this);
    delete this;
    return oResult;
}

bool JStringList::operator==(const JStringList &oList) const {
    // Tells whether both handles name the same list, not whether the strings match.
    return samePayload(m_pData, oList.m_pData);
}

bool JStringList::operator!=(const JStringList &oList) const { return !(*this == oList); }
