// Key-value table: UTF-16 keys mapped to value records of one fixed size.
//
// The keys live in a sorted string pool (StrPl.h) and the key index of an
// entry is its index in that pool; the value records lie in a parallel
// array in key order. One value callback per table decides how a record is
// copied, released, compared, stored and written as text, so the same code
// serves integers, counters and the records of the phonetic data. Without a
// callback a record is a signed 32-bit integer in its first four bytes.
//
// Optionally the table keeps a value index: every key index exactly once,
// ordered by value (action 3), equal values by key index; ascending puts
// smaller values (and, among equal ones, smaller key indices) first,
// descending the larger first. The index is ordered only while a callback
// is set.
//
// Serialised form (the "KVT_ABLE" stream of a "KVTable" file, the payload
// of the keyword counter sent to the topic companion and read back; all
// integers little-endian):
//   offset      size        content
//   0           4           key count n, int32
//   4           4           character count c, int32: sum of (length + 1)
//   8           1           character width, 2
//   9           n           entry flags, one byte per key in pool order
//   9 + n       2c          the keys in pool order, UTF-16 with their NUL
//   9 + n + 2c  n x r       the value records in key order, each as action
//                           4 writes it (r = 4 for 32-bit integer values)
//   ...         4n          only when the value index is enabled and n > 0:
//                           the key indices in value order, int32 each
// An empty table is the nine bytes 00 00 00 00 00 00 00 00 02. A reader
// takes the trailing 4n bytes as a value index exactly when at least 4n
// bytes remain after the records; the index must name every key index once.
//
// "KVTable" file (container, CFSFile.h): signature the caller's or
// "KVTable", version the caller's or 100; streams FILE_INFO (CFSStamp.h),
// then "KVT_ABLE" holding the serialised table.
//
// Text file (TFIO.h, any encoding): one line per key in key order, the key
// as a comma-separated field (quoted when it holds a double quote or comma
// or begins or ends with white space, inner quotes doubled), a comma, then
// the value text of action 7.
//
// Results: functions fail on a null handle (0, -1 or null as stated).
// Stream writers return the file layer's codes (0 success, 7 when no more
// specific code is known); stream readers return 1 or 0. An immutable key
// pool (KVT_SetMutable(h, 0)) freezes the table: changes, imports and
// deserialisation fail, lookups, export and serialisation still work.
//
// A table is used by one thread at a time; nothing is locked.
#pragma once

class CFSFile;
class CFSStreamBuffer;
struct _StrPool;

// The actions of a value callback.
enum KVTAction {
    kKVTActionSet = 1,          // copy the value `other` points to into the record; nonzero = done
    kKVTActionRelease = 2,      // the record is about to be dropped; result ignored
    kKVTActionCompare = 3,      // record against `other`: +1 greater, -1 less, 0 equal
    kKVTActionSerialize = 4,    // write the record to the CFSStreamBuffer `other`; 0 or a code
    kKVTActionDeserialize = 5,  // read the record from the CFSStreamBuffer `other`; nonzero = done
    kKVTActionParseText = 6,    // parse the NUL-terminated UTF-16 text `other`; nonzero = done
    kKVTActionFormatText = 7    // write the record as UTF-16 text into `other`; nonzero = done
};

// A value callback: action, the record, the action's second pointer, the
// user data registered with it.
typedef int (*KVTValueCallback)(KVTAction action, void *pValue, const void *pOther,
                                void *pUserData);

// The table behind a handle (defined in KVT.cpp).
struct _KVTable;

enum {
    // Units of the table's name (the FILE_INFO file name) and time stamp
    // fields, terminator included.
    kKVTNameCapacity = 64,
    kKVTTimeStampCapacity = 32,
    // Records added beyond the key count when the value array must grow.
    kKVTGrowRecords = 256,
    // Units of a line buffer of the text export (terminator included) and
    // of the text import.
    kKVTExportLineCapacity = 2048,
    kKVTImportLineCapacity = 1023,
    // Paths of the 8-bit forms: UTF-16 units, terminator included.
    kKVTPathCapacity = 512
};

