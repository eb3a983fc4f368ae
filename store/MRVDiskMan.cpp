// Topic database files: readers and writers. See MRVDiskMan.h for the
// layout and the checks.
#include "store/MRVDiskMan.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/IdStrPl.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Path.h"
#include "store/MRVDbMan.h"

// Reads and writes the files of a topic database: an index file with row ids, row ends, strings
// and number arrays, and a table file with the rows. Saving starts with the table, whose name and
// stamp the index then stores as its dependent file; the number arrays are appended last, to an
// index file that already exists. Loading goes the other way: the index is read and checked, its
// stored name and stamp lead to the table, and the table is checked row by row against the index.
// Rows can also be copied singly from an open table, straight from the stream or through blocks
// kept in memory. No state outlives a call except in the handles passed in.
static const char kFileInfo[] = "FILE_INFO";
static const char kDependentFile[] = "DEPENDENT_FILE";
static const char kIndexStream[] = "TOPIC_DB_INDEX";
static const char kPoolIdsStream[] = "STRING_POOL_IDS";
static const char kPoolStream[] = "STRING_POOL";
static const char kSumStream[] = "TOPIC_DB_SUM";
static const char kMtkStream[] = "TOPIC_DB_MTK";
static const char kTableStream[] = "TOPIC_DB_TABLE";

// Smallest row: id and count word.
enum { kRowHeaderBytes = 8 };

// Words are stored little-endian; in memory they are host words.
static void wordsToHost(uint32_t *words, uint32_t n) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // A swap undoes itself, so each buffer must pass through here exactly once after it is read; a
    // second pass would turn the words back to file order.
    for (uint32_t i = 0; i < n; ++i) words[i] = __builtin_bswap32(words[i]);
#else
    (void)words;
    (void)n;
#endif
}

// Stands in for a null path in trace output, where a string is expected. The array is static, so
// the returned pointer stays valid after the call.
static const unsigned short *orEmpty(const unsigned short *s) {
    static const unsigned short kEmpty[] = {0};
    return s != nullptr ? s : kEmpty;
}

