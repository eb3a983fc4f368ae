// Tests of CStrTranslate (MapCommon/StrTranslate.cpp): copies share one
// table until one of them changes, every changing method makes its data
// private first, the empty block serves every empty object, loads and
// unloads, and changes that cannot get private data when memory runs out.
#include "MapCommon/StrTranslate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

namespace {

typedef TestWide W;

// Null becomes a visible marker, so a missing string shows up as a readable mismatch and never
// reaches TestText.
std::u16string text(const unsigned short *p) { return p != nullptr ? TestText(p) : u"<null>"; }

typedef std::vector<std::pair<std::u16string, std::u16string>> Pairs;

// Every pair, with "*" after a marked pair's source.
Pairs pairsOf(const CStrTranslate &t) {
    Pairs pairs;
    for (int i = 0; i < t.ItemCount(); ++i) {
        std::u16string source = text(t.GetSrcStrAt(i));
        // The mark is part of the compared text, so one EXPECT_EQ on Pairs checks strings, order
        // and flags together: the second pair of sample() reads "b*", "2".
        if (t.IsFlagSetAt(i)) source += u"*";
        pairs.emplace_back(source, text(t.GetDestStrAt(i)));
    }
    return pairs;
}

// Serializing clears the changed flag of t, hence the non-const reference. The check is an EXPECT
// because a gtest ASSERT cannot be used in a function that returns a value.
std::string serialized(CStrTranslate &t) {
    CFSStreamBuffer buffer;
    EXPECT_EQ(0, t.Serialize(buffer));
    return TestBufferBytes(buffer);
}

// A table with the pairs a->1, b->2 (marked), c->3, changed flag set.
CStrTranslate sample() {
    CStrTranslate t;
    t.Add(W(u"a"), W(u"1"), 0);
    t.Add(W(u"b"), W(u"2"), 0);
    t.Add(W(u"c"), W(u"3"), 0);
    // Index 1 is "b", as pairs keep the order in which they were added.
    t.SetFlagAt(1, 1);
    return t;
}

TEST(StrTranslate, EmptyObjectsShareOneEmptyTable) {
    CStrTranslate a, b;
    // The typed null selects the constructor that takes a pointer to another CStrTranslate.
    CStrTranslate c(static_cast<const CStrTranslate *>(nullptr));
    // This has to be an ASSERT: three null handles would also compare equal below.
    ASSERT_NE(nullptr, a.GetStrTransHandle());
    EXPECT_EQ(a.GetStrTransHandle(), b.GetStrTransHandle());
    EXPECT_EQ(a.GetStrTransHandle(), c.GetStrTransHandle());
    EXPECT_EQ(0, a.ItemCount());
    EXPECT_EQ(nullptr, a[W(u"x")]);

    // A change gives the object a table of its own; the empty one stays empty.
    EXPECT_EQ(0, a.Add(W(u"x"), W(u"y"), 0));
    EXPECT_NE(a.GetStrTransHandle(), b.GetStrTransHandle());
    EXPECT_EQ(0, b.ItemCount());
    // A new object is made after the change to show that the table handed to later objects is
    // untouched, not only the one b holds.
    EXPECT_EQ(0, CStrTranslate().ItemCount());
    EXPECT_EQ(u"y", text(a[W(u"x")]));
}

TEST(StrTranslate, CopiesShareUntilOneChanges) {
    CStrTranslate original = sample();
    CStrTranslate copy(original);
    CStrTranslate byPointer(&original);
    CStrTranslate assigned;
    // Assigning to an object that already exists goes through operator=; an initializer would only
    // test the copy constructor again.
    assigned = original;
    EXPECT_EQ(original.GetStrTransHandle(), copy.GetStrTransHandle());
    EXPECT_EQ(original.GetStrTransHandle(), byPointer.GetStrTransHandle());
    EXPECT_EQ(original.GetStrTransHandle(), assigned.GetStrTransHandle());
    assigned = assigned;  // self-assignment keeps the sharing
    EXPECT_EQ(original.GetStrTransHandle(), assigned.GetStrTransHandle());

    // Besides splitting the data, this leaves copy as the sole owner of its new table, which the
    // in-place check at the end depends on.
    copy.Add(W(u"d"), W(u"4"), 0);
    EXPECT_NE(original.GetStrTransHandle(), copy.GetStrTransHandle());
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"b*", u"2"}, {u"c", u"3"}}), pairsOf(original));
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"b*", u"2"}, {u"c", u"3"}, {u"d", u"4"}}), pairsOf(copy));
    // The others still share the original.
    EXPECT_EQ(original.GetStrTransHandle(), byPointer.GetStrTransHandle());
    // A sole owner changes in place.
    _StrTrans *own = copy.GetStrTransHandle();
    copy.RemoveAt(0);
    EXPECT_EQ(own, copy.GetStrTransHandle());
}

