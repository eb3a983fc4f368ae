// CIdStrPool: the copy-on-write class over an id string pool handle. See
// IdStrPool.h.
#include "MapCommon/IdStrPool.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "MapCommon/CFSFile.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/IdStrPlInt.h"
#include "MapCommon/StrPl.h"

// The block every empty object shares. Constant-initialised, so objects
// made during static initialisation can point at it; its pool is created at
// program start and disposed at exit (IdStrPlEmptyBlockLife).
static _IdStrPlData g_EmptyIdStrPlData = {nullptr, 0};
// Tests for an empty object compare m_pData with this address, not the pool or the count, so they
// also hold before the shared pool is created and after it is disposed.
static _IdStrPlData *const g_pEmptyIdStrPlData = &g_EmptyIdStrPlData;

// Ties the shared pool's life to one static object. Initialisation order across source files is
// not fixed, so an object built earlier in another file already points at the block but finds a
// null pool there until this constructor runs.
struct IdStrPlEmptyBlockLife {
    IdStrPlEmptyBlockLife() {
        _IdStrPool *hIdStrPool = IdStrPl_CreateNewIdStrPoolHandle();
        MC_ASSERT(NULL != hIdStrPool);
        g_EmptyIdStrPlData.hIdStrPool = hIdStrPool;
    }
    // The block itself is static and is not freed. Objects destroyed after this point still work,
    // since ReleaseData touches neither the count nor the pool of the empty block.
    ~IdStrPlEmptyBlockLife() { IdStrPl_DisposeIdStrPoolHandle(&g_EmptyIdStrPlData.hIdStrPool); }
};
static IdStrPlEmptyBlockLife s_emptyBlockLife;

// ---------------------------------------------------------------------------
// Construction, assignment, destruction

CIdStrPool::CIdStrPool() : m_pData(g_pEmptyIdStrPlData) {}

// Costs one increment whatever the pool's size: copying an object whose block has count 1 leaves
// both on that block with count 2. The empty block keeps its count of 0.
CIdStrPool::CIdStrPool(const CIdStrPool &other) : CClassObject(), m_pData(other.m_pData) {
    if (m_pData != g_pEmptyIdStrPlData) ++m_pData->nRefCount;
}

CIdStrPool::CIdStrPool(const CIdStrPool *other) : m_pData(g_pEmptyIdStrPlData) {
    if (other != nullptr && other->m_pData != g_pEmptyIdStrPlData) {
        m_pData = other->m_pData;
        ++m_pData->nRefCount;
    }
}

// The caller keeps ownership of hIdStrPool, as only the copy goes into the block. If the block
// cannot be allocated, attachNewBlock disposes of the copy and the object stays on the empty
// block.
CIdStrPool::CIdStrPool(_IdStrPool *hIdStrPool) : m_pData(g_pEmptyIdStrPlData) {
    if (hIdStrPool == nullptr) return;
    _IdStrPool *hCopy = IdStrPl_Copy(hIdStrPool);
    MC_ASSERT(NULL != hCopy);
    attachNewBlock(hCopy);
}

// The new pool goes straight into its own block with count 1, so unlike a default-constructed
// object this one does not equal other empty objects, and its first change needs no further block.
CIdStrPool::CIdStrPool(int nCapacityUnits) : m_pData(g_pEmptyIdStrPlData) {
    _IdStrPool *hIdStrPool = IdStrPl_CreateNewIdStrPoolHandleWithCapacity(nCapacityUnits);
    MC_ASSERT(NULL != hIdStrPool);
    attachNewBlock(hIdStrPool);
}

// The load's result code is not passed on. A caller can tell a block without a pool by
// IsSerializable() returning 0.
CIdStrPool *CIdStrPool::CreateFromFile(const unsigned short *path, const char *signature,
                                       unsigned version) {
    CIdStrPool *pool = new (std::nothrow) CIdStrPool();
    if (pool == nullptr || path == nullptr) return pool;
    _IdStrPool *hIdStrPool = nullptr;
    IdStrPl_LoadIdStrPool(path, signature, version, &hIdStrPool);
    // The new object is on the uncounted empty block here, so its pointer can be replaced without
    // releasing anything. If no block can be allocated, it stays there and the loaded pool is
    // disposed.
    pool->attachNewBlock(hIdStrPool);
    return pool;
}

