// Property list: maps 32-bit ids to a value that is either a number (a
// DWORD) or a UTF-16 text. It holds each user's settings in the vocabulary
// file, the usage examples of a dictionary by word id, and the
// most-recently-used file of the vocabulary manager.
//
// Design. The records are kept sorted by ascending id (compared as
// unsigned 32-bit numbers), ids unique. A lookup scans backwards from the
// last record while the list holds up to kPLSTScanLimit records (the
// common case for settings) and searches binary beyond. The record array
// grows kPLSTGrowRecords at a time; reading allocates exactly the stored
// count. Texts live in a string heap (StrHeap.h), created with the first
// text; a text record keeps the heap offset + 1 (0 for a null text). The
// heap is defragmented before it is written as-is, so the stored offsets
// stay valid in the stream.
//
// Record types: 0 created without a value, 1 DWORD, 2 text.
//
// Stream form (little-endian; the stream's name is the caller's, the file
// uses "PROPERTY_LIST"):
//   offset      size    content
//   0           4       count n, int32
//   4           9n      per record: id (uint32), value (uint32), type
//                       (uint8), in ascending id order
//   4 + 9n      4       heap character count m, int32 (`used`)
//   8 + 9n      2m      the heap's characters (as-is form without width
//                       byte): every stored offset stays valid
// A list without texts writes m = 0. Readers check the count against the
// bytes left before allocating, and refuse records out of id order or of
// an unknown type, a heap that does not end with a NUL, and text offsets
// that are not the start of a string in the heap or that two records
// share; a damaged stream leaves an empty list.
//
// Property-list file: a container (CFSFile.h) with signature "PList"
// unless the caller gives another (a null or empty one means "PList"),
// version 100 unless the caller gives another, and one stream,
// "PROPERTY_LIST".
//
// Every function accepts a null list and then fails or answers as its
// comment says. A list is used on the main thread.
#pragma once

class CFSFile;

// The list record; opaque.
typedef struct PListInfo PListInfo;

// The default signature, the file's stream and the default version.
#define PLST_DEFAULT_SIGNATURE "PList"
#define PLST_STREAM_NAME "PROPERTY_LIST"
enum {
    kPLSTDefaultVersion = 100,
    // Lists up to this many records are searched by a backward scan.
    kPLSTScanLimit = 64,
    // The record array grows by this many records.
    kPLSTGrowRecords = 16,
    // Bytes of one record in the stream.
    kPLSTRecordBytes = 9
};

// Record types.
enum { kPLSTTypeNone = 0, kPLSTTypeDWord = 1, kPLSTTypeString = 2 };

// A new empty list, owned by the caller (PLST_DisposePropertyListHandle),
// or null when out of memory.
PListInfo *PLST_CreateNewPropertyListHandle();
// Empties and frees the list and sets *p to null; null p or *p: nothing.
void PLST_DisposePropertyListHandle(PListInfo **p);
// The same.
void PLST_UnloadPropertyList(PListInfo **p);
// Removes all records and the heap; sets changed when there were records.
// 1, or 0 for a null list.
int PLST_Empty(PListInfo *list);
// The changed flag: 1 after any change; cleared by PLST_ClearChangeFlag and
// after the list was read or written. IsChanged gives 0 for a null list;
// ClearChangeFlag clears the list's and the heap's flags and returns 1 (0
// for a null list).
int PLST_IsChanged(const PListInfo *list);
int PLST_ClearChangeFlag(PListInfo *list);
// Marks the list changed (for an owner whose save failed after writing it).
// 1, or 0 for a null list.
int PLST_SetChangeFlag(PListInfo *list);
// The number of records, or -1 for a null list.
int PLST_GetPropertyCount(const PListInfo *list);
// The id at a position of the sorted records, or 0 when index is out of
// range.
unsigned int PLST_GetIDAt(const PListInfo *list, int index);

// 1 and *out = the number when id holds a DWORD; otherwise *out =
// defaultValue and 0 (also for id 0). 0 for a null out.
int PLST_GetPropertyDWord(PListInfo *list, int id, unsigned *out, int defaultValue);
// Stores value under id (creating the record when create is set). 1, or 0
// for id 0, a missing record without create, a record that holds a text,
// or when the record cannot be inserted (the list is then unchanged).
int PLST_SetPropertyDWord(PListInfo *list, int id, int value, int create);
// 1 and *out = a pointer to the text in the heap (null for a null text)
// when id holds a text and the list has a heap; otherwise *out =
// defaultText and 0. The pointer is owned by the list and stays valid until
// its texts change. 0 for a null out.
int PLST_GetPropertyString(PListInfo *list, int id, unsigned short **out,
                           unsigned short *defaultText);
// Stores a copy of text under id (null: a null text), creating the record
// when create is set. 1, or 0 for id 0, a missing record without create, a
// record that holds a number, or when memory runs out: a record that could
// not take the new text is left as a null text (type 2, value 0), and a
// record created by this call stays.
int PLST_SetPropertyString(PListInfo *list, int id, const unsigned short *text, int create);
// Removes the record and its text. 1, or 0 for id 0, a missing record, or
// when its text cannot be removed (the record is then kept).
int PLST_RemoveProperty(PListInfo *list, int id);
// 1 when id exists and holds a text.
int PLST_IsIDofString(PListInfo *list, int id);
// 1 when id exists (id 0 never does); *isString, when given, receives 1
// when it holds a text and 0 otherwise.
int PLST_PropertyExists(PListInfo *list, int id, int *isString);
// Closes the heap's free blocks and moves the stored offsets with them.
// 1 (also when there is no heap), 0 for a null list or when the heap
// refused.
int PLST_Defragment(PListInfo *list);

// Loads a property-list file (UTF-16 path). When version is not 0 the
// file's version must equal it. A list already in *p is emptied and
// refilled, otherwise a new list is created and stored in *p. Returns 0;
// 2 for a null path or p, a version mismatch (*p then untouched) or a
// damaged stream (the list in *p is then empty); the open's code when the
// file cannot be opened.
int PLST_LoadPropertyList(const unsigned short *path, const char *signature, int version,
                          PListInfo **p);
// Saves the list as a property-list file: a side file is written and
// moved over path only when everything succeeded, so a failed save leaves
// the previous file as it was (and the list's changed flag as it was).
// version 0 means kPLSTDefaultVersion. Returns 0; 7 for a null path or
// list or a signature the container refuses; else the failing step's code,
// or 7.
int PLST_SavePropertyList(const unsigned short *path, const char *signature, int version,
                          PListInfo *list);
// Reads a property-list stream of any name from an open file into the list
// (its previous contents are replaced). 1, or 0 (the list is then empty).
// Clears the changed flag on success.
int PLST_ReadPropListStream(CFSFile *file, const char *stream, PListInfo *list);
// Appends a stream of that name to a file open for writing and writes the
// list into it (defragmenting the heap first). Returns 0 and clears the
// changed flag; 7 for a null argument or a file not open for writing, the
// append's code, or the failing write's code (7 when none).
int PLST_AppendPropListStream(CFSFile *file, const char *stream, PListInfo *list);

// 1 when the list's invariants hold (records in strictly ascending id
// order, known types, every text offset the start of a distinct string in
// a consistent heap), else 0; a null list is consistent. For tests and
// fuzzing.
int PLST_IsConsistent(const PListInfo *list);
