// CStrTranslate: copy-on-write objects over string-pair tables. See
// StrTranslate.h.
#include "MapCommon/StrTranslate.h"

#include <new>

#include "MapCommon/CFSFile.h"
#include "MapCommon/Dbg.h"

// The block of every empty object: constant-initialised, so it exists
// before any constructor runs; its table is made at program start (or at
// first need) and disposed at exit.
static _StrTransData s_emptyStrTransData = {nullptr, 0};
// Objects over this block leave its nRefs at 0: each place that counts or releases tests for this
// pointer first, so the static block is never passed to delete.
static _StrTransData *const g_pEmptyStrTransData = &s_emptyStrTransData;

namespace {
// Creates the empty block's table at program start and disposes of it at
// exit.
struct EmptyStrTransLife {
    // The null test matters because handle() may already have made the table for an object used
    // during another file's static initialisation; making a second one here would lose the first.
    EmptyStrTransLife() {
        if (g_pEmptyStrTransData->hStrTrans == nullptr)
            g_pEmptyStrTransData->hStrTrans = Trans_CreateNewStrTransHandle();
    }
    // Only the table is disposed of; the block itself has static storage.
    ~EmptyStrTransLife() { Trans_DisposeStrTransHandle(&g_pEmptyStrTransData->hStrTrans); }
};
EmptyStrTransLife s_emptyStrTransLife;
}  // namespace

// A new block with count 1 holding hStrTrans, or null.
static _StrTransData *newBlock(_StrTrans *hStrTrans) {
    _StrTransData *p = new (std::nothrow) _StrTransData;
    // On failure the caller still owns hStrTrans and has to dispose of it, as both
    // operator=(_StrTrans *) and CopyBeforeChange do.
    if (p == nullptr) return nullptr;
    p->hStrTrans = hStrTrans;
    p->nRefs = 1;
    return p;
}

// ---------------------------------------------------------------------------
// Sharing

CStrTranslate::CStrTranslate() : m_pData(g_pEmptyStrTransData) {}

// Shares the table instead of copying it: the cost is one count, and the real copy waits until one
// of the sharers calls CopyBeforeChange.
CStrTranslate::CStrTranslate(const CStrTranslate &other)
    : CClassObject(other), m_pData(other.m_pData) {
    if (m_pData != g_pEmptyStrTransData) ++m_pData->nRefs;
}

CStrTranslate::CStrTranslate(const CStrTranslate *other)
    : m_pData(other != nullptr ? other->m_pData : g_pEmptyStrTransData) {
    // A null other has already selected the empty block, which stays uncounted.
    if (m_pData != g_pEmptyStrTransData) ++m_pData->nRefs;
}

CStrTranslate::~CStrTranslate() { ReleaseData(); }

CStrTranslate &CStrTranslate::operator=(const CStrTranslate &other) {
    // Covers self-assignment as well as two objects on one block. Without it, an object holding
    // the last count would free the block in ReleaseData and then read it again through other.
    if (other.m_pData == m_pData) return *this;
    ReleaseData();
    m_pData = other.m_pData;
    if (m_pData != g_pEmptyStrTransData) ++m_pData->nRefs;
    return *this;
}

// Takes a deep copy, so the caller keeps ownership of h. A null h, or a copy that fails, leaves
// the object empty, because the old block is released before the copy is tried.
CStrTranslate &CStrTranslate::operator=(_StrTrans *h) {
    // Must come before ReleaseData, which could free the very table that h names.
    if (h == m_pData->hStrTrans) return *this;
    ReleaseData();
    if (h == nullptr) return *this;
    _StrTrans *hStrTrans = Trans_Copy(h);
    MC_ASSERT(NULL != hStrTrans);
    if (hStrTrans == nullptr) return *this;
    _StrTransData *p = newBlock(hStrTrans);
    if (p == nullptr) {
        Trans_DisposeStrTransHandle(&hStrTrans);
        return *this;
    }
    m_pData = p;
    return *this;
}

// Gives up this object's share and always ends on the empty block, so m_pData is never left
// dangling. With three sharers the count goes from 3 to 2 and the table lives on; from 1 it
// reaches 0, and both table and block are freed.
void CStrTranslate::ReleaseData() {
    if (m_pData != g_pEmptyStrTransData && --m_pData->nRefs <= 0) {
        Trans_DisposeStrTransHandle(&m_pData->hStrTrans);
        delete m_pData;
    }
    m_pData = g_pEmptyStrTransData;
}

