// Tests of the topic database files (store/MRVDiskMan.cpp): a database
// written with the writers reads back whole; the row layout and offsets;
// the tie between an index and its table; and a table of damaged files,
// each of which fails its reader cleanly.
#include "store/MRVDiskMan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/IdStrPl.h"
#include "store/MRVDbMan.h"
#include "tests/store/TopicDbFixture.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestFault.h"
#include "tests/support/TestText.h"

namespace {

std::string le32s(std::initializer_list<uint32_t> words) {
    std::string bytes;
    for (uint32_t w : words) bytes += TestLE32(w);
    return bytes;
}

// Three documents whose rows hold 3, 0 and 3 items: row ends 20, 28, 48.
TopicDbFixture threeDocs() {
    TopicDbFixture f;
    f.docs = {{u"/docs/Apples.txt", {{u"apple", 5, true}, {u"pear", 2}, {u"tree", 1}}},
              {u"/docs/Empty.txt", {}},
              {u"/docs/Trees.txt", {{u"tree", 9}, {u"leaf", 4}, {u"apple", 1}}}};
    return f;
}

class MRVDiskManTest : public ::testing::Test {
protected:
    TestTempFolder folder;
    std::string base() const { return folder.file("MRVDB"); }
    void TearDown() override {
        MRVDbMan_CloseDbTable();
        MRVDbMan_Unload();
    }
};

TEST_F(MRVDiskManTest, WrittenDatabaseLoadsWithIndexRowsAndStrings) {
    TopicDbFixture f = threeDocs();
    ASSERT_TRUE(f.write(base()));

    MRVDb *db = nullptr;
    ASSERT_EQ(1, MRVDiskMan_LoadTopicDatabase(TestWidePath(base() + ".dix"), &db, 1, 1));
    ASSERT_EQ(3, db->nCount);
    EXPECT_EQ(20u, db->pIndex[0].nRowEnd);
    EXPECT_EQ(28u, db->pIndex[1].nRowEnd);
    EXPECT_EQ(48u, db->pIndex[2].nRowEnd);
    EXPECT_EQ(48u, db->nTableBytes);
    EXPECT_EQ(u"/docs/Trees.txt", TestText(IdStrPl_GetStringByID(db->hPool, 3)));
    // The third row starts at the second's end (28 bytes = word 7).
    EXPECT_EQ(3u, db->pTable[7]);
    EXPECT_EQ(3u, db->pTable[8]);
    EXPECT_EQ(f.kwdId(u"tree"), db->pTable[9] & kMRVItemIdMask);
    EXPECT_EQ(9u, (db->pTable[9] >> kMRVItemFreqShift) & kMRVItemFreqMask);
    MRVDiskMan_UnloadTopicDatabase(&db);
    EXPECT_EQ(nullptr, db);

    int *sums = nullptr;
    int count = -1;
    ASSERT_NE(0, _MRVDiskMan_LoadFreqSumArray(TestWidePath(base() + ".dix"), &sums, &count));
    ASSERT_EQ(3, count);
    EXPECT_EQ(8, sums[0]);
    EXPECT_EQ(0, sums[1]);
    EXPECT_EQ(14, sums[2]);
    free(sums);

    const uint32_t mtk[] = {4, 1};
    ASSERT_EQ(1, _MRVDiskMan_SaveMainTopicKwdArray(TestWidePath(base() + ".kix"), mtk, 2));
    uint32_t *ids = nullptr;
    ASSERT_NE(0, _MRVDiskMan_LoadMainTopicKwdArray(TestWidePath(base() + ".kix"), &ids, &count));
    ASSERT_EQ(2, count);
    EXPECT_EQ(4u, ids[0]);
    EXPECT_EQ(1u, ids[1]);
    free(ids);
}

TEST_F(MRVDiskManTest, RowCopyStartsAtPreviousEndAndKeepsSuperItemCount) {
    // One row of three items with a super-item count of 5, after a row of
    // none.
    const uint32_t words[] = {7, 0, 9, 3u | (5u << 24), 11, 12, 13};
    ASSERT_EQ(1, _MRVDiskMan_SaveTopicDbTable(TestWidePath(folder.file("t.dtb")), words, 7, nullptr,
                                              nullptr));
    CFSFile *file = nullptr;
    CFSStream *stream = nullptr;
    ASSERT_EQ(1, _MRVDiskMan_OpenMrvDbTable(TestWidePath(folder.file("t.dtb")), &file, &stream));
    uint32_t *row = nullptr;
    ASSERT_NE(0, _MRVDiskMan_CopyTableRow(stream, 0, 8, &row));
    EXPECT_EQ(7u, row[0]);
    MRVDbMan_DisposeEnum(&row);
    ASSERT_NE(0, _MRVDiskMan_CopyTableRow(stream, 8, 20, &row));
    EXPECT_EQ(std::vector<uint32_t>({9, 3u | (5u << 24), 11, 12, 13}),
              std::vector<uint32_t>(row, row + 5));
    MRVDbMan_DisposeEnum(&row);

    // The index's size must be the stored count's: a count that claims more
    // (or fewer) items, and a row past the data, are refused before reading.
    struct Case {
        uint32_t offset, nBytes;
    } cases[] = {{8, 24}, {8, 16}, {0, 12}, {8, 28}, {28, 8}, {32, 8}, {0, 6}, {0xFFFFFFF0u, 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.nBytes);
        EXPECT_EQ(0, _MRVDiskMan_CopyTableRow(stream, c.offset, c.nBytes, &row));
        EXPECT_EQ(nullptr, row);
    }
    // The block reader refuses the same rows.
    MRVDbTableRows *rows = nullptr;
    ASSERT_EQ(1, _MRVDiskMan_OpenTableRows(TestWidePath(folder.file("t.dtb")), &rows));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "blocks " << c.offset << "+" << c.nBytes);
        EXPECT_EQ(0, _MRVDiskMan_CopyTableRowCached(rows, c.offset, c.nBytes, &row));
        EXPECT_EQ(nullptr, row);
    }
    ASSERT_NE(0, _MRVDiskMan_CopyTableRowCached(rows, 8, 20, &row));
    EXPECT_EQ(std::vector<uint32_t>({9, 3u | (5u << 24), 11, 12, 13}),
              std::vector<uint32_t>(row, row + 5));
    MRVDbMan_DisposeEnum(&row);
    _MRVDiskMan_CloseTableRows(&rows);
    EXPECT_EQ(nullptr, rows);
    _MRVDiskMan_CloseMrvDbTable(&file, &stream);
    EXPECT_EQ(nullptr, file);
    EXPECT_EQ(nullptr, stream);
}