// ---------------------------------------------------------------------------
// Lifetime and properties

// A new empty, mutable table of records of nValueBytes bytes, owned by the
// caller and freed with KVT_DisposeKVTableHandle. With nCapacity > 0 the key
// pool is created with that capacity and a zeroed array of nCapacity
// records is allocated. The time stamp is the new pool's. Null for
// nValueBytes 0, a negative capacity, or when any allocation fails (nothing
// is left allocated).
_KVTable *KVT_CreateNewKVTableHandle(unsigned nValueBytes);
_KVTable *KVT_CreateNewKVTableHandleWithCapacity(unsigned nValueBytes, int nCapacity);
// Frees the records, the value index, the key pool and the table (records
// are not released with action 2) and clears *phTable. Null-safe.
void KVT_DisposeKVTableHandle(_KVTable **phTable);
void KVT_UnloadKVTable(_KVTable **phTable);
// A new table (owned by the caller) with the same value size, keys,
// callback and user data, each record copied with action 1 (without a
// callback its first four bytes); no value index, change flag clear, empty
// name. Null without a table or when any step fails.
_KVTable *KVT_Copy(_KVTable *hTable);
// Registers the callback and its user data (a null callback stores null
// user data). 1, or 0 without a table.
int KVT_SetValueCallback(_KVTable *hTable, KVTValueCallback callback, void *pUserData);
// The name / time stamp field (kKVTNameCapacity / kKVTTimeStampCapacity
// units, terminated), owned by the table; null without a table.
unsigned short *KVT_GetName(_KVTable *hTable);
unsigned short *KVT_GetTimeStamp(_KVTable *hTable);

// Forwards to the key pool (StrPl.h). KVT_SetMutable returns 1 (0 without
// a table); the others return the pool's answer, 0 without a table.
int KVT_SetMutable(_KVTable *hTable, int bMutable);
int KVT_IsMutable(_KVTable *hTable);
int KVT_HasCapitalCharAt(_KVTable *hTable, int nIndex);
int KVT_GetItemCount(_KVTable *hTable);
// The key at nIndex, owned by the pool and valid until the keys change;
// null outside [0, count).
const unsigned short *KVT_GetKeyAt(_KVTable *hTable, int nIndex);
int KVT_HasKey(_KVTable *hTable, const unsigned short *wszKey);
int KVT_HasKeyA(_KVTable *hTable, const char *szKey);
int KVT_HasKeyNoCase(_KVTable *hTable, const unsigned short *wszKey);
int KVT_HasKeyNoCaseA(_KVTable *hTable, const char *szKey);
int KVT_SetAutoDefrag(_KVTable *hTable, int bAutoDefrag);
int KVT_IsAutoDefragActive(_KVTable *hTable);
// Defragments the key pool when it is mutable. The pool's result, else 0.
int KVT_Defrag(_KVTable *hTable);
// 1 when the keys or the values changed since the flags were last cleared.
int KVT_IsChanged(_KVTable *hTable);
// Clears the table's and the key pool's change flags. 1, or 0 without a table.
int KVT_ClearChangeFlag(_KVTable *hTable);
// Trims the key pool; without keys frees the records and the value index
// (capacity 0); with fewer keys than capacity shrinks both to the key
// count. 1, or 0 without a table.
int KVT_FreeUnusedSpaces(_KVTable *hTable);

// ---------------------------------------------------------------------------
// Lookups. The key searches forward their arguments to the pool's operation
// of the same name (StrPl.h).

// Key index, -1 when not found or without a table.
int KVT_FindIndex(_KVTable *hTable, const unsigned short *wszKey, int bCaseSensitive, int bWhole);
int KVT_FindIndexExact(_KVTable *hTable, const unsigned short *wszKey);
int KVT_FindIndexBestCase(_KVTable *hTable, const unsigned short *wszKey, int *pbExactFound,
                          int *pbLowerFound);