// Every changing method calls this first. After a 1, m_pData is a block that this object alone
// holds; after a 0 the object still has its old block and contents. Example: A and B share a block
// with count 2. A's change copies the table into a new block with count 1 and lowers the old count
// to 1, so B's next change finds its block private and copies nothing.
int CStrTranslate::CopyBeforeChange() {
    if (m_pData != g_pEmptyStrTransData && m_pData->nRefs <= 1) return 1;
    _StrTrans *hStrTrans = nullptr;
    // An empty object gets a fresh table, not a copy, since the empty block's own table may not
    // exist yet.
    if (m_pData == g_pEmptyStrTransData) {
        hStrTrans = Trans_CreateNewStrTransHandle();
        MC_ASSERT(NULL != hStrTrans);
        if (hStrTrans == nullptr) return 0;
    } else if (m_pData->hStrTrans != nullptr) {
        hStrTrans = Trans_Copy(m_pData->hStrTrans);
        MC_ASSERT(NULL != hStrTrans);
        if (hStrTrans == nullptr) return 0;
    }
    // A shared block without a table (after Unload) gives a private one
    // without a table.
    _StrTransData *p = newBlock(hStrTrans);
    if (p == nullptr) {
        Trans_DisposeStrTransHandle(&hStrTrans);
        return 0;
    }
    // The old count is lowered only once nothing can fail any more. It was at least 2 to get here,
    // so it cannot reach 0 and nothing needs freeing.
    if (m_pData != g_pEmptyStrTransData) --m_pData->nRefs;
    m_pData = p;
    return 1;
}

// Makes the empty block's table on first need, and tries again on the next call if that failed. A
// private block that was unloaded is not refilled, so its null table is returned as it is.
_StrTrans *CStrTranslate::handle() const {
    if (m_pData == g_pEmptyStrTransData && m_pData->hStrTrans == nullptr)
        m_pData->hStrTrans = Trans_CreateNewStrTransHandle();
    return m_pData->hStrTrans;
}

// ---------------------------------------------------------------------------
// Changes

int CStrTranslate::Serialize(CFSStreamBuffer &buffer) { return Trans_Serialize(buffer, handle()); }

int CStrTranslate::Add(const unsigned short *source, const unsigned short *destination,
                       int replace) {
    // A failed copy is reported as -1 here, where most other changes return 0.
    if (!CopyBeforeChange()) return -1;
    return Trans_Add(m_pData->hStrTrans, source, destination, replace);
}

int CStrTranslate::RemoveAt(int index) {
    if (!CopyBeforeChange()) return 0;
    return Trans_RemoveAt(m_pData->hStrTrans, index);
}

int CStrTranslate::RemoveAll() {
    if (!CopyBeforeChange()) return 0;
    return Trans_RemoveAll(m_pData->hStrTrans);
}

int CStrTranslate::RemoveAllWithFlag() {
    if (!CopyBeforeChange()) return 0;
    return Trans_RmvAllWithFlag(m_pData->hStrTrans);
}

int CStrTranslate::SetDestStrAt(int index, const unsigned short *destination) {
    if (!CopyBeforeChange()) return 0;
    return Trans_SetDestStrAt(m_pData->hStrTrans, index, destination);
}

int CStrTranslate::ReplaceAt(int index, const unsigned short *source,
                             const unsigned short *destination, int *newIndex) {
    if (!CopyBeforeChange()) return 0;
    return Trans_ReplaceAt(m_pData->hStrTrans, index, source, destination, newIndex);
}

int CStrTranslate::SetFlagAt(int index, int on) {
    if (!CopyBeforeChange()) return 0;
    return Trans_SetFlagAt(m_pData->hStrTrans, index, on);
}

int CStrTranslate::SetFlagAll() {
    if (!CopyBeforeChange()) return 0;
    return Trans_SetFlagAll(m_pData->hStrTrans);
}

int CStrTranslate::ClearFlagAll() {
    if (!CopyBeforeChange()) return 0;
    return Trans_ClearFlagAll(m_pData->hStrTrans);
}

// Even the change flag is altered only on a private table, so objects that shared the block keep
// their own flag state.
int CStrTranslate::ClearChangeFlag() {
    if (!CopyBeforeChange()) return 0;
    return Trans_ClearChangeFlag(m_pData->hStrTrans);
}

int CStrTranslate::SetChangeFlag() {
    if (!CopyBeforeChange()) return 0;
    return Trans_SetChangeFlag(m_pData->hStrTrans);
}

int CStrTranslate::Merge(const CStrTranslate &other) {
    // The other table is read after this one is made private, so merging
    // with an object that shared the block reads the unchanged original.
    if (!CopyBeforeChange()) return 0;
    // other goes through handle() because it may be an empty object whose table has not been made
    // yet.
    return Trans_Merge(m_pData->hStrTrans, other.handle());
}

int CStrTranslate::ImportFromTextFile(const unsigned short *path) {
    if (!CopyBeforeChange()) return 0;
    return Trans_ImportFromTextFileW(m_pData->hStrTrans, path);
}