// A table of rows of 0 to 300 items, several blocks long, so that rows and
// count words start and end on every side of a block's edge, and the last
// block is a partial one. Returns the words; (offset, bytes) per row.
static std::vector<uint32_t> manyRows(std::vector<std::pair<uint32_t, uint32_t>> *spans) {
    std::vector<uint32_t> words;
    uint32_t id = 1;
    while (words.size() * 4 < 3 * kMRVDbRowBlockBytes + 100) {
        const uint32_t n = (id * 37) % 301;
        spans->push_back({(uint32_t)words.size() * 4, (n + 2) * 4});
        words.push_back(id);
        words.push_back(n | ((id % 7) << 24));
        for (uint32_t k = 0; k < n; ++k) words.push_back(id * 1000 + k);
        ++id;
    }
    return words;
}

TEST_F(MRVDiskManTest, RowsReadThroughBlocksEqualRowsReadFromTheStream) {
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    const std::vector<uint32_t> words = manyRows(&spans);
    const std::string path = folder.file("t.dtb");
    ASSERT_EQ(1, _MRVDiskMan_SaveTopicDbTable(TestWidePath(path), words.data(),
                                              (uint32_t)words.size(), nullptr, nullptr));
    CFSFile *file = nullptr;
    CFSStream *stream = nullptr;
    ASSERT_EQ(1, _MRVDiskMan_OpenMrvDbTable(TestWidePath(path), &file, &stream));
    MRVDbTableRows *rows = nullptr;
    ASSERT_EQ(1, _MRVDiskMan_OpenTableRows(TestWidePath(path), &rows));
    // Backwards first, so that later rows' blocks are read before earlier
    // ones, then forwards from the blocks kept.
    std::vector<size_t> order;
    for (size_t i = spans.size(); i-- > 0;) order.push_back(i);
    for (size_t i = 0; i < spans.size(); ++i) order.push_back(i);
    for (size_t i : order) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        uint32_t *expected = nullptr;
        uint32_t *got = nullptr;
        ASSERT_NE(0, _MRVDiskMan_CopyTableRow(stream, spans[i].first, spans[i].second, &expected));
        ASSERT_NE(0, _MRVDiskMan_CopyTableRowCached(rows, spans[i].first, spans[i].second, &got));
        const size_t n = spans[i].second / 4;
        EXPECT_EQ(std::vector<uint32_t>(expected, expected + n),
                  std::vector<uint32_t>(got, got + n));
        MRVDbMan_DisposeEnum(&expected);
        MRVDbMan_DisposeEnum(&got);
    }
    _MRVDiskMan_CloseTableRows(&rows);
    _MRVDiskMan_CloseMrvDbTable(&file, &stream);
}

