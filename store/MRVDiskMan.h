// Topic database files: the readers and writers of the four container files
// of a topic database. The in-memory side (MRVDb) and every query on it are
// MRVDbMan.h.
//
// A database is a set of documents and the keywords in them, stored twice
// as inverted tables: the document table lists each document's keywords,
// the keyword table each keyword's documents. Each table lives in two
// container files (CFSFile.h) with the signature "Lexoma" and version 100 (a
// reader refuses any other): an index file and a table file. The four
// files of one base path are ".dix" (document index), ".dtb" (document
// table), ".kix" (keyword index) and ".ktb" (keyword table). All numbers
// are little-endian.
//
// Index file streams, in the order they are written:
//   FILE_INFO        the file's own stamp (CFSStamp.h)
//   DEPENDENT_FILE   name and stamp of the table file written with this
//                    index (the table's FILE_INFO must equal it)
//   TOPIC_DB_INDEX   int32 n, then n entries {int32 row id; uint32 row end}
//                    in strictly ascending id order; ids 1 to 0x1FFFFF
//   STRING_POOL_IDS, STRING_POOL   the id string pool (IdStrPl.h)
//   TOPIC_DB_SUM     document index only: int32 n, then n int32, the sum
//                    of the keyword frequencies of each document in index
//                    order
//   TOPIC_DB_MTK     optional: int32 n, then n uint32 keyword ids
// Row end is the byte offset in the table's TOPIC_DB_TABLE data just past
// the row: the row of entry i runs from the row end of entry i - 1 (0 for
// entry 0) to its own row end. A row is at least 8 bytes and a whole number
// of words; the reader refuses an index that breaks these rules.
//
// Table file streams: FILE_INFO and TOPIC_DB_TABLE, the rows back to back.
//   row:   uint32 row id; uint32 count word (bits 0-23 item count n,
//          bits 24-31 super-item count); n uint32 item words
//   item:  bits 0-20 item id (a keyword id in a document row, a document
//          id in a keyword row), 21 noun, 22 verb, 23 adjective, 24-30
//          frequency 0-127, 31 the keyword occurs in the document's title
//
// Damaged files. Every count is checked against the bytes its stream holds
// before anything is allocated, and a row's stored count and id are checked
// against the size and id the index gives it before the row is read, so a
// damaged file fails its read instead of reading past a buffer or
// allocating for a count it cannot hold.
//
// Buffers returned through row, sums and ids are malloc'd and freed by the
// caller. Trace lines go to channel 1; failures begin with "[Failed] ".
#pragma once

#include <cstdint>

class CFSFile;
class CFSStream;
struct MRVDb;

// Signature and version of every file of a database.
#define MRVDB_FILE_SIGN "Lexoma"
enum { kMRVDbFileVersion = 100 };
// Caller buffers for a dependent file's name and stamp, terminator included.
enum { kMRVDbDepNameUnits = 64, kMRVDbDepStampUnits = 32 };
// Units of the path of a table file built from an index path.
enum { kMRVDbPathUnits = 256 };

// Loads the index file at indexPath into a new *handle (a handle there
// before is disposed), with its pool when withStrings is set and, with
// withTable set, the table file its DEPENDENT_FILE names (in the index's
// folder; its FILE_INFO must equal DEPENDENT_FILE and its rows must agree
// with the index). 1 when loaded; 0 with *handle null otherwise.
int MRVDiskMan_LoadTopicDatabase(const unsigned short *indexPath, MRVDb **handle, int withStrings,
                                 int withTable);
// Disposes *handle and clears it.
void MRVDiskMan_UnloadTopicDatabase(MRVDb **handle);

// Reads one index file into db (index, and pool when withStrings); depName
// and depStamp (kMRVDbDepNameUnits / kMRVDbDepStampUnits units) receive
// DEPENDENT_FILE when either is given. 1, or 0 with db's index and pool
// freed.
int _MRVDiskMan_LoadTopicDbIndex(const unsigned short *path, MRVDb *db, unsigned short *depName,
                                 unsigned short *depStamp, int withStrings);
