// Tests of the string pool files and class (MapCommon/StringPool.cpp):
// saving and loading "StrPl" container files (a failed save must leave the
// previous file, the pool's name and its changed flag as they were), text
// import and export, and the copy-on-write sharing of CStringPool objects
// (a change to one copy never shows in another).
#include "MapCommon/StringPool.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSFunctions.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestFault.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

namespace {

typedef std::vector<std::u16string> Words;

// Turns each byte into one unit without decoding UTF-8, so it is right for ASCII only. That is
// enough for the temporary paths and decimal numbers passed in here; a path with other characters
// would come out as a different name.
std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Collects the strings in index order, so comparing two results checks the pool's sorted order as
// well as its contents.
Words wordsOf(_StrPool *h) {
    Words words;
    for (int i = 0; i < StrPl_GetItemCount(h); ++i)
        words.push_back(TestText(StrPl_GetStringAt(h, i)));
    return words;
}

Words wordsOf(const CStringPool &pool) {
    Words words;
    for (int i = 0; i < pool.GetItemCount(); ++i) words.push_back(TestText(pool[i]));
    return words;
}

// The capital-letter flag of each string in index order; it lets a test compare what a loaded pool
// knows about its strings, beyond the text itself.
std::vector<int> capitalsOf(_StrPool *h) {
    std::vector<int> flags;
    for (int i = 0; i < StrPl_GetItemCount(h); ++i) flags.push_back(StrPl_HasCapitalCharAt(h, i));
    return flags;
}

// Inserts in the order given, and the pool does the sorting. The caller owns the handle and must
// dispose of it. Each TestUnits temporary dies at the end of its statement, so nothing may rely on
// that buffer after StrPl_Insert returns.
_StrPool *newPool(const Words &words) {
    _StrPool *h = StrPl_CreateNewStringPoolHandle();
    for (const std::u16string &w : words) StrPl_Insert(h, TestUnits(w).data(), nullptr, nullptr);
    return h;
}

// The object form of newPool: it goes through operator+=, so the result is an unfrozen pool with
// its change flag set. The copy-on-write tests count on both.
CStringPool poolOf(const Words &words) {
    CStringPool pool;
    for (const std::u16string &w : words) pool += TestUnits(w).data();
    return pool;
}

// The members are initialised in the order they are declared: path needs folder, and wpath needs
// path. Reordering them would use an object before it is constructed.
class StringPoolFiles : public ::testing::Test {
protected:
    TestTempFolder folder;
    std::string path = folder.file("words.stp");
    std::vector<unsigned short> wpath = TestUnits(widen(path));
    // A failed ASSERT leaves a test at once, possibly with a fault still armed. Clearing here
    // keeps that fault from striking the next test.
    void TearDown() override { PlatFile_ClearFaults(); }
};

// ---------------------------------------------------------------------------
// Container files

TEST_F(StringPoolFiles, SaveAndLoadRoundTrip) {
    // The words mix capitals, two spellings of one word and a letter outside ASCII, so order,
    // capital flags and 16-bit text are all exercised by the round trip.
    _StrPool *h = newPool({u"Zebra", u"apple", u"Apple", u"\u00e9clair"});
    ASSERT_EQ(0, StrPl_SaveStringPool(wpath.data(), nullptr, 0, h));
    // The save was given a null signature and version 0; the file must then carry the defaults
    // "StrPl" and 100.
    EXPECT_EQ(1, CFS_IsFileSigAndVerOKA(path.c_str(), "StrPl", 100));
    EXPECT_EQ(u"words.stp", TestText(StrPl_GetName(h)));
    // Only the length is checked here, because the text depends on the time of the save. The exact
    // text is compared below with the stamp that the loaded pool reports.
    EXPECT_EQ(19u, TestText(StrPl_GetTimeStamp(h)).size());
    EXPECT_EQ(0, StrPl_IsChanged(h));

    // A null handle asks the load to create the pool; the second load further down passes an
    // existing one instead.
    _StrPool *loaded = nullptr;
    ASSERT_EQ(0, StrPl_LoadStringPool(wpath.data(), "", 100, &loaded));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(wordsOf(h), wordsOf(loaded));
    EXPECT_EQ(capitalsOf(h), capitalsOf(loaded));
    EXPECT_EQ(u"words.stp", TestText(StrPl_GetName(loaded)));
    EXPECT_EQ(TestText(StrPl_GetTimeStamp(h)), TestText(StrPl_GetTimeStamp(loaded)));
    EXPECT_EQ(0, StrPl_IsChanged(loaded));

    // An existing pool is refilled; the caller's signature and version.
    ASSERT_EQ(0, StrPl_SaveStringPool(wpath.data(), "Custom", 7, h));
    EXPECT_EQ(1, CFS_IsFileSigAndVerOKA(path.c_str(), "Custom", 7));
    // Remembers the address to show that the refill reuses the same handle. The load asks for
    // version 0 although the file has version 7, so 0 accepts whatever version is stored.
    _StrPool *before = loaded;
    ASSERT_EQ(0, StrPl_LoadStringPool(wpath.data(), "Custom", 0, &loaded));
    EXPECT_EQ(before, loaded);
    EXPECT_EQ(wordsOf(h), wordsOf(loaded));
    // Unloading takes the address of the handle so that it can set the caller's pointer to null as
    // well.
    StrPl_UnloadStringPool(&loaded);
    EXPECT_EQ(nullptr, loaded);
    StrPl_DisposeStringPoolHandle(&h);

    // Code 7 reports arguments that cannot be used, here a null path.
    EXPECT_EQ(7, StrPl_SaveStringPool(nullptr, nullptr, 0, h));
    _StrPool *empty = StrPl_CreateNewStringPoolHandle();
    // Path and pool are both usable in this call, so the 7 can come only from the signature, which
    // is 36 characters long.
    EXPECT_EQ(7,
              StrPl_SaveStringPool(wpath.data(), "a signature far longer than 31 bytes", 0, empty));
    StrPl_DisposeStringPoolHandle(&empty);
}

TEST_F(StringPoolFiles, LoadFailuresDisposeTheHandle) {
    _StrPool *h = newPool({u"one", u"two"});
    // Saved with version 5, so that asking for 6 in the table is a mismatch while the load of 5 at
    // the end still succeeds.
    ASSERT_EQ(0, StrPl_SaveStringPool(wpath.data(), nullptr, 5, h));
    StrPl_DisposeStringPoolHandle(&h);

    // A container whose STRING_POOL stream is damaged (a string out of order).
    std::string damaged = folder.file("damaged.stp");
    {
        CFSFile file("StrPl");
        ASSERT_EQ(0, file.OpenA(damaged.c_str(), kCFSFileModeCreate));
        // FILE_INFO is written properly, which leaves the pool stream as the only reason for the
        // load to fail.
        ASSERT_EQ(0, CFS_AppendFileInfoStream(&file, "FILE_INFO", TestUnits(u"damaged.stp").data(),
                                              nullptr));
        // The last eight bytes hold "b" and then "a", each as a 16-bit unit followed by a 0 unit.
        // A pool keeps its strings sorted, so this order must be rejected.
        const unsigned char body[] = {2, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 'b', 0, 0, 0, 'a', 0, 0, 0};
        // A fatal failure inside the helper returns only from the helper; the macro makes it end
        // this test too, before a half-built file is used.
        ASSERT_NO_FATAL_FAILURE(
            TestAppendStream(file, "STRING_POOL", std::string(body, body + sizeof body)));
        ASSERT_EQ(1, file.Close());
    }
    // A container without FILE_INFO.
    std::string bare = folder.file("bare.stp");
    {
        _StrPool *p = newPool({u"x"});
        CFSFile file("StrPl");
        ASSERT_EQ(0, file.OpenA(bare.c_str(), kCFSFileModeCreate));
        // Writes just the pool's stream into the container. Nothing adds FILE_INFO, while the
        // stream itself comes from a sound pool.
        ASSERT_EQ(0, StrPl_AppendStringPoolStream(&file, nullptr, p));
        ASSERT_EQ(1, file.Close());
        StrPl_DisposeStringPoolHandle(&p);
    }

    // Code 1 stands for a file that is not there, and code 2 for one that exists but is not
    // accepted: wrong version, wrong signature, damaged or incomplete.
    struct Case {
        const char *what;
        std::string file;
        const char *signature;
        unsigned version;
        int rc;
    } const cases[] = {
        {"missing file", folder.file("missing.stp"), nullptr, 0, 1},
        {"other version", path, nullptr, 6, 2},
        {"other signature", path, "IDStrPl", 0, 2},
        {"damaged pool stream", damaged, nullptr, 0, 2},
        {"no FILE_INFO", bare, nullptr, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every round needs a new pool, because a failed load disposes of the one it is given and
        // sets the pointer to null. A caller must not expect its old strings to survive a failed
        // load.
        _StrPool *existing = newPool({u"kept?"});
        EXPECT_EQ(c.rc, StrPl_LoadStringPool(TestUnits(widen(c.file)).data(), c.signature,
                                             c.version, &existing));
        EXPECT_EQ(nullptr, existing);
    }
    _StrPool *loaded = nullptr;
    // The refused loads must not have harmed the file: with the right version it still opens. The
    // two calls that follow pass a null path and then no place for the result, and both give 2.
    EXPECT_EQ(0, StrPl_LoadStringPool(wpath.data(), nullptr, 5, &loaded));
    EXPECT_EQ((Words{u"one", u"two"}), wordsOf(loaded));
    StrPl_DisposeStringPoolHandle(&loaded);
    EXPECT_EQ(2, StrPl_LoadStringPool(nullptr, nullptr, 0, &loaded));
    EXPECT_EQ(2, StrPl_LoadStringPool(wpath.data(), nullptr, 0, nullptr));
}

TEST_F(StringPoolFiles, FailedSaveLeavesThePreviousFileAndThePool) {
    _StrPool *first = newPool({u"first"});
    ASSERT_EQ(0, StrPl_SaveStringPool(wpath.data(), nullptr, 0, first));
    StrPl_DisposeStringPoolHandle(&first);
    // The bytes of a good save, kept for comparison after each failure. Comparing the whole file
    // also catches a change that would still load.
    const std::string previous = TestReadFile(path);

    // Large enough that the pool's stream is written in several writes.
    Words many;
    // "word0" to "word2999" come to 22890 units, or 45780 bytes at two bytes a unit. With a short
    // pool the faults on the second and fourth write might never be reached.
    for (int i = 0; i < 3000; ++i) many.push_back(u"word" + widen(std::to_string(i)));
    _StrPool *h = newPool(many);
    const TestFileFault cases[] = {
        {"first write", kPlatFileOpWrite, 1, ENOSPC}, {"second write", kPlatFileOpWrite, 2, ENOSPC},
        {"fourth write", kPlatFileOpWrite, 4, EIO},   {"flush", kPlatFileOpFlush, 1, EIO},
        {"close", kPlatFileOpClose, 1, EIO},          {"rename", kPlatFileOpRename, 1, EACCES},
    };
    for (const TestFileFault &c : cases) {
        SCOPED_TRACE(c.what);
        // The same pool goes through all the rounds, so this also confirms that the previous
        // failure did not clear its change flag.
        ASSERT_EQ(1, StrPl_IsChanged(h));
        PlatFile_InjectFault(c.op, c.nth, c.err);
        EXPECT_NE(0, StrPl_SaveStringPool(wpath.data(), nullptr, 0, h));
        // Cleared before the checks and before the next round, so that a fault which was not
        // reached cannot carry over into a later save.
        PlatFile_ClearFaults();
        EXPECT_EQ(previous, TestReadFile(path));
        // A failed save must also remove whatever it had written so far, not just leave the old
        // file alone.
        EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty());
        EXPECT_EQ(1, StrPl_IsChanged(h));
        // The pool has never been saved successfully, so its name must still be empty. A name set
        // too early would show up here as "words.stp".
        EXPECT_EQ(u"", TestText(StrPl_GetName(h)));
    }
    // The pool that failed six times now saves without being rebuilt, and the reload shows that
    // its strings came through intact.
    ASSERT_EQ(0, StrPl_SaveStringPool(wpath.data(), nullptr, 0, h));
    EXPECT_EQ(0, StrPl_IsChanged(h));
    _StrPool *loaded = nullptr;
    ASSERT_EQ(0, StrPl_LoadStringPool(wpath.data(), nullptr, 0, &loaded));
    EXPECT_EQ(wordsOf(h), wordsOf(loaded));
    StrPl_DisposeStringPoolHandle(&loaded);
    StrPl_DisposeStringPoolHandle(&h);
}

// ---------------------------------------------------------------------------
// Text files

TEST_F(StringPoolFiles, TextImportTable) {
    std::string longLine(300, 'q');
    struct Case {
        const char *what;
        // Entries with 0 bytes give the length explicitly, since a std::string built from a plain
        // literal would stop at the first 0.
        std::string bytes;
        // Listed in pool order, not file order: "b\n\na\nb\n" gives a, b, with the empty line
        // skipped and the second b dropped. In the long-line case "q" comes first because it is a
        // prefix of the 254-unit string.
        Words words;
    } const cases[] = {
        {"empty lines and duplicates", "b\n\na\nb\n", {u"a", u"b"}},
        {"line ends of every kind", "x\r\ny\rz", {u"x", u"y", u"z"}},
        {"UTF-16LE with a mark",
         std::string("\xFF\xFE"
                     "B\0\n\0a\0",
                     8),
         {u"a", u"B"}},
        {"UTF-8 with a mark",
         "\xEF\xBB\xBF"
         "\xC3\xA9t\xC3\xA9\n",
         {u"\u00e9t\u00e9"}},
        {"a long line keeps 254 units", longLine + "\nq", {u"q", widen(longLine.substr(0, 254))}},
        {"a line beginning with a 0 unit",
         std::string("\xFF\xFE"
                     "a\0\n\0\0\0b\0",
                     10),
         {u"a"}},
        {"nothing", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = folder.file("in.txt");
        ASSERT_TRUE(TestWriteFile(file, c.bytes));
        // The old string must be gone after each import: importing replaces the contents and does
        // not add to them. An empty file therefore counts as success and leaves an empty pool.
        _StrPool *h = newPool({u"old"});
        EXPECT_EQ(1, StrPl_ImportFromTextFile(h, file.c_str()));
        EXPECT_EQ(c.words, wordsOf(h));
        EXPECT_EQ(1, StrPl_CheckIntegrity(h));
        StrPl_DisposeStringPoolHandle(&h);
    }

    _StrPool *h = newPool({u"old"});
    // Unlike a failed StrPl_LoadStringPool, a failed text import keeps the pool and its strings.
    EXPECT_EQ(0, StrPl_ImportFromTextFileW(h, TestUnits(widen(folder.file("missing.txt"))).data()));
    EXPECT_EQ(Words{u"old"}, wordsOf(h));
    ASSERT_TRUE(TestWriteFile(folder.file("in.txt"), "new\n"));
    // The file exists and is readable now, so the refusal can only come from the pool being
    // frozen.
    StrPl_SetMutable(h, 0);
    EXPECT_EQ(0, StrPl_ImportFromTextFile(h, folder.file("in.txt").c_str()));
    EXPECT_EQ(Words{u"old"}, wordsOf(h));
    // Thawed again so that the refusals below are due to the path and not to the frozen pool.
    StrPl_SetMutable(h, 1);
    // An 8-bit path that does not fit the conversion buffer is refused.
    std::string longPath = folder.path() + "/" + std::string(600, 'p');
    EXPECT_EQ(0, StrPl_ImportFromTextFile(h, longPath.c_str()));
    EXPECT_EQ(0, StrPl_ImportFromTextFile(h, "\xFF\xFE invalid UTF-8"));
    EXPECT_EQ(0, StrPl_ImportFromTextFile(h, nullptr));
    StrPl_DisposeStringPoolHandle(&h);
}

TEST_F(StringPoolFiles, TextExportWritesEveryStringAndReadsBack) {
    _StrPool *h = newPool({u"Zebra", u"apple", u"\u00e9t\u00e9"});
    std::string file = folder.file("out.txt");
    ASSERT_EQ(1, StrPl_ExportToTextFile(h, file.c_str(), 1 + 32));
    // The line break stands between the strings, with none after the last one. Code 1 + 32 is
    // UTF-8 without a mark, so the file starts directly with the text.
    EXPECT_EQ("apple\r\nZebra\r\n\xC3\xA9t\xC3\xA9", TestReadFile(file));

    // The import is not told the encoding; it has to recognise each form from the file itself.
    for (int encoding : {1, 2, 4, 8, 16}) {
        SCOPED_TRACE(encoding);
        ASSERT_EQ(1, StrPl_ExportToTextFileW(h, TestUnits(widen(file)).data(), encoding));
        _StrPool *back = StrPl_CreateNewStringPoolHandle();
        ASSERT_EQ(1, StrPl_ImportFromTextFile(back, file.c_str()));
        EXPECT_EQ(wordsOf(h), wordsOf(back));
        StrPl_DisposeStringPoolHandle(&back);
    }
    // A frozen pool exports too.
    StrPl_SetMutable(h, 0);
    EXPECT_EQ(1, StrPl_ExportToTextFile(h, file.c_str(), 1));

    // Lost lines are a failure, whether the write or the close loses them.
    for (PlatFileOp op : {kPlatFileOpWrite, kPlatFileOpClose}) {
        // Encoding 1 begins with a mark, which goes out as the first write. Failing the second
        // write therefore hits the strings.
        PlatFile_InjectFault(op, op == kPlatFileOpWrite ? 2 : 1, ENOSPC);
        EXPECT_EQ(0, StrPl_ExportToTextFile(h, file.c_str(), 1));
        PlatFile_ClearFaults();
    }
    EXPECT_EQ(0, StrPl_ExportToTextFile(h, folder.file("no/such/folder.txt").c_str(), 1));
    // Code 3 combines two encodings and is refused, although the path is fine.
    EXPECT_EQ(0, StrPl_ExportToTextFile(h, file.c_str(), 3));
    StrPl_DisposeStringPoolHandle(&h);
}

// ---------------------------------------------------------------------------
// CStringPool

TEST(CStringPool, EmptyObjectsShareTheEmptyBlock) {
    CStringPool a, b;
    // Operator== tells whether two objects share one block, not whether their strings match:
    // further down, a copy that is merely frozen compares as different.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(1, a.IsMutable());
    EXPECT_EQ(0, a.GetItemCount());
    EXPECT_EQ(1, a.IsSerializable());
    EXPECT_EQ(1, a.SetMutable(1));  // already mutable: nothing copied
    EXPECT_TRUE(a == b);
    CFSStreamBuffer buffer;
    EXPECT_EQ(0, a.Serialize(buffer));
    EXPECT_EQ(9u, buffer.GetLength());

    // The first change gives a its own block. Were the shared empty block written to instead, "x"
    // would appear in b and in other empty objects.
    a += "x";
    EXPECT_FALSE(a == b);
    EXPECT_EQ(Words{u"x"}, wordsOf(a));
    EXPECT_EQ(0, b.GetItemCount());
    // The cast picks the constructor, since a bare nullptr would fit both the CStringPool pointer
    // and the handle. A null source gives the shared empty block.
    CStringPool c(static_cast<const CStringPool *>(nullptr));
    EXPECT_TRUE(c == b);
}

TEST(CStringPool, CopiesShareUntilOneChanges) {
    CStringPool a = poolOf({u"Apple", u"pear"});
    CStringPool b(a);
    CStringPool c(&a);
    CStringPool d;
    d = a;
    EXPECT_TRUE(a == b && a == c && a == d);
    // Sharing goes down to the handle: all the objects return the same _StrPool, so changing it
    // directly would bypass the copy-on-write.
    EXPECT_EQ(a.GetStrPoolHandle(), d.GetStrPoolHandle());
    b += TestUnits(u"plum").data();
    EXPECT_FALSE(a == b);
    EXPECT_EQ((Words{u"Apple", u"pear"}), wordsOf(a));
    EXPECT_EQ((Words{u"Apple", u"pear", u"plum"}), wordsOf(b));
    EXPECT_TRUE(a == c && a == d);
    // Self-assignment must not release the block before taking it again.
    d = d;
    EXPECT_TRUE(a == d);
    // Here a gives up the old block while c and d still hold it, so their strings must stay valid.
    a = b;
    EXPECT_TRUE(a == b);
    EXPECT_EQ((Words{u"Apple", u"pear"}), wordsOf(c));

    // Removing an absent string does not copy.
    CStringPool e(c);
    e -= "absent";
    EXPECT_TRUE(e == c);
    e -= "pear";
    EXPECT_FALSE(e == c);
    EXPECT_EQ(Words{u"Apple"}, wordsOf(e));
    EXPECT_EQ((Words{u"Apple", u"pear"}), wordsOf(c));
}

TEST(CStringPool, EveryChangeMakesTheBlockPrivate) {
    TestTempFolder folder;
    std::string text = folder.file("in.txt");
    ASSERT_TRUE(TestWriteFile(text, "imported\n"));
    std::string saved = folder.file("saved.stp");
    {
        CStringPool source = poolOf({u"saved"});
        ASSERT_EQ(0, source.SaveStringPool(TestUnits(widen(saved)).data(), nullptr, 0));
    }
    CFSStreamBuffer stream;
    {
        CStringPool source = poolOf({u"streamed"});
        ASSERT_EQ(0, source.Serialize(stream));
    }
    // Keeps the bytes apart from the stream, so that the Deserialize case can fill a fresh buffer
    // and does not depend on this one's read position.
    const std::string streamBytes(static_cast<const char *>(stream.GetBufferPtr()),
                                  stream.GetLength());
    // Chosen so that each set operation really alters the pool Apple, apple, pear: merging adds
    // zebra, subtracting removes apple, and intersecting leaves only apple.
    CStringPool other = poolOf({u"apple", u"zebra"});

    struct Case {
        const char *what;
        // A std::function is needed because several of the lambdas capture local variables and so
        // cannot become plain function pointers.
        std::function<void(CStringPool &)> change;
    } const cases[] = {
        {"Insert", [](CStringPool &p) { p.Insert(TestUnits(u"new").data(), nullptr, nullptr); }},
        {"+= text", [](CStringPool &p) { p += "new"; }},
        {"-= text", [](CStringPool &p) { p -= TestUnits(u"Apple").data(); }},
        {"Remove", [](CStringPool &p) { p.Remove(0); }},
        {"RemoveAll", [](CStringPool &p) { p.RemoveAll(); }},
        {"Merge", [&](CStringPool &p) { p.Merge(other, 0); }},
        {"Substract", [&](CStringPool &p) { p.Substract(other, 0); }},
        {"Intersection", [&](CStringPool &p) { p.Intersection(other, 0); }},
        {"|=", [&](CStringPool &p) { p |= other; }},
        {"-=", [&](CStringPool &p) { p -= other; }},
        {"&=", [&](CStringPool &p) { p &= other; }},
        {"ImportFromTextFile", [&](CStringPool &p) { p.ImportFromTextFile(text.c_str()); }},
        {"LoadStringPool",
         [&](CStringPool &p) { p.LoadStringPool(TestUnits(widen(saved)).data(), nullptr, 0); }},
        {"UnloadStringPool", [](CStringPool &p) { p.UnloadStringPool(); }},
        {"Deserialize",
         [&](CStringPool &p) {
             CFSStreamBuffer buffer;
             // The session hands out room for the given number of bytes, and ending it with the
             // same number makes them the buffer's contents for Deserialize to read.
             void *block = buffer.BeginBufferSession((int)streamBytes.size());
             memcpy(block, streamBytes.data(), streamBytes.size());
             buffer.EndBufferSession((int)streamBytes.size());
             p.Deserialize(buffer);
         }},
        {"SetMutable", [](CStringPool &p) { p.SetMutable(0); }},
        {"SetAutoDefrag", [](CStringPool &p) { p.SetAutoDefrag(1); }},
        {"ClearChangeFlag", [](CStringPool &p) { p.ClearChangeFlag(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CStringPool a = poolOf({u"Apple", u"apple", u"pear"});
        // The change flag must be set beforehand, or the ClearChangeFlag case would have nothing
        // to clear and a leak into a would go unnoticed.
        ASSERT_EQ(1, a.IsChanged());
        CStringPool b(a);
        c.change(b);
        // This holds even for the cases that change no string, such as SetAutoDefrag: flags live
        // in the shared block too, so setting one needs a private copy.
        EXPECT_FALSE(a == b);
        EXPECT_EQ((Words{u"Apple", u"apple", u"pear"}), wordsOf(a));
        EXPECT_EQ(1, a.IsMutable());
        EXPECT_EQ(0, a.IsAutoDefragActive());
        EXPECT_EQ(1, a.IsChanged());
        EXPECT_EQ(1, a.HasCapitalCharAt(0));
    }
}

TEST(CStringPool, SetMutableOnASharedObject) {
    CStringPool a = poolOf({u"a"});
    CStringPool b(a);
    ASSERT_EQ(1, b.SetMutable(0));
    EXPECT_FALSE(a == b);
    EXPECT_EQ(0, b.IsMutable());
    EXPECT_EQ(1, a.IsMutable());
    // Adding to a frozen pool is ignored without an error here, so the contents stay as they were.
    b += "b";
    EXPECT_EQ(Words{u"a"}, wordsOf(b));
    CStringPool c(b);
    EXPECT_EQ(1, c.SetMutable(0));  // already frozen: still shared
    EXPECT_TRUE(c == b);
}

TEST(CStringPool, SetOperators) {
    CStringPool left = poolOf({u"Apple", u"banana"});
    CStringPool right = poolOf({u"apple", u"banana", u"cherry"});
    struct Case {
        // The results are computed while the table is built, before any check runs. The sets
        // compare by case: "Apple" and "apple" count as two strings, so left - right loses only
        // banana.
        const char *what;
        CStringPool result;
        Words words;
    } const cases[] = {
        {"+", left + right, {u"Apple", u"apple", u"banana", u"cherry"}},
        {"|", left | right, {u"Apple", u"apple", u"banana", u"cherry"}},
        {"-", left - right, {u"Apple"}},
        {"&", left & right, {u"banana"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.words, wordsOf(c.result));
        EXPECT_FALSE(c.result == left);
    }
    EXPECT_EQ((Words{u"Apple", u"banana"}), wordsOf(left));
    EXPECT_EQ((Words{u"apple", u"banana", u"cherry"}), wordsOf(right));
    CStringPool self(left);
    // Source and target are the same object in both operations. Merging must add no duplicates,
    // and subtracting must cope with the source shrinking as it goes, ending empty.
    self += self;
    EXPECT_EQ((Words{u"Apple", u"banana"}), wordsOf(self));
    self -= self;
    EXPECT_EQ(Words{}, wordsOf(self));
}

TEST(CStringPool, ReadingMethodsForward) {
    // The indexes used below follow from the sort order: Apple is 0, apple is 1 and apples is 2.
    CStringPool p = poolOf({u"Apple", u"apple", u"apples"});
    EXPECT_EQ(1, p[TestUnits(u"apple").data()]);
    EXPECT_EQ(0, p["Apple"]);
    // A lookup by text gives the index and respects case, so "APPLE" is absent and yields -1. The
    // FindIndex call below ignores case and reports 0, the lower of the two matches.
    EXPECT_EQ(-1, p["APPLE"]);
    EXPECT_EQ(0, p.FindIndex(TestUnits(u"APPLE").data(), 0, 1));
    EXPECT_EQ(1, p.IsInStringPoolA("apples"));
    EXPECT_EQ(1, p.IsInStrPoolNoCaseA("APPLES"));
    // All start at -1, a value none of the successful searches gives, so an output that was never
    // written shows up.
    int index = -1, next = -1, length = -1, exact = -1, lower = -1, found = -1;
    EXPECT_EQ(1, p.FindIndexInRange(TestUnits(u"app").data(), &index, 0, -1, 1, 1, 0));
    EXPECT_EQ(1, index);
    EXPECT_EQ(1, p.FindIndexNext(TestUnits(u"apple").data(), 0, &next, 0, 1));
    EXPECT_EQ(1, next);
    // Looks for the longest pool string that the given text begins with. Both apple (5 units) and
    // apples (6) fit "applesauce", so the answer is index 2 with length 6.
    EXPECT_EQ(1, p.FindIndexLongest(TestUnits(u"applesauce").data(), &index, 0, 0, &length));
    EXPECT_EQ(2, index);
    EXPECT_EQ(6, length);
    EXPECT_EQ(1, p.FindIndexWildSlow(TestUnits(u"*s").data(), &index, 1));
    EXPECT_EQ(2, index);
    EXPECT_EQ(1, p.FindNextWildSlow(TestUnits(u"a*").data(), 0, &next, 1));
    EXPECT_EQ(1, next);
    // "APPLE" is not in the pool as spelled; the two outputs receive the entries that differ only
    // in case, Apple at 0 and apple at 1.
    EXPECT_EQ(1, p.FindIndexBestCase(TestUnits(u"APPLE").data(), &exact, &lower));
    EXPECT_EQ(0, exact);
    EXPECT_EQ(1, lower);
    // The result is the place where the text would sort: "applea" falls after apple and before
    // apples, which is index 2. The separate output stays 0 because there is no match.
    EXPECT_EQ(2, p.FindIndexForScroll(TestUnits(u"applea").data(), &found));
    EXPECT_EQ(0, found);
}

TEST(CStringPool, CreateFromFileAndAssignmentFromHandle) {
    TestTempFolder folder;
    std::vector<unsigned short> path = TestUnits(widen(folder.file("p.stp")));
    _StrPool *h = newPool({u"b", u"A"});
    ASSERT_EQ(0, StrPl_SaveStringPool(path.data(), nullptr, 0, h));

    CStringPool *loaded = CStringPool::CreateFromFile(path.data(), nullptr, 0);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ((Words{u"A", u"b"}), wordsOf(*loaded));
    EXPECT_EQ(u"p.stp", TestText(loaded->GetName()));
    delete loaded;

    // A failed creation still returns an object, which the caller must delete. It has no pool, so
    // callers have to check the handle or IsSerializable, not the returned pointer.
    CStringPool *missing =
        CStringPool::CreateFromFile(TestUnits(u"/no/such/file").data(), nullptr, 0);
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(nullptr, missing->GetStrPoolHandle());
    EXPECT_EQ(0, missing->IsSerializable());
    EXPECT_EQ(0, missing->GetItemCount());
    EXPECT_EQ(0, missing->SetMutable(0));
    CStringPool empty;
    EXPECT_FALSE(*missing == empty);
    delete missing;
    // A null path is no failure of this kind: the result is an ordinary empty object on the shared
    // empty block.
    CStringPool *none = CStringPool::CreateFromFile(nullptr, nullptr, 0);
    ASSERT_NE(nullptr, none);
    EXPECT_TRUE(*none == empty);
    delete none;

    // A failed load leaves the object's own block without a pool.
    CStringPool p = poolOf({u"x"});
    // The copy is made before the failing load to show that only p loses its pool while q keeps
    // the block they shared.
    CStringPool q(p);
    EXPECT_EQ(1, p.LoadStringPool(TestUnits(u"/no/such/file").data(), nullptr, 0));
    EXPECT_EQ(nullptr, p.GetStrPoolHandle());
    EXPECT_EQ(Words{u"x"}, wordsOf(q));
    // An object left without a pool is not lost; a later successful load gives it one again.
    EXPECT_EQ(0, p.LoadStringPool(path.data(), nullptr, 0));
    EXPECT_EQ((Words{u"A", u"b"}), wordsOf(p));

    // Assigning a handle takes a copy of it.
    CStringPool r;
    r = h;
    EXPECT_NE(h, r.GetStrPoolHandle());
    EXPECT_EQ((Words{u"A", u"b"}), wordsOf(r));
    StrPl_Insert(h, TestUnits(u"c").data(), nullptr, nullptr);
    EXPECT_EQ((Words{u"A", u"b"}), wordsOf(r));
    _StrPool *held = r.GetStrPoolHandle();
    // Assigning the object's own handle must be recognised. Releasing the old pool first would
    // leave nothing to copy from.
    r = held;
    EXPECT_EQ(held, r.GetStrPoolHandle());
    r = static_cast<_StrPool *>(nullptr);
    EXPECT_TRUE(r == empty);
    // The handle got "c" after r was assigned, so this copy has three strings while r kept two.
    CStringPool s(h);
    EXPECT_EQ((Words{u"A", u"b", u"c"}), wordsOf(s));
    StrPl_DisposeStringPoolHandle(&h);

    CStringPool sized(4096);
    EXPECT_EQ(1, sized.IsSerializable());
    sized += "word";
    EXPECT_EQ(Words{u"word"}, wordsOf(sized));
}

TEST(CStringPool, ACopyThatCannotBeMadeLeavesBothObjects) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    CStringPool a = poolOf({u"a"});
    CStringPool b(a);
    // Prepared before memory is withheld, so that the only allocations to fail are those made by
    // the insert.
    std::vector<unsigned short> key = TestUnits(u"b");
    Bbg_Init();  // the trace client's first use allocates; not under test here
    int rc = -1;
    {
        TestNoMemory noMemory;
        // Inserting needs a private copy of the block first. That copy cannot be made, so the
        // insert returns 0 and b must go on sharing with a. The result is checked after the scope
        // ends, when memory is available again.
        rc = b.Insert(key.data(), nullptr, nullptr);
    }
    EXPECT_EQ(0, rc);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(Words{u"a"}, wordsOf(a));
}

}  // namespace