CIdStrPool::~CIdStrPool() { ReleaseData(); }

// Moves one count from the old block to the new. With this object's block at 2 and other's at 1,
// the result is 1 and 2, and nothing is disposed.
CIdStrPool &CIdStrPool::operator=(const CIdStrPool &other) {
    // Compares blocks, not objects, so two different objects that already share a block also stop
    // here with the count unchanged.
    if (other.m_pData == m_pData) return *this;
    _IdStrPlData *pData = other.m_pData;
    if (pData != g_pEmptyIdStrPlData) ++pData->nRefCount;
    ReleaseData();
    m_pData = pData;
    return *this;
}

// Takes a copy, so the caller still owns hIdStrPool. Null normally moves the object to the empty
// block, but an object whose block already holds no pool matches the first test and keeps that
// block.
CIdStrPool &CIdStrPool::operator=(_IdStrPool *hIdStrPool) {
    if (hIdStrPool == m_pData->hIdStrPool) return *this;
    // The copy first: hIdStrPool may be the pool of a block released below.
    _IdStrPool *hCopy = nullptr;
    if (hIdStrPool != nullptr) {
        hCopy = IdStrPl_Copy(hIdStrPool);
        MC_ASSERT(NULL != hCopy);
    }
    ReleaseData();
    // ReleaseData has put the object on the empty block, so that is where it stays if
    // attachNewBlock fails.
    if (hIdStrPool != nullptr) attachNewBlock(hCopy);
    return *this;
}

// ---------------------------------------------------------------------------
// Shared data

int CIdStrPool::attachNewBlock(_IdStrPool *hIdStrPool) {
    _IdStrPlData *pData = (_IdStrPlData *)malloc(sizeof(_IdStrPlData));
    if (pData == nullptr) {
        IdStrPl_DisposeIdStrPoolHandle(&hIdStrPool);
        return 0;
    }
    pData->hIdStrPool = hIdStrPool;
    pData->nRefCount = 1;
    m_pData = pData;
    return 1;
}

// Has three cases: the empty block is replaced by a new one, a block with count 1 is used as it
// is, and a block with count 2 or more is copied. Since the result may be a different block,
// handles read from m_pData before the call must not be used for the change.
int CIdStrPool::CopyBeforeChange() {
    if (m_pData == g_pEmptyIdStrPlData) {
        _IdStrPool *hIdStrPool = IdStrPl_CreateNewIdStrPoolHandle();
        MC_ASSERT(NULL != hIdStrPool);
        // On failure the object is still on the empty block, so a later change tries again to
        // create a pool.
        return hIdStrPool != nullptr && attachNewBlock(hIdStrPool);
    }
    // A private block without a pool also gives 1, and no pool is created for it. Changes through
    // writable() then get a null handle, while LoadIdStrPool can still fill the block.
    if (m_pData->nRefCount < 2) return 1;
    // Shared: a private copy. When it cannot be made the object keeps
    // sharing and the change fails, rather than going on without its data.
    _IdStrPool *hIdStrPool = nullptr;
    // A shared block without a pool is a valid state, so the new block simply holds none as well.
    // Only a failed copy of an existing pool stops the change.
    if (m_pData->hIdStrPool != nullptr) {
        hIdStrPool = IdStrPl_Copy(m_pData->hIdStrPool);
        MC_ASSERT(NULL != hIdStrPool);
        if (hIdStrPool == nullptr) return 0;
    }
    // Kept because attachNewBlock overwrites m_pData. The old count drops only once the new block
    // exists, so a failure leaves the sharing intact.
    _IdStrPlData *pShared = m_pData;
    if (!attachNewBlock(hIdStrPool)) return 0;
    // The count was at least 2, so at least one holder remains and nothing needs disposing. From 3
    // sharers, the old block ends at 2 and this object's new block has 1.
    --pShared->nRefCount;
    return 1;
}

void CIdStrPool::ReleaseData() {
    // The address test comes first, so the empty block's count is never lowered. From 2 the count
    // falls to 1 and the block survives; from 1 it falls to 0 and the pool is disposed before the
    // block that holds its handle is freed.
    if (m_pData != g_pEmptyIdStrPlData && --m_pData->nRefCount <= 0) {
        IdStrPl_DisposeIdStrPoolHandle(&m_pData->hIdStrPool);
        free(m_pData);
    }
    // Done in both cases, so m_pData never dangles and a second call does nothing.
    m_pData = g_pEmptyIdStrPlData;
}

