// Fuzz target: arbitrary bytes into the readers of a topic database table
// file. The input holds an index and the table's data: a byte n (0-31),
// then n entries of a 16-bit row id and an 8-bit row size in words, then
// the bytes of the TOPIC_DB_TABLE stream. The table file is written with
// them (its stamp made as the writer makes it) and read two ways: row by
// row from the open table, each row at the place and of the size the
// index gives it (straight from the stream and through the blocks kept
// once read, which agree), and whole with its index. A row read is the
// row in the data: inside it, of the index's size, with its count filling
// that size; a whole table loads exactly when every row of the index
// agrees with the data that way, and then hands out the same rows.
//
// With $MRVDB_FUZZ_WRITE_SEEDS naming a folder, the target writes a seed
// there instead of fuzzing: three rows of a small table and their index.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/IdStrPl.h"
#include "fuzz/FuzzSupport.h"
#include "store/MRVDbMan.h"
#include "store/MRVDiskMan.h"

static uint32_t wordAt(const std::string &bytes, size_t at) {
    return (uint32_t)(unsigned char)bytes[at] | (uint32_t)(unsigned char)bytes[at + 1] << 8 |
           (uint32_t)(unsigned char)bytes[at + 2] << 16 |
           (uint32_t)(unsigned char)bytes[at + 3] << 24;
}

// The table file: FILE_INFO as the writer makes it, then the data as given.
static bool writeTable(const std::string &path, const std::string &data, unsigned short *name,
                       unsigned short *stamp) {
    CFSFile file(MRVDB_FILE_SIGN);
    CFSStream *stream = nullptr;
    const std::vector<unsigned short> wide = FuzzWiden(path);
    bool ok = file.OpenA(path.c_str(), kCFSFileModeCreate) == 0 &&
              file.SetVersion(kMRVDbFileVersion) &&
              CFS_AppendFileStampStream(&file, "FILE_INFO", wide.data(), name, stamp) == 0 &&
              file.AppendNewStreamA(&stream, "TOPIC_DB_TABLE", 0) == 0 &&
              (data.empty() || stream->WriteBlock(data.data(), (unsigned)data.size()) == 0) &&
              file.CloseStream(stream) == 1;
    if (!ok) {
        file.CloseOnFailure();
        return false;
    }
    return file.Close() == 1;
}

