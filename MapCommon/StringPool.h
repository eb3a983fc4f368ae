// String pool files and the class CStringPool.
//
// Files. A pool is saved as, and loaded from, a container file (CFSFile.h)
// whose signature is the caller's, or "StrPl" when none or an empty one is
// given:
//   stream       content
//   FILE_INFO    the file's name (without folders) and the time of saving
//                (CFSStamp.h)
//   STRING_POOL  the pool (StrPl.h)
// Saving writes a side file and moves it over the file only when every
// write and the close succeeded, so a failed save leaves the previous file
// as it was. Text files hold one string per line, in any encoding TFIO
// reads (TFIO.h).
//
// CStringPool wraps a pool handle in an object whose data is shared
// copy-on-write. Design: an object points to a data block holding the
// handle and the number of objects sharing it. One static empty block
// serves every empty object; it is never counted and never changed. Copies
// and assignments share the block; every changing method first makes the
// block private (CopyBeforeChange: the empty block gives way to a new block
// with a new pool, a shared block to a new block with a defragmented copy),
// so a change to one object never shows in another; the last object to let
// go disposes of the pool. Reference counts are plain integers: objects
// that share data stay on one thread.
#pragma once

#include "MapCommon/ClassObject.h"
#include "MapCommon/StrPl.h"

class CFSFile;
class CFSStreamBuffer;

// ---------------------------------------------------------------------------
// Text files

// Replaces the pool's strings by the lines of a text file (encoding found by
// TFIO_OpenForRead): lines are read into 255 units (a longer line keeps its
// first 254), empty lines are skipped and lines already present are kept
// once. Returns 1; 0 for a null or immutable pool, a file that cannot be
// opened (the pool is then unchanged), or a failed insertion (the pool keeps
// the lines imported so far). The 8-bit form takes a UTF-8 path of fewer
// than 512 UTF-16 units.
int StrPl_ImportFromTextFileW(_StrPool *h, const unsigned short *path);
int StrPl_ImportFromTextFile(_StrPool *h, const char *utf8Path);

// Writes every string, in pool order, as one line of a text file created
// with TFIO_OpenForWrite(path, encoding) (TFIO.h encoding codes). Returns 1;
// 0 when the file cannot be opened or a line, the flush or the close fails
// (the lines before stay written). The 8-bit form takes a UTF-8 path of
// fewer than 512 UTF-16 units.
int StrPl_ExportToTextFileW(_StrPool *h, const unsigned short *path, int encoding);
int StrPl_ExportToTextFile(_StrPool *h, const char *utf8Path, int encoding);

// ---------------------------------------------------------------------------
// Container files

// Saves the pool as a container file with version `version` (100 for 0).
// On success the pool's name becomes the file's name, its time stamp the
// time of saving, its changed flag is cleared, and 0 is returned. Otherwise
// the file layer's code (7 for a null path or pool or a signature that
// cannot be set; the code of a failed create, write or close, 7 when
// there is none); the previous file, the pool's name, time stamp and changed
// flag are then as they were.
int StrPl_SaveStringPool(const unsigned short *path, const char *signature, unsigned version,
                         _StrPool *h);

// Loads a container file into *ph (a new pool is created when *ph is null).
// A nonzero version must equal the file's. Returns 0 with the pool holding
// the file's strings, name and time stamp; otherwise a code (1 file not
// found, 2 read failure or version mismatch, 3 out of memory, or the
// container's code), and the pool behind *ph, even one that existed before
// the call, is disposed and *ph set to null.
int StrPl_LoadStringPool(const unsigned short *path, const char *signature, unsigned version,
                         _StrPool **ph);

// Disposes the pool and sets *ph to null.
void StrPl_UnloadStringPool(_StrPool **ph);

// ---------------------------------------------------------------------------
// CStringPool

// The shared data block of CStringPool objects.
struct _StrPlData {
    _StrPool *hStrPool;  // the pool, owned by the block; null after a failed load or an unload
    int nRefs;           // objects sharing the block; 0 for the static empty block
};

class CStringPool : public CClassObject {
public:
    // ---- Construction, assignment, destruction ---------------------------

    // The empty block (no allocation).
    CStringPool();
    // Shares other's block.
    CStringPool(const CStringPool &other);
    // Shares other's block; null gives the empty block.
    explicit CStringPool(const CStringPool *other);
    // A new block holding a copy of hStrPool (StrPl_Copy); null gives the
    // empty block. When the copy cannot be made the block holds no pool.
    explicit CStringPool(_StrPool *hStrPool);
    // A new block with a new pool of nCapacityUnits units.
    explicit CStringPool(int nCapacityUnits);
    // A new object (the caller deletes it) whose own block holds the pool
    // loaded from the file, or no pool when the load failed; on the empty
    // block for a null path. Null when out of memory.
    static CStringPool *CreateFromFile(const unsigned short *path, const char *signature,
                                       unsigned version);
    // Releases the block; the last holder disposes of the pool.
    virtual ~CStringPool();

    // Shares other's block (self-assignment does nothing).
    CStringPool &operator=(const CStringPool &other);
    // Nothing when hStrPool is the pool held already; otherwise releases the
    // block and, for a non-null pool, takes a new block with a copy of it.
    CStringPool &operator=(_StrPool *hStrPool);

    // ---- Serialisable object ------------------------------------------------