// A read that fails fails the row that needed it, and the block is read
// again by the next row that needs it; a block read once is not read again.
TEST_F(MRVDiskManTest, ReadFaultFailsTheRowUntilTheBlockIsRead) {
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    const std::vector<uint32_t> words = manyRows(&spans);
    const std::string path = folder.file("t.dtb");
    ASSERT_EQ(1, _MRVDiskMan_SaveTopicDbTable(TestWidePath(path), words.data(),
                                              (uint32_t)words.size(), nullptr, nullptr));
    MRVDbTableRows *rows = nullptr;
    ASSERT_EQ(1, _MRVDiskMan_OpenTableRows(TestWidePath(path), &rows));
    const std::pair<uint32_t, uint32_t> last = spans.back();
    uint32_t *row = nullptr;
    PlatFile_InjectFault(kPlatFileOpRead, 1, EIO);
    EXPECT_EQ(0, _MRVDiskMan_CopyTableRowCached(rows, last.first, last.second, &row));
    EXPECT_EQ(nullptr, row);
    PlatFile_ClearFaults();
    ASSERT_NE(0, _MRVDiskMan_CopyTableRowCached(rows, last.first, last.second, &row));
    EXPECT_EQ((uint32_t)spans.size(), row[0]);
    MRVDbMan_DisposeEnum(&row);
    // Its block is kept: a failing file no longer matters to it, but does
    // to the first row, in a block not read yet.
    PlatFile_InjectFault(kPlatFileOpRead, 1, EIO);
    EXPECT_NE(0, _MRVDiskMan_CopyTableRowCached(rows, last.first, last.second, &row));
    MRVDbMan_DisposeEnum(&row);
    EXPECT_EQ(0, _MRVDiskMan_CopyTableRowCached(rows, spans[0].first, spans[0].second, &row));
    EXPECT_EQ(nullptr, row);
    PlatFile_ClearFaults();
    _MRVDiskMan_CloseTableRows(&rows);
}

TEST_F(MRVDiskManTest, IndexTiesToTheTableWrittenWithIt) {
    TopicDbFixture f = threeDocs();
    ASSERT_TRUE(f.write(base()));
    // The table saved again (a new stamp, or only a new name) no longer
    // matches; the index alone still loads.
    unsigned version = 0;
    TopicDbStreams table = TopicDbReadStreams(base() + ".dtb", &version);
    ASSERT_EQ("FILE_INFO", table[0].first);
    table[0].second[table[0].second.size() - 2] ^= 1;  // the stamp's last unit
    TopicDbWriteStreams(base() + ".dtb", table, version);
    MRVDb *db = nullptr;
    EXPECT_EQ(0, MRVDiskMan_LoadTopicDatabase(TestWidePath(base() + ".dix"), &db, 1, 1));
    EXPECT_EQ(nullptr, db);
    EXPECT_EQ(1, MRVDiskMan_LoadTopicDatabase(TestWidePath(base() + ".dix"), &db, 1, 0));
    EXPECT_EQ(nullptr, db->pTable);
    MRVDiskMan_UnloadTopicDatabase(&db);
}