// Null has two causes: no private block could be made, or the private block holds no pool. Callers
// pass it on without telling them apart.
_IdStrPool *CIdStrPool::writable() { return CopyBeforeChange() ? m_pData->hIdStrPool : nullptr; }

// ---------------------------------------------------------------------------
// Serialisable object

int CIdStrPool::Serialize(CFSStreamBuffer &buffer) {
    // Only reads the pool, so it uses the handle directly and a shared block stays shared.
    return IdStrPl_Serialize(buffer, m_pData->hIdStrPool);
}

int CIdStrPool::IsSerializable() const { return m_pData->hIdStrPool != nullptr; }

// ---------------------------------------------------------------------------
// Changes

int CIdStrPool::Insert(const unsigned short *text, unsigned *id, int *strIndex, int *existed) {
    // writable() runs before the text is looked at, so a shared pool is copied even if the
    // insertion then adds nothing. The same holds for the other changes that pass writable()
    // straight on.
    return IdStrPl_Insert(writable(), text, id, strIndex, existed);
}

int CIdStrPool::InsertWithId(const unsigned short *text, unsigned id, unsigned *outId,
                             int *strIndex, int *idExists, int *strExists) {
    return IdStrPl_InsertWithId(writable(), text, id, outId, strIndex, idExists, strExists);
}

int CIdStrPool::Remove(unsigned id) { return IdStrPl_Remove(writable(), id); }

int CIdStrPool::RemoveAtStrIndex(int strIndex) {
    return IdStrPl_RemoveAtStrIndex(writable(), strIndex);
}

int CIdStrPool::RemoveAll() { return IdStrPl_RemoveAll(writable()); }

int CIdStrPool::SetIdMaskAll(unsigned mask) { return IdStrPl_SetIdMaskAll(writable(), mask); }

int CIdStrPool::UnsetIdMackAll(unsigned mask) { return IdStrPl_UnsetIdMackAll(writable(), mask); }

int CIdStrPool::SetIDRecyclable(int bOn) { return IdStrPl_SetIDRecyclable(writable(), bOn); }

int CIdStrPool::SetMutable(int bMutable) { return IdStrPl_SetMutable(writable(), bMutable); }

int CIdStrPool::ClearChangeFlag() {
    // The flag is read through the shared handle first, since asking writable() would copy a
    // shared pool just to clear a flag that is not set.
    if (!IdStrPl_IsChanged(m_pData->hIdStrPool)) return 1;
    return IdStrPl_ClearChangeFlag(writable());
}

int CIdStrPool::SetAutoDefrag(int bOn) {
    if (m_pData->hIdStrPool != nullptr &&
        !IdStrPl_IsAutoDefragActive(m_pData->hIdStrPool) == !bOn) {
        return 1;
    }
    return IdStrPl_SetAutoDefrag(writable(), bOn);
}

int CIdStrPool::ImportFromTextFile(const unsigned short *path) {
    return IdStrPl_ImportFromTextFileW(writable(), path);
}

int CIdStrPool::ImportFromTextFile(const char *utf8Path) {
    return IdStrPl_ImportFromTextFile(writable(), utf8Path);
}

int CIdStrPool::LoadIdStrPool(const unsigned short *path, const char *signature, unsigned version) {
    // The result here is an error code, not the 1 or 0 of most changes, so the failure to get a
    // private block is reported as kCFSErrNoMemory.
    if (!CopyBeforeChange()) return kCFSErrNoMemory;
    // Passes the address of the block's handle so that the load can replace the pool. The block
    // must be private by now, or every sharer would see the replacement.
    return IdStrPl_LoadIdStrPool(path, signature, version, &m_pData->hIdStrPool);
}

// Other sharers keep their pool, as only the private copy is disposed. The object does not return
// to the empty block, so it no longer equals a default-constructed object and later changes do not
// create a pool for it.
int CIdStrPool::UnloadIdStrPool() {
    if (!CopyBeforeChange()) return 0;
    IdStrPl_UnloadIdStrPool(&m_pData->hIdStrPool);
    return 1;
}

int CIdStrPool::ReadStrPoolStream(CFSFile *file, const char *name) {
    return IdStrPl_ReadStrPoolStream(file, name, writable());
}