    // Writes the STRING_POOL form; returns StrPl_Serialize's code (0 for
    // success, unlike the base class's nonzero for done).
    virtual int Serialize(CFSStreamBuffer &buffer);
    // 1 when the block holds a pool.
    virtual int IsSerializable() const;

    // ---- Changes: each makes the block private first -------------------------
    // A change that cannot get a private block (out of memory) fails and
    // leaves every object as it was.

    int Insert(const unsigned short *text, int *index, int *existed);
    CStringPool &operator+=(const unsigned short *text);
    CStringPool &operator+=(const char *text);  // widened with UCS2_A2U
    // Removes the exact string when present (a copy is made only then).
    CStringPool &operator-=(const unsigned short *text);
    CStringPool &operator-=(const char *text);
    int Remove(int index);
    int RemoveAll();
    int Merge(const CStringPool &other, int caseSensitive);
    int Substract(const CStringPool &other, int caseSensitive);
    int Intersection(const CStringPool &other, int caseSensitive);
    // Case-sensitive merge (+= and |= alike), subtraction and intersection.
    CStringPool &operator+=(const CStringPool &other);
    CStringPool &operator|=(const CStringPool &other);
    CStringPool &operator-=(const CStringPool &other);
    CStringPool &operator&=(const CStringPool &other);
    int ImportFromTextFile(const unsigned short *path);
    int ImportFromTextFile(const char *utf8Path);
    // StrPl_LoadStringPool into the block's pool; a failed load leaves the
    // object's own block without a pool.
    int LoadStringPool(const unsigned short *path, const char *signature, unsigned version);
    // Disposes of the pool, leaving the object's own block without one.
    int UnloadStringPool();
    int ReadStringPoolStream(CFSFile *file, const char *name);
    int Deserialize(CFSStreamBuffer &buffer);
    // Return 1 without copying when the flag already has the wanted truth
    // value; 0 on a block without pool.
    int SetMutable(int bMutable);
    int SetAutoDefrag(int bOn);
    // 1 without copying when the pool is not changed.
    int ClearChangeFlag();
    // Act on the block's pool without copying it (its strings stay the same).
    int FreeUnusedSpaces();
    int Defrag();

    // ---- Results of binary operators: a private copy of the left operand
    // changed case-sensitively with the right one.
    CStringPool operator+(const CStringPool &other) const;
    CStringPool operator|(const CStringPool &other) const;
    CStringPool operator-(const CStringPool &other) const;
    CStringPool operator&(const CStringPool &other) const;

    // ---- Reading: forward to the StrPl_ function of the same name -----------

    int GetItemCount() const;
    const unsigned short *GetName() const;
    const unsigned short *GetTimeStamp() const;
    // 1 on the empty block.
    int IsMutable() const;
    int IsChanged() const;
    int IsAutoDefragActive() const;
    const unsigned short *GetStringAt(int index) const;
    const unsigned short *operator[](int index) const { return GetStringAt(index); }
    int FindIndexExact(const unsigned short *key) const;
    int operator[](const unsigned short *key) const { return FindIndexExact(key); }
    int operator[](const char *key) const;
    int HasCapitalCharAt(int index) const;
    int IsInStringPool(const unsigned short *key) const;
    int IsInStringPoolA(const char *key) const;
    int IsInStrPoolNoCase(const unsigned short *key) const;
    int IsInStrPoolNoCaseA(const char *key) const;
    int FindIndex(const unsigned short *key, int caseSensitive, int whole) const;
    int FindIndexInRange(const unsigned short *key, int *index, int start, int end, int first,
                         int caseSensitive, int whole) const;
    int FindIndexNext(const unsigned short *key, int index, int *next, int caseSensitive,
                      int whole) const;
    int FindIndexLongest(const unsigned short *key, int *index, int caseSensitive, int whole,
                         int *length) const;
    int FindIndexWildSlow(const unsigned short *key, int *index, int caseSensitive) const;
    int FindNextWildSlow(const unsigned short *key, int index, int *next, int caseSensitive) const;
    int FindIndexBestCase(const unsigned short *key, int *exactFound, int *lowerFound) const;
    int FindIndexForScroll(const unsigned short *key, int *found) const;
    int ExportToTextFile(const unsigned short *path, int encoding) const;
    int ExportToTextFile(const char *utf8Path, int encoding) const;
    int SaveStringPool(const unsigned short *path, const char *signature, unsigned version) const;
    int AppendStringPoolStream(CFSFile *file, const char *name) const;
    // The block's pool (owned by the block; null when it holds none).
    _StrPool *GetStrPoolHandle() const { return m_pData->hStrPool; }
    // True when both objects share one data block.
    bool operator==(const CStringPool &other) const { return m_pData == other.m_pData; }
    bool operator!=(const CStringPool &other) const { return m_pData != other.m_pData; }

protected:
    // Makes the block private before a change. 1, or 0 when the new block
    // or pool cannot be allocated (the object then keeps its block).
    int CopyBeforeChange();
    // Count − 1; at 0 the pool is disposed and the block freed. The object
    // then points at the empty block.
    void ReleaseData();

private:
    // Points at a new block with count 1 holding hStrPool; null when the
    // block cannot be allocated (the object is unchanged).
    int attachNewBlock(_StrPool *hStrPool);
    // The shared pool of `other` for a set operation, after this object's
    // block was made private.
    static _StrPool *poolOf(const CStringPool &other) { return other.m_pData->hStrPool; }

    _StrPlData *m_pData;  // the shared block, never null
};