TEST(StrTranslate, EveryChangeMakesTheDataPrivateFirst) {
    TestTempFolder folder;
    std::string csv = folder.file("m.csv");
    std::string saved = folder.file("m.str");
    ASSERT_TRUE(TestWriteFile(csv, "x,y\n"));
    {
        CStrTranslate other;
        other.Add(W(u"q"), W(u"r"), 0);
        ASSERT_EQ(0, other.Save(TestWidePath(saved), nullptr, 0));
    }
    // The serialized table is kept as plain bytes, so the Deserialize case can fill a fresh buffer
    // from it.
    std::string stream;
    {
        CStrTranslate other;
        other.Add(W(u"s"), W(u"t"), 0);
        stream = serialized(other);
    }
    // The Merge case captures this by reference, so it must stay alive until the loop is done.
    CStrTranslate merged;
    merged.Add(W(u"m"), W(u"n"), 0);

    // One row for each changing method. std::function lets lambdas with and without captures share
    // the array; a new method that changes the table needs a row here.
    struct Case {
        const char *what;
        std::function<void(CStrTranslate &)> change;
    } const cases[] = {
        {"Add", [](CStrTranslate &t) { t.Add(W(u"d"), W(u"4"), 0); }},
        {"RemoveAt", [](CStrTranslate &t) { t.RemoveAt(0); }},
        {"RemoveAll", [](CStrTranslate &t) { t.RemoveAll(); }},
        {"RemoveAllWithFlag", [](CStrTranslate &t) { t.RemoveAllWithFlag(); }},
        {"SetDestStrAt", [](CStrTranslate &t) { t.SetDestStrAt(0, W(u"one")); }},
        {"ReplaceAt", [](CStrTranslate &t) { t.ReplaceAt(0, W(u"z"), nullptr, nullptr); }},
        {"SetFlagAt", [](CStrTranslate &t) { t.SetFlagAt(0, 1); }},
        {"SetFlagAll", [](CStrTranslate &t) { t.SetFlagAll(); }},
        {"ClearFlagAll", [](CStrTranslate &t) { t.ClearFlagAll(); }},
        {"ClearChangeFlag", [](CStrTranslate &t) { t.ClearChangeFlag(); }},
        {"Merge", [&](CStrTranslate &t) { t.Merge(merged); }},
        {"ImportFromTextFile", [&](CStrTranslate &t) { t.ImportFromTextFile(TestWidePath(csv)); }},
        {"ImportFromTextFile 8-bit", [&](CStrTranslate &t) { t.ImportFromTextFile(csv.c_str()); }},
        {"Load", [&](CStrTranslate &t) { t.Load(TestWidePath(saved), nullptr, 0); }},
        {"Unload", [](CStrTranslate &t) { t.Unload(); }},
        {"Deserialize",
         [&](CStrTranslate &t) {
             CFSStreamBuffer buffer;
             // The buffer is filled by hand: ask for a block of the full size, copy the bytes in,
             // then end the session with the number of bytes written.
             void *block = buffer.BeginBufferSession((int)stream.size());
             memcpy(block, stream.data(), stream.size());
             buffer.EndBufferSession((int)stream.size());
             t.Deserialize(buffer);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new pair of objects, since the change before it has already
        // ended the sharing.
        CStrTranslate original = sample();
        CStrTranslate copy(original);
        _StrTrans *shared = original.GetStrTransHandle();
        // The result is ignored here; what counts is whose table was touched.
        c.change(copy);
        // This also holds for Unload, which leaves copy with a null handle.
        EXPECT_NE(shared, copy.GetStrTransHandle());
        EXPECT_EQ(shared, original.GetStrTransHandle());
        EXPECT_EQ((Pairs{{u"a", u"1"}, {u"b*", u"2"}, {u"c", u"3"}}), pairsOf(original));
        // The pairs would not reveal a ClearChangeFlag that reached the shared table; the changed
        // flag of original does.
        EXPECT_EQ(1, original.IsChanged());
    }
}

TEST(StrTranslate, ReadingAndCompactionDoNotCopy) {
    CStrTranslate original = sample();
    // The removal comes before the copy is made, because a change afterwards would end the
    // sharing. It leaves "b" at index 0 and "c" at index 1.
    original.RemoveAt(0);
    CStrTranslate copy(original);
    _StrTrans *shared = original.GetStrTransHandle();
    int exact = 0, found = 0;
    EXPECT_EQ(0, copy.FindSrcStrIndex(W(u"B"), 0, 1));
    // The only "b" is at index 0, so searching on from there finds nothing.
    EXPECT_EQ(-1, copy.FindNextSrcStrIndex(W(u"b"), 0, 0, 1));
    EXPECT_EQ(1, copy.FindIndexBestCase(W(u"C"), &exact, nullptr));
    EXPECT_EQ(1, copy.FindSrcIndexForScroll(W(u"c"), &found));
    EXPECT_EQ(1, found);
    EXPECT_EQ(1, copy.FindIndexByDestStrSlow(W(u"3"), 1));
    EXPECT_EQ(u"2", text(copy.GetDestStrForSrcStr(W(u"B"), 0)));
    EXPECT_EQ(u"3", text(copy[W(u"c")]));
    // operator[] respects case: "c" is found and "C" is not, while the GetDestStrForSrcStr call
    // above matches "B" to "b".
    EXPECT_EQ(nullptr, copy[W(u"C")]);
    // Compaction works on the shared table itself, so the pairs are read through original at the
    // end to show that they survive for every sharer.
    EXPECT_EQ(1, copy.Defrag());
    EXPECT_EQ(1, copy.FreeUnusedSpaces());
    EXPECT_EQ(shared, copy.GetStrTransHandle());
    EXPECT_EQ((Pairs{{u"b*", u"2"}, {u"c", u"3"}}), pairsOf(original));
}

TEST(StrTranslate, SerializeWritesTheTable) {
    CStrTranslate t = sample();
    std::string bytes = serialized(t);
    EXPECT_EQ(0, t.IsChanged());
    CStrTranslate back;
    CFSStreamBuffer buffer;
    void *block = buffer.BeginBufferSession((int)bytes.size());
    memcpy(block, bytes.data(), bytes.size());
    buffer.EndBufferSession((int)bytes.size());
    // Success is 1 here, whereas Serialize reports it as 0.
    EXPECT_EQ(1, back.Deserialize(buffer));
    // Marks are not written to the stream: "b" comes back without its "*".
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}}), pairsOf(back));
    // An empty object writes the empty table.
    CStrTranslate empty;
    // The length is given because the bytes contain zeros; without it the string would end at the
    // first one and be empty.
    EXPECT_EQ(std::string("\0\0\0\0\0\0\0\0\x02\0\0\0\0\x02", 14), serialized(empty));
    EXPECT_EQ(0, empty.IsSerializable());
}

