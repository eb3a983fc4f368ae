// String pool files (text and container) and the copy-on-write class
// CStringPool. See StringPool.h.
#include "MapCommon/StringPool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/StrPlInt.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Int.h"

// Moves string pools between memory, text files and container files, and gives them an object form
// whose copies share one counted data block. The StrPl_ functions work on a bare pool handle, and
// CStringPool mostly forwards to them with the handle in its block. A changing method calls
// CopyBeforeChange first and reads m_pData->hStrPool only afterwards, because that call may have
// moved the object to another block. Blocks come from attachNewBlock and go through ReleaseData,
// and empty objects meet on one static block whose count stays 0. A block may also hold no pool,
// after an unload or a failed load.
static_assert((int)kStrPlNameCapacity == (int)kCFSStampNameCapacity,
              "the pool's name field holds a stamp name");
static_assert((int)kStrPlTimeStampCapacity == (int)kCFSStampTimeCapacity,
              "the pool's time-stamp field holds a stamp time");

// Saving and loading both fall back to this signature, so a file saved without one is opened again
// either without one or with "StrPl".
static const char kDefaultSignature[] = "StrPl";
static const char kFileInfoStream[] = "FILE_INFO";
static const char kPoolStream[] = "STRING_POOL";
// Units of the text-import line buffer (a longer line keeps 254 units).
enum { kImportLineUnits = 255 };
// Units of the buffer an 8-bit path is widened into, terminator included.
enum { kPathUnits = 512 };
// Saving with version 0 writes 100, while loading with version 0 skips the comparison. A file
// saved with 0 therefore loads with 0 or 100, and is refused with 101.
static const unsigned kDefaultFileVersion = 100;

// Stands in for a null path in the failure messages, whose %lS needs a real string.
static const unsigned short kNoText[] = {0};

static const char *signatureOrDefault(const char *signature) {
    return (signature == nullptr || signature[0] == '\0') ? kDefaultSignature : signature;
}

// A malloc'd UTF-16 copy of 8-bit text (UCS2_A2U), which the caller frees.
// Null for null text and when memory runs out.
static unsigned short *newWideCopy(const char *text) {
    if (text == nullptr) return nullptr;
    size_t nBytes = strlen(text);
    // One unit for each byte plus the terminator: "abc" has 3 bytes and gets 4 units, which is 8
    // bytes of memory.
    unsigned short *wide =
        static_cast<unsigned short *>(malloc((nBytes + 1) * sizeof(unsigned short)));
    if (wide != nullptr) UCS2_A2U(text, wide);
    return wide;
}

// ---------------------------------------------------------------------------
// Text files

int StrPl_ImportFromTextFileW(_StrPool *h, const unsigned short *path) {
    // All refusals that need no file come first, so an immutable pool is turned away before the
    // file is opened.
    if (h == nullptr || path == nullptr || !StrPl_IsMutable(h)) return 0;
    TFIOHandle *file = TFIO_OpenForRead(path, nullptr);
    if (file == nullptr) return 0;
    // The old strings go only once the file is open; removing them earlier would empty the pool
    // for a mistyped path.
    StrPl_RemoveAll(h);
    unsigned short line[kImportLineUnits];
    int ok = 1, nLine = 0;
    for (;;) {
        int end = 0;
        // The result tells a read failure from a normal end: a failure returns 0 and makes the
        // import fail, while the end of the file is a successful call that sets end.
        if (!TFIO_ReadLine(file, line, kImportLineUnits, nullptr, &end)) {
            ok = 0;
            break;
        }
        // The end is tested before the line is looked at, so nothing is taken from the buffer on
        // the call that reports the end.
        if (end) break;
        // A line that is empty, or begins with a 0 unit, holds no string.
        if (line[0] == 0) continue;
        ++nLine;
        // The two nulls decline the index and the already-present report, since a repeated line is
        // no failure here.
        if (!StrPl_Insert(h, line, nullptr, nullptr)) {
            Dbg1(
                "[Failed] StrPl_ImportFromTextFile > Failed in adding string at line %d of file "
                "'%lS'\n",
                nLine, path);
            ok = 0;
            break;
        }
    }
    // Every way out of the loop leads here, so the file is closed after a failed read or insertion
    // too.
    TFIO_Close(&file);
    return ok;
}

