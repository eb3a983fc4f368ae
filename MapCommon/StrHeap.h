// String heap: NUL-terminated UTF-16 strings kept in one growable character
// buffer and addressed by the character offset of their first unit. Owners
// keep offsets (32-bit) instead of pointers, so the buffer can be
// reallocated, written to a stream as one block and read back without
// fixing up pointers.
//
// Design. Strings are appended at the high-water mark `used`. Removing a
// string leaves a free block, merged with free neighbours, that later
// strings of fitting length reuse (best fit over a list of blocks kept in
// ascending length order); a string removed at the very end of the used
// area lowers `used` instead. Defragmentation closes the free blocks from
// the highest offset down and reports each closed block (offset, length) to
// the owner, whose duty is to lower every handle above the offset by the
// length. The buffer grows in multiples of kStrHpGrowUnits characters, the
// free list in steps of kStrHpBlockStep blocks.
//
// Invariants (checked by StrHp_IsConsistent): the used area is at most
// kStrHpMaxUnits characters, so every offset fits in 31 bits and every
// count in the streams' int32; a non-empty used area ends with a NUL, so
// every pointer StrHp_GetStrAt returns is terminated inside the buffer;
// free blocks lie below `used`, do not overlap, and their lengths add up
// to `garbage`.
//
// Stream forms (integers little-endian, through the serialisation buffer):
//
//   Compact form (StrHp_Serialize / StrHp_Deserialize): only the strings the
//   owner names, packed.
//     offset  size  content
//     0       4     character count n, int32: each string's length + 1
//     4       1     character width, 2; absent when omitWidth is set
//     4|5     2n    the strings in the owner's order, each with its NUL
//
//   As-is form (StrHp_SerializeAsIs / StrHp_DeserializeAsIs): the whole used
//   area, so every offset stays what it was (the heap must hold no free
//   block when written).
//     offset  size  content
//     0       4     character count n = `used`, int32
//     4       1     character width, 2; absent when omitWidth is set
//     4|5     2n    buffer offsets 0 to n - 1
//
// Readers treat the bytes as hostile: the count is checked against the
// bytes the buffer still holds before anything is allocated, and a
// non-empty character block that does not end with a NUL fails the read.
//
// Results: 1 for success and 0 for failure, except the stream writers,
// which return 0 for success or a container code (7 general failure, or
// the serialisation buffer's code). Every function accepts a null handle
// and then fails (0, null, 7 or no effect).
//
// A heap belongs to one owner on one thread; nothing is locked.
#pragma once

#include "MapCommon/ClassObject.h"

class CFSStreamBuffer;

// The record behind a heap handle; opaque.
typedef struct _StrHeap _StrHeap;

enum {
    // Most characters a heap holds (strings with their NULs and free
    // blocks): offsets and lengths stay within 31 bits.
    kStrHpMaxUnits = 0x7FFFFFFF,
    // The buffer grows by the shortfall rounded up to a multiple of this.
    kStrHpGrowUnits = 2048,
    // The free-block list grows by this many blocks.
    kStrHpBlockStep = 256
};

// Defragmentation callback: a free block of `length` characters at
// `offset` was closed; every handle greater than offset must be lowered by
// length. Returns nonzero to go on, 0 to stop.
typedef int (*StrHpDefragProc)(unsigned int offset, int length, void *user);
// Compact-write callback: for ordinal 0, 1, 2, ... stores the offset of the
// string to write next and returns nonzero, or returns 0 when there is none.
typedef int (*StrHpGetProc)(unsigned int *offset, int ordinal, void *user);
// Compact-read callback: receives the new offset of each string read, in
// order; returning 0 stops the read.
typedef int (*StrHpPutProc)(unsigned int offset, int ordinal, void *user);

