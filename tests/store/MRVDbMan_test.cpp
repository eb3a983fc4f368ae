// Tests of the topic database in memory (store/MRVDbMan.cpp): counts and
// sums from the index, rows read from the open tables and from tables in
// memory, the string queries, and the open/close rules.
#include "store/MRVDbMan.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/store/TopicDbFixture.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// Fixture with a small database of four documents and five keywords, written into a temporary
// folder for each test. The functions under test are free functions that share one store for the
// whole process, so whatever a test opens must be closed again before the next one runs.
class MRVDbManTest : public ::testing::Test {
protected:
    TestTempFolder folder;
    TopicDbFixture f;
    std::string base() const { return folder.file("MRVDB"); }
    TestWide path(const char *ext) const { return TestWidePath(base() + ext); }

    void SetUp() override {
        // Keyword ids start at 10 while the document ids run from 1 to 4, so a call that mixes up
        // the two kinds of id gives a visibly wrong answer. "apple" and "Apple" are separate
        // keywords, which lets the tests tell exact matching from matching that ignores case.
        f.kwdIds = {{u"apple", 10}, {u"leaf", 11}, {u"pear", 12}, {u"tree", 13}, {u"Apple", 14}};
        // The third value marks a title word; only "apple" in the first document has it. The
        // second document has no keywords, to cover empty rows.
        f.docs = {{u"/docs/Apples.txt", {{u"apple", 5, true}, {u"pear", 2}, {u"tree", 1}}},
                  {u"/docs/Empty.txt", {}},
                  {u"/docs/Trees.txt", {{u"tree", 9}, {u"leaf", 4}, {u"apple", 1}}},
                  {u"/docs/Brand.txt", {{u"Apple", 3}}}};
        ASSERT_TRUE(f.write(base()));
    }
    // Runs after failed tests too, so an assertion that stops a test early does not leave its
    // database open for the next one.
    void TearDown() override {
        MRVDbMan_CloseDbTable();
        MRVDbMan_Unload();
    }
    // The assertions here only return from this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void open() {
        ASSERT_EQ(1, MRVDbMan_Open(path(".dix"), path(".kix")));
        ASSERT_EQ(1, MRVDbMan_OpenDbTable(path(".dtb"), path(".ktb")));
    }
};

TEST_F(MRVDbManTest, CountsAndSumsComeFromTheIndex) {
    // With nothing open the counts are plain zeros.
    EXPECT_EQ(0, MRVDbMan_GetNumOfDocsInDb());
    EXPECT_EQ(0, MRVDbMan_GetDocCountForKwd(10));
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(4, MRVDbMan_GetNumOfDocsInDb());
    EXPECT_EQ(5, MRVDbMan_GetNumOfKwdsInDb());
    const struct {
        int32_t doc;
        // Document 1 has 3 keywords with frequencies 5 + 2 + 1 = 8, document 3 has 9 + 4 + 1 = 14.
        // Ids 0 and 5 lie just outside the valid range and read as 0, the same as the empty
        // document 2.
        int kwds, sum;
    } docs[] = {{1, 3, 8}, {2, 0, 0}, {3, 3, 14}, {4, 1, 3}, {0, 0, 0}, {5, 0, 0}};
    for (const auto &d : docs) {
        SCOPED_TRACE(d.doc);
        EXPECT_EQ(d.kwds, MRVDbMan_GetKwdCountForDoc(d.doc));
        EXPECT_EQ(d.sum, MRVDbMan_GetKwdFreqSumForDoc(d.doc));
    }
    // Keyword 10 is in documents 1 and 3. The capitalised form in document 4 counts only towards
    // keyword 14.
    EXPECT_EQ(2, MRVDbMan_GetDocCountForKwd(10));
    EXPECT_EQ(1, MRVDbMan_GetDocCountForKwd(14));
    EXPECT_EQ(0, MRVDbMan_GetDocCountForKwd(0));
    EXPECT_EQ(0, MRVDbMan_GetDocCountForKwd(99));
    // Positions count from 0 while document ids count from 1, so position 2 holds id 3 and
    // position 4 is already past the end.
    EXPECT_EQ(3, MRVDbMan_GetDocIdAt(2));
    EXPECT_EQ(0, MRVDbMan_GetDocIdAt(4));
    EXPECT_EQ(0, MRVDbMan_GetDocIdAt(-1));
    EXPECT_EQ(14, MRVDbMan_GetKwdIdAt(4));
}