int StrPl_ImportFromTextFile(_StrPool *h, const char *utf8Path) {
    unsigned short path[kPathUnits];
    // A path that does not fit the 512 units, terminator included, stops the && and gives 0 before
    // the pool is touched.
    return ucs2WidenPath(utf8Path, path, kPathUnits) && StrPl_ImportFromTextFileW(h, path);
}

int StrPl_ExportToTextFileW(_StrPool *h, const unsigned short *path, int encoding) {
    if (h == nullptr || path == nullptr) return 0;
    TFIOHandle *file = TFIO_OpenForWrite(path, (unsigned int)encoding);
    if (file == nullptr) return 0;
    int ok = 1;
    // The first failed line ends the loop through ok, and the close below still runs, so the
    // handle is not left open.
    for (int i = 0; ok && i < StrPl_GetItemCount(h); ++i)
        ok = TFIO_WriteLine(file, StrPl_GetStringAt(h, i));
    // The close writes the buffered lines; its failure means lost lines.
    if (!TFIO_Close(&file)) ok = 0;
    return ok;
}

int StrPl_ExportToTextFile(_StrPool *h, const char *utf8Path, int encoding) {
    unsigned short path[kPathUnits];
    return ucs2WidenPath(utf8Path, path, kPathUnits) && StrPl_ExportToTextFileW(h, path, encoding);
}

// ---------------------------------------------------------------------------
// Container files

int StrPl_SaveStringPool(const unsigned short *path, const char *signature, unsigned version,
                         _StrPool *h) {
    // This code stands when the checks below refuse the path, the pool or the signature. After
    // that each step runs only while rc is kCFSOk, so the code of the first failure is the one
    // returned.
    int rc = kCFSErrWrite;
    // Read before any stream is written, because writing the pool stream clears the flag and a
    // failed save has to put it back.
    int bWasChanged = StrPl_IsChanged(h);
    // The name and time stamp are collected in local buffers and not in the pool, so a save that
    // fails later leaves the pool's own fields alone.
    unsigned short name[kCFSStampNameCapacity];
    unsigned short stamp[kCFSStampTimeCapacity];
    CFSFile file;
    if (path != nullptr && h != nullptr && file.SetSignature(signatureOrDefault(signature))) {
        rc = file.OpenW(path, kCFSFileModeCreate);
        if (rc == kCFSOk && !file.SetVersion(version != 0 ? version : kDefaultFileVersion))
            rc = kCFSErrWrite;
        if (rc == kCFSOk) rc = CFS_AppendFileStampStream(&file, kFileInfoStream, path, name, stamp);
        if (rc == kCFSOk) rc = StrPl_AppendStringPoolStream(&file, kPoolStream, h);
        // The close counts as a step of the save: if it fails, the file has not been completed and
        // the pool must not be marked as saved.
        if (rc == kCFSOk && !file.Close()) rc = kCFSErrWrite;
        if (rc != kCFSOk) file.CloseOnFailure();
    }
    if (rc != kCFSOk) {
        // The stream write cleared the changed flag; nothing was saved.
        StrPl_RestoreChangeFlag(h, bWasChanged);
        Dbg1("[Failed] StrPl_SaveStringPool: can not save string pool to file: '%lS'!\n",
             path != nullptr ? path : kNoText);
        return rc;
    }
    // Reached only after a successful close. Each copy moves a whole buffer, which fits because
    // the assertions at the top tie the pool's field sizes to those of the stamp.
    memcpy(StrPl_GetName(h), name, sizeof name);
    memcpy(StrPl_GetTimeStamp(h), stamp, sizeof stamp);
    Dbg1("StrPl_SaveStringPool: string pool saved to file: '%lS'.\n", path);
    return kCFSOk;
}