// A new empty, mutable heap without a buffer; the caller disposes it with
// StrHp_DisposeStrHeapHandle. Null when out of memory.
_StrHeap *StrHp_CreateNewStrHeapHandle();
// The same with a buffer of n characters allocated when n > 0 (n is capped
// at kStrHpMaxUnits; the capacity stays 0 when that allocation fails).
_StrHeap *StrHp_CreateNewStrHeapHandleWithCapacity(int n);
// A deep copy (buffer of the same capacity with the used characters, the
// same `used`, `garbage`, free blocks and mutable flag; changed clear),
// owned by the caller. Null for a null source or when out of memory.
_StrHeap *StrHp_Copy(const _StrHeap *h);
// Frees the buffer, the block list and the record and sets *ph to null.
// Null ph or *ph: nothing happens.
void StrHp_DisposeStrHeapHandle(_StrHeap **ph);

// The mutable flag (1 at creation); while 0, adding and removing fail.
// The setter returns 1 (0 for a null heap).
int StrHp_IsMutable(const _StrHeap *h);
int StrHp_SetMutable(_StrHeap *h, int isMutable);
// The changed flag: set by every add and remove; cleared by the clearer
// (which returns 1), StrHp_RemoveAll, a successful compact write and both
// readers.
int StrHp_IsChanged(const _StrHeap *h);
int StrHp_ClearChangeFlag(_StrHeap *h);

// Stores a copy of text (which may lie in this heap) and writes its offset
// to *offset. 1, or 0 for a null argument, an immutable heap, a heap that
// would pass kStrHpMaxUnits, or when the buffer cannot grow (the heap is
// then unchanged).
int StrHp_AddStr(_StrHeap *h, const unsigned short *text, unsigned int *offset);
// Frees the string that begins at offset (an offset StrHp_AddStr or a read
// gave and not removed since). 1, or 0 for an immutable heap, an offset at
// or past `used` (except that a heap without live strings is then emptied
// and 1 is returned), an offset inside a free block (a second removal) or
// inside a string, or when the free list cannot grow (the heap is then
// unchanged).
int StrHp_RemoveAt(_StrHeap *h, unsigned int offset);
// Empties the heap (`used`, `garbage` and the block count become 0; the
// buffers are kept; changed cleared). 1, or 0 for an immutable heap.
int StrHp_RemoveAll(_StrHeap *h);
// The string at offset, a pointer into the buffer (owned by the heap, valid
// until the heap next changes), or null when the offset is not below `used`.
unsigned short *StrHp_GetStrAt(const _StrHeap *h, unsigned int offset);

// Closes every free block from the highest offset down, calling back for
// each block that does not end at `used` after moving the characters above
// it down. 1 when all blocks are closed; 0 without a callback, or when the
// callback returned 0 (the blocks not yet taken stay free, the heap stays
// consistent). Works on immutable heaps too.
int StrHp_Defrag(_StrHeap *h, StrHpDefragProc callback, void *user);
// Trims: a heap without live strings frees its buffer and block list (all
// sizes 0; the flags stay); otherwise the buffer shrinks to `used`
// characters and the list to the block count. 1, or 0 for a null heap.
int StrHp_FreeUnusedSpaces(_StrHeap *h);
// Writes the capacity (characters) to *capacity and the free characters to
// *garbage (each may be null); `second` is not written. 1, or 0 for a null
// heap.
int StrHp_GetMemUsage(const _StrHeap *h, unsigned int *capacity, unsigned int *second,
                      unsigned int *garbage);

// Compact write of the strings `get` names (see the file header). Returns
// 0 and clears changed; 7 for a null heap or callback, a buffer that is not
// writable, an offset not below `used` or a total past kStrHpMaxUnits; the
// buffer's code when a write fails (changed is then kept).
int StrHp_Serialize(CFSStreamBuffer *buffer, _StrHeap *h, StrHpGetProc get, void *user,
                    int omitWidth);
// Compact read: replaces the heap's contents (changed cleared) and calls
// `put` with each string's offset and ordinal. Returns the last put's
// result (1 when the block holds no string); 0 for a null argument, a count
// that is negative or larger than the bytes left, a width other than 2, a
// block that does not end with a NUL, when memory runs out or when put
// returns 0. A failed read leaves an empty or partly filled heap, which
// the owner discards.
int StrHp_Deserialize(CFSStreamBuffer *buffer, _StrHeap *h, StrHpPutProc put, void *user,
                      int omitWidth);