TEST_F(MRVDbManTest, RowsReadFromOpenTablesAndFromMemoryAgree) {
    ASSERT_NO_FATAL_FAILURE(open());
    // A copied row has to be given back through MRVDbMan_DisposeEnum, which takes the address of
    // the pointer and sets it to null. Row 3 holds tree, leaf and apple in that order.
    uint32_t *row = MRVDbMan_CopyKwdEnumForDoc(3);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(3, MRVDbMan_GetEnumId(row));
    ASSERT_EQ(3, MRVDbMan_GetEnumLength(row));
    EXPECT_EQ(13, MRVDbMan_GetNthItemId(row, 0));
    EXPECT_EQ(9, MRVDbMan_GetNthItemFreq(row, 0));
    EXPECT_EQ(1, MRVDbMan_IsNthItemNoun(row, 1));
    EXPECT_EQ(0, MRVDbMan_IsNthItemVerb(row, 1));
    EXPECT_EQ(0, MRVDbMan_IsNthItemTitle(row, 2));
    EXPECT_EQ(0, MRVDbMan_GetNthItemFreq(row, 3));  // n equal to the count
    EXPECT_EQ(0, MRVDbMan_GetNthItemId(row, -1));
    // The result is a position in the row, not an id: apple (10) is the third item, hence 2. Since
    // 0 is a valid position, a keyword that is absent from the row gives -1.
    EXPECT_EQ(2, MRVDbMan_FindNById(row, 10));
    EXPECT_EQ(-1, MRVDbMan_FindNById(row, 12));
    EXPECT_EQ(-1, MRVDbMan_FindNById(row, 0));
    MRVDbMan_DisposeEnum(&row);
    EXPECT_EQ(nullptr, row);

    row = MRVDbMan_CopyDocEnumForKwd(10);
    ASSERT_NE(nullptr, row);
    ASSERT_EQ(2, MRVDbMan_GetEnumLength(row));
    EXPECT_EQ(1, MRVDbMan_GetNthItemId(row, 0));
    EXPECT_EQ(1, MRVDbMan_IsNthItemTitle(row, 0));
    EXPECT_EQ(3, MRVDbMan_GetNthItemId(row, 1));
    MRVDbMan_DisposeEnum(&row);
    EXPECT_EQ(nullptr, MRVDbMan_CopyDocEnumForKwd(0));
    EXPECT_EQ(nullptr, MRVDbMan_CopyDocEnumForKwd(99));

    // Tables not open: no copies. In memory: the same rows.
    MRVDbMan_CloseDbTable();
    // Copying needs the table files, so it fails here although the index has not been unloaded
    // yet. MRVDbMan_IsLoaded reports the tables in memory, which an index opened with
    // MRVDbMan_Open does not provide.
    EXPECT_EQ(nullptr, MRVDbMan_CopyKwdEnumForDoc(3));
    EXPECT_EQ(0, MRVDbMan_IsLoaded());
    MRVDbMan_Unload();
    ASSERT_EQ(1, MRVDbMan_Load(path(".dix"), path(".kix")));
    EXPECT_EQ(1, MRVDbMan_IsLoaded());
    const uint32_t *mem = MRVDbMan_GetKwdEnumForDoc(3);
    ASSERT_NE(nullptr, mem);
    EXPECT_EQ(3, MRVDbMan_GetEnumLength(mem));
    EXPECT_EQ(13, MRVDbMan_GetNthItemId(mem, 0));
    MRVDbMan_DummyDisposeEnum(&mem);
    EXPECT_EQ(nullptr, mem);
    // A document without keywords has a row of length 0, not a null row; the check for non-null
    // keeps the two apart.
    EXPECT_EQ(0, MRVDbMan_GetEnumLength(MRVDbMan_GetKwdEnumForDoc(2)));
    EXPECT_NE(nullptr, MRVDbMan_GetKwdEnumForDoc(2));
    EXPECT_EQ(nullptr, MRVDbMan_GetDocEnumForKwd(0));
}