int CStrTranslate::ImportFromTextFile(const char *path) {
    if (!CopyBeforeChange()) return 0;
    return Trans_ImportFromTextFile(m_pData->hStrTrans, path);
}

int CStrTranslate::Load(const unsigned short *path, const char *signature, unsigned int version) {
    if (!CopyBeforeChange()) return kCFSErrNoMemory;
    // The table is passed by address, so the call can replace it or leave it null.
    int rc = Trans_Load(path, signature, version, &m_pData->hStrTrans);
    // A failed load that left no table drops the private block and returns to the empty one, so
    // later reads again get a table from handle(). If a table is still there, the object keeps it.
    if (rc != 0 && m_pData->hStrTrans == nullptr) ReleaseData();
    return rc;
}

// Detaches first, so other sharers keep their table. The object then holds a private block, and a
// later Load works on that block.
void CStrTranslate::Unload() {
    if (!CopyBeforeChange()) return;
    Trans_Unload(&m_pData->hStrTrans);
}

int CStrTranslate::ReadStrTransStream(CFSFile *file, const char *name) {
    if (!CopyBeforeChange()) return 0;
    return Trans_ReadStrTransStream(file, name, m_pData->hStrTrans);
}

int CStrTranslate::Deserialize(CFSStreamBuffer &buffer) {
    if (!CopyBeforeChange()) return 0;
    return Trans_Deserialize(buffer, m_pData->hStrTrans);
}

// Unlike the changes above, this and FreeUnusedSpaces make no private copy: they work on the
// shared table in place, for all its sharers at once.
int CStrTranslate::Defrag() { return Trans_Defrag(handle()); }

int CStrTranslate::FreeUnusedSpaces() { return Trans_FreeUnusedSpaces(handle()); }

// ---------------------------------------------------------------------------
// Reading

const unsigned short *CStrTranslate::operator[](const unsigned short *source) const {
    // The lookup is case-sensitive; GetDestStrForSrcStr lets the caller choose.
    return Trans_GetDestStrForSrcStr(handle(), source, 1);
}

int CStrTranslate::FindSrcStrIndex(const unsigned short *key, int caseSensitive, int whole) const {
    return Trans_FindSrcStrIndex(handle(), key, caseSensitive, whole);
}

int CStrTranslate::FindNextSrcStrIndex(const unsigned short *key, int index, int caseSensitive,
                                       int whole) const {
    return Trans_FindNextSrcStrIndex(handle(), key, index, caseSensitive, whole);
}

const unsigned short *CStrTranslate::GetSrcStrAt(int index) const {
    return Trans_GetSrcStrAt(handle(), index);
}

const unsigned short *CStrTranslate::GetDestStrAt(int index) const {
    return Trans_GetDestStrAt(handle(), index);
}

int CStrTranslate::ItemCount() const { return Trans_ItemCount(handle()); }

int CStrTranslate::IsFlagSetAt(int index) const { return Trans_IsFlagSetAt(handle(), index); }

int CStrTranslate::IsChanged() const { return Trans_IsChanged(handle()); }

int CStrTranslate::FindIndexByDestStrSlow(const unsigned short *text, int caseSensitive) const {
    return Trans_FindIndexByDestStrSlow(handle(), text, caseSensitive);
}

int CStrTranslate::FindIndexBestCase(const unsigned short *key, int *exactFound,
                                     int *lowerFound) const {
    return Trans_FindIndexBestCase(handle(), key, exactFound, lowerFound);
}

int CStrTranslate::FindSrcIndexForScroll(const unsigned short *key, int *found) const {
    return Trans_FindSrcIndexForScroll(handle(), key, found);
}

const unsigned short *CStrTranslate::GetDestStrForSrcStr(const unsigned short *source,
                                                         int caseSensitive) const {
    return Trans_GetDestStrForSrcStr(handle(), source, caseSensitive);
}

int CStrTranslate::ExportToTextFile(const unsigned short *path, int encoding) const {
    return Trans_ExportToTextFileW(handle(), path, encoding);
}

int CStrTranslate::ExportToTextFile(const char *path, int encoding) const {
    return Trans_ExportToTextFile(handle(), path, encoding);
}

// Writes from the table as it is shared, without detaching first.
int CStrTranslate::Save(const unsigned short *path, const char *signature,
                        unsigned int version) const {
    return Trans_Save(path, signature, version, handle());
}

int CStrTranslate::AppendStrTransStream(CFSFile *file, const char *name) const {
    return Trans_AppendStrTransStream(file, name, handle());
}

// Hands out the object's own table, not a copy; for an empty object it is the one that all empty
// objects use. A change made through it bypasses CopyBeforeChange and shows in every sharer.
_StrTrans *CStrTranslate::GetStrTransHandle() const { return handle(); }