int StrPl_LoadStringPool(const unsigned short *path, const char *signature, unsigned version,
                         _StrPool **ph) {
    // Covers a null path, a null ph and a signature that cannot be set. As in saving, the first
    // failing step decides the code, and the later ones are skipped.
    int rc = kCFSErrRead;
    CFSFile file;
    if (path != nullptr && ph != nullptr && file.SetSignature(signatureOrDefault(signature))) {
        rc = file.OpenW(path, kCFSFileModeRead);
        if (rc == kCFSOk && version != 0) {
            unsigned nFileVersion = 0;
            // A version that cannot be read counts as a mismatch. The check comes before a pool is
            // created, so a wrong file costs no allocation.
            if (!file.GetVersion(&nFileVersion) || nFileVersion != version) rc = kCFSErrRead;
        }
        if (rc == kCFSOk && *ph == nullptr) {
            *ph = StrPl_CreateNewStringPoolHandle();
            if (*ph == nullptr) rc = kCFSErrNoMemory;
        }
        // The name and time stamp go straight into the pool, without the local buffers used when
        // saving, because a pool whose load fails is disposed of anyway.
        if (rc == kCFSOk && !CFS_ReadFileInfoStream(&file, kFileInfoStream, StrPl_GetName(*ph),
                                                    StrPl_GetTimeStamp(*ph)))
            rc = kCFSErrRead;
        if (rc == kCFSOk && !StrPl_ReadStringPoolStream(&file, kPoolStream, *ph)) rc = kCFSErrRead;
        if (rc == kCFSOk && !file.Close()) rc = kCFSErrRead;
        if (rc != kCFSOk) file.CloseOnFailure();
    }
    if (rc != kCFSOk) {
        // Holds for every failure, even a null path: a caller that passes in an existing pool
        // loses it and finds null in *ph. A caller that must keep its old pool loads into a
        // separate null handle first.
        if (ph != nullptr) StrPl_DisposeStringPoolHandle(ph);
        Dbg1("[Failed] StrPl_LoadStringPool: can not load string pool from file: '%lS'!\n",
             path != nullptr ? path : kNoText);
        return rc;
    }
    Dbg1("StrPl_LoadStringPool: string pool loaded from file: '%lS'.\n", path);
    return kCFSOk;
}

void StrPl_UnloadStringPool(_StrPool **ph) { StrPl_DisposeStringPoolHandle(ph); }

// ---------------------------------------------------------------------------
// CStringPool: the shared empty block

// Shared by every empty object, never counted, never changed. A plain
// constant-initialised struct, so that objects built before this file's
// dynamic initialisation (or destroyed after its pool went at exit) still
// find it.
static _StrPlData s_emptyData = {nullptr, 0};
// Comparing m_pData with this address is how the class recognises the empty block. Each place that
// raises or lowers a count makes that comparison first.
static _StrPlData *const g_pEmptyData = &s_emptyData;

// Reports a pool that could not be created; returns it.
static _StrPool *checkedPool(_StrPool *hStrPool) {
    MC_ASSERT(STRPL_INVALID_STRPOOL_HANDLE != hStrPool);
    return hStrPool;
}

// The empty block with its pool (created when first needed).
static _StrPlData *emptyData() {
    if (s_emptyData.hStrPool == nullptr)
        s_emptyData.hStrPool = checkedPool(StrPl_CreateNewStringPoolHandle());
    return g_pEmptyData;
}

// Creates the empty block's pool at program start and disposes it at exit.
static struct EmptyDataLifetime {
    EmptyDataLifetime() { emptyData(); }
    // Only the pool goes. The block itself is static, so an object destroyed later can still
    // compare its pointer with it and is released without touching memory that is gone.
    ~EmptyDataLifetime() { StrPl_DisposeStringPoolHandle(&s_emptyData.hStrPool); }
} s_emptyDataLifetime;