// Where the key stands or would be inserted; -1 without a table.
int KVT_FindIndexForScroll(_KVTable *hTable, const unsigned short *wszKey, int *pbFound);
// 1 when the pool's search succeeds, else 0 (also without a table; the
// out-parameter is then -1). The out-parameters carry the index, -1 when
// nothing matched.
int KVT_FindIndexInRange(_KVTable *hTable, const unsigned short *wszKey, int nStart, int nEnd,
                         int bFirst, int bCaseSensitive, int bWhole, int *pnIndex);
int KVT_FindIndexNext(_KVTable *hTable, const unsigned short *wszKey, int nIndex,
                      int bCaseSensitive, int bWhole, int *pnNext);
int KVT_FindIndexLongest(_KVTable *hTable, const unsigned short *wszText, int bCaseSensitive,
                         int bWhole, int *pnIndex, int *pnUnits);
int KVT_FindIndexWildSlow(_KVTable *hTable, const unsigned short *wszPattern, int bCaseSensitive,
                          int *pnIndex);
int KVT_FindNextWildSlow(_KVTable *hTable, const unsigned short *wszPattern, int nIndex,
                         int bCaseSensitive, int *pnNext);

// The record of key index nIndex (owned by the table, valid until the table
// next grows or loses a key); null outside [0, count).
void *KVT_GetValueAt(_KVTable *hTable, int nIndex);
// The record of the exactly equal key; null when absent. The 8-bit form
// takes a UTF-8 key.
void *KVT_GetValueForKey(_KVTable *hTable, const unsigned short *wszKey);
void *KVT_GetValueForKeyA(_KVTable *hTable, const char *szKey);
// The key index at position nPos of the value order: -1 unless 0 <= nPos <
// count; the value index's entry when the index is enabled and present;
// else nPos itself.
int KVT_GetKeyIndexByValueIndex(_KVTable *hTable, int nPos);
int KVT_IsValueIndexEnabled(_KVTable *hTable);

// ---------------------------------------------------------------------------
// Changes (all but KVT_SetEnableValueIndex need a mutable pool)

// Inserts the key; a new key gets a zeroed record at its key index, set
// from pValue with action 1 when pValue is given. Returns 1; 0 when the key
// existed (its value is kept), the pool refused it, the records could not
// grow (the key is then taken out again) or setting the value failed (the
// key stays with a zero record). *pnIndex / *pbExisted (when given) always
// receive the key's index and whether it existed (-1 and 0 when nothing was
// done). pValue may point into the table itself.
int KVT_Insert(_KVTable *hTable, const unsigned short *wszKey, const void *pValue, int *pnIndex,
               int *pbExisted);
// The same with a UTF-8 key.
int KVT_InsertA(_KVTable *hTable, const char *szKey, const void *pValue, int *pnIndex,
                int *pbExisted);
// Sets record nIndex with action 1, marks the table changed and re-places
// the entry in the value index. The set's result; 0 unless 0 <= nIndex <
// count and pValue is given.
int KVT_SetValueAt(_KVTable *hTable, int nIndex, const void *pValue);
// As KVT_SetValueAt on the key's index; an absent key changes nothing and
// gives 1; 0 without key or value. The 8-bit form takes a UTF-8 key.
int KVT_SetValueForKey(_KVTable *hTable, const unsigned short *wszKey, const void *pValue);
int KVT_SetValueForKeyA(_KVTable *hTable, const char *szKey, const void *pValue);
// Removes key nIndex, releasing its record with action 2 (callback only).
// The pool's result; 0 outside [0, count).
int KVT_Remove(_KVTable *hTable, int nIndex);
// Releases every record (callback only), zeroes them and empties the pool;
// the value index stays enabled. The pool's result; 0 when immutable.
int KVT_RemoveAll(_KVTable *hTable);
// Enabling needs a callback (else 0): builds the index in value order
// (ascending or descending) and returns 1, 0 when it cannot be allocated
// (the index is then disabled). Disabling frees it and returns 1.
int KVT_SetEnableValueIndex(_KVTable *hTable, int bEnable, int bAscending);