TEST(StrTranslate, AssignmentFromAHandleTakesACopy) {
    _StrTrans *h = Trans_CreateNewStrTransHandle();
    Trans_Add(h, W(u"k"), W(u"v"), 0);
    CStrTranslate t;
    // The test still owns h after this assignment and disposes of it at the end.
    t = h;
    EXPECT_NE(h, t.GetStrTransHandle());
    // A pair added to h after the assignment must not appear in t, which proves that the table was
    // copied and not just referenced.
    Trans_Add(h, W(u"l"), W(u"w"), 0);
    EXPECT_EQ((Pairs{{u"k", u"v"}}), pairsOf(t));
    // The handle already held changes nothing.
    _StrTrans *held = t.GetStrTransHandle();
    t = held;
    EXPECT_EQ(held, t.GetStrTransHandle());
    // Null gives the empty table.
    t = static_cast<_StrTrans *>(nullptr);
    EXPECT_EQ(CStrTranslate().GetStrTransHandle(), t.GetStrTransHandle());
    Trans_DisposeStrTransHandle(&h);
}

TEST(StrTranslate, LoadAndUnload) {
    TestTempFolder folder;
    std::string path = folder.file("t.str");
    {
        CStrTranslate t = sample();
        ASSERT_EQ(0, t.Save(TestWidePath(path), nullptr, 0));
        EXPECT_EQ(0, t.IsChanged());
    }
    CStrTranslate t;
    EXPECT_EQ(0, t.Load(TestWidePath(path), nullptr, 100));
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}}), pairsOf(t));

    // Unload leaves no table: changes fail until a load makes one.
    t.Unload();
    EXPECT_EQ(nullptr, t.GetStrTransHandle());
    EXPECT_EQ(0, t.ItemCount());
    EXPECT_EQ(-1, t.Add(W(u"x"), W(u"y"), 0));
    // When t loads again below, it gets a block of its own, so copy must still have a null handle
    // afterwards.
    CStrTranslate copy(t);  // shares the block without a table
    EXPECT_EQ(-1, copy.Add(W(u"x"), W(u"y"), 0));
    EXPECT_EQ(0, t.Load(TestWidePath(path), nullptr, 0));
    EXPECT_EQ(3, t.ItemCount());
    EXPECT_EQ(nullptr, copy.GetStrTransHandle());

    // A failed load puts the object back on the empty table.
    EXPECT_EQ(1, t.Load(TestWidePath(folder.file("none.str")), nullptr, 0));
    // Unlike after Unload, the object holds the shared empty table again, so the Add below
    // succeeds and returns index 0.
    EXPECT_EQ(CStrTranslate().GetStrTransHandle(), t.GetStrTransHandle());
    EXPECT_EQ(0, t.ItemCount());
    EXPECT_EQ(0, t.Add(W(u"x"), W(u"y"), 0));
}