TEST_F(MRVDbManTest, StringsAndLookups) {
    // Starts at -1 so that the 0 expected below shows the call wrote to it.
    int exact = -1;
    const unsigned short *text = TestWide(u"pear");
    // Nothing loaded: the allowed-string test passes the text through.
    EXPECT_EQ(text, MRVDbMan_BestAllowedStr(text, 0, &exact));
    EXPECT_EQ(0, exact);
    EXPECT_EQ(nullptr, MRVDbMan_GetKwdString(10));
    ASSERT_NO_FATAL_FAILURE(open());

    EXPECT_EQ(u"tree", TestText(MRVDbMan_GetKwdString(13)));
    EXPECT_EQ(nullptr, MRVDbMan_GetKwdString(0));
    EXPECT_EQ(nullptr, MRVDbMan_GetKwdString(3));
    EXPECT_EQ(u"/docs/Empty.txt", TestText(MRVDbMan_GetDocDescription(2)));
    // Lookup by string respects case, and 0 means not found, which is why 0 is no valid keyword
    // id.
    EXPECT_EQ(14u, MRVDbMan_FindKwdId(TestWide(u"Apple")));
    EXPECT_EQ(0u, MRVDbMan_FindKwdId(TestWide(u"APPLE")));
    EXPECT_EQ(0u, MRVDbMan_FindKwdId(nullptr));
    EXPECT_EQ(4u, MRVDbMan_FindDocId(TestWide(u"/docs/Brand.txt")));
    EXPECT_EQ(1, MRVDbMan_IsKwdInDb(TestWide(u"leaf")));
    EXPECT_EQ(0, MRVDbMan_IsKwdInDb(TestWide(u"LEAF")));
    EXPECT_EQ(1, MRVDbMan_IsKwdInDbNoCase(TestWide(u"LEAF")));
    EXPECT_EQ(1, MRVDbMan_IsKwdInDbA("pear"));
    EXPECT_EQ(1, MRVDbMan_IsKwdInDbNoCaseA("PEAR"));
    EXPECT_EQ(1, MRVDbMan_IsDocDescriptionInDb(TestWide(u"/docs/Trees.txt")));
    EXPECT_EQ(0, MRVDbMan_IsDocDescriptionInDb(TestWide(u"tree")));
    // Pool order of the keyword strings; document ids are another space.
    const int leaf = MRVDbMan_FindAlphabeticIndexOfKwdId(11);
    const int pear = MRVDbMan_FindAlphabeticIndexOfKwdId(12);
    EXPECT_LT(leaf, pear);
    EXPECT_EQ(-1, MRVDbMan_FindAlphabeticIndexOfKwdId(0));
    EXPECT_EQ(-1, MRVDbMan_FindAlphabeticIndexOfKwdId(2));

    // Best case: exact form, else the lower-case form; prefix search.
    const struct {
        std::u16string text;
        int prefix;
        const char16_t *found;  // null: none
        // Tells whether the text matched in its own case, not whether the whole word was given:
        // "pe" finds "pear" with 1, "PE" finds it through "pe" with 0. Without the prefix flag
        // "pea" finds nothing.
        int exact;
    } cases[] = {{u"Apple", 0, u"Apple", 1}, {u"TREE", 0, u"tree", 0}, {u"pea", 0, nullptr, 0},
                 {u"pe", 1, u"pear", 1},     {u"PE", 1, u"pear", 0},   {u"zz", 1, nullptr, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const unsigned short *found = MRVDbMan_BestAllowedStr(TestWide(c.text), c.prefix, &exact);
        if (c.found == nullptr) {
            EXPECT_EQ(nullptr, found);
        } else {
            ASSERT_NE(nullptr, found);
            EXPECT_EQ(std::u16string(c.found), TestText(found));
        }
        EXPECT_EQ(c.exact, exact);
    }
}

TEST_F(MRVDbManTest, OpenRefusesWhileOpenAndFailsWhole) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Kept to show that the refused second open leaves the first index in place.
    MRVDb *doc = MRVDbMan_GetCurrentDocDbHandle();
    EXPECT_EQ(0, MRVDbMan_Open(path(".dix"), path(".kix")));
    EXPECT_EQ(doc, MRVDbMan_GetCurrentDocDbHandle());
    EXPECT_EQ(1, MRVDbMan_IsOpen());
    MRVDbMan_Close();
    EXPECT_EQ(0, MRVDbMan_IsOpen());
    EXPECT_EQ(0, MRVDbMan_GetKwdCountForDoc(1));
    // The keyword index missing: nothing stays loaded.
    EXPECT_EQ(0, MRVDbMan_Open(path(".dix"), path(".nix")));
    // The document index exists and could be read, so a null handle here shows that it was let go
    // when the keyword index failed.
    EXPECT_EQ(nullptr, MRVDbMan_GetCurrentDocDbHandle());
    EXPECT_EQ(0, MRVDbMan_Open(path(".dix"), nullptr));
    // One table missing: neither stays open.
    EXPECT_EQ(0, MRVDbMan_OpenDbTable(path(".dtb"), path(".xtb")));
    // Disposing of a null handle must simply return.
    MRVDbMan_DisposeMrvDbHandle(nullptr);
}

}  // namespace