int CIdStrPool::Deserialize(CFSStreamBuffer &buffer) {
    return IdStrPl_Deserialize(buffer, writable());
}

// Skips CopyBeforeChange, so the work is done on the pool of every object sharing the block, the
// static empty block included. Defrag does the same.
int CIdStrPool::FreeUnusedSpaces() { return IdStrPl_FreeUnusedSpaces(m_pData->hIdStrPool); }

int CIdStrPool::Defrag() { return IdStrPl_Defrag(m_pData->hIdStrPool); }

// ---------------------------------------------------------------------------
// Reading

const unsigned short *CIdStrPool::GetStringByID(unsigned id) const {
    return IdStrPl_GetStringByID(m_pData->hIdStrPool, id);
}

const unsigned short *CIdStrPool::GetStringAtStrIndex(int strIndex) const {
    return IdStrPl_GetStringAtStrIndex(m_pData->hIdStrPool, strIndex);
}

unsigned CIdStrPool::FindIDExact(const unsigned short *key) const {
    return IdStrPl_FindIDExact(m_pData->hIdStrPool, key);
}

int CIdStrPool::GetItemCount() const { return IdStrPl_GetItemCount(m_pData->hIdStrPool); }

const unsigned short *CIdStrPool::GetName() const { return IdStrPl_GetName(m_pData->hIdStrPool); }

const unsigned short *CIdStrPool::GetTimeStamp() const {
    return IdStrPl_GetTimeStamp(m_pData->hIdStrPool);
}

int CIdStrPool::IsMutable() const {
    // The empty block stands for a new, mutable pool.
    if (m_pData == g_pEmptyIdStrPlData) return 1;
    return IdStrPl_IsMutable(m_pData->hIdStrPool);
}

int CIdStrPool::IsChanged() const { return IdStrPl_IsChanged(m_pData->hIdStrPool); }

int CIdStrPool::IsAutoDefragActive() const {
    return IdStrPl_IsAutoDefragActive(m_pData->hIdStrPool);
}

int CIdStrPool::IsIDRecyclable() const { return IdStrPl_IsIDRecyclable(m_pData->hIdStrPool); }

// The C function takes the two outputs last, so the arguments are reordered here. The five values
// from start to whole are all int, and the compiler would not notice two of them swapped.
int CIdStrPool::FindStrIndexInRange(const unsigned short *key, int *strIndex, unsigned *id,
                                    int start, int end, int first, int caseSensitive,
                                    int whole) const {
    return IdStrPl_FindStrIndexInRange(m_pData->hIdStrPool, key, start, end, first, caseSensitive,
                                       whole, strIndex, id);
}

int CIdStrPool::FindStrIndexNext(const unsigned short *key, int index, int *next, unsigned *id,
                                 int caseSensitive, int whole) const {
    return IdStrPl_FindStrIndexNext(m_pData->hIdStrPool, key, index, caseSensitive, whole, next,
                                    id);
}

unsigned CIdStrPool::GetIDAtIDIndex(int idIndex) const {
    return IdStrPl_GetIDAtIDIndex(m_pData->hIdStrPool, idIndex);
}

unsigned CIdStrPool::GetIDAtStrIndex(int strIndex) const {
    return IdStrPl_GetIDAtStrIndex(m_pData->hIdStrPool, strIndex);
}

int CIdStrPool::GetStrIndexAtIDIndex(int idIndex) const {
    return IdStrPl_GetStrIndexAtIDIndex(m_pData->hIdStrPool, idIndex);
}

int CIdStrPool::FindIDIndexAtStrIndex(int strIndex) const {
    return IdStrPl_FindIDIndexAtStrIndex(m_pData->hIdStrPool, strIndex);
}

int CIdStrPool::FindIDIndexByID(unsigned id) const {
    return IdStrPl_FindIDIndexByID(m_pData->hIdStrPool, id);
}

int CIdStrPool::FindStrIndexByID(unsigned id) const {
    return IdStrPl_FindStrIndexByID(m_pData->hIdStrPool, id);
}

int CIdStrPool::HasCapitalChar(unsigned id) const {
    return IdStrPl_HasCapitalChar(m_pData->hIdStrPool, id);
}

int CIdStrPool::HasCapCharAtStrIndex(int strIndex) const {
    return IdStrPl_HasCapCharAtStrIndex(m_pData->hIdStrPool, strIndex);
}