// ---------------------------------------------------------------------------
// Text files. The 8-bit forms take UTF-8 paths of fewer than
// kKVTPathCapacity UTF-16 units.

// Replaces the table's content by the lines of the text file (encoding
// detected). Lines are cut to 1022 units; empty lines, lines without a
// comma outside quotes, with an empty key or value, or whose value text
// action 6 refuses are skipped. Disables the value index. 1 when the whole
// file was read; 0 when the table is immutable, the file cannot be opened,
// or an insertion fails (a repeated key): the pairs read so far stay.
int KVT_ImportFromTextFileW(_KVTable *hTable, const unsigned short *wszPath);
int KVT_ImportFromTextFile(_KVTable *hTable, const char *szPath);
// Writes one line per key (see the header) with the TFIO encoding code.
// 1 when every line and the file's close succeeded (also for an empty
// table); 0 when the file cannot be opened, a line does not fit in 2047
// units or holds a line break, a value cannot be formatted, or a write or
// the close fails (the file then holds the lines written so far).
int KVT_ExportToTextFileW(_KVTable *hTable, const unsigned short *wszPath, unsigned nEncoding);
int KVT_ExportToTextFile(_KVTable *hTable, const char *szPath, unsigned nEncoding);

// ---------------------------------------------------------------------------
// Containers and buffers

// Loads a "KVTable" file into *phTable, creating a table of nValueBytes
// when *phTable is null. A null or empty signature means "KVTable"; version
// 0 accepts any version. Returns 0, or the open's code (1 not found, 4 busy
// ...), 2 for any other read failure (no path or table pointer, version
// mismatch, damaged streams, *phTable null with nValueBytes 0), 3 when the
// table cannot be created. On failure the table (also one the caller
// passed in) is disposed and *phTable cleared.
int KVT_LoadKVTable(const unsigned short *wszPath, const char *szSignature, unsigned nVersion,
                    _KVTable **phTable, unsigned nValueBytes);
// Saves the table as a "KVTable" file (version 0 means 100), copying the
// file name and the save time into the table's name and time stamp.
// Returns 0, or the file layer's code (7 when none); a failed save leaves
// the previous file as it was.
int KVT_SaveKVTable(const unsigned short *wszPath, const char *szSignature, unsigned nVersion,
                    _KVTable *hTable);
// Reads the table from the named stream (null: "KVT_ABLE") of an open
// container. 1, or 0 (a missing stream leaves the table as it was, a
// damaged one leaves it empty).
int KVT_ReadKVTableStream(CFSFile *pFile, const char *szName, _KVTable *hTable);
// Appends a stream of that name (null: "KVT_ABLE") to a writable container
// and serialises the table into it. 0, or the file layer's code (7 when
// none).
int KVT_AppendKVTableStream(CFSFile *pFile, const char *szName, _KVTable *hTable);
// Writes the serialised form and clears the change flags. 0, or the first
// failing code (7 when the buffer is not writable, without a table, or when
// no code is known).
int KVT_Serialize(CFSStreamBuffer &buffer, _KVTable *hTable);
// Replaces the table's content by the serialised form read from the buffer.
// Nonzero on success; 0 on failure: the table is then empty (an immutable
// table refuses at once and stays as it was). A value index is read when
// at least 4 x count bytes remain after the records, counted over the
// whole stream, and must hold every key index exactly once; with fewer the
// table has no value index. The index's direction is not stored: the
// table keeps its own.
int KVT_Deserialize(CFSStreamBuffer &buffer, _KVTable *hTable);
// Helpers for value callbacks: CFSStreamBuffer::ReadBlock / WriteBlock.
// ReadBlock gives 0 for a null buffer or pData; WriteBlock gives 10.
int KVT_ReadBlock(CFSStreamBuffer *pBuffer, void *pData, unsigned nBytes);
int KVT_WriteBlock(CFSStreamBuffer *pBuffer, const void *pData, unsigned nBytes);