TEST(StrTranslate, StreamsAndTextFiles) {
    TestTempFolder folder;
    std::string cfs = folder.file("v.cfs");
    std::string csv = folder.file("t.csv");
    CStrTranslate t = sample();
    {
        // The writing file is closed and gone before the same path is opened for reading.
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(cfs.c_str(), kCFSFileModeCreate));
        EXPECT_EQ(0, t.AppendStrTransStream(&file, "ABBR"));
        ASSERT_EQ(1, file.Close());
    }
    CFSFile file("Tavix");
    ASSERT_EQ(0, file.OpenA(cfs.c_str(), kCFSFileModeRead));
    CStrTranslate back;
    // Reading returns 1 on success, while the append above returns 0.
    EXPECT_EQ(1, back.ReadStrTransStream(&file, "ABBR"));
    EXPECT_EQ(3, back.ItemCount());
    file.Close();

    EXPECT_EQ(1, t.ExportToTextFile(csv.c_str(), 33));
    // Rows are separated by CR LF with none after the last, and the mark on "b" is not exported.
    EXPECT_EQ("a,1\r\nb,2\r\nc,3", TestReadFile(csv));
    // The wide-path overload writes the same file again, and the import below reads this second
    // export.
    EXPECT_EQ(1, t.ExportToTextFile(TestWidePath(csv), 33));
    CStrTranslate imported;
    EXPECT_EQ(1, imported.ImportFromTextFile(TestWidePath(csv)));
    EXPECT_EQ(3, imported.ItemCount());
}

TEST(StrTranslate, AChangeThatCannotCopyFailsAndKeepsSharing) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    // The failed copies are reported as assertions: the trace client makes
    // its once-only set-up here, while memory is there.
    Bbg_Init();
    CStrTranslate original = sample();
    CStrTranslate copy(original);
    CStrTranslate empty;
    // The strings are built while memory is there, so that inside the block only the calls under
    // test have to allocate.
    W d(u"d"), four(u"4");
    // Results go into a plain array and are checked after the block, because gtest may itself need
    // memory to report a failure.
    int rc[4];
    {
        TestNoMemory noMemory;
        rc[0] = copy.Add(d, four, 0);
        rc[1] = copy.ClearChangeFlag();
        // An empty object needs a table of its own before its first change, so this Add fails as
        // well.
        rc[2] = empty.Add(d, four, 0);
        rc[3] = copy.RemoveAt(0);
    }
    EXPECT_EQ(-1, rc[0]);
    // The failure value depends on the method: Add gives -1, as 0 is a valid index, while
    // ClearChangeFlag and RemoveAt give 0.
    EXPECT_EQ(0, rc[1]);
    EXPECT_EQ(-1, rc[2]);
    EXPECT_EQ(0, rc[3]);
    // Nobody lost or changed data; the copy still shares.
    EXPECT_EQ(original.GetStrTransHandle(), copy.GetStrTransHandle());
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"b*", u"2"}, {u"c", u"3"}}), pairsOf(copy));
    // The flag set by sample() is still there, so the failed ClearChangeFlag did not write to the
    // shared table.
    EXPECT_EQ(1, copy.IsChanged());
    EXPECT_EQ(0, empty.ItemCount());
}

}  // namespace