TEST_F(MRVDiskManTest, WritersRefuseWhatReadersWouldRefuse) {
    unsigned short name[] = {'t', 0};
    MRVDbIndexEntry unordered[] = {{5, 8}, {3, 16}};
    MRVDbIndexEntry shortRow[] = {{1, 4}};
    MRVDb db = {};
    db.pIndex = unordered;
    db.nCount = 2;
    EXPECT_EQ(0,
              _MRVDiskMan_SaveTopicDbIndex(TestWidePath(folder.file("a.dix")), &db, name, name, 0));
    db.pIndex = shortRow;
    db.nCount = 1;
    EXPECT_EQ(0,
              _MRVDiskMan_SaveTopicDbIndex(TestWidePath(folder.file("a.dix")), &db, name, name, 0));
    // No pool where one is required; no file to append sums to.
    db.pIndex = nullptr;
    db.nCount = 0;
    EXPECT_EQ(0,
              _MRVDiskMan_SaveTopicDbIndex(TestWidePath(folder.file("a.dix")), &db, name, name, 1));
    const int sums[] = {1};
    EXPECT_EQ(0, _MRVDiskMan_SaveFreqSumArray(TestWidePath(folder.file("none.dix")), sums, 1));
    EXPECT_EQ(0, _MRVDiskMan_SaveFreqSumArray(TestWidePath(folder.file("none.dix")), sums, -1));
}

// A damaged database: one stream of one file replaced (or removed, or the
// version changed). Each either fails to open, or opens and fails the read
// of the row it damaged; nothing reads outside its buffers (the sanitizer
// build checks that) and nothing is left loaded after a failure.
struct Damage {
    const char *what;
    const char *ext;     // the file changed
    const char *stream;  // the stream replaced; null: the version changes
    std::string bytes;   // its new bytes; "<drop>" removes it
    bool opens;          // MRVDbMan_Open and MRVDbMan_OpenDbTable still succeed
};

std::vector<Damage> damages() {
    const std::string drop = "<drop>";
    return {
        {"index version 101", ".dix", nullptr, "", false},
        {"index count beyond the stream", ".dix", "TOPIC_DB_INDEX", le32s({0x0FFFFFFF, 1, 20}),
         false},
        {"index count negative", ".dix", "TOPIC_DB_INDEX", le32s({0xFFFFFFFF}), false},
        {"index entries out of order", ".kix", "TOPIC_DB_INDEX", le32s({2, 4, 12, 1, 24}), false},
        {"index id 0", ".kix", "TOPIC_DB_INDEX", le32s({1, 0, 12}), false},
        {"index id beyond 21 bits", ".kix", "TOPIC_DB_INDEX", le32s({1, 0x200000, 12}), false},
        {"row shorter than its header", ".dix", "TOPIC_DB_INDEX", le32s({3, 1, 20, 2, 24, 3, 48}),
         false},
        {"row end not on a word", ".dix", "TOPIC_DB_INDEX", le32s({3, 1, 20, 2, 30, 3, 48}), false},
        {"row ends going back", ".dix", "TOPIC_DB_INDEX", le32s({3, 1, 20, 2, 8, 3, 48}), false},
        {"index truncated", ".dix", "TOPIC_DB_INDEX", le32s({3, 1, 20, 2}), false},
        {"no index stream", ".kix", "TOPIC_DB_INDEX", drop, false},
        {"no dependent file", ".kix", "DEPENDENT_FILE", drop, false},
        {"pool ids damaged", ".kix", "STRING_POOL_IDS", le32s({3, 0, 0, 0, 1, 2}), false},
        {"no sums", ".dix", "TOPIC_DB_SUM", drop, false},
        {"sum count beyond the stream", ".dix", "TOPIC_DB_SUM", le32s({0x7FFFFFFF, 1}), false},
        {"sum count negative", ".dix", "TOPIC_DB_SUM", le32s({0x80000000u}), false},
        {"table version 101", ".ktb", nullptr, "", false},
        {"no table stream", ".dtb", "TOPIC_DB_TABLE", drop, false},
        // Rows: the first document's count word claims 2^24 - 1 items.
        {"row count beyond its size", ".dtb", "TOPIC_DB_TABLE",
         le32s({1, 0xFFFFFF, 0, 0, 0, 2, 0, 3, 3, 0, 0, 0}), true},
        {"row count short of its size", ".dtb", "TOPIC_DB_TABLE",
         le32s({1, 1, 0, 0, 0, 2, 0, 3, 3, 0, 0, 0}), true},
        {"row of another id", ".dtb", "TOPIC_DB_TABLE", le32s({9, 3, 0, 0, 0, 2, 0, 3, 3, 0, 0, 0}),
         true},
        {"table shorter than the index", ".dtb", "TOPIC_DB_TABLE", le32s({1, 3, 0, 0}), true},
    };
}