int CIdStrPool::IsInStringPool(const unsigned short *key) const {
    return IdStrPl_IsInStringPool(m_pData->hIdStrPool, key);
}

int CIdStrPool::IsInStringPoolA(const char *key) const {
    return IdStrPl_IsInStringPoolA(m_pData->hIdStrPool, key);
}

int CIdStrPool::IsInStrPoolNoCase(const unsigned short *key) const {
    return IdStrPl_IsInStrPoolNoCase(m_pData->hIdStrPool, key);
}

int CIdStrPool::IsInStrPoolNoCaseA(const char *key) const {
    return IdStrPl_IsInStrPoolNoCaseA(m_pData->hIdStrPool, key);
}

int CIdStrPool::FindIDBestCase(const unsigned short *key, int *strIndex, unsigned *id,
                               int *exactFound, int *lowerFound) const {
    return IdStrPl_FindIDBestCase(m_pData->hIdStrPool, key, strIndex, id, exactFound, lowerFound);
}

int CIdStrPool::FindIndexForScroll(const unsigned short *key, int *found) const {
    return IdStrPl_FindIndexForScroll(m_pData->hIdStrPool, key, found);
}

int CIdStrPool::ExportToTextFile(const unsigned short *path, int encoding, int inIdOrder) const {
    return IdStrPl_ExportToTextFileW(m_pData->hIdStrPool, path, encoding, inIdOrder);
}

int CIdStrPool::ExportToTextFile(const char *utf8Path, int encoding, int inIdOrder) const {
    return IdStrPl_ExportToTextFile(m_pData->hIdStrPool, utf8Path, encoding, inIdOrder);
}

int CIdStrPool::SaveIdStrPool(const unsigned short *path, const char *signature,
                              unsigned version) const {
    return IdStrPl_SaveIdStrPool(path, signature, version, m_pData->hIdStrPool);
}

int CIdStrPool::AppendStrPoolStream(CFSFile *file, const char *name) const {
    return IdStrPl_AppendStrPoolStream(file, name, m_pData->hIdStrPool);
}

// The string index found by a search of the string pool and its id; index
// -1 and id 0 when the search found nothing or failed.
static void reportFound(_IdStrPool *h, int rc, int *strIndex, unsigned *id) {
    if (!rc && strIndex != nullptr) *strIndex = -1;
    // The id is looked up only after a successful search, because *strIndex holds -1 otherwise. A
    // match at index 4 gives the id stored for string index 4; no match gives 0.
    if (id != nullptr)
        *id = (rc && strIndex != nullptr) ? IdStrPl_GetIDAtStrIndex(h, *strIndex) : 0;
}

int CIdStrPool::FindStrIndexLongest(const unsigned short *text, int *strIndex, unsigned *id,
                                    int caseSensitive, int whole, int *length) const {
    // One handle serves both the search and the id lookup, since a string index has meaning only
    // within the pool it came from.
    _IdStrPool *h = m_pData->hIdStrPool;
    int rc = StrPl_FindIndexLongest(IdStrPl_GetStringPool(h), text, caseSensitive, whole, strIndex,
                                    length);
    // Set here because reportFound knows only the index and the id, so a failed search leaves no
    // old length with the caller.
    if (!rc && length != nullptr) *length = 0;
    reportFound(h, rc, strIndex, id);
    return rc;
}

int CIdStrPool::FindStrIndexWildSlow(const unsigned short *pattern, int *strIndex, unsigned *id,
                                     int caseSensitive) const {
    _IdStrPool *h = m_pData->hIdStrPool;
    int rc = StrPl_FindIndexWildSlow(IdStrPl_GetStringPool(h), pattern, caseSensitive, strIndex);
    reportFound(h, rc, strIndex, id);
    return rc;
}

int CIdStrPool::FindNextStrWildSlow(const unsigned short *pattern, int index, int *next,
                                    unsigned *id, int caseSensitive) const {
    _IdStrPool *h = m_pData->hIdStrPool;
    // index is passed by value, so a caller may use one variable for both index and next; it
    // becomes -1 when the search finds nothing more.
    int rc = StrPl_FindNextWildSlow(IdStrPl_GetStringPool(h), pattern, index, caseSensitive, next);
    reportFound(h, rc, next, id);
    return rc;
}