// ---------------------------------------------------------------------------
// CStringPool: construction and sharing

CStringPool::CStringPool() : m_pData(emptyData()) {}

// Takes the block as it is, even one without a pool, and allocates nothing. With two holders the
// count goes from 2 to 3.
CStringPool::CStringPool(const CStringPool &other) : CClassObject(other), m_pData(other.m_pData) {
    if (m_pData != g_pEmptyData) ++m_pData->nRefs;
}

CStringPool::CStringPool(const CStringPool *other) : m_pData(emptyData()) {
    if (other != nullptr) {
        m_pData = other->m_pData;
        if (m_pData != g_pEmptyData) ++m_pData->nRefs;
    }
}

// Starting on the empty block keeps m_pData valid if the new block cannot be allocated; the copy
// is then disposed of and the object stays empty. The caller keeps hStrPool in every case.
CStringPool::CStringPool(_StrPool *hStrPool) : m_pData(emptyData()) {
    if (hStrPool == nullptr) return;
    _StrPool *hCopy = checkedPool(StrPl_Copy(hStrPool));
    if (!attachNewBlock(hCopy)) StrPl_DisposeStringPoolHandle(&hCopy);
}

CStringPool::CStringPool(int nCapacityUnits) : m_pData(emptyData()) {
    _StrPool *hStrPool = checkedPool(StrPl_CreateNewStringPoolHandleWithCapacity(nCapacityUnits));
    if (!attachNewBlock(hStrPool)) StrPl_DisposeStringPoolHandle(&hStrPool);
}

// The load's code is dropped. A caller can recognise a failed load by IsSerializable returning 0,
// since the new block then holds a null pool. If only the block cannot be allocated, the loaded
// pool is disposed of and the object returned is an empty one.
CStringPool *CStringPool::CreateFromFile(const unsigned short *path, const char *signature,
                                         unsigned version) {
    CStringPool *pool = new (std::nothrow) CStringPool();
    if (pool == nullptr || path == nullptr) return pool;
    _StrPool *hStrPool = nullptr;
    StrPl_LoadStringPool(path, signature, version, &hStrPool);
    if (!pool->attachNewBlock(hStrPool)) StrPl_DisposeStringPoolHandle(&hStrPool);
    return pool;
}

CStringPool::~CStringPool() { ReleaseData(); }

// Objects already on the same block need no work, which also covers two empty ones. Otherwise the
// new block is counted first and the old one released after, which may dispose of the old pool if
// this was its last holder.
CStringPool &CStringPool::operator=(const CStringPool &other) {
    if (&other == this || other.m_pData == m_pData) return *this;
    _StrPlData *pShared = other.m_pData;
    if (pShared != g_pEmptyData) ++pShared->nRefs;
    ReleaseData();
    m_pData = pShared;
    return *this;
}

CStringPool &CStringPool::operator=(_StrPool *hStrPool) {
    if (hStrPool == m_pData->hStrPool) return *this;
    // The copy is taken before the own block goes, whose pool it may be.
    _StrPool *hCopy = hStrPool != nullptr ? checkedPool(StrPl_Copy(hStrPool)) : nullptr;
    ReleaseData();
    // ReleaseData has put the object on the empty block, so a failed allocation leaves it there. A
    // failed copy instead gives an own block with a null pool.
    if (hStrPool != nullptr && !attachNewBlock(hCopy)) StrPl_DisposeStringPoolHandle(&hCopy);
    return *this;
}

// Overwrites m_pData without letting the old block go, so the caller must be on the empty block or
// keep the old pointer and lower its count itself, as CopyBeforeChange and UnloadStringPool do. On
// success the block owns hStrPool, which may be null; on failure the caller still owns it and has
// to dispose of it.
int CStringPool::attachNewBlock(_StrPool *hStrPool) {
    _StrPlData *pData = static_cast<_StrPlData *>(malloc(sizeof(_StrPlData)));
    if (pData == nullptr) return 0;
    pData->hStrPool = hStrPool;
    pData->nRefs = 1;
    m_pData = pData;
    return 1;
}