TEST_F(MRVDiskManTest, DamagedFilesFailCleanly) {
    for (const Damage &d : damages()) {
        SCOPED_TRACE(d.what);
        TopicDbFixture f = threeDocs();
        ASSERT_TRUE(f.write(base()));
        const std::string path = base() + d.ext;
        unsigned version = 0;
        TopicDbStreams streams = TopicDbReadStreams(path, &version);
        if (d.stream == nullptr) {
            version = 101;
        } else {
            bool found = false;
            for (size_t k = 0; k < streams.size(); ++k) {
                if (streams[k].first != d.stream) continue;
                found = true;
                if (d.bytes == "<drop>") {
                    streams.erase(streams.begin() + k);
                } else {
                    streams[k].second = d.bytes;
                }
                break;
            }
            ASSERT_TRUE(found);
        }
        ASSERT_NO_FATAL_FAILURE(TopicDbWriteStreams(path, streams, version));

        const bool table = d.ext[2] == 't';
        const int opened =
            MRVDbMan_Open(TestWidePath(base() + ".dix"), TestWidePath(base() + ".kix")) &&
            MRVDbMan_OpenDbTable(TestWidePath(base() + ".dtb"), TestWidePath(base() + ".ktb"));
        EXPECT_EQ(d.opens, opened != 0);
        if (!table) {
            EXPECT_EQ(d.opens, MRVDbMan_IsOpen() != 0);
        }
        if (opened) {
            // The damaged first document's row is refused; the other side
            // still reads.
            uint32_t *row = MRVDbMan_CopyKwdEnumForDoc(1);
            EXPECT_EQ(nullptr, row);
            MRVDbMan_DisposeEnum(&row);
            row = MRVDbMan_CopyDocEnumForKwd((int32_t)f.kwdId(u"apple"));
            EXPECT_NE(nullptr, row);
            MRVDbMan_DisposeEnum(&row);
        }
        MRVDbMan_CloseDbTable();
        MRVDbMan_Unload();
        // Loading whole tables refuses every damaged database.
        EXPECT_EQ(0, MRVDbMan_Load(TestWidePath(base() + ".dix"), TestWidePath(base() + ".kix")));
        EXPECT_EQ(0, MRVDbMan_IsOpen());
        EXPECT_EQ(nullptr, MRVDbMan_GetCurrentDocDbHandle());
        EXPECT_EQ(nullptr, MRVDbMan_GetCurrentKwdDbHandle());
    }
}

