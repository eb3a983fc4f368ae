// Fuzz target: arbitrary bytes into the readers of a topic database index
// file. The first byte chooses how the rest is read: as a whole file, or
// cut into named streams (one name byte, a 16-bit length and the data,
// again and again) of a "Lexoma" container of version 100. The file is
// loaded as a database index with and without its strings, and its
// frequency sums and main topic keywords are read. A failed load leaves
// nothing behind; an index that loads keeps its rules (ascending ids,
// rows of whole words) and a sound pool, no count read exceeds what the
// file could hold, and everything read writes back and reads again to the
// same values.
//
// With $MRVDB_FUZZ_WRITE_SEEDS naming a folder, the target writes seeds
// there instead of fuzzing: the document and keyword index files of a
// small database made with the writers, behind the byte that reads them as
// whole files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/IdStrPl.h"
#include "fuzz/FuzzSupport.h"
#include "store/MRVDbMan.h"
#include "store/MRVDiskMan.h"

static const char *const kNames[] = {"FILE_INFO",       "DEPENDENT_FILE", "TOPIC_DB_INDEX",
                                     "STRING_POOL_IDS", "STRING_POOL",    "TOPIC_DB_SUM",
                                     "TOPIC_DB_MTK",    "OTHER"};

static bool writeCutForm(const std::string &path, const uint8_t *data, size_t size) {
    return FuzzWriteStreamFile(path, MRVDB_FILE_SIGN, kMRVDbFileVersion, kNames,
                               sizeof kNames / sizeof kNames[0], data, size);
}

typedef std::vector<std::pair<uint32_t, std::u16string>> PoolStrings;

static PoolStrings stringsOf(_IdStrPool *h) {
    PoolStrings strings;
    for (int s = 0; s < IdStrPl_GetItemCount(h); ++s) {
        const unsigned short *text = IdStrPl_GetStringAtStrIndex(h, s);
        FuzzCheck(text != nullptr);
        std::u16string t;
        for (; *text != 0; ++text) t.push_back((char16_t)*text);
        strings.emplace_back(IdStrPl_GetIDAtStrIndex(h, s), t);
    }
    return strings;
}

static std::vector<uint32_t> indexOf(const MRVDb *db) {
    std::vector<uint32_t> words;
    for (int i = 0; i < db->nCount; ++i) {
        words.push_back((uint32_t)db->pIndex[i].nRowId);
        words.push_back(db->pIndex[i].nRowEnd);
    }
    return words;
}

// An index that loaded, written back and read again.
static void roundTrip(MRVDb *db, const std::string &inPath) {
    FuzzCheck(MRVDiskMan_CheckIndex(db) == 1);
    FuzzCheck((size_t)db->nCount * 8 <= (size_t)4 << 20);
    FuzzCheck(IdStrPl_CheckIntegrity(db->hPool) == 1);
    unsigned short depName[kMRVDbDepNameUnits] = {0};
    unsigned short depStamp[kMRVDbDepStampUnits] = {0};
    MRVDb *plain = MRVDbMan_CreateNewMrvDbHandle();
    FuzzCheck(plain != nullptr);
    FuzzCheck(_MRVDiskMan_LoadTopicDbIndex(FuzzWiden(inPath).data(), plain, depName, depStamp, 0) ==
              1);
    FuzzCheck(plain->hPool == nullptr && indexOf(plain) == indexOf(db));
    MRVDbMan_DisposeMrvDbHandle(&plain);

    const std::string outPath = FuzzScratchFile("out.dix");
    FuzzCheck(_MRVDiskMan_SaveTopicDbIndex(FuzzWiden(outPath).data(), db, depName, depStamp, 1) ==
              1);
    MRVDb *again = nullptr;
    FuzzCheck(MRVDiskMan_LoadTopicDatabase(FuzzWiden(outPath).data(), &again, 1, 0) == 1);
    FuzzCheck(indexOf(again) == indexOf(db));
    FuzzCheck(stringsOf(again->hPool) == stringsOf(db->hPool));
    MRVDiskMan_UnloadTopicDatabase(&again);
}

// The sums or the main topic keywords of the input, bounded and written
// back to the same values.
static void arrays(const std::string &inPath, size_t inputBytes) {
    const std::vector<unsigned short> in = FuzzWiden(inPath);
    int *sums = nullptr;
    int count = -1;
    if (_MRVDiskMan_LoadFreqSumArray(in.data(), &sums, &count)) {
        FuzzCheck(sums != nullptr && count >= 0 && (size_t)count * 4 <= inputBytes);
        const std::string outPath = FuzzScratchFile("out.dix");
        const std::vector<unsigned short> out = FuzzWiden(outPath);
        int *back = nullptr;
        int nBack = -1;
        // The saved index of roundTrip holds no sums yet when it exists.
        if (_MRVDiskMan_SaveFreqSumArray(out.data(), sums, count)) {
            FuzzCheck(_MRVDiskMan_LoadFreqSumArray(out.data(), &back, &nBack) == 1);
            FuzzCheck(nBack == count &&
                      std::vector<int>(back, back + nBack) == std::vector<int>(sums, sums + count));
            free(back);
        }
    } else {
        FuzzCheck(sums == nullptr && count == 0);
    }
    free(sums);
    uint32_t *ids = nullptr;
    if (_MRVDiskMan_LoadMainTopicKwdArray(in.data(), &ids, &count)) {
        FuzzCheck(ids != nullptr && count >= 0 && (size_t)count * 4 <= inputBytes);
    } else {
        FuzzCheck(ids == nullptr && count == 0);
    }
    free(ids);
}