// Opens path in mode with the database's signature and checks version 100.
// 1, or 0 with the file closed.
static int openChecked(CFSFile &file, const unsigned short *path, CFSFileMode mode) {
    // The file layer has two conventions: OpenW and the append and write calls give 0 on success,
    // while GetVersion, OpenStreamA, CloseStream and Close give nonzero. Keep the comparisons as
    // they are when moving such calls.
    if (file.OpenW(path, mode) != 0) return 0;
    unsigned version = 0;
    if (!file.GetVersion(&version) || version != kMRVDbFileVersion) {
        file.CloseOnFailure();
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Index checks

int MRVDiskMan_CheckIndex(const MRVDb *db) {
    // An empty index is valid and may have a null pIndex; only a positive count needs the array.
    if (db == nullptr || db->nCount < 0 || (db->nCount > 0 && db->pIndex == nullptr)) return 0;
    uint32_t start = 0;
    // Starting at 0 makes the strict comparison below reject id 0 and negative ids along with
    // duplicates and descending ids. The bisection over the index relies on this order.
    int32_t previousId = 0;
    for (int32_t i = 0; i < db->nCount; ++i) {
        const MRVDbIndexEntry &e = db->pIndex[i];
        if (e.nRowId <= previousId || e.nRowId > (int32_t)kMRVMaxId) return 0;
        // The comparison with start comes first because the subtraction is unsigned and would wrap
        // for an end before its start. Example: ends 16 and 28 give rows of 16 and 12 bytes, so
        // two items and one item; an end of 20 after 16 leaves 4 bytes, less than a row header,
        // and fails.
        if (e.nRowEnd < start || e.nRowEnd - start < kRowHeaderBytes ||
            (e.nRowEnd - start) % 4 != 0)
            return 0;
        previousId = e.nRowId;
        start = e.nRowEnd;
    }
    return 1;
}

// Proves the in-memory table against the index, so that a row found through the index can be read
// without further bounds checks. The index is checked first, because the loop relies on ascending
// ends and on rows of at least two whole words.
int MRVDiskMan_CheckTable(const MRVDb *db) {
    if (!MRVDiskMan_CheckIndex(db) || db->pTable == nullptr) return 0;
    uint32_t start = 0;
    for (int32_t i = 0; i < db->nCount; ++i) {
        const MRVDbIndexEntry &e = db->pIndex[i];
        // Must come before the row is touched: with the end inside the table and a row of at least
        // 8 bytes, row[0] and row[1] are both readable.
        if (e.nRowEnd > db->nTableBytes) return 0;
        const uint32_t *row = db->pTable + start / 4;
        if ((int32_t)row[0] != e.nRowId) return 0;
        // Only the low 24 bits are compared; the super-item count in the high bits plays no part
        // in the size. Example: a row of 20 bytes is 5 words, less id and count word leaves 3
        // items.
        if ((row[1] & kMRVRowCountMask) != (e.nRowEnd - start) / 4 - 2) return 0;
        start = e.nRowEnd;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Index files

void _MRVDiskMan_UnloadTopicDbIndex(MRVDb *db) {
    // Releases the index and the strings only. The table in pTable stays with the handle, and the
    // handle itself stays valid for another load.
    if (db == nullptr) return;
    free(db->pIndex);
    db->pIndex = nullptr;
    db->nCount = 0;
    IdStrPl_DisposeIdStrPoolHandle(&db->hPool);
}

// TOPIC_DB_INDEX into db's index (replacing it). 1 or 0.
static int readIndexStream(CFSFile &file, MRVDb *db) {
    CFSStream *stream = nullptr;
    int ok = 0;
    int32_t n = 0;
    if (file.OpenStreamA(&stream, kIndexStream)) {
        CFSStreamBuffer buffer(stream);
        // The old entries go before the new count is known, so a failed read leaves db without its
        // former index.
        free(db->pIndex);
        db->pIndex = nullptr;
        db->nCount = 0;
        // The count is checked against the stream before the entries are
        // allocated: a damaged count fails instead of allocating for it.
        ok = buffer.ReadInt(&n) && n >= 0 && n <= (int32_t)kMRVMaxId &&
             (unsigned long long)n * sizeof(MRVDbIndexEntry) <= buffer.GetUnreadSize();
        // With n at 0 nothing is allocated and pIndex stays null, which the index check accepts.
        if (ok && n > 0) {
            db->pIndex = (MRVDbIndexEntry *)malloc((size_t)n * sizeof(MRVDbIndexEntry));
            ok = db->pIndex != nullptr;
        }
        for (int32_t i = 0; ok && i < n; ++i) {
            int32_t id = 0;
            int32_t end = 0;
            ok = buffer.ReadInt(&id) && buffer.ReadInt(&end);
            if (ok) {
                db->pIndex[i].nRowId = id;
                db->pIndex[i].nRowEnd = (uint32_t)end;
                // The count grows with each complete entry, so it never covers entries that were
                // not filled when a read fails halfway.
                db->nCount = i + 1;
            }
        }
        // The buffer lets go of the stream before the stream is closed; this runs on failed reads
        // too, so every path gives the stream back.
        buffer.DetachStream();
        if (!file.CloseStream(stream)) ok = 0;
    }
    if (ok && !MRVDiskMan_CheckIndex(db)) {
        Dbg1(
            "[Failed] MRVDiskMan_ReadTopicDbIdxStream: index entries out of order or rows of a "
            "wrong size\n");
        ok = 0;
    }
    if (ok) {
        Dbg1(
            "MRVDiskMan_ReadTopicDbIdxStream: %d topic DB index items have been read from '%s' "
            "stream.\n",
            n, kIndexStream);
    } else {
        Dbg1("[Failed] MRVDiskMan_ReadTopicDbIdxStream: can not read from '%s' stream\n",
             kIndexStream);
    }
    return ok;
}

int _MRVDiskMan_LoadTopicDbIndex(const unsigned short *path, MRVDb *db, unsigned short *depName,
                                 unsigned short *depStamp, int withStrings) {
    if (path == nullptr || db == nullptr) return 0;
    CFSFile file(MRVDB_FILE_SIGN);
    int ok = openChecked(file, path, kCFSFileModeRead);
    // Name and stamp are read only if the caller asks for at least one of them; a missing
    // dependent-file stream then fails the whole load.
    if (ok && (depName != nullptr || depStamp != nullptr))
        ok = CFS_ReadFileInfoStream(&file, kDependentFile, depName, depStamp);
    if (ok) ok = readIndexStream(file, db);
    // Without strings the pool is left as it was. With them a fresh pool replaces the old one, so
    // strings of two files never mix.
    if (ok && withStrings) {
        IdStrPl_DisposeIdStrPoolHandle(&db->hPool);
        db->hPool = IdStrPl_CreateNewIdStrPoolHandle();
        ok = db->hPool != nullptr &&
             IdStrPl_ReadStrPoolIdsStream(&file, kPoolIdsStream, db->hPool) &&
             IdStrPl_ReadSubStrPoolStream(&file, kPoolStream, db->hPool) &&
             IdStrPl_CheckIntegrity(db->hPool) == 1;
        // Locked only after ids and strings are both read and the integrity check has passed,
        // since filling the pool needs it changeable.
        if (ok) IdStrPl_SetMutable(db->hPool, 0);
    }
    // A failing close counts as a failed load, even though everything was read.
    if (ok && !file.Close()) ok = 0;
    if (ok) {
        Dbg1("MRVDiskMan_LoadTopicDbIndex: %d items have been load from file: '%lS'.\n", db->nCount,
             path);
        return 1;
    }
    file.CloseOnFailure();
    // Index and pool are dropped together, so a caller never sees an index without the strings it
    // asked for. This also discards what db held of the two before the call.
    _MRVDiskMan_UnloadTopicDbIndex(db);
    Dbg1(
        "[Failed] MRVDiskMan_LoadTopicDbIndex: can not load topic database index from file: "
        "'%lS'!\n",
        path);
    return 0;
}

// TOPIC_DB_INDEX from db. 0 or a file-layer code.
static int writeIndexStream(CFSFile &file, const MRVDb *db) {
    CFSStream *stream = nullptr;
    int rc = file.AppendNewStreamA(&stream, kIndexStream, 0);
    if (rc == 0) {
        CFSStreamBuffer buffer(stream);
        rc = buffer.WriteInt(db->nCount);
        for (int32_t i = 0; rc == 0 && i < db->nCount; ++i) {
            rc = buffer.WriteInt(db->pIndex[i].nRowId);
            if (rc == 0) rc = buffer.WriteInt((int32_t)db->pIndex[i].nRowEnd);
        }
        // Failures in detaching or closing count as write errors, but an earlier code is kept so
        // the first cause is the one returned.
        if (!buffer.DetachStream() && rc == 0) rc = kCFSErrWrite;
        if (!file.CloseStream(stream) && rc == 0) rc = kCFSErrWrite;
    }
    if (rc == 0) {
        Dbg1(
            "MRVDiskMan_WriteTopicDbIdxStream: %d topic DB index items have been writen to '%s' "
            "stream.\n",
            db->nCount, kIndexStream);
    } else {
        Dbg1("[Failed] MRVDiskMan_WriteTopicDbIdxStream: can not write to '%s' stream\n",
             kIndexStream);
    }
    return rc;
}

int _MRVDiskMan_SaveTopicDbIndex(const unsigned short *path, MRVDb *db,
                                 const unsigned short *depName, const unsigned short *depStamp,
                                 int requirePool) {
    // All arguments and the index are checked before the path is opened in create mode, so a
    // refused call does not touch a file already there.
    if (path == nullptr || db == nullptr || depName == nullptr || depStamp == nullptr ||
        (requirePool && db->hPool == nullptr) || !MRVDiskMan_CheckIndex(db)) {
        Dbg1(
            "[Failed] MRVDiskMan_SaveTopicDbIndex: can not save topic DB index to file: "
            "'%lS'!\n",
            orEmpty(path));
        return 0;
    }
    CFSFile file(MRVDB_FILE_SIGN);
    _IdStrPool *emptyPool = nullptr;
    _IdStrPool *pool = db->hPool;
    int ok = file.OpenW(path, kCFSFileModeCreate) == 0 && file.SetVersion(kMRVDbFileVersion) &&
             CFS_AppendFileStampStream(&file, kFileInfo, path, nullptr, nullptr) == 0 &&
             CFS_AppendFileInfoStream(&file, kDependentFile, depName, depStamp) == 0 &&
             writeIndexStream(file, db) == 0;
    if (ok && pool == nullptr) {
        emptyPool = IdStrPl_CreateNewIdStrPoolHandle();
        pool = emptyPool;
        ok = pool != nullptr;
    }
    ok = ok && IdStrPl_AppendStrPoolIdsStream(&file, kPoolIdsStream, pool) == 0 &&
         IdStrPl_AppendSubStrPoolStream(&file, kPoolStream, pool) == 0 && file.Close();
    IdStrPl_DisposeIdStrPoolHandle(&emptyPool);
    if (ok) {
        Dbg1("MRVDiskMan_SaveTopicDbIndex: %d items have been writen to file: '%lS'.\n", db->nCount,
             path);
        return 1;
    }
    file.CloseOnFailure();
    Dbg1("[Failed] MRVDiskMan_SaveTopicDbIndex: can not save topic DB index to file: '%lS'!\n",
         path);
    return 0;
}

// ---------------------------------------------------------------------------
// Table files

int _MRVDiskMan_SaveTopicDbTable(const unsigned short *path, const uint32_t *words, uint32_t nWords,
                                 unsigned short *nameOut, unsigned short *stampOut) {
    // The word limit keeps the byte size within 32 bits: 0x3FFFFFFF words are 0xFFFFFFFC bytes,
    // and row ends are 32-bit byte offsets.
    if (path == nullptr || (words == nullptr && nWords > 0) || nWords > 0x3FFFFFFFu) return 0;
    CFSFile file(MRVDB_FILE_SIGN);
    CFSStream *stream = nullptr;
    // The stamp stream yields the name and stamp through nameOut and stampOut. The index must be
    // saved with these same two values, or loading the table through that index fails the
    // comparison in loadTable. They may already be filled in when a later step fails, so use them
    // only after a return of 1.
    int ok = file.OpenW(path, kCFSFileModeCreate) == 0 && file.SetVersion(kMRVDbFileVersion) &&
             CFS_AppendFileStampStream(&file, kFileInfo, path, nameOut, stampOut) == 0 &&
             file.AppendNewStreamA(&stream, kTableStream, 0) == 0;
    if (ok) {
        CFSStreamBuffer buffer(stream);
        for (uint32_t i = 0; ok && i < nWords; ++i) ok = buffer.WriteDWord(words[i]) == 0;
        if (!buffer.DetachStream()) ok = 0;
        if (!file.CloseStream(stream)) ok = 0;
    }
    if (ok && file.Close()) return 1;
    file.CloseOnFailure();
    Dbg1("[Failed] MRVDiskMan_SaveTopicDbTable: can not save topic DB table to file: '%lS'!\n",
         path);
    return 0;
}

int _MRVDiskMan_OpenMrvDbTable(const unsigned short *tablePath, CFSFile **file,
                               CFSStream **stream) {
    if (tablePath == nullptr || file == nullptr || stream == nullptr) return 0;
    *file = nullptr;
    *stream = nullptr;
    // On the heap because the open file outlives this call; the caller gets both pointers and
    // gives them back to _MRVDiskMan_CloseMrvDbTable.
    CFSFile *f = new (std::nothrow) CFSFile(MRVDB_FILE_SIGN);
    if (f == nullptr) return 0;
    CFSStream *s = nullptr;
    if (!openChecked(*f, tablePath, kCFSFileModeRead) || !f->OpenStreamA(&s, kTableStream)) {
        f->CloseOnFailure();
        delete f;
        Dbg1("[Failed] MRVDiskMan_OpenMrvDbTable: can not open table file '%lS'\n", tablePath);
        return 0;
    }
    *file = f;
    *stream = s;
    return 1;
}

// The checks of a row before anything is allocated for it: it must lie in
// the data and be a whole row, and its stored count (countWord, in host
// order) must give exactly the size the index gives it. The first only
// needs the data's size; the second gives the number of items into *n.
static bool rowLiesInData(unsigned nDataBytes, uint32_t offset, uint32_t nRowBytes) {
    // Written as a subtraction after the offset test, since offset + nRowBytes could wrap in 32
    // bits. Example: with 100 data bytes, a row of 12 at offset 96 fails because only 4 bytes
    // remain.
    return nRowBytes >= kRowHeaderBytes && nRowBytes % 4 == 0 && offset <= nDataBytes &&
           nRowBytes <= nDataBytes - offset;
}

static bool rowCountFits(const char *reader, uint32_t countWord, uint32_t offset,
                         uint32_t nRowBytes, uint32_t *n) {
    *n = countWord & kMRVRowCountMask;
    // Example: a count word with 3 in its low bits needs 3 * 4 + 8 = 20 bytes, so an index size of
    // 16 or 24 is refused.
    if ((unsigned long long)*n * 4 + kRowHeaderBytes == nRowBytes) return true;
    Dbg1("[Failed] %s: row at %u holds %u items, its index gives %u bytes\n", reader, offset, *n,
         nRowBytes);
    return false;
}

int _MRVDiskMan_CopyTableRow(CFSStream *stream, uint32_t offset, uint32_t nRowBytes,
                             uint32_t **row) {
    if (row != nullptr) *row = nullptr;
    if (stream == nullptr || row == nullptr) return 0;
    unsigned nDataBytes = 0;
    if (!stream->GetDataSize(&nDataBytes) || !rowLiesInData(nDataBytes, offset, nRowBytes))
        return 0;
    uint32_t countWord = 0;
    // The count word is read alone, ahead of the row, so a size that disagrees with it costs no
    // allocation. The row has at least 8 bytes, so the four bytes at offset + 4 are inside the
    // data.
    if (!stream->SetReadPos(offset + 4) || !stream->ReadDWord(&countWord)) return 0;
    wordsToHost(&countWord, 1);
    uint32_t n = 0;
    if (!rowCountFits("MRVDiskMan_CopyTableRow", countWord, offset, nRowBytes, &n)) return 0;
    uint32_t *words = (uint32_t *)malloc(nRowBytes);
    if (words == nullptr) return 0;
    // The read position has moved past the count word and must be set back to the row's start. The
    // count check guarantees that n + 2 words are exactly the nRowBytes allocated.
    if (!stream->SetReadPos(offset) || !stream->ReadItems(words, (int)(n + 2), 4)) {
        free(words);
        return 0;
    }
    wordsToHost(words, n + 2);
    *row = words;
    return 1;
}

void _MRVDiskMan_CloseMrvDbTable(CFSFile **file, CFSStream **stream) {
    // The stream is closed through its file, so it must go before the file is closed and deleted.
    // Both pointers end up null, which makes a second call harmless and lets a half-finished open
    // be cleaned up here too.
    if (stream != nullptr && *stream != nullptr && file != nullptr && *file != nullptr)
        (*file)->CloseStream(*stream);
    if (stream != nullptr) *stream = nullptr;
    if (file != nullptr && *file != nullptr) {
        if (!(*file)->Close()) (*file)->CloseOnFailure();
        delete *file;
        *file = nullptr;
    }
}

// An open table file together with the parts of it read so far. Blocks are filled on demand by
// tableBlock and kept until _MRVDiskMan_CloseTableRows, so memory grows up to the size of the
// table's data.
struct MRVDbTableRows {
    CFSFile *file = nullptr;
    CFSStream *stream = nullptr;
    unsigned nDataBytes = 0;              // the stream's data
    std::vector<unsigned char *> blocks;  // the blocks read, malloc'd; null until read
};

int _MRVDiskMan_OpenTableRows(const unsigned short *tablePath, MRVDbTableRows **rows) {
    if (rows == nullptr) return 0;
    *rows = nullptr;
    MRVDbTableRows *t = new (std::nothrow) MRVDbTableRows();
    if (t == nullptr) return 0;
    if (_MRVDiskMan_OpenMrvDbTable(tablePath, &t->file, &t->stream) &&
        t->stream->GetDataSize(&t->nDataBytes)) {
        // Rounds up, so a last partial block gets its own slot: one byte more than a full block
        // gives two slots, and an empty table gives none. The sum is taken in size_t to keep it
        // from wrapping near the 32-bit limit.
        t->blocks.assign(((size_t)t->nDataBytes + kMRVDbRowBlockBytes - 1) / kMRVDbRowBlockBytes,
                         nullptr);
        *rows = t;
        return 1;
    }
    // The close function copes with a null file and stream and with an empty block list, so it
    // serves a failure at either step of the open.
    _MRVDiskMan_CloseTableRows(&t);
    return 0;
}

// Block b of the table, read now if it was not yet; null when it cannot be
// read.
static const unsigned char *tableBlock(MRVDbTableRows *rows, size_t b) {
    // b must be below the number of slots; nothing here tests it. Callers get that from
    // rowLiesInData, which keeps every byte asked for inside the data.
    if (rows->blocks[b] != nullptr) return rows->blocks[b];
    const unsigned start = (unsigned)(b * kMRVDbRowBlockBytes);
    // The last block is shorter than the rest. Comparing the bytes left, not start plus the block
    // size, avoids a wrap at the end of a very large table.
    const unsigned n = rows->nDataBytes - start < (unsigned)kMRVDbRowBlockBytes
                           ? rows->nDataBytes - start
                           : (unsigned)kMRVDbRowBlockBytes;
    unsigned char *block = (unsigned char *)malloc(n);
    // A block is stored only after a complete read. After a failure its slot stays null, so the
    // next request for it tries again.
    if (block == nullptr || !rows->stream->SetReadPos(start) ||
        !rows->stream->ReadBlock(block, n)) {
        free(block);
        Dbg1("[Failed] MRVDiskMan_CopyTableRowCached: can not read the block at %u\n", start);
        return nullptr;
    }
    rows->blocks[b] = block;
    return block;
}

// nBytes of the table's data from offset into out, block by block. 1 or 0.
static int copyTableBytes(MRVDbTableRows *rows, uint32_t offset, uint32_t nBytes, void *out) {
    unsigned char *to = (unsigned char *)out;
    // A row may cross block borders. Example: 12 bytes starting 4 bytes before the end of block 0
    // take 4 bytes from block 0, then 8 from position 0 of block 1.
    while (nBytes > 0) {
        const size_t b = offset / kMRVDbRowBlockBytes;
        const unsigned char *block = tableBlock(rows, b);
        if (block == nullptr) return 0;
        const uint32_t at = offset % kMRVDbRowBlockBytes;
        uint32_t n = kMRVDbRowBlockBytes - at;
        if (n > nBytes) n = nBytes;
        memcpy(to, block + at, n);
        to += n;
        offset += n;
        nBytes -= n;
    }
    return 1;
}

int _MRVDiskMan_CopyTableRowCached(MRVDbTableRows *rows, uint32_t offset, uint32_t nRowBytes,
                                   uint32_t **row) {
    if (row != nullptr) *row = nullptr;
    if (rows == nullptr || row == nullptr) return 0;
    // The same checks as a row read straight from the stream.
    if (!rowLiesInData(rows->nDataBytes, offset, nRowBytes)) return 0;
    uint32_t countWord = 0;
    // Reading the count first costs little here: the block fetched for it stays in memory and
    // normally serves the row copy below as well.
    if (!copyTableBytes(rows, offset + 4, 4, &countWord)) return 0;
    wordsToHost(&countWord, 1);
    uint32_t n = 0;
    if (!rowCountFits("MRVDiskMan_CopyTableRowCached", countWord, offset, nRowBytes, &n)) return 0;
    // The caller gets its own copy, never a pointer into a block, so the row stays valid after the
    // table is closed and is freed independently.
    uint32_t *words = (uint32_t *)malloc(nRowBytes);
    if (words == nullptr) return 0;
    if (!copyTableBytes(rows, offset, nRowBytes, words)) {
        free(words);
        return 0;
    }
    wordsToHost(words, n + 2);
    *row = words;
    return 1;
}

void _MRVDiskMan_CloseTableRows(MRVDbTableRows **rows) {
    if (rows == nullptr || *rows == nullptr) return;
    _MRVDiskMan_CloseMrvDbTable(&(*rows)->file, &(*rows)->stream);
    // Slots never read are null, which free accepts.
    for (unsigned char *block : (*rows)->blocks) free(block);
    delete *rows;
    *rows = nullptr;
}

// The table that belongs to an index: folder of indexPath + depName; checks
// the stamp and the rows against db's index and loads them into db. 1 or 0.
static int loadTable(const unsigned short *indexPath, MRVDb *db, const unsigned short *depName,
                     const unsigned short *depStamp, unsigned short *tablePath) {
    // The name is a file name beside the index; a name with a folder in it
    // would lead the load out of the database's folder.
    if (depName[0] == 0 || UCS2_StrChr(depName, '/') != nullptr ||
        UCS2_StrChr(depName, '\\') != nullptr)
        return 0;
    // Fills the caller's buffer, which the caller also uses to name the table in its trace. A path
    // that does not fit in kMRVDbPathUnits fails the load.
    if (!UCS2_wcscpylen(tablePath, kMRVDbPathUnits, indexPath)) return 0;
    UCS2_RemoveLastPathComponent(tablePath);
    if (!UCS2_wcscatlen(tablePath, kMRVDbPathUnits, depName)) return 0;
    CFSFile file(MRVDB_FILE_SIGN);
    if (!openChecked(file, tablePath, kCFSFileModeRead)) return 0;
    unsigned short name[kMRVDbDepNameUnits];
    unsigned short stamp[kMRVDbDepStampUnits];
    CFSStream *stream = nullptr;
    unsigned nBytes = 0;
    // Name and stamp must both equal what the index recorded, so a table from a different save is
    // refused even if it has the right file name. A table stream without data is refused as well,
    // also for an index with no entries.
    int ok = CFS_ReadFileInfoStream(&file, kFileInfo, name, stamp) &&
             UCS2_StrCmp(name, depName) == 0 && UCS2_StrCmp(stamp, depStamp) == 0 &&
             file.OpenStreamA(&stream, kTableStream) && stream->GetDataSize(&nBytes) &&
             nBytes > 0 && nBytes % 4 == 0;
    if (ok) {
        free(db->pTable);
        // The size stays 0 until the data is really in memory, so it never describes a buffer that
        // is missing or unfilled.
        db->nTableBytes = 0;
        db->pTable = (uint32_t *)malloc(nBytes);
        ok = db->pTable != nullptr && stream->SetReadPos(0) &&
             stream->ReadItems(db->pTable, (int)(nBytes / 4), 4);
        if (ok) {
            wordsToHost(db->pTable, nBytes / 4);
            // Must be set before MRVDiskMan_CheckTable, which tests every row end against it. If
            // that check fails the table stays in db, and the caller disposes of the whole handle.
            db->nTableBytes = nBytes;
            ok = MRVDiskMan_CheckTable(db);
        }
    }
    if (stream != nullptr && !file.CloseStream(stream)) ok = 0;
    if (ok && file.Close()) return 1;
    file.CloseOnFailure();
    return 0;
}

int MRVDiskMan_LoadTopicDatabase(const unsigned short *indexPath, MRVDb **handle, int withStrings,
                                 int withTable) {
    if (indexPath == nullptr || handle == nullptr) return 0;
    // Whatever the handle held is released before the load starts, so a failed load leaves it null
    // and does not bring back the former database.
    MRVDbMan_DisposeMrvDbHandle(handle);
    *handle = MRVDbMan_CreateNewMrvDbHandle();
    unsigned short depName[kMRVDbDepNameUnits] = {0};
    unsigned short depStamp[kMRVDbDepStampUnits] = {0};
    unsigned short tablePath[kMRVDbPathUnits] = {0};
    // The dependent name and stamp are read even when no table is wanted, so an index without that
    // stream fails in both cases.
    int ok = *handle != nullptr &&
             _MRVDiskMan_LoadTopicDbIndex(indexPath, *handle, depName, depStamp, withStrings);
    // The table comes second because both its location and its row checks depend on the index just
    // loaded.
    if (ok && withTable) ok = loadTable(indexPath, *handle, depName, depStamp, tablePath);
    if (ok) {
        Dbg1("MRVDiskMan_LoadTopicDatabase: topic database loaded from index file '%lS' %s%lS%s\n",
             indexPath, withTable ? " and table file '" : "", withTable ? tablePath : orEmpty(0),
             withTable ? "'." : "");
        return 1;
    }
    MRVDbMan_DisposeMrvDbHandle(handle);
    Dbg1(
        "[Failed] MRVDiskMan_LoadTopicDatabase: can not load topic database from index file "
        "'%lS' %s%lS%s\n",
        indexPath, withTable ? "and/or table file '" : "", withTable ? tablePath : orEmpty(0),
        withTable ? "'!" : "");
    return 0;
}

void MRVDiskMan_UnloadTopicDatabase(MRVDb **handle) { MRVDbMan_DisposeMrvDbHandle(handle); }

// ---------------------------------------------------------------------------
// Sums and main topic keywords: int32 n, then n four-byte values.

// Reads the array stream `name` of the index file at path. On a read failure
// after the allocation the array is freed here (nothing is left for the
// caller). Nonzero when read.
static int loadArray(const unsigned short *path, const char *name, const char *traceName,
                     const char *what, void **values, int *count) {
    if (count != nullptr) *count = 0;
    if (values == nullptr) return 0;
    *values = nullptr;
    if (path == nullptr) return 0;
    CFSFile file(MRVDB_FILE_SIGN);
    CFSStream *stream = nullptr;
    int32_t n = 0;
    int ok = openChecked(file, path, kCFSFileModeRead) && file.OpenStreamA(&stream, name);
    if (ok) {
        CFSStreamBuffer buffer(stream);
        // The count is checked against the stream before the allocation.
        ok = buffer.ReadInt(&n) && n >= 0 && (unsigned long long)n * 4 <= buffer.GetUnreadSize();
        // An empty array still gets a 4-byte allocation, so a non-null pointer means success even
        // with a count of 0. The caller frees it in either case.
        if (ok) {
            *values = malloc(n > 0 ? (size_t)n * 4 : 4);
            ok = *values != nullptr && (n == 0 || buffer.ReadItems(*values, n, 4));
            if (ok) wordsToHost((uint32_t *)*values, (uint32_t)n);
        }
        buffer.DetachStream();
        if (!file.CloseStream(stream)) ok = 0;
    }
    if (ok && file.Close()) {
        // The count is handed out only after the file has closed properly; on every failure it
        // stays 0 and the pointer null.
        if (count != nullptr) *count = n;
        Dbg1("%s: %d %s have been read from '%s' stream.\n", traceName, n, what, name);
        return 1;
    }
    file.CloseOnFailure();
    free(*values);
    *values = nullptr;
    Dbg1("[Failed] %s: can not read from '%s' stream\n", traceName, name);
    return 0;
}

// Appends the array stream `name` to the existing index file at path.
static int saveArray(const unsigned short *path, const char *name, const char *traceName,
                     const char *what, const void *values, int count) {
    if (path == nullptr || count < 0 || (values == nullptr && count > 0)) {
        Dbg1("[Failed] %s: can not write to '%s' stream\n", traceName, name);
        return 0;
    }
    // The stream is appended to a copy that replaces the file only once it
    // is whole: appended in place, a failed write would leave the index
    // without its end marker, unreadable.
    CFSFile file(MRVDB_FILE_SIGN);
    CFSStream *stream = nullptr;
    // The copy is opened by an 8-bit path, so the UTF-16 path is converted first. The converted
    // string belongs to this function and is freed right after the open, on success and failure
    // alike.
    char *utf8Path = UCS2_AUCS22UTF8(path);
    unsigned version = 0;
    int ok = utf8Path != nullptr && file.OpenCopyA(utf8Path) == 0 && file.GetVersion(&version) &&
             version == kMRVDbFileVersion && file.IsWritable() &&
             file.AppendNewStreamA(&stream, name, 0) == 0;
    free(utf8Path);
    if (ok) {
        CFSStreamBuffer buffer(stream);
        ok = buffer.WriteInt(count) == 0;
        // Signed sums and unsigned ids are both written as plain 32-bit words, so the bits go out
        // unchanged and loadArray can read either kind.
        const uint32_t *words = (const uint32_t *)values;
        for (int i = 0; ok && i < count; ++i) ok = buffer.WriteDWord(words[i]) == 0;
        if (!buffer.DetachStream()) ok = 0;
        if (!file.CloseStream(stream)) ok = 0;
    }
    if (ok && file.Close()) {
        Dbg1("%s: %d %s have been writen to '%s' stream.\n", traceName, count, what, name);
        return 1;
    }
    file.CloseOnFailure();
    Dbg1("[Failed] %s: can not write to '%s' stream\n", traceName, name);
    return 0;
}

int _MRVDiskMan_LoadFreqSumArray(const unsigned short *indexPath, int **sums, int *count) {
    // The count comes from the stream alone and is not compared with the number of index entries,
    // so a reader must test a position against it before using it.
    return loadArray(indexPath, kSumStream, "MRVDiskMan_ReadTopicDbSumStream",
                     "frequency sum items", (void **)sums, count);
}

int _MRVDiskMan_SaveFreqSumArray(const unsigned short *indexPath, const int *sums, int count) {
    // Needs an index file that already exists, so _MRVDiskMan_SaveTopicDbIndex has to run first;
    // saving the index again creates the file anew, and the sums must then be appended again.
    return saveArray(indexPath, kSumStream, "MRVDiskMan_WriteTopicDbSumStream",
                     "frequency sum numbers", sums, count);
}

int _MRVDiskMan_LoadMainTopicKwdArray(const unsigned short *path, uint32_t **ids, int *count) {
    // The ids are returned as stored, with no test against kMRVMaxId or a keyword index.
    return loadArray(path, kMtkStream, "MRVDiskMan_ReadMainTopicKwdsStream", "main topic keywords",
                     (void **)ids, count);
}

int _MRVDiskMan_SaveMainTopicKwdArray(const unsigned short *path, const uint32_t *ids, int count) {
    return saveArray(path, kMtkStream, "MRVDiskMan_WriteMainTopicKwdsStream", "main topic keywords",
                     ids, count);
}