// As-is write of the used area. Returns 0; 7 for a null heap, a heap with
// free blocks or a buffer that is not writable; the buffer's code when a
// write fails. The changed flag is left as it is.
int StrHp_SerializeAsIs(CFSStreamBuffer *buffer, _StrHeap *h, int omitWidth);
// As-is read: the buffer becomes exactly the count's characters, `used` the
// count, no free block, changed cleared. 1; 0 for a null argument, a count
// that is negative or larger than the bytes left, a width other than 2, a
// block that does not end with a NUL or when memory runs out (the heap is
// then empty).
int StrHp_DeserializeAsIs(CFSStreamBuffer *buffer, _StrHeap *h, int omitWidth);

// 1 when the heap's invariants hold (see the file header), else 0; a null
// heap is consistent. For tests and fuzzing.
int StrHp_IsConsistent(const _StrHeap *h);

// A thin owning class over one heap handle. Copies are deep (StrHp_Copy);
// a copy that cannot be allocated holds no heap, and every method then
// fails as the C function does for a null handle. Serialize(CFSStreamBuffer&)
// and IsSerializable are the base class's (0): the heap is streamed only
// through its own functions.
class CStrHeap : public CClassObject {
public:
    // An empty heap.
    CStrHeap();
    // An empty heap with a buffer of `capacity` characters.
    explicit CStrHeap(int capacity);
    CStrHeap(const CStrHeap &other);
    // A deep copy of *other (an empty heap for null).
    explicit CStrHeap(const CStrHeap *other);
    // Disposes the own heap, then takes a deep copy; self-assignment does
    // nothing.
    CStrHeap &operator=(const CStrHeap &other);
    virtual ~CStrHeap();

    using CClassObject::Serialize;

    int IsMutable() const { return StrHp_IsMutable(m_pHeap); }
    int SetMutable(int isMutable) { return StrHp_SetMutable(m_pHeap, isMutable); }
    int IsChanged() const { return StrHp_IsChanged(m_pHeap); }
    int ClearChangeFlag() { return StrHp_ClearChangeFlag(m_pHeap); }
    int AddStr(const unsigned short *text, unsigned *offset) {
        return StrHp_AddStr(m_pHeap, text, offset);
    }
    int RemoveAt(unsigned offset) { return StrHp_RemoveAt(m_pHeap, offset); }
    int RemoveAll() { return StrHp_RemoveAll(m_pHeap); }
    unsigned short *GetStrAt(unsigned offset) const { return StrHp_GetStrAt(m_pHeap, offset); }
    int Serialize(CFSStreamBuffer &buffer, StrHpGetProc get, void *user, int omitWidth) {
        return StrHp_Serialize(&buffer, m_pHeap, get, user, omitWidth);
    }
    int Deserialize(CFSStreamBuffer &buffer, StrHpPutProc put, void *user, int omitWidth) {
        return StrHp_Deserialize(&buffer, m_pHeap, put, user, omitWidth);
    }
    int SerializeAsIs(CFSStreamBuffer &buffer, int omitWidth) {
        return StrHp_SerializeAsIs(&buffer, m_pHeap, omitWidth);
    }
    int DeserializeAsIs(CFSStreamBuffer &buffer, int omitWidth) {
        return StrHp_DeserializeAsIs(&buffer, m_pHeap, omitWidth);
    }
    int Defrag(StrHpDefragProc callback, void *user) {
        return StrHp_Defrag(m_pHeap, callback, user);
    }
    int FreeUnusedSpaces() { return StrHp_FreeUnusedSpaces(m_pHeap); }
    int GetMemUsage(unsigned *capacity, unsigned *second, unsigned *garbage) const {
        return StrHp_GetMemUsage(m_pHeap, capacity, second, garbage);
    }

private:
    _StrHeap *m_pHeap;  // the owned heap, or null when it could not be made
};