// The empty block is tested first, so its count stays 0 and it is never freed. For other blocks a
// count of 2 becomes 1 and the data stays; a count of 1 becomes 0 and the pool and the block both
// go. Either way m_pData ends on a valid block.
void CStringPool::ReleaseData() {
    if (m_pData != g_pEmptyData && --m_pData->nRefs <= 0) {
        StrPl_DisposeStringPoolHandle(&m_pData->hStrPool);
        free(m_pData);
    }
    m_pData = g_pEmptyData;
}

// Three cases: the empty block is replaced by a block with a new pool, a sole owner keeps its
// block, and a sharer gets a copy. With a count of 3 the object leaves with its own block at 1 and
// the old one stays at 2. Pool pointers fetched before the call may belong to the old block, so
// callers fetch them again.
int CStringPool::CopyBeforeChange() {
    if (m_pData == g_pEmptyData) {
        _StrPool *hStrPool = checkedPool(StrPl_CreateNewStringPoolHandle());
        if (hStrPool == nullptr) return 0;
        if (!attachNewBlock(hStrPool)) {
            StrPl_DisposeStringPoolHandle(&hStrPool);
            return 0;
        }
        return 1;
    }
    // A sole owner whose block has no pool also gets 1, and no pool is created for it, so success
    // here does not promise a non-null hStrPool.
    if (m_pData->nRefs < 2) return 1;
    // A shared block without a pool gives a private block without one.
    _StrPool *hStrPool = nullptr;
    if (m_pData->hStrPool != nullptr) {
        hStrPool = checkedPool(StrPl_Copy(m_pData->hStrPool));
        if (hStrPool == nullptr) return 0;
    }
    _StrPlData *pShared = m_pData;
    if (!attachNewBlock(hStrPool)) {
        StrPl_DisposeStringPoolHandle(&hStrPool);
        return 0;
    }
    // The count is lowered only after the new block is in place, so both failures above leave the
    // sharing as it was. It was at least 2, so it cannot reach 0 here and nothing needs disposing
    // of.
    --pShared->nRefs;
    return 1;
}

// ---------------------------------------------------------------------------
// CStringPool: serialisable object

int CStringPool::Serialize(CFSStreamBuffer &buffer) {
    return StrPl_Serialize(buffer, m_pData->hStrPool);
}

int CStringPool::IsSerializable() const { return m_pData->hStrPool != nullptr; }

// ---------------------------------------------------------------------------
// CStringPool: changes

int CStringPool::Insert(const unsigned short *text, int *index, int *existed) {
    // The outputs are set before the first possible failure, so a caller reads -1 and 0 when no
    // private block can be had.
    if (index != nullptr) *index = -1;
    if (existed != nullptr) *existed = 0;
    if (!CopyBeforeChange()) return 0;
    return StrPl_Insert(m_pData->hStrPool, text, index, existed);
}

CStringPool &CStringPool::operator+=(const unsigned short *text) {
    Insert(text, nullptr, nullptr);
    return *this;
}

// Null text and a failed widening both leave the object unchanged, with no sign to the caller.
CStringPool &CStringPool::operator+=(const char *text) {
    unsigned short *wide = newWideCopy(text);
    if (wide == nullptr) return *this;
    Insert(wide, nullptr, nullptr);
    free(wide);
    return *this;
}

CStringPool &CStringPool::operator-=(const unsigned short *text) {
    // The copy is made only when there is something to remove; copying keeps
    // the order, so the index stays valid.
    int index = FindIndexExact(text);
    if (index >= 0 && CopyBeforeChange()) StrPl_Remove(m_pData->hStrPool, index);
    return *this;
}