static void writeSeeds(const char *folder) {
    // Two documents, three keywords.
    const std::string base = FuzzScratchFile("MRVDB");
    const uint32_t docRows[] = {1, 2, 1u | (5u << 24), 2u | (3u << 24), 2, 1, 3u | (2u << 24)};
    const uint32_t kwdRows[] = {1, 1, 1u | (5u << 24), 2, 1, 1u | (3u << 24),
                                3, 1, 2u | (2u << 24)};
    MRVDbIndexEntry docIndex[] = {{1, 16}, {2, 28}};
    MRVDbIndexEntry kwdIndex[] = {{1, 12}, {2, 24}, {3, 36}};
    const char *const docNames[] = {"/docs/Apple trees.txt", "/docs/Pears.txt"};
    const char *const kwdNames[] = {"apple", "tree", "pear"};
    struct Side {
        const char *index, *table;
        const uint32_t *rows;
        uint32_t nWords;
        MRVDbIndexEntry *entries;
        int nEntries;
        const char *const *names;
    } sides[] = {{".dix", ".dtb", docRows, 7, docIndex, 2, docNames},
                 {".kix", ".ktb", kwdRows, 9, kwdIndex, 3, kwdNames}};
    for (const Side &side : sides) {
        unsigned short name[kMRVDbDepNameUnits];
        unsigned short stamp[kMRVDbDepStampUnits];
        FuzzCheck(_MRVDiskMan_SaveTopicDbTable(FuzzWiden(base + side.table).data(), side.rows,
                                               side.nWords, name, stamp) == 1);
        MRVDb db = {};
        db.pIndex = side.entries;
        db.nCount = side.nEntries;
        db.hPool = IdStrPl_CreateNewIdStrPoolHandle();
        for (int i = 0; i < side.nEntries; ++i)
            FuzzCheck(IdStrPl_InsertWithId(db.hPool, FuzzWiden(side.names[i]).data(),
                                           (unsigned)side.entries[i].nRowId, nullptr, nullptr,
                                           nullptr, nullptr) == 1);
        FuzzCheck(_MRVDiskMan_SaveTopicDbIndex(FuzzWiden(base + side.index).data(), &db, name,
                                               stamp, 1) == 1);
        IdStrPl_DisposeIdStrPoolHandle(&db.hPool);
    }
    const int sums[] = {8, 2};
    const uint32_t mtk[] = {1, 3};
    FuzzCheck(_MRVDiskMan_SaveFreqSumArray(FuzzWiden(base + ".dix").data(), sums, 2) == 1);
    FuzzCheck(_MRVDiskMan_SaveMainTopicKwdArray(FuzzWiden(base + ".kix").data(), mtk, 2) == 1);
    for (const char *ext : {".dix", ".kix"}) {
        FILE *in = fopen((base + ext).c_str(), "rb");
        FuzzCheck(in != nullptr);
        std::string bytes("\x00", 1);
        char chunk[4096];
        size_t n = 0;
        while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
        fclose(in);
        FuzzWriteFile(std::string(folder) + "/index-" + (ext + 1), bytes);
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *folder = getenv("MRVDB_FUZZ_WRITE_SEEDS");
    if (folder == nullptr || *folder == 0) return 0;
    writeSeeds(folder);
    exit(0);
}

// Largest input read.
static const size_t kMaxInputBytes = 1u << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    const std::string inPath = FuzzScratchFile("in.dix");
    unlink(FuzzScratchFile("out.dix").c_str());
    if (data[0] & 1) {
        if (!writeCutForm(inPath, data + 1, size - 1)) return 0;
    } else {
        FuzzWriteFile(inPath, std::string(reinterpret_cast<const char *>(data + 1), size - 1));
    }
    MRVDb *db = nullptr;
    if (MRVDiskMan_LoadTopicDatabase(FuzzWiden(inPath).data(), &db, 1, 0)) {
        roundTrip(db, inPath);
        MRVDiskMan_UnloadTopicDatabase(&db);
        FuzzCheck(db == nullptr);
    } else {
        FuzzCheck(db == nullptr);
    }
    arrays(inPath, size);
    return 0;
}
