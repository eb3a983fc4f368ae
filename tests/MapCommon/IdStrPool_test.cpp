// Tests of CIdStrPool (MapCommon/IdStrPool.cpp): copy-on-write sharing (a
// change to one copy never shows in another, and every changing method
// makes the block private), the flag setters that copy only when needed,
// unloading and loading, and the searches that exist only as methods.
#include "MapCommon/IdStrPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

namespace {

// Each char becomes one 16-bit unit with no decoding, so the result equals the input text only for
// ASCII.
std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// The pool as "id:string" in string order.
std::string dump(const CIdStrPool &p) {
    std::string out;
    for (int s = 0; s < p.GetItemCount(); ++s) {
        // The int index picks the overload that goes by position in string order. An unsigned
        // index would look the string up by ID instead, so s must stay an int.
        std::u16string w = TestText(p[s]);
        out +=
            std::to_string((int)p.GetIDAtStrIndex(s)) + ":" + std::string(w.begin(), w.end()) + " ";
    }
    return out;
}

// b:1 a:2 c:3 with the counter on.
void fill(CIdStrPool &p) {
    // A new pool reports recycling as on, so switching it off also gives the pool a non-default
    // flag that later tests can look for in copies and loaded pools. A failing ASSERT here leaves
    // only this helper, not the test that called it.
    ASSERT_EQ(1, p.SetIDRecyclable(0));
    for (const char16_t *w : {u"b", u"a", u"c"}) {
        ASSERT_EQ(1, p.Insert(TestUnits(w).data(), nullptr, nullptr, nullptr));
    }
}

TEST(CIdStrPool, ChangesNeverShowInACopy) {
    TestTempFolder folder;
    std::string textPath = folder.file("words.txt");
    ASSERT_TRUE(TestWriteFile(textPath, "7,seven\n"));
    CIdStrPool saved;
    fill(saved);
    std::u16string filePath = widen(folder.file("words.ids"));
    // The pointer goes into filePath's own buffer, so filePath must stay alive and unchanged while
    // the cases use it.
    const unsigned short *wFilePath = reinterpret_cast<const unsigned short *>(filePath.c_str());
    ASSERT_EQ(0, saved.SaveIdStrPool(wFilePath, nullptr, 0));
    CFSStreamBuffer stream;
    ASSERT_EQ(0, saved.Serialize(stream));
    // The length is passed explicitly because the serialized bytes may contain zeros, which would
    // otherwise end the string early.
    std::string bytes(static_cast<const char *>(stream.GetBufferPtr()), stream.GetLength());

    struct Case {
        const char *name;
        std::function<void(CIdStrPool &)> change;
        // False only skips the comparison of the dumps; it does not assert that they are equal.
        bool changesContent;  // the copy differs from the original afterwards
    } const cases[] = {
        {"Insert",
         [](CIdStrPool &p) { p.Insert(TestUnits(u"d").data(), nullptr, nullptr, nullptr); }, true},
        {"InsertWithId",
         [](CIdStrPool &p) {
             p.InsertWithId(TestUnits(u"d").data(), 9, nullptr, nullptr, nullptr, nullptr);
         },
         true},
        {"Remove", [](CIdStrPool &p) { p.Remove(2); }, true},
        {"RemoveAtStrIndex", [](CIdStrPool &p) { p.RemoveAtStrIndex(0); }, true},
        {"RemoveAll", [](CIdStrPool &p) { p.RemoveAll(); }, true},
        {"SetIdMaskAll", [](CIdStrPool &p) { p.SetIdMaskAll(0x80000000u); }, true},
        {"UnsetIdMackAll", [](CIdStrPool &p) { p.UnsetIdMackAll(1); }, false},
        {"SetIDRecyclable", [](CIdStrPool &p) { p.SetIDRecyclable(1); }, false},
        {"SetMutable", [](CIdStrPool &p) { p.SetMutable(1); }, false},
        {"ImportFromTextFile", [&](CIdStrPool &p) { p.ImportFromTextFile(textPath.c_str()); },
         true},
        {"LoadIdStrPool", [&](CIdStrPool &p) { p.LoadIdStrPool(wFilePath, nullptr, 0); }, false},
        {"UnloadIdStrPool", [](CIdStrPool &p) { p.UnloadIdStrPool(); }, true},
        {"Deserialize",
         [&](CIdStrPool &p) {
             // Each run fills a new stream from bytes. The session reserves the room first, and
             // the closing call states how many bytes were really written.
             CFSStreamBuffer in;
             void *block = in.BeginBufferSession((int)bytes.size());
             memcpy(block, bytes.data(), bytes.size());
             in.EndBufferSession((int)bytes.size());
             p.Deserialize(in);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CIdStrPool original;
        fill(original);
        CIdStrPool copy(original);
        CIdStrPool third;
        // All three objects now hold one block, two of them through the copy constructor and one
        // through assignment, so both ways of sharing are tested.
        third = copy;
        EXPECT_TRUE(copy == original);
        EXPECT_TRUE(third == original);
        c.change(copy);
        // Equality here means holding the same block, not having the same content: SetMutable(1)
        // changes no string or ID, yet the objects must compare unequal afterwards.
        EXPECT_FALSE(copy == original);
        EXPECT_TRUE(third == original);
        EXPECT_EQ("2:a 1:b 3:c ", dump(original));
        // The flag lives in the shared block too. The SetIDRecyclable(1) case would show up here
        // if it wrote to the block before leaving it.
        EXPECT_EQ(0, original.IsIDRecyclable());
        if (c.changesContent) {
            EXPECT_NE(dump(original), dump(copy));
        }
        // The original's own changes stay out of the third object too.
        original.Insert(TestUnits(u"x").data(), nullptr, nullptr, nullptr);
        EXPECT_FALSE(third == original);
        EXPECT_EQ("2:a 1:b 3:c ", dump(third));
    }
}

TEST(CIdStrPool, ReadingNeverUnshares) {
    CIdStrPool original;
    fill(original);
    const CIdStrPool copy(&original);
    int index = -1;
    unsigned id = 0;
    // The index type selects the lookup: an unsigned is an ID and gives the string, while a string
    // gives its ID. ID 2 is "a", although "a" stands at position 0 in string order.
    EXPECT_EQ(u"a", TestText(copy[2u]));
    EXPECT_EQ(2u, copy[TestUnits(u"a").data()]);
    // With -1 as the upper bound the search still reaches the last string: "c" at position 2, with
    // ID 3.
    EXPECT_EQ(1, copy.FindStrIndexInRange(TestUnits(u"c").data(), &index, &id, 0, -1, 1, 1, 1));
    EXPECT_EQ(3u, id);
    // The result is a position in ID order, so ID 1 is at 0, while its string "b" is at position 1
    // in string order.
    EXPECT_EQ(0, copy.FindIDIndexByID(1));
    EXPECT_EQ(1, copy.IsSerializable());
    CIdStrPool writer(copy);
    // These two run on a non-const object, yet they must leave it on the shared block here.
    writer.FreeUnusedSpaces();
    writer.Defrag();
    EXPECT_TRUE(copy == original);
    EXPECT_TRUE(writer == original);
}

TEST(CIdStrPool, EmptyObjectsShareOneBlock) {
    CIdStrPool a, b;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(0, a.GetItemCount());
    EXPECT_EQ(1, a.IsMutable());
    EXPECT_EQ(1, a.IsIDRecyclable());
    EXPECT_EQ(1, a.IsSerializable());
    unsigned id = 0;
    // The first insert must move a off the common empty block; otherwise the new string would
    // appear in b as well.
    ASSERT_EQ(1, a.Insert(TestUnits(u"w").data(), &id, nullptr, nullptr));
    EXPECT_EQ(1u, id);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(0, b.GetItemCount());
    // The cast chooses the constructor, since a bare nullptr would fit both the object pointer and
    // the handle. A null source gives the common empty block.
    CIdStrPool c(static_cast<const CIdStrPool *>(nullptr));
    EXPECT_TRUE(c == b);
    // Assigning a handle copies it; assigning the held handle does nothing.
    CIdStrPool d;
    d = a.GetIdStrPoolHandle();
    EXPECT_FALSE(d == a);
    EXPECT_EQ(dump(a), dump(d));
    _IdStrPool *held = d.GetIdStrPoolHandle();
    d = held;
    EXPECT_EQ(held, d.GetIdStrPoolHandle());
    CIdStrPool e(a.GetIdStrPoolHandle());
    EXPECT_EQ("1:w ", dump(e));
    d = static_cast<_IdStrPool *>(nullptr);
    EXPECT_TRUE(d == b);
    // Asking for a size gives the object a block of its own even while it holds no strings.
    CIdStrPool sized(600);
    EXPECT_EQ(0, sized.GetItemCount());
    EXPECT_FALSE(sized == b);
}

TEST(CIdStrPool, FlagSettersCopyOnlyWhenNeeded) {
    struct Case {
        const char *name;
        std::function<int(CIdStrPool &)> set;
        bool copies;
    } const cases[] = {
        {"SetMutable to the same value", [](CIdStrPool &p) { return p.SetMutable(1); }, true},
        {"SetAutoDefrag to the same value", [](CIdStrPool &p) { return p.SetAutoDefrag(0); },
         false},
        {"SetAutoDefrag to a new value", [](CIdStrPool &p) { return p.SetAutoDefrag(1); }, true},
        {"ClearChangeFlag on a changed pool", [](CIdStrPool &p) { return p.ClearChangeFlag(); },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CIdStrPool original;
        fill(original);
        CIdStrPool copy(original);
        EXPECT_EQ(1, c.set(copy));
        // Sharing is lost exactly when a setter copies. SetMutable copies even for an unchanged
        // value, SetAutoDefrag compares first, and ClearChangeFlag finds the flag set by the
        // inserts in fill.
        EXPECT_EQ(c.copies, !(copy == original));
    }
    // A pool that is not changed: clearing the flag copies nothing.
    CIdStrPool original;
    fill(original);
    // The flag must be cleared before the copy is made, so that both objects share a block whose
    // flag is already clear.
    ASSERT_EQ(1, original.ClearChangeFlag());
    CIdStrPool copy(original);
    EXPECT_EQ(1, copy.ClearChangeFlag());
    EXPECT_TRUE(copy == original);
    // Freezing a copy leaves the original mutable.
    EXPECT_EQ(1, copy.SetMutable(0));
    EXPECT_EQ(0, copy.IsMutable());
    EXPECT_EQ(1, original.IsMutable());
    EXPECT_EQ(0, copy.Insert(TestUnits(u"d").data(), nullptr, nullptr, nullptr));
}

TEST(CIdStrPool, UnloadLoadAndCreateFromFile) {
    TestTempFolder folder;
    std::u16string path = widen(folder.file("p.ids"));
    const unsigned short *wpath = reinterpret_cast<const unsigned short *>(path.c_str());
    CIdStrPool p;
    fill(p);
    // Saving, loading and serializing return 0 for success and an error code otherwise, whereas
    // the changing methods return 1 for success.
    ASSERT_EQ(0, p.SaveIdStrPool(wpath, nullptr, 0));
    EXPECT_EQ(u"p.ids", TestText(p.GetName()));

    CIdStrPool q(p);
    // Unloading gives up only q's hold on the block. After it q has no block at all, which differs
    // from an empty pool: inserts fail and Serialize returns an error, while p keeps its three
    // strings.
    ASSERT_EQ(1, q.UnloadIdStrPool());
    EXPECT_EQ(nullptr, q.GetIdStrPoolHandle());
    EXPECT_EQ(0, q.IsSerializable());
    EXPECT_EQ(0, q.GetItemCount());
    EXPECT_EQ(0, q.Insert(TestUnits(u"x").data(), nullptr, nullptr, nullptr));
    CFSStreamBuffer buffer;
    EXPECT_EQ(7, q.Serialize(buffer));
    EXPECT_EQ(3, p.GetItemCount());
    ASSERT_EQ(0, q.LoadIdStrPool(wpath, nullptr, 0));
    EXPECT_EQ(dump(p), dump(q));
    // Recycling is on in a new pool, so a 0 here shows that the flag was restored from the file.
    EXPECT_EQ(0, q.IsIDRecyclable());

    std::unique_ptr<CIdStrPool> loaded(CIdStrPool::CreateFromFile(wpath, nullptr, 100));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(dump(p), dump(*loaded));
    std::u16string missing = widen(folder.file("none.ids"));
    // A failed load still returns an object, which the caller owns, so failure has to be read from
    // the null handle and not from the returned pointer.
    std::unique_ptr<CIdStrPool> failed(CIdStrPool::CreateFromFile(
        reinterpret_cast<const unsigned short *>(missing.c_str()), nullptr, 0));
    ASSERT_NE(nullptr, failed);
    EXPECT_EQ(nullptr, failed->GetIdStrPoolHandle());
    EXPECT_EQ(1, failed->LoadIdStrPool(reinterpret_cast<const unsigned short *>(missing.c_str()),
                                       nullptr, 0));
    // A null path is not a failed load: the result holds the common empty block.
    std::unique_ptr<CIdStrPool> none(CIdStrPool::CreateFromFile(nullptr, nullptr, 0));
    ASSERT_NE(nullptr, none);
    EXPECT_TRUE(*none == CIdStrPool());
}

TEST(CIdStrPool, MethodOnlySearchesGiveTheId) {
    CIdStrPool p;
    for (const char16_t *w : {u"apple", u"apples", u"Apple", u"banana"}) {
        ASSERT_EQ(1, p.Insert(TestUnits(w).data(), nullptr, nullptr, nullptr));
    }
    // Apple:3 apple:1 apples:2 banana:4
    struct Case {
        const char *name;
        std::function<int(int *, unsigned *)> search;
        int index;
        unsigned id;
    } const cases[] = {
        {"longest prefix",
         [&](int *index, unsigned *id) {
             int length = 0;
             // Both "apple" (5 units) and "apples" (6) begin the text; the longer one wins, at
             // position 2 with ID 2.
             int rc =
                 p.FindStrIndexLongest(TestUnits(u"applesauce").data(), index, id, 1, 0, &length);
             EXPECT_EQ(6, length);
             return rc;
         },
         2, 2},
        {"wild card, ignoring case",
         [&](int *index, unsigned *id) {
             // Ignoring case, "Apple" at position 0 matches first. The case-sensitive search below
             // passes over it to "apple" at position 1; "apples" does not end in e.
             return p.FindStrIndexWildSlow(TestUnits(u"ap*e").data(), index, id, 0);
         },
         0, 3},
        {"wild card, case-sensitive",
         [&](int *index, unsigned *id) {
             return p.FindStrIndexWildSlow(TestUnits(u"ap*e").data(), index, id, 1);
         },
         1, 1},
        {"next wild card match",
         [&](int *index, unsigned *id) {
             return p.FindNextStrWildSlow(TestUnits(u"*a").data(), 1, index, id, 0);
         },
         3, 4},
        {"no match",
         [&](int *index, unsigned *id) {
             return p.FindStrIndexWildSlow(TestUnits(u"z*").data(), index, id, 0);
         },
         -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 99s are values no case expects, so an output the search leaves unwritten is noticed.
        int index = 99;
        unsigned id = 99;
        // A return of 1 does not mean a match: the "z*" case also returns 1 and reports the miss
        // through index -1 and ID 0. Only the search without a pool, below, returns 0.
        EXPECT_EQ(1, c.search(&index, &id));
        EXPECT_EQ(c.index, index);
        EXPECT_EQ(c.id, id);
    }
    // Without a pool: failure values.
    CIdStrPool q(p);
    q.UnloadIdStrPool();
    int index = 99, length = 99;
    unsigned id = 99;
    EXPECT_EQ(0, q.FindStrIndexLongest(TestUnits(u"a").data(), &index, &id, 0, 0, &length));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(0u, id);
    EXPECT_EQ(0, length);
}

TEST(CIdStrPool, OutOfMemoryLeavesBothObjects) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    CIdStrPool original;
    fill(original);
    CIdStrPool copy(original);
    CIdStrPool empty;
    // The vector allocates, so it is built before memory is withheld.
    std::vector<unsigned short> d = TestUnits(u"d");
    Bbg_Init();  // the trace client's set-up allocates; run it beforehand
    {
        // The inner scope ends the shortage before the checks below, since dump and the comparison
        // with a new pool may need memory.
        TestNoMemory noMemory;
        EXPECT_EQ(0, copy.Insert(d.data(), nullptr, nullptr, nullptr));
        // Even a removal needs memory here, because the shared block must first be copied. When
        // that fails, the object has to stay on the shared block.
        EXPECT_EQ(0, copy.Remove(1));
        EXPECT_EQ(0, empty.Insert(d.data(), nullptr, nullptr, nullptr));
    }
    EXPECT_TRUE(copy == original);
    EXPECT_TRUE(empty == CIdStrPool());
    EXPECT_EQ("2:a 1:b 3:c ", dump(copy));
    // The same removal succeeds once memory is back, so the failed attempts left the copy usable.
    EXPECT_EQ(1, copy.Remove(1));
    EXPECT_EQ("2:a 1:b 3:c ", dump(original));
    EXPECT_EQ("2:a 3:c ", dump(copy));
}

}  // namespace