CStringPool &CStringPool::operator-=(const char *text) {
    unsigned short *wide = newWideCopy(text);
    if (wide == nullptr) return *this;
    *this -= wide;
    free(wide);
    return *this;
}

// Makes the block private before the index is looked at, so even an index that removes nothing can
// cost a copy. The index keeps its meaning because the copy has the same order.
int CStringPool::Remove(int index) {
    if (!CopyBeforeChange()) return 0;
    return StrPl_Remove(m_pData->hStrPool, index);
}

int CStringPool::RemoveAll() {
    if (!CopyBeforeChange()) return 0;
    return StrPl_RemoveAll(m_pData->hStrPool);
}

// The other object's pool is taken after the copy: when other is this
// object, it is the new private pool.
int CStringPool::Merge(const CStringPool &other, int caseSensitive) {
    if (!CopyBeforeChange()) return 0;
    return StrPl_Merge(m_pData->hStrPool, poolOf(other), caseSensitive);
}

// If other shared this object's block, it still holds the old one, which CopyBeforeChange leaves
// alive with a count of at least 1, so its pool can be read while this object's copy changes.
int CStringPool::Substract(const CStringPool &other, int caseSensitive) {
    if (!CopyBeforeChange()) return 0;
    return StrPl_Substract(m_pData->hStrPool, poolOf(other), caseSensitive);
}

int CStringPool::Intersection(const CStringPool &other, int caseSensitive) {
    if (!CopyBeforeChange()) return 0;
    return StrPl_Intersection(m_pData->hStrPool, poolOf(other), caseSensitive);
}

// The set operators drop the result of the method they call; code that has to notice a failure
// calls Merge, Substract or Intersection directly.
CStringPool &CStringPool::operator+=(const CStringPool &other) {
    Merge(other, 1);
    return *this;
}

CStringPool &CStringPool::operator|=(const CStringPool &other) {
    Merge(other, 1);
    return *this;
}

CStringPool &CStringPool::operator-=(const CStringPool &other) {
    Substract(other, 1);
    return *this;
}

CStringPool &CStringPool::operator&=(const CStringPool &other) {
    Intersection(other, 1);
    return *this;
}

int CStringPool::ImportFromTextFile(const unsigned short *path) {
    if (!CopyBeforeChange()) return 0;
    return StrPl_ImportFromTextFileW(m_pData->hStrPool, path);
}

int CStringPool::ImportFromTextFile(const char *utf8Path) {
    if (!CopyBeforeChange()) return 0;
    return StrPl_ImportFromTextFile(m_pData->hStrPool, utf8Path);
}

int CStringPool::LoadStringPool(const unsigned short *path, const char *signature,
                                unsigned version) {
    // Out of memory is reported in the file layer's codes, because here 0 means success, unlike in
    // the other changing methods.
    if (!CopyBeforeChange()) return kCFSErrNoMemory;
    // The address of the block's field is passed, so a failed load leaves null there and a later
    // load can create a new pool in the same block. Objects still on the old shared block keep
    // their strings.
    return StrPl_LoadStringPool(path, signature, version, &m_pData->hStrPool);
}

// A sole owner disposes of its pool in place. A sharer must not, as the others still use it: with
// a count of 2 it moves to its own poolless block and the old count becomes 1. An empty object
// also gets its own block, so the static one keeps its pool.
int CStringPool::UnloadStringPool() {
    if (m_pData != g_pEmptyData && m_pData->nRefs < 2) {
        StrPl_UnloadStringPool(&m_pData->hStrPool);
        return 1;
    }
    // Shared or empty: a private block without a pool, without copying one
    // only to dispose of it.
    _StrPlData *pOld = m_pData;
    if (!attachNewBlock(nullptr)) return 0;
    if (pOld != g_pEmptyData) --pOld->nRefs;
    return 1;
}