TEST_F(MRVDiskManTest, MissingFilesFail) {
    MRVDb *db = nullptr;
    EXPECT_EQ(0, MRVDiskMan_LoadTopicDatabase(TestWidePath(base() + ".dix"), &db, 1, 0));
    EXPECT_EQ(nullptr, db);
    int *sums = nullptr;
    int count = -1;
    EXPECT_EQ(0, _MRVDiskMan_LoadFreqSumArray(TestWidePath(base() + ".dix"), &sums, &count));
    EXPECT_EQ(nullptr, sums);
    EXPECT_EQ(0, count);
    CFSFile *file = nullptr;
    CFSStream *stream = nullptr;
    EXPECT_EQ(0, _MRVDiskMan_OpenMrvDbTable(TestWidePath(base() + ".dtb"), &file, &stream));
    EXPECT_EQ(nullptr, file);
}

// Each writer over a database already there: a failing write, sync or
// move fails the save and leaves the previous file as it was.
TEST_F(MRVDiskManTest, WritersFailCleanlyOnFileFaults) {
    const TestFileFault faults[] = {{"write", kPlatFileOpWrite, 1, ENOSPC},
                                    {"second write", kPlatFileOpWrite, 2, ENOSPC},
                                    {"sync", kPlatFileOpSync, 1, EIO},
                                    {"move", kPlatFileOpRename, 1, EIO},
                                    {"side file", kPlatFileOpCreateSide, 1, EACCES}};
    TopicDbFixture f = threeDocs();
    ASSERT_TRUE(f.write(base()));
    const std::string dix = base() + ".dix", dtb = base() + ".dtb";
    unsigned version = 0;
    const TopicDbStreams index = TopicDbReadStreams(dix, &version);
    const TopicDbStreams table = TopicDbReadStreams(dtb, &version);
    // An index without sums, to append them to.
    const std::string bare = folder.file("bare.dix");
    TopicDbStreams bareStreams = index;
    ASSERT_EQ("TOPIC_DB_SUM", bareStreams.back().first);
    bareStreams.pop_back();
    ASSERT_NO_FATAL_FAILURE(TopicDbWriteStreams(bare, bareStreams, version));
    MRVDb *db = nullptr;
    ASSERT_EQ(1, MRVDiskMan_LoadTopicDatabase(TestWidePath(dix), &db, 1, 1));
    const uint32_t words[] = {1, 0};
    const int sums[] = {1, 2, 3};
    unsigned short name[kMRVDbDepNameUnits], stamp[kMRVDbDepStampUnits];
    for (const TestFileFault &fault : faults) {
        SCOPED_TRACE(fault.what);
        PlatFile_InjectFault(fault.op, fault.nth, fault.err);
        EXPECT_EQ(0, _MRVDiskMan_SaveTopicDbTable(TestWidePath(dtb), words, 2, name, stamp));
        PlatFile_ClearFaults();
        PlatFile_InjectFault(fault.op, fault.nth, fault.err);
        EXPECT_EQ(0, _MRVDiskMan_SaveTopicDbIndex(TestWidePath(dix), db, name, stamp, 1));
        PlatFile_ClearFaults();
        PlatFile_InjectFault(fault.op, fault.nth, fault.err);
        const int savedSums = _MRVDiskMan_SaveFreqSumArray(TestWidePath(bare), sums, 3);
        PlatFile_ClearFaults();
        EXPECT_EQ(index, TopicDbReadStreams(dix, nullptr));
        // Sums are appended to the file in place: a fault either fails the
        // append and leaves the file as it was, or (an operation the append
        // does not use) lets it succeed whole.
        if (savedSums) {
            int *back = nullptr;
            int count = 0;
            EXPECT_EQ(1, _MRVDiskMan_LoadFreqSumArray(TestWidePath(bare), &back, &count));
            EXPECT_EQ(3, count);
            free(back);
            ASSERT_NO_FATAL_FAILURE(TopicDbWriteStreams(bare, bareStreams, version));
        } else {
            EXPECT_EQ(bareStreams, TopicDbReadStreams(bare, nullptr));
        }
        EXPECT_EQ(table, TopicDbReadStreams(dtb, nullptr));
    }
    MRVDiskMan_UnloadTopicDatabase(&db);
}

}  // namespace
