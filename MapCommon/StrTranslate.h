// CStrTranslate: the string-pair table (Trans.h) as an object whose data is
// shared copy-on-write between copies.
//
// Design. An object points to a data block holding one table handle and
// the number of objects that share it. Copy construction and assignment
// share the block. One static empty block, holding an empty table created
// at program start and disposed at exit, serves every empty object; it is
// never counted and never changed. Every changing method first makes the
// block private (CopyBeforeChange): an object on the empty block gets a new
// block with a new empty table, an object on a shared block gets a new
// block with a copy of the table (Trans_Copy), a sole owner keeps its
// block. When the private block cannot be had (out of memory) the change
// fails and the object keeps the data it shared. The last object to let a
// block go disposes of its table.
//
// Unload leaves the object's own block without a table: changes then fail
// until a Load recreates one. A Load that fails with the table gone puts
// the object back on the empty block.
//
// Results are those of the Trans_ function each method forwards to; a
// change that cannot make its block private returns that function's
// failure value (-1 for Add, 3 for Load, else 0).
//
// Reference counts are plain integers: objects that share data stay on one
// thread.
#pragma once

#include "MapCommon/ClassObject.h"
#include "MapCommon/Trans.h"

class CFSFile;
class CFSStreamBuffer;

// A shared data block.
struct _StrTransData {
    _StrTrans *hStrTrans;  // the table, owned by the block; null after Unload
    int nRefs;             // objects sharing the block (the empty block: 0, never counted)
};

class CStrTranslate : public CClassObject {
public:
    // An empty table (the empty block).
    CStrTranslate();
    // Shares other's block.
    CStrTranslate(const CStrTranslate &other);
    // Shares *other's block; null gives the empty block.
    explicit CStrTranslate(const CStrTranslate *other);
    // Lets the block go (the last holder disposes of the table).
    virtual ~CStrTranslate();
    // Shares other's block; self-assignment does nothing.
    CStrTranslate &operator=(const CStrTranslate &other);
    // Nothing when h is the table already held. Otherwise lets the block go
    // and, for a non-null h, takes a new block holding a copy of h (the
    // caller keeps h); null, or a copy that cannot be made, gives the empty
    // block.
    CStrTranslate &operator=(_StrTrans *h);

    // Writes the STRING_TRANSLATE form (Trans_Serialize): 0 or a code.
    virtual int Serialize(CFSStreamBuffer &buffer);

    // ---- Changes (each makes the block private first) ----------------------

    int Add(const unsigned short *source, const unsigned short *destination, int replace);
    int RemoveAt(int index);
    int RemoveAll();
    int RemoveAllWithFlag();
    int SetDestStrAt(int index, const unsigned short *destination);
    int ReplaceAt(int index, const unsigned short *source, const unsigned short *destination,
                  int *newIndex);
    int SetFlagAt(int index, int on);
    int SetFlagAll();
    int ClearFlagAll();
    int ClearChangeFlag();
    int SetChangeFlag();
    int Merge(const CStrTranslate &other);
    int ImportFromTextFile(const unsigned short *path);
    int ImportFromTextFile(const char *path);
    // Trans_Load into the block's table (file-layer codes).
    int Load(const unsigned short *path, const char *signature, unsigned int version);
    // Disposes of the block's table.
    void Unload();
    int ReadStrTransStream(CFSFile *file, const char *name);
    int Deserialize(CFSStreamBuffer &buffer);

    // ---- Compaction, without copying ------------------------------------------

    int Defrag();
    int FreeUnusedSpaces();

    // ---- Reading ----------------------------------------------------------------
    // Pointers returned are owned by the table and valid until it changes.

    // The destination of the exactly equal source, or null.
    const unsigned short *operator[](const unsigned short *source) const;
    int FindSrcStrIndex(const unsigned short *key, int caseSensitive, int whole) const;
    int FindNextSrcStrIndex(const unsigned short *key, int index, int caseSensitive,
                            int whole) const;
    const unsigned short *GetSrcStrAt(int index) const;
    const unsigned short *GetDestStrAt(int index) const;
    int ItemCount() const;
    int IsFlagSetAt(int index) const;
    int IsChanged() const;
    int FindIndexByDestStrSlow(const unsigned short *text, int caseSensitive) const;
    int FindIndexBestCase(const unsigned short *key, int *exactFound, int *lowerFound) const;
    int FindSrcIndexForScroll(const unsigned short *key, int *found) const;
    const unsigned short *GetDestStrForSrcStr(const unsigned short *source,
                                              int caseSensitive) const;
    int ExportToTextFile(const unsigned short *path, int encoding) const;
    int ExportToTextFile(const char *path, int encoding) const;
    int Save(const unsigned short *path, const char *signature, unsigned int version) const;
    int AppendStrTransStream(CFSFile *file, const char *name) const;
    // The block's table (owned by the block; null after Unload). Changing
    // it directly changes every object that shares the block.
    _StrTrans *GetStrTransHandle() const;

private:
    // Makes the block private; 1, or 0 when that cannot be done (the object
    // then keeps its block).
    int CopyBeforeChange();
    // Lets the block go and moves to the empty block.
    void ReleaseData();
    // The block's table; for the empty block, created on first need when a
    // static object uses it before program start has made it.
    _StrTrans *handle() const;

    _StrTransData *m_pData;  // the shared block, never null
};
