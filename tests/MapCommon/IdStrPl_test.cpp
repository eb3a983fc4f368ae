// Tests of the id string pool (MapCommon/IdStrPl.cpp): ids handed out by the
// counter and by recycling, ids given by the caller, lookups by id and by
// string as strings move, the user-dictionary bit, removal, the stream forms
// (their bytes, round trips, and a table of damaged streams that must fail
// without harm), the "IDStrPl" file and the text file.
#include "MapCommon/IdStrPl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/StrPl.h"
#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

namespace {

// A pool owned by the test.
struct Pool {
    // Created by the pool itself, so the destructor frees it even when an ASSERT leaves the test
    // early. Some calls, such as IdStrPl_LoadIdStrPool, take &h and may change it; the destructor
    // disposes whatever h holds at that moment.
    _IdStrPool *h = IdStrPl_CreateNewIdStrPoolHandle();
    ~Pool() { IdStrPl_DisposeIdStrPoolHandle(&h); }
    Pool() = default;
    // A copy would hold the same handle, and both destructors would dispose it.
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    // Inserts with a new id; returns the id (0 on failure).
    unsigned add(const std::u16string &w) {
        unsigned id = 0;
        // The return code is dropped because the id carries the result: ids are nonzero, and a
        // failed insert leaves 0. The temporary vector from TestUnits lives until the end of the
        // full expression, so the pointer is good for the call but must not be kept.
        IdStrPl_Insert(h, TestUnits(w).data(), &id, nullptr, nullptr);
        return id;
    }
    int addWithId(const std::u16string &w, unsigned id) {
        return IdStrPl_InsertWithId(h, TestUnits(w).data(), id, nullptr, nullptr, nullptr, nullptr);
    }
    std::u16string byId(unsigned id) {
        const unsigned short *s = IdStrPl_GetStringByID(h, id);
        // The marker stands for a null result, so a test can compare it as text instead of reading
        // through a null pointer.
        return s != nullptr ? TestText(s) : u"<none>";
    }
    unsigned idOf(const std::u16string &w) { return IdStrPl_FindIDExact(h, TestUnits(w).data()); }
};

// The pool as "id:string" in string order.
std::string dump(_IdStrPool *h) {
    std::string out;
    for (int s = 0; s < IdStrPl_GetItemCount(h); ++s) {
        const unsigned short *text = IdStrPl_GetStringAtStrIndex(h, s);
        std::u16string w = text != nullptr ? TestText(text) : u"?";
        // The cast prints an id with the top bit set as a negative number. Each entry ends with a
        // space, the last one too, so expected texts look like "2:a 1:b ". The narrowing on the
        // next line suits ASCII strings only.
        out += std::to_string((int)IdStrPl_GetIDAtStrIndex(h, s)) + ":" +
               std::string(w.begin(), w.end()) + " ";
    }
    return out;
}

// The ids in id order.
std::vector<unsigned> idsInOrder(_IdStrPool *h) {
    std::vector<unsigned> ids;
    for (int k = 0; k < IdStrPl_GetItemCount(h); ++k) ids.push_back(IdStrPl_GetIDAtIDIndex(h, k));
    return ids;
}

// Writing also clears the pool's changed mark, as StreamRoundTrip checks, so calling this is not
// free of side effects.
std::string serialized(_IdStrPool *h) {
    CFSStreamBuffer buffer;
    EXPECT_EQ(0, IdStrPl_Serialize(buffer, h));
    return TestBufferBytes(buffer);
}

// Reads bytes with reader into h through a memory buffer.
int readBytes(int (*reader)(CFSStreamBuffer &, _IdStrPool *), _IdStrPool *h,
              const std::string &bytes) {
    // The readers answer 1 for success and 0 for failure, the reverse of IdStrPl_Serialize, which
    // answers 0 for success.
    CFSStreamBuffer buffer;
    TestFillBuffer(buffer, bytes);
    return reader(buffer, h);
}

// A STRING_POOL stream of lower-case ASCII words (already in pool order).
std::string stringPoolBytes(const std::vector<std::string> &words) {
    // Flags and characters are gathered apart because the stream holds all flags first, then all
    // characters. Each word takes one flag byte, two bytes per character with the low byte first,
    // and a two-byte terminator.
    std::string flags, chars;
    for (const std::string &w : words) {
        flags += '\0';
        for (char c : w) chars += std::string{c, '\0'};
        chars += std::string(2, '\0');
    }
    // The second number counts two-byte units, terminators included. For {"a", "b"} that gives 2
    // words and 4 units, then the byte 2, 2 flag bytes and 8 character bytes, 19 bytes in all.
    return TestLE32((unsigned)words.size()) + TestLE32((unsigned)chars.size() / 2) + "\x02" +
           flags + chars;
}

// An id block.
std::string idBlockBytes(int count, unsigned nextId, const std::vector<unsigned> &ids,
                         const std::vector<unsigned> &order, int reserved1 = 0, int reserved2 = 0) {
    // The count is written as given and not taken from the vectors, so a test can declare more or
    // fewer entries than follow. For strings a:2 and b:1, ids is {2, 1} by string index and order
    // is {1, 0}: the smallest id, 1, belongs to string index 1. A consistent block has 16 + 8 *
    // count bytes.
    std::string s = TestLE32((unsigned)count) + TestLE32(nextId) + TestLE32((unsigned)reserved1) +
                    TestLE32((unsigned)reserved2);
    for (unsigned id : ids) s += TestLE32(id);
    for (unsigned k : order) s += TestLE32(k);
    return s;
}

// Each char becomes one unit without any decoding, which is right for ASCII only.
std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// ---------------------------------------------------------------------------
// Ids

TEST(IdStrPl, NewIdsFromCounterAndRecycling) {
    // Each step inserts (text) or removes (id), expecting the id given.
    struct Step {
        char op;  // 'i' insert, 'r' remove
        const char16_t *text;
        unsigned id;
    };
    // In the first case removing 2 leaves {1, 3}, so the next insert gets 2; removing 1 then
    // leaves {2, 3}, and the next id is 4, since the search starts at the smallest id present.
    // With the counter, removing 3 from {1, 2, 3} still gives 4 next.
    struct Case {
        const char *name;
        bool recycling;
        std::vector<Step> steps;
    } const cases[] = {
        {"recycling fills the gap, never below the smallest",
         true,
         {{'i', u"a", 1},
          {'i', u"b", 2},
          {'i', u"c", 3},
          {'r', nullptr, 2},
          {'i', u"d", 2},
          {'r', nullptr, 1},
          {'i', u"e", 4}}},
        {"recycling finds the first of several gaps",
         true,
         {{'i', u"a", 1},
          {'i', u"b", 2},
          {'i', u"c", 3},
          {'i', u"d", 4},
          {'i', u"e", 5},
          {'r', nullptr, 4},
          {'r', nullptr, 2},
          {'i', u"f", 2},
          {'i', u"g", 4},
          {'i', u"h", 6}}},
        {"the counter never hands out a removed id",
         false,
         {{'i', u"a", 1},
          {'i', u"b", 2},
          {'i', u"c", 3},
          {'r', nullptr, 3},
          {'i', u"f", 4},
          {'r', nullptr, 1},
          {'i', u"g", 5}}},
        {"an existing string keeps its id",
         false,
         {{'i', u"a", 1}, {'i', u"b", 2}, {'i', u"a", 1}, {'i', u"c", 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pool p;
        // A new pool recycles ids, so only the counter cases need a switch. It is made while the
        // pool is empty, which lets the counter start at 1.
        if (!c.recycling) {
            ASSERT_EQ(1, IdStrPl_SetIDRecyclable(p.h, 0));
        }
        EXPECT_EQ(c.recycling ? 1 : 0, IdStrPl_IsIDRecyclable(p.h));
        for (const Step &step : c.steps) {
            if (step.op == 'i') {
                EXPECT_EQ(step.id, p.add(step.text)) << dump(p.h);
            } else {
                EXPECT_EQ(1, IdStrPl_Remove(p.h, step.id)) << dump(p.h);
            }
            // Checked after each step, and fatal, so the dump shows the pool right after the step
            // that broke it.
            ASSERT_EQ(1, IdStrPl_CheckIntegrity(p.h)) << dump(p.h);
        }
    }
}

TEST(IdStrPl, InsertWithIdCases) {
    // The pool holds a:1 b:2 c:3; next id 10 (counter) or 0 (recycling).
    struct Case {
        const char *name;
        bool recycling;
        const char16_t *text;
        unsigned id;
        // The outputs tell the refusals apart. With the counter, id 7 is free in the pool but lies
        // below next id 10, so it is reported as existing. For 'b' with id 3 both flags are 1, and
        // the id and index returned are those of the string: 2 and 1.
        int rc, idExists, strExists;
        unsigned outId;
        int strIndex;
    } const cases[] = {
        {"counter: id below next id", false, u"x", 7, 0, 1, 0, 0, -1},
        {"recycling: any free id", true, u"x", 7, 1, 0, 0, 7, 3},
        {"counter: id at next id", false, u"x", 10, 1, 0, 0, 10, 3},
        {"the existing pair", false, u"b", 2, 1, 1, 1, 2, 1},
        {"existing string, other id", true, u"b", 5, 0, 0, 1, 2, 1},
        {"existing id, other string", true, u"x", 2, 0, 1, 0, 2, -1},
        {"string and id of different pairs", true, u"b", 3, 0, 1, 1, 2, 1},
        {"id 0", true, u"x", 0, 0, 0, 0, 0, -1},
        {"empty text", true, u"", 9, 0, 0, 0, 0, -1},
        {"counter: the last id has no successor", false, u"x", 0xFFFFFFFFu, 0, 0, 0, 0, -1},
        {"recycling: the last id is fine", true, u"x", 0xFFFFFFFFu, 1, 0, 0, 0xFFFFFFFFu, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pool p;
        ASSERT_EQ(1, p.addWithId(u"a", 1));
        ASSERT_EQ(1, p.addWithId(u"b", 2));
        ASSERT_EQ(1, p.addWithId(u"c", 3));
        if (!c.recycling) {
            IdStrPl_SetIDRecyclable(p.h, 0);
            // The insert with id 9 moves the counter to 10, and the removal takes the string away
            // without moving the counter back. The pool holds a, b and c again, as the table
            // expects.
            ASSERT_EQ(1, p.addWithId(u"z", 9));  // next id 10
            ASSERT_EQ(1, IdStrPl_Remove(p.h, 9));
        }
        // The value 99 occurs nowhere in the expected results, so an output that the call leaves
        // unwritten shows up as a failure, also on the refused inserts.
        unsigned outId = 99;
        int strIndex = 99, idExists = 99, strExists = 99;
        EXPECT_EQ(c.rc, IdStrPl_InsertWithId(p.h, TestUnits(c.text).data(), c.id, &outId, &strIndex,
                                             &idExists, &strExists));
        EXPECT_EQ(c.outId, outId);
        EXPECT_EQ(c.strIndex, strIndex);
        EXPECT_EQ(c.idExists, idExists);
        EXPECT_EQ(c.strExists, strExists);
        EXPECT_EQ(1, IdStrPl_CheckIntegrity(p.h)) << dump(p.h);
        // Success with strExists 0 means a new pair was stored. With the counter, an accepted id
        // also moves the counter on: after id 10 the next string gets 11.
        if (c.rc == 1 && c.strExists == 0) {
            EXPECT_EQ(c.text, p.byId(c.id));
            if (!c.recycling) {
                EXPECT_EQ(c.id + 1, p.add(u"next"));
            }
        } else if (c.strExists == 0 && c.text[0] != 0) {
            // The string goes into a string pool and the id into arrays beside it. A refused id
            // must therefore not leave its new string behind, or the two counts would differ.
            EXPECT_EQ(0, IdStrPl_IsInStringPool(p.h, TestUnits(c.text).data()));
        }
    }
}

TEST(IdStrPl, IdsStayWhileStringIndexesMove) {
    Pool p;
    unsigned idC = p.add(u"c");
    unsigned idA = p.add(u"a");
    // Ids follow the order of insertion and string indexes follow the sort order: 'c' has id 1,
    // but 'a' with id 2 sorts ahead of it and pushes it to index 1.
    EXPECT_EQ(1, IdStrPl_FindStrIndexByID(p.h, idC));
    unsigned idB = p.add(u"b");
    EXPECT_EQ("2:a 3:b 1:c ", dump(p.h));
    EXPECT_EQ(2, IdStrPl_FindStrIndexByID(p.h, idC));
    EXPECT_EQ(u"c", p.byId(idC));
    EXPECT_EQ(std::vector<unsigned>({1, 2, 3}), idsInOrder(p.h));
    // The two index maps cross here. Id index 0 is id 1, which is 'c' at string index 2; string
    // index 0 is 'a' with id 2, which is id index 1.
    EXPECT_EQ(2, IdStrPl_GetStrIndexAtIDIndex(p.h, 0));
    EXPECT_EQ(1, IdStrPl_FindIDIndexAtStrIndex(p.h, 0));
    ASSERT_EQ(1, IdStrPl_Remove(p.h, idA));
    EXPECT_EQ("3:b 1:c ", dump(p.h));
    EXPECT_EQ(u"b", p.byId(idB));
    EXPECT_EQ(u"<none>", p.byId(idA));
    ASSERT_EQ(1, IdStrPl_RemoveAtStrIndex(p.h, 1));
    EXPECT_EQ("3:b ", dump(p.h));
    // One string is left after the removal above, so index 1 is now equal to the count and out of
    // range.
    EXPECT_EQ(0, IdStrPl_RemoveAtStrIndex(p.h, 1));
    EXPECT_EQ(1, IdStrPl_CheckIntegrity(p.h));
}

TEST(IdStrPl, AccessorsOutsideThePoolFail) {
    Pool p;
    p.add(u"one");
    p.add(u"two");
    // A typed null, so the table row can pass it as a handle.
    _IdStrPool *null = nullptr;
    struct Case {
        const char *name;
        _IdStrPool *h;
        int index;
        unsigned id;
    } const cases[] = {
        {"index -1", p.h, -1, 0}, {"index count", p.h, 2, 0},  {"absent id", p.h, 0, 77},
        {"id 0", p.h, 0, 0},      {"null handle", null, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 is valid in the two-string pool, so rows with index 0 test only the lookups by
        // id below. The null handle row goes through both groups.
        if (c.index != 0 || c.h == nullptr) {
            EXPECT_EQ(nullptr, IdStrPl_GetStringAtStrIndex(c.h, c.index));
            EXPECT_EQ(0u, IdStrPl_GetIDAtStrIndex(c.h, c.index));
            EXPECT_EQ(0u, IdStrPl_GetIDAtIDIndex(c.h, c.index));
            EXPECT_EQ(-1, IdStrPl_GetStrIndexAtIDIndex(c.h, c.index));
            EXPECT_EQ(-1, IdStrPl_FindIDIndexAtStrIndex(c.h, c.index));
            EXPECT_EQ(0, IdStrPl_HasCapCharAtStrIndex(c.h, c.index));
            EXPECT_EQ(0, IdStrPl_RemoveAtStrIndex(c.h, c.index));
        }
        if (c.index == 0) {
            EXPECT_EQ(nullptr, IdStrPl_GetStringByID(c.h, c.id));
            EXPECT_EQ(-1, IdStrPl_FindIDIndexByID(c.h, c.id));
            EXPECT_EQ(-1, IdStrPl_FindStrIndexByID(c.h, c.id));
            EXPECT_EQ(0, IdStrPl_HasCapitalChar(c.h, c.id));
            EXPECT_EQ(0, IdStrPl_Remove(c.h, c.id));
        }
    }
    // The loop also called the removing functions with bad arguments; both strings must still be
    // there.
    EXPECT_EQ(2, IdStrPl_GetItemCount(p.h));
}

TEST(IdStrPl, LookupsByStringGiveTheId) {
    Pool p;
    unsigned idApple = p.add(u"Apple");
    unsigned idApple2 = p.add(u"apple");
    unsigned idApples = p.add(u"apples");
    int strIndex = 99;
    unsigned id = 99;
    // Case-insensitive prefix, first match: the run starts at 'Apple'.
    EXPECT_EQ(1, IdStrPl_FindStrIndexInRange(p.h, TestUnits(u"app").data(), 0, -1, 1, 0, 0,
                                             &strIndex, &id));
    EXPECT_EQ(0, strIndex);
    EXPECT_EQ(idApple, id);
    EXPECT_EQ(1, IdStrPl_FindStrIndexNext(p.h, TestUnits(u"app").data(), 1, 0, 0, &strIndex, &id));
    EXPECT_EQ(2, strIndex);
    EXPECT_EQ(idApples, id);
    // A search without a match still returns 1 here. The caller has to look at the index, -1, or
    // the id, 0, to learn that nothing was found. IdStrPl_FindIDBestCase below returns 0 instead.
    EXPECT_EQ(1, IdStrPl_FindStrIndexInRange(p.h, TestUnits(u"pear").data(), 0, -1, 1, 0, 1,
                                             &strIndex, &id));
    EXPECT_EQ(-1, strIndex);
    EXPECT_EQ(0u, id);
    EXPECT_EQ(idApple2, p.idOf(u"apple"));
    // The exact lookup is case-sensitive: 'Apple' and 'apple' are both present, yet 'APPLE' has no
    // id.
    EXPECT_EQ(0u, p.idOf(u"APPLE"));
    int exact = 9, lower = 9;
    EXPECT_EQ(
        1, IdStrPl_FindIDBestCase(p.h, TestUnits(u"APPLE").data(), &strIndex, &id, &exact, &lower));
    // Both 'Apple' and 'apple' match 'APPLE' when case is ignored. The lower-case one is chosen,
    // and the two flags report that the match was not exact but was the lower-case form.
    EXPECT_EQ(idApple2, id);
    EXPECT_EQ(0, exact);
    EXPECT_EQ(1, lower);
    EXPECT_EQ(0,
              IdStrPl_FindIDBestCase(p.h, TestUnits(u"x").data(), nullptr, &id, nullptr, nullptr));
    EXPECT_EQ(1, IdStrPl_HasCapitalChar(p.h, idApple));
    EXPECT_EQ(0, IdStrPl_HasCapitalChar(p.h, idApple2));
    int found = 9;
    // The strings are 'Apple', 'apple', 'apples' at 0 to 2. 'applea' is absent, so the answer is
    // 2, the place where it would sort, with found set to 0.
    EXPECT_EQ(2, IdStrPl_FindIndexForScroll(p.h, TestUnits(u"applea").data(), &found));
    EXPECT_EQ(0, found);
    EXPECT_EQ(1, IdStrPl_IsInStrPoolNoCaseA(p.h, "APPLES"));
}

TEST(IdStrPl, UserDictionaryBit) {
    Pool p;
    IdStrPl_SetIDRecyclable(p.h, 0);
    p.add(u"b");
    p.add(u"a");
    p.add(u"c");
    // The mask is or-ed into each id. Ids 1, 2 and 3 all gain the same bit, so they stay distinct
    // and keep their order, and the old numbers no longer find anything.
    ASSERT_EQ(1, IdStrPl_SetIdMaskAll(p.h, 0x80000000u));
    EXPECT_EQ(std::vector<unsigned>({0x80000001u, 0x80000002u, 0x80000003u}), idsInOrder(p.h));
    EXPECT_EQ(u"a", p.byId(0x80000002u));
    EXPECT_EQ(u"<none>", p.byId(2));
    // The counter carries the bit too.
    EXPECT_EQ(0x80000004u, p.add(u"d"));
    ASSERT_EQ(1, IdStrPl_UnsetIdMackAll(p.h, 0x80000000u));
    EXPECT_EQ("2:a 1:b 3:c 4:d ", dump(p.h));
    // Clearing the mask lowers the counter together with the ids: 0x80000005 after 'd' becomes 5.
    EXPECT_EQ(5u, p.add(u"e"));

    // Recycling with the bit set: the largest + 1 keeps the bit.
    Pool r;
    r.add(u"x");
    r.add(u"y");
    ASSERT_EQ(1, IdStrPl_SetIdMaskAll(r.h, 0x80000000u));
    // The ids are 0x80000001 and 0x80000002 with no gap between them, so recycling takes the
    // largest plus one.
    EXPECT_EQ(0x80000003u, r.add(u"z"));
    EXPECT_EQ(1, IdStrPl_CheckIntegrity(r.h));
}

TEST(IdStrPl, MasksThatWouldBreakTheIdsAreRefused) {
    struct Case {
        const char *name;
        // Setting bit 1 turns 2 and 3 both into 3. Clearing the top bit of 0x80000000 gives 0,
        // which is no valid id. The order case rests on ids being compared as signed numbers:
        // 0x80000005 is negative and sorts before 2, but once cleared it is 5 and would have to
        // sort after it.
        std::vector<unsigned> ids;
        bool set;
        unsigned mask;
    } const cases[] = {
        {"two ids become equal", {2, 3}, true, 1},
        {"an id becomes 0", {0x80000000u, 0x80000001u}, false, 0x80000000u},
        {"the order would change", {0x80000005u, 2}, false, 0x80000000u},
        {"the counter would fall below the ids", {1, 2}, false, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pool p;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            ASSERT_EQ(1, p.addWithId(widen(std::string(1, (char)('a' + i))), c.ids[i]));
        }
        if (c.mask == 8) {
            // Counter at 9 (binary 1001) over the ids 1 and 2.
            IdStrPl_SetIDRecyclable(p.h, 0);
            // Inserting and removing id 8 leaves the counter at 9 while the ids stay 1 and 2.
            // Clearing bit 8 would leave both ids alone but turn the counter into 1, which is not
            // above 2.
            ASSERT_EQ(1, p.addWithId(u"z", 8));
            ASSERT_EQ(1, IdStrPl_Remove(p.h, 8));
        }
        // A refused mask must change nothing at all, so the whole pool is compared and not just
        // the result code.
        std::string before = dump(p.h);
        EXPECT_EQ(0,
                  c.set ? IdStrPl_SetIdMaskAll(p.h, c.mask) : IdStrPl_UnsetIdMackAll(p.h, c.mask));
        EXPECT_EQ(before, dump(p.h));
        EXPECT_EQ(1, IdStrPl_CheckIntegrity(p.h));
    }
}

TEST(IdStrPl, NoIdLeftMeansNoString) {
    // Recycling past the top of the signed range, or to id 0.
    for (unsigned top : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(top);
        Pool p;
        ASSERT_EQ(1, p.addWithId(u"top", top));
        // The only id is the top one, so there is no gap to fill and the largest plus one is
        // needed. From 0x7FFFFFFF that crosses into the negative half of the signed order; from
        // 0xFFFFFFFF it wraps to 0. Neither can be handed out.
        EXPECT_EQ(0u, p.add(u"more"));
        EXPECT_EQ(0, IdStrPl_IsInStringPool(p.h, TestUnits(u"more").data()));
        EXPECT_EQ(1, IdStrPl_CheckIntegrity(p.h));
    }
    // The largest id has no successor for the counter.
    Pool q;
    ASSERT_EQ(1, q.addWithId(u"last", 0xFFFFFFFFu));
    // Switching to the counter needs a next id above the largest. 0xFFFFFFFF + 1 wraps to 0, so
    // the switch is refused and the pool goes on recycling.
    EXPECT_EQ(0, IdStrPl_SetIDRecyclable(q.h, 0));
    EXPECT_EQ(1, IdStrPl_IsIDRecyclable(q.h));

    // A stream whose next id is not above the ids (a stale counter): a new
    // string cannot get an id, so it must not stay in the string pool.
    Pool s;
    // A nonzero next id puts the pool in counter mode. The reader accepts the value 2 although ids
    // 2 and 3 are in use; the conflict shows only when the next new string is inserted.
    std::string bytes = stringPoolBytes({"a", "b", "c"}) + idBlockBytes(3, 2, {1, 2, 3}, {0, 1, 2});
    ASSERT_EQ(1, readBytes(IdStrPl_Deserialize, s.h, bytes));
    unsigned id = 99;
    int strIndex = 99, existed = 99;
    EXPECT_EQ(0, IdStrPl_Insert(s.h, TestUnits(u"d").data(), &id, &strIndex, &existed));
    EXPECT_EQ(0u, id);
    EXPECT_EQ(-1, strIndex);
    EXPECT_EQ(0, existed);
    EXPECT_EQ(0, IdStrPl_IsInStringPool(s.h, TestUnits(u"d").data()));
    EXPECT_EQ(1, IdStrPl_CheckIntegrity(s.h));
    // An existing string still answers with its id.
    EXPECT_EQ(1, IdStrPl_Insert(s.h, TestUnits(u"b").data(), &id, &strIndex, &existed));
    EXPECT_EQ(2u, id);
    EXPECT_EQ(1, existed);
}

TEST(IdStrPl, OutOfMemoryKeepsCountsTogether) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    Pool p;
    p.add(u"a");
    p.add(u"c");
    // Spare room in the arrays would let the insert below succeed without allocating, and the
    // failure path would not be reached.
    ASSERT_EQ(1, IdStrPl_FreeUnusedSpaces(p.h));  // both arrays and the string pool full
    // Built here because these vectors allocate, which must not happen while TestNoMemory is in
    // force.
    std::vector<unsigned short> b = TestUnits(u"b"), c = TestUnits(u"c");
    Bbg_Init();  // the trace client's set-up allocates; run it beforehand
    {
        TestNoMemory noMemory;
        unsigned id = 99;
        int existed = 99;
        EXPECT_EQ(0, IdStrPl_Insert(p.h, b.data(), &id, nullptr, &existed));
        EXPECT_EQ(0u, id);
        EXPECT_EQ(0, IdStrPl_InsertWithId(p.h, b.data(), 9, nullptr, nullptr, nullptr, nullptr));
        // Present strings still answer.
        EXPECT_EQ(1, IdStrPl_Insert(p.h, c.data(), &id, nullptr, &existed));
        EXPECT_EQ(2u, id);
        EXPECT_EQ(1, existed);
        EXPECT_EQ(nullptr, IdStrPl_CreateNewIdStrPoolHandle());
        EXPECT_EQ(nullptr, IdStrPl_Copy(p.h));
    }
    // Dumping builds strings, so it waits until the scope above has ended.
    EXPECT_EQ("1:a 2:c ", dump(p.h));
    EXPECT_EQ(1, IdStrPl_CheckIntegrity(p.h));
    // The failed inserts used up no id: the largest is still 2, so 'b' now gets 3.
    EXPECT_EQ(3u, p.add(u"b"));
}

TEST(IdStrPl, ImmutablePoolRefusesChanges) {
    Pool p;
    unsigned id = p.add(u"a");
    ASSERT_EQ(1, IdStrPl_SetMutable(p.h, 0));
    EXPECT_EQ(0u, p.add(u"b"));
    EXPECT_EQ(0, p.addWithId(u"b", 5));
    EXPECT_EQ(0, IdStrPl_Remove(p.h, id));
    EXPECT_EQ(0, IdStrPl_RemoveAtStrIndex(p.h, 0));
    EXPECT_EQ(0, IdStrPl_RemoveAll(p.h));
    EXPECT_EQ(0, IdStrPl_SetIdMaskAll(p.h, 0x80000000u));
    // The block is well formed and holds no ids. A mutable pool is emptied by a failed read, but
    // an immutable one must refuse before touching its contents, as the dump below confirms.
    EXPECT_EQ(0, readBytes(IdStrPl_DeserializeIds, p.h, idBlockBytes(0, 0, {}, {})));
    EXPECT_EQ("1:a ", dump(p.h));
    // Lookups and writing still work.
    EXPECT_EQ(u"a", p.byId(id));
    EXPECT_FALSE(serialized(p.h).empty());
}

TEST(IdStrPl, CopyIsDeep) {
    Pool p;
    IdStrPl_SetIDRecyclable(p.h, 0);
    p.add(u"b");
    p.add(u"a");
    _IdStrPool *copy = IdStrPl_Copy(p.h);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(dump(p.h), dump(copy));
    EXPECT_EQ(0, IdStrPl_IsIDRecyclable(copy));
    unsigned id = 0;
    ASSERT_EQ(1, IdStrPl_Insert(copy, TestUnits(u"c").data(), &id, nullptr, nullptr));
    // The copy carries its own counter, which stood at 3 after two inserts. Using it up in the
    // copy must leave the original as it was.
    EXPECT_EQ(3u, id);
    EXPECT_EQ("2:a 1:b ", dump(p.h));
    // The 13 bytes are 1 for the flag, 4 for the character and its terminator, 4 for the id and 4
    // for the entry in the order array.
    EXPECT_EQ(serialized(p.h).size() + 13, serialized(copy).size());  // a flag, 'c', two ids
    IdStrPl_DisposeIdStrPoolHandle(&copy);
    EXPECT_EQ(nullptr, copy);
    IdStrPl_DisposeIdStrPoolHandle(&copy);  // null-safe
}

// ---------------------------------------------------------------------------
// Streams

TEST(IdStrPl, StreamBytes) {
    Pool p;
    p.add(u"b");
    p.add(u"a");
    // STRING_POOL of 'a', 'b', then count 2, next id 0, reserved 0 0, ids by
    // string index (a:2, b:1), string indexes by id (b, a).
    std::string expected = stringPoolBytes({"a", "b"}) + idBlockBytes(2, 0, {2, 1}, {1, 0});
    EXPECT_EQ(expected, serialized(p.h));

    // The id block alone.
    CFSStreamBuffer buffer;
    ASSERT_EQ(0, IdStrPl_SerializeIds(buffer, p.h));
    EXPECT_EQ(idBlockBytes(2, 0, {2, 1}, {1, 0}),
              std::string(static_cast<const char *>(buffer.GetBufferPtr()), buffer.GetLength()));

    // A pool without ids writes sixteen zero bytes after the strings, so a
    // counter is not kept.
    Pool empty;
    IdStrPl_SetIDRecyclable(empty.h, 0);
    EXPECT_EQ(0, IdStrPl_IsIDRecyclable(empty.h));
    EXPECT_EQ(stringPoolBytes({}) + std::string(16, '\0'), serialized(empty.h));
    Pool back;
    IdStrPl_SetIDRecyclable(back.h, 0);
    // The reading pool was in counter mode before. The next id 0 in the stream decides the mode,
    // so it comes back as recycling.
    ASSERT_EQ(1, readBytes(IdStrPl_Deserialize, back.h, serialized(empty.h)));
    EXPECT_EQ(1, IdStrPl_IsIDRecyclable(back.h));

    // Writing into a buffer that is loading fails with 7.
    CFSStreamBuffer loading;
    loading.SetStoring(0);
    EXPECT_EQ(7, IdStrPl_Serialize(loading, p.h));
    EXPECT_EQ(7, IdStrPl_SerializeIds(loading, p.h));
    // This buffer is open for storing, so the 7 comes from the null pool and not from the buffer.
    EXPECT_EQ(7, IdStrPl_Serialize(buffer, nullptr));
}

TEST(IdStrPl, StreamRoundTrip) {
    Pool p;
    IdStrPl_SetIDRecyclable(p.h, 0);
    const char16_t *words[] = {u"pear", u"Apple", u"fig", u"apple", u"kiwi", u"Date", u"lime"};
    for (const char16_t *w : words) p.add(w);
    // The words got ids 1 to 7 in the order listed. Removing 3 and 6 leaves 1, 2, 4, 5 and 7 with
    // the counter at 8, so the stream has gaps and a counter that must survive. The mask then
    // makes the counter 0x80000008, the id that 'new' receives at the end.
    IdStrPl_Remove(p.h, 3);
    IdStrPl_Remove(p.h, 6);
    IdStrPl_SetIdMaskAll(p.h, 0x80000000u);
    std::string bytes = serialized(p.h);
    EXPECT_EQ(0, IdStrPl_IsChanged(p.h));

    Pool back;
    // Reading replaces the contents; if this string survived, the dumps would differ.
    back.add(u"old");
    ASSERT_EQ(1, readBytes(IdStrPl_Deserialize, back.h, bytes));
    EXPECT_EQ(dump(p.h), dump(back.h));
    EXPECT_EQ(idsInOrder(p.h), idsInOrder(back.h));
    EXPECT_EQ(0, IdStrPl_IsIDRecyclable(back.h));
    EXPECT_EQ(0, IdStrPl_IsChanged(back.h));
    EXPECT_EQ(1, IdStrPl_CheckIntegrity(back.h));
    EXPECT_EQ(bytes, serialized(back.h));
    EXPECT_EQ(0x80000008u, back.add(u"new"));

    // The reserved words are kept as read.
    Pool r;
    std::string reserved = stringPoolBytes({"a"}) + idBlockBytes(1, 0, {5}, {0}, 7, -8);
    // The values 7 and -8 are nonzero, so a writer that put zeros there would be noticed.
    ASSERT_EQ(1, readBytes(IdStrPl_Deserialize, r.h, reserved));
    EXPECT_EQ(reserved, serialized(r.h));
}

TEST(IdStrPl, DamagedStreamsFail) {
    // These strings are valid, so in the rows that start with them only the id block can cause the
    // failure. An order array is good when it visits each string index once and the ids come out
    // rising: ids {1, 2, 3} with order {0, 2, 1} give 1, 3, 2 and are refused.
    const std::string strings = stringPoolBytes({"a", "b", "c"});
    struct Case {
        const char *name;
        std::string bytes;
    } const cases[] = {
        {"no id block", strings},
        {"count only", strings + TestLE32(3)},
        {"negative count", strings + idBlockBytes(-1, 0, {}, {})},
        {"count beyond the bytes", strings + idBlockBytes(0x10000000, 0, {1, 2, 3}, {0, 1, 2})},
        {"ids cut short", strings + idBlockBytes(3, 0, {1, 2, 3}, {0, 1})},
        {"fewer ids than strings", strings + idBlockBytes(2, 0, {1, 2}, {0, 1})},
        {"more ids than strings", strings + idBlockBytes(4, 0, {1, 2, 3, 4}, {0, 1, 2, 3})},
        {"no ids for the strings", strings + idBlockBytes(0, 0, {}, {})},
        {"order entry out of range", strings + idBlockBytes(3, 0, {1, 2, 3}, {0, 1, 3})},
        {"order entry negative", strings + idBlockBytes(3, 0, {1, 2, 3}, {0, 1, 0xFFFFFFFFu})},
        {"order repeats an entry", strings + idBlockBytes(3, 0, {1, 2, 3}, {0, 1, 1})},
        {"order not by id", strings + idBlockBytes(3, 0, {1, 2, 3}, {0, 2, 1})},
        {"duplicate ids", strings + idBlockBytes(3, 0, {1, 2, 2}, {0, 1, 2})},
        {"id 0", strings + idBlockBytes(3, 0, {0, 2, 3}, {0, 1, 2})},
        {"damaged strings", TestLE32(3) + TestLE32(99) + "\x02" + std::string(3, '\0') +
                                idBlockBytes(3, 0, {1, 2, 3}, {0, 1, 2})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pool p;
        // Gives the pool something to lose: a failed read must leave it empty and consistent, not
        // holding the old string or part of the new ones.
        p.add(u"old");
        EXPECT_EQ(0, readBytes(IdStrPl_Deserialize, p.h, c.bytes));
        EXPECT_EQ(0, IdStrPl_GetItemCount(p.h));
        EXPECT_EQ(1, IdStrPl_CheckIntegrity(p.h));
        EXPECT_EQ(nullptr, IdStrPl_GetStringByID(p.h, 1));
        EXPECT_EQ(0u, p.idOf(u"a"));
    }
    // Every cut of a valid stream fails the same way.
    const std::string valid = strings + idBlockBytes(3, 0, {3, 1, 2}, {1, 2, 0});
    Pool ok;
    // Without this check the loop could pass merely because the full stream was bad too.
    ASSERT_EQ(1, readBytes(IdStrPl_Deserialize, ok.h, valid));
    for (size_t n = 0; n < valid.size(); ++n) {
        Pool p;
        EXPECT_EQ(0, readBytes(IdStrPl_Deserialize, p.h, valid.substr(0, n))) << n;
        EXPECT_EQ(1, IdStrPl_CheckIntegrity(p.h)) << n;
    }
    // The id block alone: damage empties the pool, strings too.
    Pool ids;
    ids.add(u"x");
    // The id 1 appears twice, which is damage in the block itself. A count that differs from the
    // strings is not an error for this reader: NamedStreams loads ids into an empty pool before it
    // loads the strings.
    EXPECT_EQ(0, readBytes(IdStrPl_DeserializeIds, ids.h, idBlockBytes(2, 0, {1, 1}, {0, 1})));
    EXPECT_EQ(0, IdStrPl_GetItemCount(ids.h));
    EXPECT_EQ(0, IdStrPl_IsInStringPool(ids.h, TestUnits(u"x").data()));
}

// ---------------------------------------------------------------------------
// Streams in a container and the "IDStrPl" file

class IdStrPlFileTest : public ::testing::Test {
protected:
    // Members are initialised in order of declaration: path needs folder, and wpath needs path, so
    // these three must stay in this order.
    TestTempFolder folder;
    std::string path = folder.file("words.ids");
    std::u16string wpath = widen(path);

    // Runs even when an ASSERT ends a test early, so an injected fault cannot leak into the next
    // test.
    void TearDown() override { PlatFile_ClearFaults(); }

    // A pool a:1 b:2 c:3 with counter.
    void fill(Pool &p) {
        IdStrPl_SetIDRecyclable(p.h, 0);
        p.add(u"b");
        p.add(u"a");
        p.add(u"c");
    }
    // The pointer goes into wpath's own storage and is good only while wpath lives unchanged. The
    // cast relies on char16_t and unsigned short having the same size.
    const unsigned short *wp() { return reinterpret_cast<const unsigned short *>(wpath.c_str()); }

    // Writes a container with a FILE_INFO stream and the given streams.
    void writeContainer(const char *signature,
                        const std::vector<std::pair<const char *, std::string>> &streams) {
        // The create mode lets one test call this several times with the same path, each call
        // replacing the file. An ASSERT in here leaves only this helper, and the calling test runs
        // on.
        CFSFile file(signature);
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        ASSERT_EQ(1, file.SetVersion(100));
        ASSERT_EQ(0, CFS_AppendFileStampStream(&file, "FILE_INFO", wp(), nullptr, nullptr));
        for (const auto &s : streams) {
            ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, s.first, s.second));
        }
        ASSERT_EQ(1, file.Close());
    }
};

TEST_F(IdStrPlFileTest, SaveAndLoad) {
    Pool p;
    fill(p);
    // A null signature and version 0 select the defaults, which the checks below find in the file:
    // "IDStrPl" in the first 7 bytes, then 100 as four bytes, low byte first.
    ASSERT_EQ(0, IdStrPl_SaveIdStrPool(wp(), nullptr, 0, p.h));
    EXPECT_EQ(u"words.ids", TestText(IdStrPl_GetName(p.h)));
    EXPECT_EQ(19u, TestText(IdStrPl_GetTimeStamp(p.h)).size());
    EXPECT_EQ(0, IdStrPl_IsChanged(p.h));
    std::string file = TestReadFile(path);
    EXPECT_EQ(0, file.compare(0, 7, "IDStrPl"));
    EXPECT_EQ(TestLE32(100), file.substr(7, 4));

    _IdStrPool *loaded = nullptr;
    ASSERT_EQ(0, IdStrPl_LoadIdStrPool(wp(), "", 100, &loaded));
    EXPECT_EQ(dump(p.h), dump(loaded));
    EXPECT_EQ(0, IdStrPl_IsIDRecyclable(loaded));
    EXPECT_EQ(u"words.ids", TestText(IdStrPl_GetName(loaded)));
    EXPECT_EQ(TestText(IdStrPl_GetTimeStamp(p.h)), TestText(IdStrPl_GetTimeStamp(loaded)));
    // Loading into an existing pool replaces it.
    Pool q;
    q.add(u"zzz");
    // The call gets the address of q's own handle, so whatever pool it leaves there is disposed by
    // q's destructor.
    ASSERT_EQ(0, IdStrPl_LoadIdStrPool(wp(), nullptr, 0, &q.h));
    EXPECT_EQ(dump(p.h), dump(q.h));
    IdStrPl_DisposeIdStrPoolHandle(&loaded);

    // Another signature.
    ASSERT_EQ(0, IdStrPl_SaveIdStrPool(wp(), "Mine", 7, p.h));
    // On loading, a null signature means the default one and not any signature, so a file marked
    // "Mine" is refused with 2.
    EXPECT_EQ(2, IdStrPl_LoadIdStrPool(wp(), nullptr, 0, &loaded));
    EXPECT_EQ(nullptr, loaded);
    ASSERT_EQ(0, IdStrPl_LoadIdStrPool(wp(), "Mine", 7, &loaded));
    IdStrPl_DisposeIdStrPoolHandle(&loaded);
}

TEST_F(IdStrPlFileTest, LoadFailures) {
    Pool p;
    fill(p);
    ASSERT_EQ(0, IdStrPl_SaveIdStrPool(wp(), nullptr, 0, p.h));
    struct Case {
        const char *name;
        std::string path;
        const char *signature;
        unsigned version;
        int rc;
    } const cases[] = {
        {"missing file", folder.file("none.ids"), nullptr, 0, 1},
        {"other version", path, nullptr, 101, 2},
        {"other signature", path, "StrPl", 0, 2},
        {"signature too long", path, "0123456789012345678901234567890123", 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The handle starts out as a real pool, so the check for null below proves that a failed
        // load does not hand the old pool back. Callers must not count on keeping their pool after
        // a failure.
        _IdStrPool *h = IdStrPl_CreateNewIdStrPoolHandle();
        std::u16string wide = widen(c.path);
        EXPECT_EQ(c.rc,
                  IdStrPl_LoadIdStrPool(reinterpret_cast<const unsigned short *>(wide.c_str()),
                                        c.signature, c.version, &h));
        EXPECT_EQ(nullptr, h);
    }
    _IdStrPool *h = nullptr;
    EXPECT_EQ(2, IdStrPl_LoadIdStrPool(nullptr, nullptr, 0, &h));
    EXPECT_EQ(2, IdStrPl_LoadIdStrPool(wp(), nullptr, 0, nullptr));
}

TEST_F(IdStrPlFileTest, LoadsSeparateIdAndStringStreams) {
    // There is no combined stream here, so the loader has to join the two parts. The next id is 3,
    // not 0, so the loaded pool counts, and the string inserted below gets 3.
    writeContainer("IDStrPl", {{"STRING_POOL_IDS", idBlockBytes(2, 3, {2, 1}, {1, 0})},
                               {"STRING_POOL", stringPoolBytes({"a", "b"})}});
    _IdStrPool *h = nullptr;
    ASSERT_EQ(0, IdStrPl_LoadIdStrPool(wp(), nullptr, 0, &h));
    EXPECT_EQ("2:a 1:b ", dump(h));
    EXPECT_EQ(3u, [&] {
        unsigned id = 0;
        IdStrPl_Insert(h, TestUnits(u"c").data(), &id, nullptr, nullptr);
        return id;
    }());
    IdStrPl_DisposeIdStrPoolHandle(&h);

    // The id count must equal the string count.
    writeContainer("IDStrPl", {{"STRING_POOL_IDS", idBlockBytes(2, 0, {2, 1}, {1, 0})},
                               {"STRING_POOL", stringPoolBytes({"a", "b", "c"})}});
    h = IdStrPl_CreateNewIdStrPoolHandle();
    EXPECT_EQ(2, IdStrPl_LoadIdStrPool(wp(), nullptr, 0, &h));
    EXPECT_EQ(nullptr, h);

    // A damaged ID_STRING_POOL.
    writeContainer("IDStrPl", {{"ID_STRING_POOL",
                                stringPoolBytes({"a", "b"}) + idBlockBytes(2, 0, {2, 1}, {0, 1})}});
    // The order {0, 1} visits the ids 2 and then 1, which do not rise, so the stream is damaged
    // although its counts agree.
    EXPECT_EQ(2, IdStrPl_LoadIdStrPool(wp(), nullptr, 0, &h));
    EXPECT_EQ(nullptr, h);
    // No FILE_INFO... and no pool stream at all.
    writeContainer("IDStrPl", {});
    EXPECT_EQ(2, IdStrPl_LoadIdStrPool(wp(), nullptr, 0, &h));
}

TEST_F(IdStrPlFileTest, FailedSaveKeepsThePreviousFile) {
    Pool p;
    fill(p);
    ASSERT_EQ(0, IdStrPl_SaveIdStrPool(wp(), nullptr, 0, p.h));
    const std::string before = TestReadFile(path);
    const std::u16string name = TestText(IdStrPl_GetName(p.h));
    // Makes the pool differ from the saved file and marks it changed. Without it, a save that
    // wrongly replaced the file could go unnoticed.
    p.add(u"d");
    struct Case {
        const char *name;
        PlatFileOp op;
        int nth;
        int err;
        int rc;
    } const cases[] = {
        {"create", kPlatFileOpOpen, 1, EACCES, 6},
        {"full disk while writing", kPlatFileOpWrite, 3, ENOSPC, 5},
        {"close", kPlatFileOpClose, 1, EIO, 7},
        {"rename", kPlatFileOpRename, 1, EIO, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlatFile_InjectFault(c.op, c.nth, c.err);
        int rc = IdStrPl_SaveIdStrPool(wp(), nullptr, 0, p.h);
        // Cleared before the checks, so that no fault is pending while they look at the files.
        PlatFile_ClearFaults();
        EXPECT_NE(0, rc);
        // Only the create case is held to its exact code; for the other rows any nonzero result
        // will do.
        if (c.op == kPlatFileOpOpen) {
            EXPECT_EQ(c.rc, rc);
        }
        // A failed save must leave the earlier file byte for byte, no leftover save file in the
        // folder, and the pool still marked changed, so that a caller knows it needs saving.
        EXPECT_EQ(before, TestReadFile(path));
        EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty());
        EXPECT_EQ(1, IdStrPl_IsChanged(p.h));
    }
    // A pool whose id count differs from its string count is not saved.
    Pool q;
    q.add(u"x");
    writeContainer("IDStrPl", {{"STRING_POOL", stringPoolBytes({"a", "b"})}});
    CFSFile file("IDStrPl");
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    // This reader replaces the strings alone. The pool had one string and one id, and now has two
    // strings and still one id; the item count of 1 below is therefore the count of ids.
    ASSERT_EQ(1, IdStrPl_ReadSubStrPoolStream(&file, "STRING_POOL", q.h));
    file.Close();
    EXPECT_EQ(1, IdStrPl_GetItemCount(q.h));
    EXPECT_EQ(7, IdStrPl_SaveIdStrPool(wp(), nullptr, 0, q.h));
    EXPECT_EQ(0, IdStrPl_CheckIntegrity(q.h));
    // Lookups on the mismatched pool stay inside the arrays.
    EXPECT_EQ(0u, IdStrPl_GetIDAtStrIndex(q.h, 1));
    EXPECT_EQ(0u, IdStrPl_FindIDExact(q.h, TestUnits(u"b").data()));
    EXPECT_EQ(7, IdStrPl_SaveIdStrPool(nullptr, nullptr, 0, p.h));
    EXPECT_EQ(7, IdStrPl_SaveIdStrPool(wp(), nullptr, 0, nullptr));
}

TEST_F(IdStrPlFileTest, NamedStreams) {
    Pool p;
    fill(p);
    {
        CFSFile file("Test");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        EXPECT_EQ(0, IdStrPl_AppendStrPoolStream(&file, "WORDS", p.h));
        EXPECT_EQ(0, IdStrPl_AppendStrPoolIdsStream(&file, "IDS", p.h));
        EXPECT_EQ(0, IdStrPl_AppendSubStrPoolStream(&file, "STRINGS", p.h));
        EXPECT_EQ(7, IdStrPl_AppendStrPoolStream(&file, "", p.h));
        EXPECT_EQ(7, IdStrPl_AppendStrPoolStream(&file, nullptr, p.h));
        EXPECT_NE(0, IdStrPl_AppendStrPoolStream(&file, "WORDS", p.h));  // exists
        ASSERT_EQ(1, file.Close());
    }
    CFSFile file("Test");
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    // The container is open for reading, so appending is refused with 7.
    EXPECT_EQ(7, IdStrPl_AppendStrPoolStream(&file, "MORE", p.h));
    Pool a;
    ASSERT_EQ(1, IdStrPl_ReadStrPoolStream(&file, "WORDS", a.h));
    EXPECT_EQ(dump(p.h), dump(a.h));
    Pool b;
    // The ids come first and the strings second, so between the two calls the pool has ids without
    // strings. Only after the second call do the counts agree and the integrity check pass.
    ASSERT_EQ(1, IdStrPl_ReadStrPoolIdsStream(&file, "IDS", b.h));
    ASSERT_EQ(1, IdStrPl_ReadSubStrPoolStream(&file, "STRINGS", b.h));
    EXPECT_EQ(dump(p.h), dump(b.h));
    EXPECT_EQ(1, IdStrPl_CheckIntegrity(b.h));
    // A missing stream, or the wrong form, empties the pool.
    EXPECT_EQ(0, IdStrPl_ReadStrPoolStream(&file, "NONE", a.h));
    EXPECT_EQ(0, IdStrPl_GetItemCount(a.h));
    // This stream holds only an id block. Read as a whole pool it is not valid, and b loses what
    // it had loaded above.
    EXPECT_EQ(0, IdStrPl_ReadStrPoolStream(&file, "IDS", b.h));
    EXPECT_EQ(0, IdStrPl_GetItemCount(b.h));
    EXPECT_EQ(0, IdStrPl_ReadStrPoolStream(&file, nullptr, b.h));
    file.Close();
}

// ---------------------------------------------------------------------------
// Text files

class IdStrPlTextTest : public IdStrPlFileTest {
protected:
    std::string textPath = folder.file("words.txt");
    int importText(_IdStrPool *h, const std::string &bytes) {
        // Import and export share textPath, so a test can export and then import the same file,
        // but each call here overwrites an earlier export.
        EXPECT_TRUE(TestWriteFile(textPath, bytes));
        return IdStrPl_ImportFromTextFile(h, textPath.c_str());
    }
    std::string exportText(_IdStrPool *h, int inIdOrder) {
        EXPECT_EQ(1, IdStrPl_ExportToTextFile(h, textPath.c_str(), 1 + 32, inIdOrder));
        return TestReadFile(textPath);
    }
};

TEST_F(IdStrPlTextTest, ExportAndImport) {
    Pool p;
    fill(p);
    // Lines are separated by a carriage return and line feed, with none after the last. The final
    // argument picks the order: 0 follows the strings, 1 follows the ids.
    EXPECT_EQ("2,a\r\n1,b\r\n3,c", exportText(p.h, 0));
    EXPECT_EQ("1,b\r\n2,a\r\n3,c", exportText(p.h, 1));
    // User-dictionary ids are written as negative numbers and read back.
    ASSERT_EQ(1, IdStrPl_SetIdMaskAll(p.h, 0x80000000u));
    std::string text = exportText(p.h, 0);
    // The id 0x80000002 read as a signed number is -2147483648 + 2, or -2147483646.
    EXPECT_EQ("-2147483646,a\r\n-2147483647,b\r\n-2147483645,c", text);
    Pool q;
    ASSERT_EQ(1, IdStrPl_ImportFromTextFile(q.h, textPath.c_str()));
    EXPECT_EQ(dump(p.h), dump(q.h));
    // A pool whose counter is above those ids refuses them.
    Pool r;
    IdStrPl_SetIDRecyclable(r.h, 0);
    // Moves the counter to 0xF0000001, above 0x80000002, the first id in the file. Import empties
    // the pool but the counter stays, so that line is refused and the pool ends up empty.
    r.addWithId(u"z", 0xF0000000u);
    EXPECT_EQ(0, IdStrPl_ImportFromTextFile(r.h, textPath.c_str()));
    EXPECT_EQ(0, IdStrPl_GetItemCount(r.h));
}

TEST_F(IdStrPlTextTest, ImportLines) {
    struct Case {
        const char *name;
        // A std::string with an explicit length is needed for the UTF-16 row, which contains zero
        // bytes. Its literal is split after \xFE because the following '9' would otherwise be read
        // as part of the hex escape.
        std::string text;
        int rc;
        // In the first row the blank line is skipped and 'six' has no id, so it gets the largest
        // plus one, 5 + 1 = 6. When a line fails, the import stops, but the lines before it stay
        // in the pool: "1:a " in the row with three fields.
        const char *pool;
    } const cases[] = {
        {"ids and new ids", "5,five\r\n\r\nsix\n2,two\n", 1, "5:five 6:six 2:two "},
        {"blanks and a sign before the id", " +7,seven\n", 1, "7:seven "},
        {"a quoted string with a comma", "4,\"a,b\"\n", 1, "4:a,b "},
        {"three fields stop the import", "1,a\n2,b,c\n3,d\n", 0, "1:a "},
        {"an id that is no number", "x,a\n", 0, ""},
        {"an empty string", "3,\n", 0, ""},
        {"a repeated id", "1,a\n1,b\n", 0, "1:a "},
        {"UTF-16 with a mark",
         std::string("\xFF\xFE"
                     "9\0,\0n\0",
                     8),
         1, "9:n "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pool p;
        // Import replaces the contents, on failure too, so this string must be gone in every row.
        p.add(u"old");
        EXPECT_EQ(c.rc, importText(p.h, c.text));
        EXPECT_EQ(c.pool, dump(p.h));
        EXPECT_EQ(1, IdStrPl_CheckIntegrity(p.h));
    }
    Pool p;
    EXPECT_EQ(0, IdStrPl_ImportFromTextFile(p.h, folder.file("none.txt").c_str()));
    EXPECT_EQ(0, IdStrPl_ImportFromTextFile(p.h, std::string(600, 'x').c_str()));
    EXPECT_EQ(0, IdStrPl_ImportFromTextFile(nullptr, textPath.c_str()));
}

TEST_F(IdStrPlTextTest, StringsWithCommasAndQuotesRoundTrip) {
    Pool p;
    p.addWithId(u"a,b", 3);
    p.addWithId(u"say \"hi\"", 4);
    p.addWithId(u"\"", 5);
    p.addWithId(u"plain text", 6);
    // A string with a comma or a quote is put in quotes and its inner quotes are doubled, so a
    // single quote character becomes four. 'plain text' shows that a space alone needs no quoting.
    // The lines follow string order, in which the quote character comes first.
    EXPECT_EQ("5,\"\"\"\"\r\n3,\"a,b\"\r\n6,plain text\r\n4,\"say \"\"hi\"\"\"",
              exportText(p.h, 0));
    Pool q;
    ASSERT_EQ(1, IdStrPl_ImportFromTextFile(q.h, textPath.c_str()));
    EXPECT_EQ(dump(p.h), dump(q.h));
}

TEST_F(IdStrPlTextTest, ExportFailures) {
    Pool p;
    fill(p);
    EXPECT_EQ(0, IdStrPl_ExportToTextFile(p.h, folder.file("no/such/dir.txt").c_str(), 1, 0));
    EXPECT_EQ(0, IdStrPl_ExportToTextFile(nullptr, textPath.c_str(), 1, 0));
    // An error may turn up only when the file is closed, so the export has to check the close as
    // well as the writes. TearDown clears the fault.
    PlatFile_InjectFault(kPlatFileOpClose, 1, ENOSPC);
    EXPECT_EQ(0, IdStrPl_ExportToTextFile(p.h, textPath.c_str(), 1, 0));
}

}  // namespace
