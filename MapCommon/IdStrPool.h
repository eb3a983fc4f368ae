// CIdStrPool: an id string pool handle (IdStrPl.h) in an object whose data
// is shared copy-on-write.
//
// Design. An object points to a data block holding the handle and the
// number of objects sharing it. One static empty block, created at program
// start with an empty pool, serves every empty object; it is never counted
// and never changed, and its pool is disposed at exit. Copies and
// assignments share the block; every changing method first makes the block
// private (CopyBeforeChange: the empty block gives way to a new block with
// a new pool, a shared block to a new block with a copy made by
// IdStrPl_Copy), so a change to one object never shows in another; the last
// object to let go disposes of the pool. A block may hold no pool (after
// UnloadIdStrPool, a failed load, or when a pool could not be created); the
// methods then fail as the C functions do for a null handle. Reference
// counts are plain integers: objects that share data stay on one thread.
//
// Every method forwards to the IdStrPl_ function of the same name with the
// block's handle; results, units and ownership are those of IdStrPl.h.
#pragma once

#include "MapCommon/ClassObject.h"
#include "MapCommon/IdStrPl.h"

class CFSFile;
class CFSStreamBuffer;

// The shared data block of CIdStrPool objects.
struct _IdStrPlData {
    _IdStrPool *hIdStrPool;  // the pool, owned by the block; null when it holds none
    int nRefCount;           // objects sharing the block; 0 for the static empty block
};

class CIdStrPool : public CClassObject {
public:
    // ---- Construction, assignment, destruction ---------------------------

    // The empty block (no allocation).
    CIdStrPool();
    // Shares other's block.
    CIdStrPool(const CIdStrPool &other);
    // Shares other's block; null gives the empty block.
    explicit CIdStrPool(const CIdStrPool *other);
    // A new block holding a copy of hIdStrPool (IdStrPl_Copy); null gives
    // the empty block. When the copy cannot be made the block holds no pool.
    explicit CIdStrPool(_IdStrPool *hIdStrPool);
    // A new block with a new pool of that capacity
    // (IdStrPl_CreateNewIdStrPoolHandleWithCapacity).
    explicit CIdStrPool(int nCapacityUnits);
    // A new object (the caller deletes it) whose own block holds the pool
    // loaded with IdStrPl_LoadIdStrPool, or no pool when the load failed; on
    // the empty block for a null path. Null when out of memory.
    static CIdStrPool *CreateFromFile(const unsigned short *path, const char *signature,
                                      unsigned version);
    // Releases the block; the last holder disposes of the pool.
    virtual ~CIdStrPool();

    // Shares other's block (self-assignment does nothing).
    CIdStrPool &operator=(const CIdStrPool &other);
    // Nothing when hIdStrPool is the pool held already; otherwise releases
    // the block and, for a non-null pool, takes a new block with a copy.
    CIdStrPool &operator=(_IdStrPool *hIdStrPool);

    // ---- Serialisable object ------------------------------------------------

    // Writes the ID_STRING_POOL form; returns IdStrPl_Serialize's code (0
    // for success, unlike the base class's nonzero for done).
    virtual int Serialize(CFSStreamBuffer &buffer);
    // 1 when the block holds a pool.
    virtual int IsSerializable() const;

    // ---- Changes: each makes the block private first -------------------------
    // A change that cannot get a private block (out of memory) fails and
    // leaves every object as it was.

    int Insert(const unsigned short *text, unsigned *id, int *strIndex, int *existed);
    int InsertWithId(const unsigned short *text, unsigned id, unsigned *outId, int *strIndex,
                     int *idExists, int *strExists);
    int Remove(unsigned id);
    int RemoveAtStrIndex(int strIndex);
    int RemoveAll();
    int SetIdMaskAll(unsigned mask);
    int UnsetIdMackAll(unsigned mask);
    int SetIDRecyclable(int bOn);
    // Always makes the block private first.
    int SetMutable(int bMutable);
    // 1 without copying when the pool is not changed.
    int ClearChangeFlag();
    // 1 without copying when the flag already has the wanted truth value.
    int SetAutoDefrag(int bOn);
    int ImportFromTextFile(const unsigned short *path);
    int ImportFromTextFile(const char *utf8Path);
    // IdStrPl_LoadIdStrPool into the block's pool; a failed load leaves the
    // object's own block without a pool.
    int LoadIdStrPool(const unsigned short *path, const char *signature, unsigned version);
    // Disposes of the pool, leaving the object's own block without one.
    // 1, or 0 when no private block could be had.
    int UnloadIdStrPool();
    int ReadStrPoolStream(CFSFile *file, const char *name);
    int Deserialize(CFSStreamBuffer &buffer);
    // Act on the block's pool without copying it (ids and strings stay).
    int FreeUnusedSpaces();
    int Defrag();