// The pool is passed by value, so a block that has none cannot receive one here; LoadStringPool
// can create it.
int CStringPool::ReadStringPoolStream(CFSFile *file, const char *name) {
    if (!CopyBeforeChange()) return 0;
    return StrPl_ReadStringPoolStream(file, name, m_pData->hStrPool);
}

int CStringPool::Deserialize(CFSStreamBuffer &buffer) {
    if (!CopyBeforeChange()) return 0;
    return StrPl_Deserialize(buffer, m_pData->hStrPool);
}

int CStringPool::SetMutable(int bMutable) {
    if (m_pData->hStrPool == nullptr) return 0;
    // Both sides are reduced to true or false, so a request of 5 on a mutable pool counts as
    // already met and a shared block stays shared.
    if ((IsMutable() != 0) == (bMutable != 0)) return 1;
    if (!CopyBeforeChange()) return 0;
    return StrPl_SetMutable(m_pData->hStrPool, bMutable);
}

int CStringPool::SetAutoDefrag(int bOn) {
    if (m_pData->hStrPool == nullptr) return 0;
    if ((IsAutoDefragActive() != 0) == (bOn != 0)) return 1;
    if (!CopyBeforeChange()) return 0;
    return StrPl_SetAutoDefrag(m_pData->hStrPool, bOn);
}

int CStringPool::ClearChangeFlag() {
    if (!IsChanged()) return 1;
    if (!CopyBeforeChange()) return 0;
    return StrPl_ClearChangeFlag(m_pData->hStrPool);
}

// There is no CopyBeforeChange here or in Defrag, so the work is done on the common pool for all
// objects that share it.
int CStringPool::FreeUnusedSpaces() { return StrPl_FreeUnusedSpaces(m_pData->hStrPool); }

int CStringPool::Defrag() { return StrPl_Defrag(m_pData->hStrPool); }

// The copy shares this object's block until Merge makes it private, so the left operand stays as
// it was. If no private block can be had, the result is simply equal to the left operand.
CStringPool CStringPool::operator+(const CStringPool &other) const {
    CStringPool result(*this);
    result.Merge(other, 1);
    return result;
}

CStringPool CStringPool::operator|(const CStringPool &other) const { return *this + other; }

CStringPool CStringPool::operator-(const CStringPool &other) const {
    CStringPool result(*this);
    result.Substract(other, 1);
    return result;
}

CStringPool CStringPool::operator&(const CStringPool &other) const {
    CStringPool result(*this);
    result.Intersection(other, 1);
    return result;
}

// ---------------------------------------------------------------------------
// CStringPool: reading

int CStringPool::GetItemCount() const { return StrPl_GetItemCount(m_pData->hStrPool); }

// Leads to the pool's own name field, into which StrPl_SaveStringPool writes, so the text behind
// the pointer changes when that pool is next saved.
const unsigned short *CStringPool::GetName() const { return StrPl_GetName(m_pData->hStrPool); }

const unsigned short *CStringPool::GetTimeStamp() const {
    return StrPl_GetTimeStamp(m_pData->hStrPool);
}

// The empty block answers 1 without asking its pool, because a change never reaches that pool:
// CopyBeforeChange first gives the object a new one.
int CStringPool::IsMutable() const {
    return m_pData == g_pEmptyData ? 1 : StrPl_IsMutable(m_pData->hStrPool);
}

int CStringPool::IsChanged() const { return StrPl_IsChanged(m_pData->hStrPool); }

int CStringPool::IsAutoDefragActive() const { return StrPl_IsAutoDefragActive(m_pData->hStrPool); }

const unsigned short *CStringPool::GetStringAt(int index) const {
    return StrPl_GetStringAt(m_pData->hStrPool, index);
}

int CStringPool::FindIndexExact(const unsigned short *key) const {
    return StrPl_FindIndexExact(m_pData->hStrPool, key);
}

// Gives -1 also for a null key or when memory for the widened key runs out, so a negative result
// does not prove that the string is absent.
int CStringPool::operator[](const char *key) const {
    unsigned short *wide = newWideCopy(key);
    if (wide == nullptr) return -1;
    int index = FindIndexExact(wide);
    free(wide);
    return index;
}