// Frees db's index and pool; the handle stays.
void _MRVDiskMan_UnloadTopicDbIndex(MRVDb *db);
// Writes an index file: FILE_INFO, DEPENDENT_FILE (depName, depStamp),
// TOPIC_DB_INDEX from db, and db's pool (an empty pool when db has none,
// unless requirePool is set, which then fails). The index must follow the
// rules above. 1 or 0; a failed save leaves a previous file as it was.
int _MRVDiskMan_SaveTopicDbIndex(const unsigned short *path, MRVDb *db,
                                 const unsigned short *depName, const unsigned short *depStamp,
                                 int requirePool);
// Writes a table file: FILE_INFO and TOPIC_DB_TABLE holding nWords words
// (host order, written little-endian). nameOut and stampOut (optional,
// kMRVDbDepNameUnits / kMRVDbDepStampUnits units) receive the FILE_INFO
// values, which the index written with it names as its DEPENDENT_FILE.
// 1 or 0.
int _MRVDiskMan_SaveTopicDbTable(const unsigned short *path, const uint32_t *words, uint32_t nWords,
                                 unsigned short *nameOut, unsigned short *stampOut);

// Opens a table file and its TOPIC_DB_TABLE stream for reading row by row;
// the caller owns both and closes them with _MRVDiskMan_CloseMrvDbTable.
// 1, or 0 with nothing returned.
int _MRVDiskMan_OpenMrvDbTable(const unsigned short *tablePath, CFSFile **file, CFSStream **stream);
// Reads the row that starts at byte offset into a new buffer *row (host
// order). nRowBytes is the row's size from the index: the stored count must
// give exactly that size, and the row must lie inside the stream's data,
// before anything is allocated. Nonzero when read; 0 with *row null.
int _MRVDiskMan_CopyTableRow(CFSStream *stream, uint32_t offset, uint32_t nRowBytes,
                             uint32_t **row);
// Closes stream and file, releases the file and clears both; null-safe.
void _MRVDiskMan_CloseMrvDbTable(CFSFile **file, CFSStream **stream);

// A table file open for row reading whose data is read in blocks of
// kMRVDbRowBlockBytes the first time a row needs them, and kept: a search
// copies hundreds of rows, and a seek and a read for each cost more than
// the search itself, while reading the whole table when opening costs the
// load more than all the searches save. The blocks read stay in memory
// until the table is closed (at most the table's size).
struct MRVDbTableRows;
enum { kMRVDbRowBlockBytes = 4096 };
// Opens the table file as _MRVDiskMan_OpenMrvDbTable does into a new *rows.
// 1, or 0 with *rows null.
int _MRVDiskMan_OpenTableRows(const unsigned short *tablePath, MRVDbTableRows **rows);
// _MRVDiskMan_CopyTableRow through the blocks: the same checks and result;
// a block that cannot be read fails the row and is tried again next time.
int _MRVDiskMan_CopyTableRowCached(MRVDbTableRows *rows, uint32_t offset, uint32_t nRowBytes,
                                   uint32_t **row);
// Closes the file, frees the blocks and clears *rows; null-safe.
void _MRVDiskMan_CloseTableRows(MRVDbTableRows **rows);

// Reads TOPIC_DB_SUM of an index file into a new *sums and *count (count
// optional, 0 on failure). Nonzero when read; 0 with *sums null.
int _MRVDiskMan_LoadFreqSumArray(const unsigned short *indexPath, int **sums, int *count);
// Appends TOPIC_DB_SUM to an existing index file (count >= 0): to a copy
// that replaces the file once whole, so that a failure leaves the file as
// it was. 1 or 0.
int _MRVDiskMan_SaveFreqSumArray(const unsigned short *indexPath, const int *sums, int count);
// The same two for TOPIC_DB_MTK, uint32 keyword ids.
int _MRVDiskMan_LoadMainTopicKwdArray(const unsigned short *path, uint32_t **ids, int *count);
int _MRVDiskMan_SaveMainTopicKwdArray(const unsigned short *path, const uint32_t *ids, int count);

// 1 when the index entries follow the rules above (ascending ids within
// 1 to 0x1FFFFF, rows of at least 8 bytes and a whole number of words).
int MRVDiskMan_CheckIndex(const MRVDb *db);
// 1 when db's in-memory table agrees with its index: every row lies inside
// the table, carries its entry's id and a count that fills its size.
int MRVDiskMan_CheckTable(const MRVDb *db);