    // ---- Reading ---------------------------------------------------------------

    const unsigned short *GetStringByID(unsigned id) const;
    const unsigned short *operator[](unsigned id) const { return GetStringByID(id); }
    const unsigned short *GetStringAtStrIndex(int strIndex) const;
    const unsigned short *operator[](int strIndex) const { return GetStringAtStrIndex(strIndex); }
    unsigned FindIDExact(const unsigned short *key) const;
    unsigned operator[](const unsigned short *key) const { return FindIDExact(key); }
    int GetItemCount() const;
    const unsigned short *GetName() const;
    const unsigned short *GetTimeStamp() const;
    int IsMutable() const;
    int IsChanged() const;
    int IsAutoDefragActive() const;
    int IsIDRecyclable() const;
    // The block's pool (owned by the block; null when it holds none).
    _IdStrPool *GetIdStrPoolHandle() const { return m_pData->hIdStrPool; }
    int FindStrIndexInRange(const unsigned short *key, int *strIndex, unsigned *id, int start,
                            int end, int first, int caseSensitive, int whole) const;
    int FindStrIndexNext(const unsigned short *key, int index, int *next, unsigned *id,
                         int caseSensitive, int whole) const;
    unsigned GetIDAtIDIndex(int idIndex) const;
    unsigned GetIDAtStrIndex(int strIndex) const;
    int GetStrIndexAtIDIndex(int idIndex) const;
    int FindIDIndexAtStrIndex(int strIndex) const;
    int FindIDIndexByID(unsigned id) const;
    int FindStrIndexByID(unsigned id) const;
    int HasCapitalChar(unsigned id) const;
    int HasCapCharAtStrIndex(int strIndex) const;
    int IsInStringPool(const unsigned short *key) const;
    int IsInStringPoolA(const char *key) const;
    int IsInStrPoolNoCase(const unsigned short *key) const;
    int IsInStrPoolNoCaseA(const char *key) const;
    int FindIDBestCase(const unsigned short *key, int *strIndex, unsigned *id, int *exactFound,
                       int *lowerFound) const;
    int FindIndexForScroll(const unsigned short *key, int *found) const;
    int ExportToTextFile(const unsigned short *path, int encoding, int inIdOrder) const;
    int ExportToTextFile(const char *utf8Path, int encoding, int inIdOrder) const;
    int SaveIdStrPool(const unsigned short *path, const char *signature, unsigned version) const;
    int AppendStrPoolStream(CFSFile *file, const char *name) const;

    // Searches of the string pool (StrPl_FindIndexLongest,
    // StrPl_FindIndexWildSlow, StrPl_FindNextWildSlow) that also give the
    // id of the string found: index -1 and id 0 when there is none. Return
    // the string pool's result (0 for bad arguments or no pool). id and
    // length may be null.
    int FindStrIndexLongest(const unsigned short *text, int *strIndex, unsigned *id,
                            int caseSensitive, int whole, int *length) const;
    int FindStrIndexWildSlow(const unsigned short *pattern, int *strIndex, unsigned *id,
                             int caseSensitive) const;
    int FindNextStrWildSlow(const unsigned short *pattern, int index, int *next, unsigned *id,
                            int caseSensitive) const;

    // True when both objects share one data block (two objects holding
    // equal pools in separate blocks are not equal).
    bool operator==(const CIdStrPool &other) const { return m_pData == other.m_pData; }
    bool operator!=(const CIdStrPool &other) const { return m_pData != other.m_pData; }

protected:
    // Makes the block private before a change. 1, or 0 when the new block
    // cannot be allocated (the object then keeps its block). A block whose
    // pool cannot be created or copied holds none (asserted).
    int CopyBeforeChange();
    // Count − 1; at 0 the pool is disposed and the block freed. The object
    // then points at the empty block.
    void ReleaseData();

private:
    // Points at a new block with count 1 holding hIdStrPool. 1, or 0 when
    // the block cannot be allocated (the object is unchanged, the pool
    // disposed).
    int attachNewBlock(_IdStrPool *hIdStrPool);
    // The block's pool after CopyBeforeChange, or null when that failed
    // (the C functions then fail as for a null handle).
    _IdStrPool *writable();

    _IdStrPlData *m_pData;  // the shared block, never null
};