int CStringPool::HasCapitalCharAt(int index) const {
    return StrPl_HasCapitalCharAt(m_pData->hStrPool, index);
}

int CStringPool::IsInStringPool(const unsigned short *key) const {
    return StrPl_IsInStringPool(m_pData->hStrPool, key);
}

int CStringPool::IsInStringPoolA(const char *key) const {
    return StrPl_IsInStringPoolA(m_pData->hStrPool, key);
}

int CStringPool::IsInStrPoolNoCase(const unsigned short *key) const {
    return StrPl_IsInStrPoolNoCase(m_pData->hStrPool, key);
}

int CStringPool::IsInStrPoolNoCaseA(const char *key) const {
    return StrPl_IsInStrPoolNoCaseA(m_pData->hStrPool, key);
}

int CStringPool::FindIndex(const unsigned short *key, int caseSensitive, int whole) const {
    return StrPl_FindIndex(m_pData->hStrPool, key, caseSensitive, whole);
}

// The output pointer comes early in this class's search methods but last, or near the end, in the
// StrPl_ functions. The arguments are therefore reordered in each forwarding call and must be
// matched by meaning, not by position.
int CStringPool::FindIndexInRange(const unsigned short *key, int *index, int start, int end,
                                  int first, int caseSensitive, int whole) const {
    return StrPl_FindIndexInRange(m_pData->hStrPool, key, start, end, first, caseSensitive, whole,
                                  index);
}

int CStringPool::FindIndexNext(const unsigned short *key, int index, int *next, int caseSensitive,
                               int whole) const {
    return StrPl_FindIndexNext(m_pData->hStrPool, key, index, caseSensitive, whole, next);
}

int CStringPool::FindIndexLongest(const unsigned short *key, int *index, int caseSensitive,
                                  int whole, int *length) const {
    return StrPl_FindIndexLongest(m_pData->hStrPool, key, caseSensitive, whole, index, length);
}

int CStringPool::FindIndexWildSlow(const unsigned short *key, int *index, int caseSensitive) const {
    return StrPl_FindIndexWildSlow(m_pData->hStrPool, key, caseSensitive, index);
}

int CStringPool::FindNextWildSlow(const unsigned short *key, int index, int *next,
                                  int caseSensitive) const {
    return StrPl_FindNextWildSlow(m_pData->hStrPool, key, index, caseSensitive, next);
}

int CStringPool::FindIndexBestCase(const unsigned short *key, int *exactFound,
                                   int *lowerFound) const {
    return StrPl_FindIndexBestCase(m_pData->hStrPool, key, exactFound, lowerFound);
}

int CStringPool::FindIndexForScroll(const unsigned short *key, int *found) const {
    return StrPl_FindIndexForScroll(m_pData->hStrPool, key, found);
}

int CStringPool::ExportToTextFile(const unsigned short *path, int encoding) const {
    return StrPl_ExportToTextFileW(m_pData->hStrPool, path, encoding);
}

int CStringPool::ExportToTextFile(const char *utf8Path, int encoding) const {
    return StrPl_ExportToTextFile(m_pData->hStrPool, utf8Path, encoding);
}

// Returns a file-layer code with 0 for success, the opposite of the text export above, which
// returns 1 for success.
int CStringPool::SaveStringPool(const unsigned short *path, const char *signature,
                                unsigned version) const {
    return StrPl_SaveStringPool(path, signature, version, m_pData->hStrPool);
}

// Adds the pool to a file the caller has opened; the caller also closes it. The result is a code
// with kCFSOk for success, whereas ReadStringPoolStream returns nonzero for success.
int CStringPool::AppendStringPoolStream(CFSFile *file, const char *name) const {
    return StrPl_AppendStringPoolStream(file, name, m_pData->hStrPool);
}