static void writeSeeds(const char *folder) {
    std::string seed(1, '\x03');
    const uint32_t rows[] = {4, 2u | (1u << 24), 0x05000007, 0x03000009, 6, 0, 9, 1, 0x8200000B};
    const struct {
        uint16_t id;
        uint8_t nWords;
    } entries[] = {{4, 4}, {6, 2}, {9, 3}};
    for (const auto &e : entries) {
        seed.push_back((char)(e.id & 0xFF));
        seed.push_back((char)(e.id >> 8));
        seed.push_back((char)e.nWords);
    }
    for (uint32_t w : rows)
        for (int k = 0; k < 4; ++k) seed.push_back((char)(w >> (8 * k)));
    FuzzWriteFile(std::string(folder) + "/table", seed);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *folder = getenv("MRVDB_FUZZ_WRITE_SEEDS");
    if (folder == nullptr || *folder == 0) return 0;
    writeSeeds(folder);
    exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const size_t nEntries = data[0] % 32;
    if (size < 1 + 3 * nEntries) return 0;
    std::vector<MRVDbIndexEntry> index;
    std::vector<uint32_t> starts;
    uint32_t end = 0;
    for (size_t i = 0; i < nEntries; ++i) {
        const uint8_t *e = data + 1 + 3 * i;
        starts.push_back(end);
        end += 4u * e[2];
        index.push_back({(int32_t)(e[0] | (e[1] << 8)), end});
    }
    const std::string table(reinterpret_cast<const char *>(data + 1 + 3 * nEntries),
                            size - 1 - 3 * nEntries);
    const std::string tablePath = FuzzScratchFile("MRVDB.dtb");
    unsigned short name[kMRVDbDepNameUnits] = {0};
    unsigned short stamp[kMRVDbDepStampUnits] = {0};
    FuzzCheck(writeTable(tablePath, table, name, stamp));

    // Row by row.
    CFSFile *file = nullptr;
    CFSStream *stream = nullptr;
    FuzzCheck(_MRVDiskMan_OpenMrvDbTable(FuzzWiden(tablePath).data(), &file, &stream) == 1);
    std::vector<std::vector<uint32_t>> copies(nEntries);
    bool allRowsAgree = true;
    for (size_t i = 0; i < nEntries; ++i) {
        const uint32_t nBytes = index[i].nRowEnd - starts[i];
        uint32_t *row = nullptr;
        const int ok = _MRVDiskMan_CopyTableRow(stream, starts[i], nBytes, &row);
        const bool inData = nBytes >= 8 && (size_t)starts[i] + nBytes <= table.size();
        const bool fits =
            inData && (wordAt(table, starts[i] + 4) & kMRVRowCountMask) == nBytes / 4 - 2;
        FuzzCheck((ok != 0) == fits);
        if (ok) {
            for (uint32_t k = 0; k < nBytes / 4; ++k)
                FuzzCheck(row[k] == wordAt(table, starts[i] + 4 * k));
            copies[i].assign(row, row + nBytes / 4);
        } else {
            FuzzCheck(row == nullptr);
        }
        allRowsAgree = allRowsAgree && fits && (int32_t)wordAt(table, starts[i]) == index[i].nRowId;
        MRVDbMan_DisposeEnum(&row);
    }
    _MRVDiskMan_CloseMrvDbTable(&file, &stream);
    FuzzCheck(file == nullptr && stream == nullptr);

    // Row by row through the blocks kept once read, in reverse order so
    // that later blocks are read first: the same rows, the same refusals.
    MRVDbTableRows *rows = nullptr;
    FuzzCheck(_MRVDiskMan_OpenTableRows(FuzzWiden(tablePath).data(), &rows) == 1);
    for (size_t i = nEntries; i-- > 0;) {
        uint32_t *row = nullptr;
        const int ok =
            _MRVDiskMan_CopyTableRowCached(rows, starts[i], index[i].nRowEnd - starts[i], &row);
        const bool read = !copies[i].empty();
        FuzzCheck((ok != 0) == read);
        if (ok) {
            FuzzCheck(std::vector<uint32_t>(row, row + copies[i].size()) == copies[i]);
        } else {
            FuzzCheck(row == nullptr);
        }
        MRVDbMan_DisposeEnum(&row);
    }
    _MRVDiskMan_CloseTableRows(&rows);
    FuzzCheck(rows == nullptr);

    // Whole, with an index naming the table; an index the writer refuses
    // (ids out of order, rows of a wrong size) has no whole-table reading.
    MRVDb db = {};
    db.pIndex = index.data();
    db.nCount = (int32_t)nEntries;
    const std::string indexPath = FuzzScratchFile("MRVDB.dix");
    if (!MRVDiskMan_CheckIndex(&db)) {
        FuzzCheck(_MRVDiskMan_SaveTopicDbIndex(FuzzWiden(indexPath).data(), &db, name, stamp, 0) ==
                  0);
        return 0;
    }
    FuzzCheck(_MRVDiskMan_SaveTopicDbIndex(FuzzWiden(indexPath).data(), &db, name, stamp, 0) == 1);
    MRVDb *loaded = nullptr;
    const int ok = MRVDiskMan_LoadTopicDatabase(FuzzWiden(indexPath).data(), &loaded, 0, 1);
    const bool expected = allRowsAgree && !table.empty() && table.size() % 4 == 0;
    FuzzCheck((ok != 0) == expected);
    if (ok) {
        FuzzCheck(MRVDiskMan_CheckTable(loaded) == 1);
        for (size_t i = 0; i < nEntries; ++i) {
            const uint32_t *row = MRVDbMan_GetTableRowById(loaded, index[i].nRowId);
            FuzzCheck(row != nullptr);
            FuzzCheck(std::vector<uint32_t>(row, row + copies[i].size()) == copies[i]);
        }
    } else {
        FuzzCheck(loaded == nullptr);
    }
    MRVDiskMan_UnloadTopicDatabase(&loaded);
    return 0;
}
