// Tests of the string heap (MapCommon/StrHeap.cpp): appending and best-fit
// reuse, removal with merging, defragmentation that reports every move,
// both stream forms (byte layouts, round trips through a container file,
// damaged input), copies, trimming and exhausted memory.
#include "MapCommon/StrHeap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

namespace {

// A heap handle disposed with the test.
struct Heap {
    // A block scope that ends disposes the heap, so tests open a fresh scope or loop turn for each
    // independent case. Creation can answer null when memory is exhausted; this struct does not
    // check for it.
    _StrHeap *h = StrHp_CreateNewStrHeapHandle();
    ~Heap() { StrHp_DisposeStrHeapHandle(&h); }
};

// All bits set, a value that no offset in these small heaps reaches, so add() can return either an
// offset or this sentinel without ambiguity.
const unsigned kFailed = 0xFFFFFFFFu;

// The array from TestUnits dies at the end of the full expression that holds the call. The heap
// must therefore have copied the characters by the time StrHp_AddStr returns, which the later
// reads through at() confirm.
unsigned add(_StrHeap *h, const std::u16string &text) {
    unsigned offset = kFailed;
    if (!StrHp_AddStr(h, TestUnits(text).data(), &offset)) return kFailed;
    return offset;
}

// A refused offset becomes the text "<null>", so a refusal can be compared like any string. No
// test may store that text itself, or the two results would look the same.
std::u16string at(const _StrHeap *h, unsigned offset) {
    const unsigned short *p = StrHp_GetStrAt(h, offset);
    return p != nullptr ? TestText(p) : u"<null>";
}

// StrHp_GetMemUsage accepts null for the outputs a caller does not want. The preset 0 is what a
// failing call would leave as the answer.
unsigned capacityOf(const _StrHeap *h) {
    unsigned capacity = 0;
    StrHp_GetMemUsage(h, &capacity, nullptr, nullptr);
    return capacity;
}

// Garbage counts the characters held by free blocks, each removed string's NUL included: removing
// "cd" from the middle of a heap adds 3.
unsigned garbageOf(const _StrHeap *h) {
    unsigned garbage = 0;
    StrHp_GetMemUsage(h, nullptr, nullptr, &garbage);
    return garbage;
}

// `used`: the first offset StrHp_GetStrAt refuses.
unsigned usedOf(const _StrHeap *h) {
    // This bisects, which works because StrHp_GetStrAt answers for each offset below `used`, free
    // blocks included, and refuses from there on. With capacity 2048 and `used` 4 the upper bound
    // halves down to 4, then offsets 2 and 3 are accepted, lo becomes 4 and the loop ends.
    unsigned lo = 0, hi = capacityOf(h);
    while (lo < hi) {
        unsigned mid = lo + (hi - lo) / 2;
        if (StrHp_GetStrAt(h, mid) != nullptr)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Here lo equals hi. A heap without a buffer has capacity 0, so the loop does not run and the
    // answer is 0.
    return lo;
}

// Records the callbacks of a defragmentation or a compact read.
struct Calls {
    // The meaning of the second number depends on the recorder: recordDefrag stores the length of
    // the closed block, recordPut the ordinal of the string. The first number is an offset in
    // both.
    std::vector<std::pair<unsigned, int>> seen;
    // With -1 no call is ever refused, because the index compared with it starts at 0.
    int stopAt = -1;  // the call (0-based) that answers 0
};

// The call is recorded before the answer is worked out, so a refused call is in `seen` too. That
// matters for defragmentation, where the move belonging to the refused call has still taken place.
int recordDefrag(unsigned offset, int length, void *user) {
    Calls *calls = static_cast<Calls *>(user);
    calls->seen.emplace_back(offset, length);
    // After the push, size() - 1 is the index of the current call. With stopAt 0 the first call
    // compares 0 with 0 and answers 0.
    return (int)calls->seen.size() - 1 != calls->stopAt;
}

// Ordinals count the strings of the block from 0 in stream order, which lets an owner match each
// new offset to the handle it wrote at that position.
int recordPut(unsigned offset, int ordinal, void *user) {
    Calls *calls = static_cast<Calls *>(user);
    calls->seen.emplace_back(offset, ordinal);
    return (int)calls->seen.size() - 1 != calls->stopAt;
}

// Names the offsets of a vector in order.
int nameOffsets(unsigned *offset, int ordinal, void *user) {
    // The user pointer must be the address of a std::vector<unsigned>; the cast cannot check it.
    // The vector is only read, so one vector can serve several writes.
    const std::vector<unsigned> *offsets = static_cast<const std::vector<unsigned> *>(user);
    // Answering 0 once the vector is used up is how the writer learns that there are no more
    // strings. A vector of three offsets answers 1 for ordinals 0 to 2 and 0 for ordinal 3.
    if (ordinal >= (int)offsets->size()) return 0;
    *offset = (*offsets)[ordinal];
    return 1;
}

// ---------------------------------------------------------------------------

TEST(StrHeap, AddAppendsWithTheNulAndGrowsInSteps) {
    Heap heap;
    // A new handle has no buffer yet. The first added string allocates it, and capacity then goes
    // from 0 to a full step of 2048 characters although only 4 are needed.
    EXPECT_EQ(0u, capacityOf(heap.h));
    EXPECT_EQ(0u, add(heap.h, u"abc"));
    EXPECT_EQ(4u, usedOf(heap.h));
    EXPECT_EQ(2048u, capacityOf(heap.h));
    EXPECT_EQ(4u, add(heap.h, u""));  // the empty string is one NUL
    EXPECT_EQ(5u, usedOf(heap.h));
    EXPECT_EQ(u"abc", at(heap.h, 0));
    EXPECT_EQ(u"", at(heap.h, 4));
    // Offset 5 equals `used`, the first position that holds no string, so it is refused although
    // it lies well inside the capacity.
    EXPECT_EQ(u"<null>", at(heap.h, 5));

    // A string longer than the room left grows by the shortfall rounded
    // up to 2048 characters.
    EXPECT_EQ(5u, add(heap.h, std::u16string(2045, u'x')));  // 2051 used
    // The string needs 2046 characters with its NUL, so 5 + 2046 = 2051 is 3 more than the
    // capacity. The shortfall of 3 rounds up to 2048, giving 4096.
    EXPECT_EQ(4096u, capacityOf(heap.h));
    EXPECT_EQ(2051u, add(heap.h, std::u16string(4200, u'y')));  // 6252 used
    // 2051 + 4201 = 6252 exceeds 4096 by 2156, which rounds up to two steps, 4096 characters, in a
    // single growth.
    EXPECT_EQ(8192u, capacityOf(heap.h));
    // Reading the long string back after two growths shows that it was stored whole, beyond the
    // old end of the buffer.
    EXPECT_EQ(std::u16string(4200, u'y'), at(heap.h, 2051));
    EXPECT_TRUE(StrHp_IsConsistent(heap.h));
}

// The three strings take 3 characters each: "ab" at 0..2, "cd" at 3..5 and "ef" at 6..8, so `used`
// is 9 before the removal and stays 9 after it.
TEST(StrHeap, AddReusesTheBestFittingFreeBlock) {
    // After "ab", "cd", "ef" and removing "cd" (block 3, 3 characters).
    struct Case {
        std::u16string text;
        unsigned offset;
        // The expected value after the addition. It moves only when the string had to be appended:
        // "xyz" needs 4 characters, more than the block of 3, so 9 becomes 13.
        unsigned used;
        // What is left in free blocks afterwards. "x" takes 2 of the 3 characters and leaves the
        // block (5, 1).
        unsigned garbage;
    } const cases[] = {
        {u"xy", 3, 9, 0},    // exactly the block's length
        {u"xyz", 9, 13, 3},  // longer than any block: appended
        {u"x", 3, 9, 1},     // the shorter string keeps the block's remainder
    };
    // Each case builds its own heap, because an addition changes the free blocks that the next
    // case depends on.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        Heap heap;
        add(heap.h, u"ab");
        unsigned cd = add(heap.h, u"cd");
        add(heap.h, u"ef");
        ASSERT_EQ(1, StrHp_RemoveAt(heap.h, cd));
        EXPECT_EQ(c.offset, add(heap.h, c.text));
        EXPECT_EQ(c.text, at(heap.h, c.offset));
        EXPECT_EQ(c.used, usedOf(heap.h));
        EXPECT_EQ(c.garbage, garbageOf(heap.h));
        // The string right after the block must be untouched; writing one character too many into
        // the block would damage it.
        EXPECT_EQ(u"ef", at(heap.h, 6));
        EXPECT_TRUE(StrHp_IsConsistent(heap.h));
    }

    // Two blocks (0, 5) and (7, 3): an exact fit wins over a longer block,
    // then the shortest longer block is split and its remainder reused.
    Heap heap;
    // "b" and "d" stay alive so that the two removed strings neither touch each other nor reach
    // the end of the heap. Otherwise the blocks would merge or `used` would drop.
    unsigned a = add(heap.h, u"aaaa");  // 0..4
    add(heap.h, u"b");                  // 5..6
    unsigned c = add(heap.h, u"cc");    // 7..9
    add(heap.h, u"d");                  // 10..11
    add(heap.h, u"ee");                 // 12..14
    ASSERT_EQ(1, StrHp_RemoveAt(heap.h, a));
    ASSERT_EQ(1, StrHp_RemoveAt(heap.h, c));
    EXPECT_EQ(8u, garbageOf(heap.h));
    // "qq" needs 3 characters and takes the block (7, 3) exactly, although the block of 5 comes
    // first in the buffer.
    EXPECT_EQ(7u, add(heap.h, u"qq"));
    // Only (0, 5) is left. "q" takes 2 characters from its start and leaves (2, 3), which the next
    // addition, "rr", fills exactly.
    EXPECT_EQ(0u, add(heap.h, u"q"));
    EXPECT_EQ(2u, add(heap.h, u"rr"));
    EXPECT_EQ(0u, garbageOf(heap.h));
    // All three additions went into free blocks, so `used` is still the 15 that the five original
    // strings took.
    EXPECT_EQ(15u, usedOf(heap.h));
    EXPECT_EQ(u"q", at(heap.h, 0));
    EXPECT_EQ(u"rr", at(heap.h, 2));
    EXPECT_EQ(u"b", at(heap.h, 5));
    EXPECT_TRUE(StrHp_IsConsistent(heap.h));
}

// The strings lie at 0..2, 3..6, 7..8, 9..13 and 14..15. Removing "bbb" and "c" frees 4 + 2 = 6
// characters from offset 3; adding "aa" to that makes 9 from offset 0.
TEST(StrHeap, RemoveMergesNeighbouringBlocks) {
    struct Case {
        const char *what;
        // The order decides which kind of merge happens. In {0, 2, 1} the string between two
        // existing blocks goes last, so its removal must join three pieces into one.
        std::vector<int> order;  // indexes of "aa", "bbb", "c", "dddd" to remove
        unsigned garbage;
        unsigned reusedAt;  // where a string of the merged length goes
        unsigned mergedUnits;
    } const cases[] = {
        {"following neighbour", {1, 2}, 6, 3, 6},
        {"preceding neighbour", {2, 1}, 6, 3, 6},
        {"both neighbours", {0, 2, 1}, 9, 0, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Heap heap;
        // A braced list is evaluated from left to right, so the strings are added in the written
        // order and the offsets follow from it.
        unsigned offsets[] = {add(heap.h, u"aa"), add(heap.h, u"bbb"), add(heap.h, u"c"),
                              add(heap.h, u"dddd"), add(heap.h, u"e")};
        for (int i : c.order) ASSERT_EQ(1, StrHp_RemoveAt(heap.h, offsets[i]));
        // The total alone does not prove a merge, since two separate blocks would give the same
        // sum. The addition below does, because a string of the full length fits only a single
        // block.
        EXPECT_EQ(c.garbage, garbageOf(heap.h));
        EXPECT_TRUE(StrHp_IsConsistent(heap.h));
        // One block of the merged length: a string of that length fills
        // it exactly and leaves no garbage.
        EXPECT_EQ(c.reusedAt, add(heap.h, std::u16string(c.mergedUnits - 1, u'm')));
        EXPECT_EQ(0u, garbageOf(heap.h));
        // "dddd" starts right behind the merged block, so a block that was made too long would
        // show here as overwritten characters.
        EXPECT_EQ(u"dddd", at(heap.h, offsets[3]));
    }
}

TEST(StrHeap, RemovingAtTheEndAndTheLastLiveString) {
    {
        // The string that ends at `used` lowers it; garbage is unchanged.
        Heap heap;
        // "ab" takes 0..2, "cd" 3..5 and "ef" 6..8. Removing "ef" lowers `used` from 9 to 6, but
        // the free block in front of it is not absorbed as well.
        add(heap.h, u"ab");
        unsigned cd = add(heap.h, u"cd");
        unsigned ef = add(heap.h, u"ef");
        ASSERT_EQ(1, StrHp_RemoveAt(heap.h, cd));
        ASSERT_EQ(1, StrHp_RemoveAt(heap.h, ef));
        EXPECT_EQ(6u, usedOf(heap.h));  // the block (3, 3) now ends at `used`
        EXPECT_EQ(3u, garbageOf(heap.h));
        EXPECT_TRUE(StrHp_IsConsistent(heap.h));
    }
    {
        // The only live string, not at the end: the heap is emptied, free
        // blocks included.
        Heap heap;
        // The strings lie at 0..1, 2..4, 5..8 and 9..13. The removals of "ccc" and "a" leave
        // blocks of 4 and 2 characters, and "dddd" at the end only lowers `used`, which gives the
        // garbage of 6.
        unsigned a = add(heap.h, u"a");
        unsigned b = add(heap.h, u"bb");
        unsigned c = add(heap.h, u"ccc");
        unsigned d = add(heap.h, u"dddd");
        for (unsigned offset : {c, d, a}) ASSERT_EQ(1, StrHp_RemoveAt(heap.h, offset));
        EXPECT_EQ(6u, garbageOf(heap.h));
        // With "bb" gone nothing is alive, so instead of recording another block the heap drops
        // all its blocks and sets `used` to 0.
        ASSERT_EQ(1, StrHp_RemoveAt(heap.h, b));
        EXPECT_EQ(0u, usedOf(heap.h));
        EXPECT_EQ(0u, garbageOf(heap.h));
        // Offset 0 shows that the heap starts over rather than appending behind the old contents.
        EXPECT_EQ(0u, add(heap.h, u"new"));
        EXPECT_TRUE(StrHp_IsConsistent(heap.h));
    }
    {
        // The last live string at the end leaves only free blocks; a
        // removal past `used` then empties the heap, and trimming frees it.
        Heap heap;
        unsigned a = add(heap.h, u"a");
        unsigned b = add(heap.h, u"bb");
        ASSERT_EQ(1, StrHp_RemoveAt(heap.h, a));
        ASSERT_EQ(1, StrHp_RemoveAt(heap.h, b));
        // The remaining 2 characters are the free block (0, 2) left by "a". Garbage and `used`
        // being equal means that no live string remains.
        EXPECT_EQ(2u, usedOf(heap.h));
        EXPECT_EQ(2u, garbageOf(heap.h));
        EXPECT_EQ(0, StrHp_RemoveAt(heap.h, a));  // inside the free block
        // Offset 2 equals `used`. With live strings this offset would be refused; here, where only
        // free blocks remain, the call answers 1 and clears them.
        EXPECT_EQ(1, StrHp_RemoveAt(heap.h, 2));
        EXPECT_EQ(0u, usedOf(heap.h));
        EXPECT_EQ(0u, garbageOf(heap.h));
        ASSERT_EQ(1, StrHp_FreeUnusedSpaces(heap.h));
        // Trimming fits the capacity to `used`, which is 0 here, so no buffer remains and the next
        // addition must allocate one again.
        EXPECT_EQ(0u, capacityOf(heap.h));
        EXPECT_EQ(0u, add(heap.h, u"x"));
    }
}

TEST(StrHeap, RemoveRefusesWhatIsNotALiveStringStart) {
    Heap heap;
    add(heap.h, u"abc");
    // "abc" lies at 0..3, "de" at 4..6 and "fgh" at 7..10. Removing "de" leaves the block (4, 3)
    // and `used` 11, the state that each refused removal below must preserve.
    unsigned de = add(heap.h, u"de");
    add(heap.h, u"fgh");
    ASSERT_EQ(1, StrHp_RemoveAt(heap.h, de));
    // Offset 3 is the subtle case: read on its own it looks like a stored empty string, but the
    // NUL there belongs to "abc". Accepting it would free the terminator and join "abc" to
    // whatever follows.
    struct Case {
        const char *what;
        unsigned offset;
    } const cases[] = {
        {"at used", 11},        {"far past used", 5000},
        {"second removal", 4},  {"inside a free block", 5},
        {"inside a string", 1}, {"at a string's NUL", 3},
    };
    // The cases share one heap on purpose, so damage done by a refused removal would also show in
    // the cases after it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0, StrHp_RemoveAt(heap.h, c.offset));
        EXPECT_EQ(3u, garbageOf(heap.h));
        EXPECT_EQ(11u, usedOf(heap.h));
        EXPECT_TRUE(StrHp_IsConsistent(heap.h));
    }
    EXPECT_EQ(u"abc", at(heap.h, 0));
    EXPECT_EQ(u"fgh", at(heap.h, 7));
}

TEST(StrHeap, DefragReportsEveryMoveFromTheTop) {
    // used 50, free blocks (10, 4) and (30, 6).
    auto build = [](Heap &heap, std::vector<unsigned> &live) {
        // The lengths include the NUL: nine letters take 10 characters. Removing the second and
        // fourth string leaves two blocks with live strings on both sides, so each block that is
        // closed has to move something.
        unsigned s0 = add(heap.h, std::u16string(9, u'a'));   // 0..9
        unsigned s1 = add(heap.h, u"bbb");                    // 10..13
        unsigned s2 = add(heap.h, std::u16string(15, u'c'));  // 14..29
        unsigned s3 = add(heap.h, u"ddddd");                  // 30..35
        unsigned s4 = add(heap.h, std::u16string(13, u'e'));  // 36..49
        StrHp_RemoveAt(heap.h, s1);
        StrHp_RemoveAt(heap.h, s3);
        live = {s0, s2, s4};
    };
    // The owner's duty: every handle above the block's offset goes down.
    auto follow = [](std::vector<unsigned> &live, const Calls &calls, size_t from) {
        // The calls must be applied in the order they came, because each offset refers to the heap
        // after the moves reported before it. Handle 36 goes to 30 after (30, 6) and to 26 after
        // (10, 4); handle 14 is moved only by the second call and ends at 10.
        for (size_t i = from; i < calls.seen.size(); ++i)
            for (unsigned &offset : live)
                if (offset > calls.seen[i].first) offset -= (unsigned)calls.seen[i].second;
    };
    const std::u16string texts[] = {std::u16string(9, u'a'), std::u16string(15, u'c'),
                                    std::u16string(13, u'e')};

    Heap heap;
    std::vector<unsigned> live;
    build(heap, live);
    ASSERT_EQ(50u, usedOf(heap.h));
    Calls calls;
    EXPECT_EQ(1, StrHp_Defrag(heap.h, recordDefrag, &calls));
    // Closing from the top means that the offset of a lower block is still valid when its turn
    // comes.
    EXPECT_EQ((std::vector<std::pair<unsigned, int>>{{30, 6}, {10, 4}}), calls.seen);
    EXPECT_EQ(40u, usedOf(heap.h));
    EXPECT_EQ(0u, garbageOf(heap.h));
    follow(live, calls, 0);
    // These are the packed positions of strings that take 10, 16 and 14 characters, which also add
    // up to the new `used` of 40.
    EXPECT_EQ((std::vector<unsigned>{0, 10, 26}), live);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(texts[i], at(heap.h, live[i]));
    // The same recorder is passed again, so the count of 2 below shows that no further call was
    // made.
    EXPECT_EQ(1, StrHp_Defrag(heap.h, recordDefrag, &calls));  // no block: nothing to do
    EXPECT_EQ(2u, calls.seen.size());
    // A null callback is refused even though this heap has nothing left to move, because the owner
    // could not learn of moves.
    EXPECT_EQ(0, StrHp_Defrag(heap.h, nullptr, nullptr));

    // A callback that answers 0 stops; the heap stays consistent and the
    // next defragmentation closes the rest.
    Heap stopped;
    build(stopped, live);
    Calls first;
    first.stopAt = 0;
    EXPECT_EQ(0, StrHp_Defrag(stopped.h, recordDefrag, &first));
    // The reported move was carried out although the callback answered 0, so the owner has to
    // follow it like any other. Skipping this would leave handle 36 pointing 6 characters too
    // high.
    follow(live, first, 0);
    // The block (30, 6) is closed, so 50 becomes 44, and the garbage of 4 is the block (10, 4)
    // that is still open.
    EXPECT_EQ(44u, usedOf(stopped.h));
    EXPECT_EQ(4u, garbageOf(stopped.h));
    EXPECT_TRUE(StrHp_IsConsistent(stopped.h));
    Calls rest;
    EXPECT_EQ(1, StrHp_Defrag(stopped.h, recordDefrag, &rest));
    EXPECT_EQ((std::vector<std::pair<unsigned, int>>{{10, 4}}), rest.seen);
    follow(live, rest, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(texts[i], at(stopped.h, live[i]));

    // A block that ends at `used` is closed without a callback.
    Heap top;
    // The strings take 0..1, 2..4 and 5..6. After both removals the block (2, 3) ends at `used` 5,
    // so lowering `used` to 2 closes it and no string changes its offset.
    add(top.h, u"a");
    unsigned b = add(top.h, u"bb");
    unsigned c = add(top.h, u"c");
    StrHp_RemoveAt(top.h, b);
    StrHp_RemoveAt(top.h, c);
    Calls none;
    EXPECT_EQ(1, StrHp_Defrag(top.h, recordDefrag, &none));
    EXPECT_TRUE(none.seen.empty());
    EXPECT_EQ(2u, usedOf(top.h));
    EXPECT_EQ(0u, garbageOf(top.h));

    // Immutable heaps are defragmented too.
    Heap frozen;
    build(frozen, live);
    // The mutable flag guards the set of strings, not their positions: additions and removals are
    // refused on a frozen heap, but its handles still move here and must be followed.
    StrHp_SetMutable(frozen.h, 0);
    Calls all;
    EXPECT_EQ(1, StrHp_Defrag(frozen.h, recordDefrag, &all));
    EXPECT_EQ(2u, all.seen.size());
}

TEST(StrHeap, AsIsFormKeepsEveryOffset) {
    for (int omitWidth : {0, 1}) {
        SCOPED_TRACE(omitWidth);
        Heap heap;
        add(heap.h, u"ab");
        unsigned cd = add(heap.h, u"cd");
        unsigned ef = add(heap.h, u"ef");
        StrHp_RemoveAt(heap.h, cd);
        CFSStreamBuffer refused;
        // The as-is form stores the characters as they lie and has no place for free blocks, so a
        // heap with garbage is refused before a single byte is written. The caller has to
        // defragment first.
        EXPECT_EQ(7, StrHp_SerializeAsIs(&refused, heap.h, omitWidth));  // garbage
        EXPECT_EQ(0u, refused.GetLength());

        Calls calls;
        ASSERT_EQ(1, StrHp_Defrag(heap.h, recordDefrag, &calls));
        // The owner's adjustment for one block: "ef" at 6 lies above the block (3, 3) and moves to
        // 3.
        if (ef > calls.seen[0].first) ef -= (unsigned)calls.seen[0].second;
        CFSStreamBuffer out;
        ASSERT_EQ(0, StrHp_SerializeAsIs(&out, heap.h, omitWidth));
        EXPECT_TRUE(StrHp_IsChanged(heap.h));  // the as-is writer leaves the flag
        // The layout is a 32-bit count of characters, NULs included, then one width byte unless it
        // is omitted, then the characters in UTF-16LE. In the test text '|' stands for a NUL.
        // Writer and reader must agree on omitWidth, since the bytes do not tell whether the width
        // is there.
        std::string expected =
            TestLE32(6) + (omitWidth ? "" : std::string(1, '\x02')) + TestUTF16LE(u"ab|ef|");
        EXPECT_EQ(expected, TestBufferBytes(out));

        Heap back;
        // The target already holds a string, which shows that a read replaces the contents instead
        // of adding to them.
        add(back.h, u"old contents");
        CFSStreamBuffer in;
        TestFillBuffer(in, TestBufferBytes(out));
        ASSERT_EQ(1, StrHp_DeserializeAsIs(&in, back.h, omitWidth));
        EXPECT_EQ(u"ab", at(back.h, 0));
        EXPECT_EQ(u"ef", at(back.h, ef));
        EXPECT_EQ(6u, usedOf(back.h));
        // The buffer is allocated to the exact count read, not rounded up to a step of 2048.
        EXPECT_EQ(6u, capacityOf(back.h));
        EXPECT_FALSE(StrHp_IsChanged(back.h));
        EXPECT_TRUE(StrHp_IsConsistent(back.h));
    }
}

TEST(StrHeap, CompactFormWritesTheNamedStrings) {
    Heap heap;
    unsigned a = add(heap.h, u"a");
    unsigned bc = add(heap.h, u"bc");
    unsigned gone = add(heap.h, u"gone");
    add(heap.h, u"z");
    // The compact form tolerates garbage: it writes the strings that the callback names and
    // ignores what lies between them.
    StrHp_RemoveAt(heap.h, gone);
    // A string that is named twice is written twice, and "z", which nobody names, is left out. The
    // count is therefore 3 + 2 + 3 = 8.
    std::vector<unsigned> order = {bc, a, bc};
    for (int omitWidth : {0, 1}) {
        SCOPED_TRACE(omitWidth);
        CFSStreamBuffer out;
        out.WriteByte(0x99);  // the count is patched where it was written
        ASSERT_EQ(0, StrHp_Serialize(&out, heap.h, nameOffsets, &order, omitWidth));
        EXPECT_EQ(std::string(1, '\x99') + TestLE32(8) + (omitWidth ? "" : std::string(1, '\x02')) +
                      TestUTF16LE(u"bc|a|bc|"),
                  TestBufferBytes(out));
        // Unlike the as-is writer, this one clears the changed flag when it succeeds.
        EXPECT_FALSE(StrHp_IsChanged(heap.h));
        add(heap.h, u"");  // sets the flag again for the next round
    }

    // A compact read of 'a', NUL, 'bc', NUL reports (0, 0) and (2, 1).
    CFSStreamBuffer in;
    // The width byte can be appended as a plain literal because it is not zero; a zero byte would
    // end the literal and be lost.
    TestFillBuffer(in, TestLE32(5) + "\x02" + TestUTF16LE(u"a|bc|"));
    Heap back;
    Calls calls;
    EXPECT_EQ(1, StrHp_Deserialize(&in, back.h, recordPut, &calls, 0));
    // The offsets belong to the heap just read, not to the one that was written. An owner replaces
    // its handles with them, matched by ordinal.
    EXPECT_EQ((std::vector<std::pair<unsigned, int>>{{0, 0}, {2, 1}}), calls.seen);
    EXPECT_EQ(u"bc", at(back.h, 2));
    EXPECT_EQ(5u, usedOf(back.h));
    EXPECT_TRUE(StrHp_IsConsistent(back.h));

    // A put that answers 0 ends the read with 0.
    CFSStreamBuffer again;
    TestFillBuffer(again, TestLE32(5) + "\x02" + TestUTF16LE(u"a|bc|"));
    Calls stop;
    stop.stopAt = 0;
    EXPECT_EQ(0, StrHp_Deserialize(&again, back.h, recordPut, &stop, 0));
    EXPECT_EQ(1u, stop.seen.size());

    // An empty block: no call, success, an empty heap.
    CFSStreamBuffer empty;
    TestFillBuffer(empty, TestLE32(0) + "\x02");
    Calls none;
    // The target still holds the characters of the read before, so the `used` of 0 below shows
    // that an empty block clears it.
    EXPECT_EQ(1, StrHp_Deserialize(&empty, back.h, recordPut, &none, 0));
    EXPECT_TRUE(none.seen.empty());
    EXPECT_EQ(0u, usedOf(back.h));
}

TEST(StrHeap, BothFormsRoundTripThroughAContainerFile) {
    TestTempFolder folder;
    std::string path = folder.file("heap.cfs");
    Heap heap;
    std::vector<unsigned> offsets;
    // Longer than the serialisation buffer's block, so the patched count
    // lands in bytes already flushed to the file.
    for (int i = 0; i < 900; ++i)
        offsets.push_back(add(heap.h, u"word" + std::u16string(i % 7, u'x')));
    // Naming the strings in reverse makes the stream order differ from the heap order, so the
    // offsets after reading differ from the old ones and only the ordinals connect the two.
    std::vector<unsigned> named(offsets.rbegin(), offsets.rend());
    {
        CFSFile file;
        // The return conventions are mixed: opening, appending and writing answer 0 on success,
        // while closing, detaching and reading answer 1.
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        CFSStream *s = nullptr;
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "COMPACT", 0));
        {
            // The buffer gets a scope of its own and is detached before the stream is closed, so
            // it never outlives the stream it writes to.
            CFSStreamBuffer buffer(s);
            ASSERT_EQ(0, StrHp_Serialize(&buffer, heap.h, nameOffsets, &named, 0));
            // Patching the count moves the write position back to the start. If it were not
            // restored to the end, this marker would overwrite characters of the heap.
            ASSERT_EQ(0, buffer.WriteInt(0x5EED));  // after the patched count
            ASSERT_EQ(1, buffer.DetachStream());
        }
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "ASIS", 0));
        {
            CFSStreamBuffer buffer(s);
            // Nothing was removed from this heap, so it has no garbage and the as-is writer
            // accepts it without a defragmentation.
            ASSERT_EQ(0, StrHp_SerializeAsIs(&buffer, heap.h, 1));
            ASSERT_EQ(1, buffer.DetachStream());
        }
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(1, file.Close());
    }
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    CFSStream *s = nullptr;
    ASSERT_EQ(1, file.OpenStreamA(&s, "COMPACT"));
    {
        CFSStreamBuffer buffer(s);
        Heap back;
        Calls calls;
        ASSERT_EQ(1, StrHp_Deserialize(&buffer, back.h, recordPut, &calls, 0));
        // There must be one call for each named string, or the pairing by index below would
        // compare the wrong texts.
        ASSERT_EQ(named.size(), calls.seen.size());
        for (size_t i = 0; i < named.size(); ++i)
            EXPECT_EQ(at(heap.h, named[i]), at(back.h, calls.seen[i].first));
        int marker = 0;
        // Reading the marker correctly shows that the compact read took exactly its own bytes and
        // left the buffer at the next value.
        EXPECT_EQ(1, buffer.ReadInt(&marker));
        EXPECT_EQ(0x5EED, marker);
    }
    ASSERT_EQ(1, file.CloseStream(s));
    ASSERT_EQ(1, file.OpenStreamA(&s, "ASIS"));
    {
        CFSStreamBuffer buffer(s);
        Heap back;
        ASSERT_EQ(1, StrHp_DeserializeAsIs(&buffer, back.h, 1));
        // The as-is form needs no callback, since the old offsets stay valid in the heap that was
        // read.
        for (unsigned offset : offsets) EXPECT_EQ(at(heap.h, offset), at(back.h, offset));
    }
    ASSERT_EQ(1, file.CloseStream(s));
    EXPECT_EQ(1, file.Close());
}

TEST(StrHeap, DamagedStreamsFailTheRead) {
    // The bytes are std::string values because they contain zeros. Where a literal itself has a
    // zero inside, as in the short count, the length must be given explicitly.
    struct Case {
        const char *what;
        std::string bytes;  // with the width byte
    } const cases[] = {
        {"nothing", ""},
        {"short count", std::string("\x01\x00", 2)},
        {"no width", TestLE32(1)},
        {"width 1", TestLE32(1) + "\x01" + TestUTF16LE(u"|")},
        {"width 4", TestLE32(1) + "\x04" + TestUTF16LE(u"||")},
        {"negative count", TestLE32(0xFFFFFFFF) + "\x02" + TestUTF16LE(u"a|")},
        {"huge count", TestLE32(0x7FFFFFFF) + "\x02" + TestUTF16LE(u"a|")},
        {"count past the bytes", TestLE32(3) + "\x02" + TestUTF16LE(u"a|")},
        {"odd byte short", TestLE32(2) + "\x02" + TestUTF16LE(u"a|").substr(0, 3)},
        {"no final NUL", TestLE32(3) + "\x02" + TestUTF16LE(u"a|b")},
        {"no NUL at all", TestLE32(2) + "\x02" + TestUTF16LE(u"ab")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both readers must reject each case, since the two forms share the same bytes: count,
        // width, characters.
        for (int asIs : {0, 1}) {
            Heap heap;
            add(heap.h, u"before");
            CFSStreamBuffer in;
            TestFillBuffer(in, c.bytes);
            Calls calls;
            int ok = asIs ? StrHp_DeserializeAsIs(&in, heap.h, 0)
                          : StrHp_Deserialize(&in, heap.h, recordPut, &calls, 0);
            EXPECT_EQ(0, ok);
            // The block "a|b" begins with a complete string, yet no call may be made for it. The
            // whole block has to be checked before the first offset is handed out, or an owner
            // would keep offsets from a read that failed.
            EXPECT_TRUE(calls.seen.empty());
            EXPECT_TRUE(StrHp_IsConsistent(heap.h));
        }
    }
    // Without the width byte, the same checks apply to the count and NULs.
    for (const std::string &bytes :
         {TestLE32(2) + TestUTF16LE(u"ab"), TestLE32(5) + TestUTF16LE(u"a|")}) {
        Heap heap;
        CFSStreamBuffer in;
        TestFillBuffer(in, bytes);
        EXPECT_EQ(0, StrHp_DeserializeAsIs(&in, heap.h, 1));
        // The first block has no NUL at all and the second claims 5 characters but carries 2. Both
        // leave the heap empty.
        EXPECT_EQ(0u, usedOf(heap.h));
    }
}

TEST(StrHeap, WritersRefuseWhatTheyCannotWrite) {
    Heap heap;
    unsigned a = add(heap.h, u"a");
    // The first offset is valid and the second lies far beyond `used`, which is 2, so the failure
    // comes after a string was already accepted.
    std::vector<unsigned> bad = {a, 99};
    CFSStreamBuffer out;
    EXPECT_EQ(7, StrHp_Serialize(&out, heap.h, nameOffsets, &bad, 0));
    // A failed write must not clear the flag, or the owner would take unsaved strings for saved
    // ones.
    EXPECT_TRUE(StrHp_IsChanged(heap.h));
    EXPECT_EQ(7, StrHp_Serialize(&out, heap.h, nullptr, nullptr, 0));
    EXPECT_EQ(7, StrHp_Serialize(&out, nullptr, nameOffsets, &bad, 0));
    EXPECT_EQ(7, StrHp_SerializeAsIs(&out, nullptr, 0));

    // A buffer that is reading cannot be written: a failure, not a silent
    // success.
    CFSStreamBuffer loading;
    TestFillBuffer(loading, TestLE32(0));
    // Switching the buffer from storing to loading is what makes the writes below fail.
    loading.SetStoring(0);
    std::vector<unsigned> good = {a};
    EXPECT_EQ(7, StrHp_Serialize(&loading, heap.h, nameOffsets, &good, 0));
    EXPECT_EQ(7, StrHp_SerializeAsIs(&loading, heap.h, 0));
}

TEST(StrHeap, ChangedFlag) {
    Heap heap;
    EXPECT_FALSE(StrHp_IsChanged(heap.h));
    unsigned a = add(heap.h, u"a");
    EXPECT_TRUE(StrHp_IsChanged(heap.h));
    EXPECT_EQ(1, StrHp_ClearChangeFlag(heap.h));
    EXPECT_FALSE(StrHp_IsChanged(heap.h));
    // A second string is needed so that the removal below does not hit the last live string and
    // take the path that empties the heap.
    add(heap.h, u"b");
    StrHp_ClearChangeFlag(heap.h);
    StrHp_RemoveAt(heap.h, a);
    EXPECT_TRUE(StrHp_IsChanged(heap.h));
    EXPECT_EQ(1, StrHp_RemoveAll(heap.h));
    // RemoveAll leaves the flag clear although it discarded a string. Code that saves by this flag
    // has to notice an emptied heap some other way.
    EXPECT_FALSE(StrHp_IsChanged(heap.h));
    EXPECT_EQ(0u, usedOf(heap.h));
    EXPECT_EQ(2048u, capacityOf(heap.h));  // RemoveAll keeps the buffer
}

TEST(StrHeap, ImmutableHeapRefusesChanges) {
    Heap heap;
    unsigned a = add(heap.h, u"a");
    add(heap.h, u"b");
    EXPECT_EQ(1, StrHp_SetMutable(heap.h, 0));
    EXPECT_FALSE(StrHp_IsMutable(heap.h));
    // All three kinds of change are refused without side effects: the string stays readable and
    // can be removed once the heap is mutable again.
    EXPECT_EQ(kFailed, add(heap.h, u"c"));
    EXPECT_EQ(0, StrHp_RemoveAt(heap.h, a));
    EXPECT_EQ(0, StrHp_RemoveAll(heap.h));
    EXPECT_EQ(u"a", at(heap.h, a));
    StrHp_SetMutable(heap.h, 1);
    EXPECT_EQ(1, StrHp_RemoveAt(heap.h, a));
}

TEST(StrHeap, CopiesAreDeep) {
    Heap heap;
    add(heap.h, u"one");
    unsigned two = add(heap.h, u"two");
    add(heap.h, u"three");
    // "two" lies at 4..7, so the source has a free block (4, 4) in the middle that the copy has to
    // carry over with the characters.
    StrHp_RemoveAt(heap.h, two);
    StrHp_SetMutable(heap.h, 0);
    _StrHeap *copy = StrHp_Copy(heap.h);
    ASSERT_NE(nullptr, copy);
    // A copy starts unchanged although its source has unsaved changes, while the mutable state is
    // taken from the source.
    EXPECT_FALSE(StrHp_IsChanged(copy));
    EXPECT_FALSE(StrHp_IsMutable(copy));
    EXPECT_EQ(capacityOf(heap.h), capacityOf(copy));
    EXPECT_EQ(4u, garbageOf(copy));
    EXPECT_EQ(u"three", at(copy, 8));
    StrHp_SetMutable(copy, 1);
    EXPECT_EQ(4u, add(copy, u"TWO"));  // reuses the copied free block
    // The string was removed, but its characters stay in the free block until something reuses it.
    // Still finding them here shows that the copy wrote into a buffer of its own.
    EXPECT_EQ(u"two", at(heap.h, 4));  // the original keeps its characters
    EXPECT_TRUE(StrHp_IsConsistent(copy));
    StrHp_DisposeStrHeapHandle(&copy);
    EXPECT_EQ(nullptr, copy);
    StrHp_DisposeStrHeapHandle(&copy);  // null: nothing happens
    EXPECT_EQ(nullptr, StrHp_Copy(nullptr));

    CStrHeap object;
    unsigned offset = 0;
    ASSERT_EQ(1, object.AddStr(TestUnits(u"kept").data(), &offset));
    CStrHeap copied(object);
    CStrHeap fromPointer(&object);
    CStrHeap assigned(10);
    assigned = object;
    CStrHeap &same = assigned;
    assigned = same;  // assigning an object to itself keeps its heap
    // Emptying the source is the actual test of depth: a copy that shared its heap would lose
    // "kept" together with it.
    ASSERT_EQ(1, object.RemoveAll());
    for (CStrHeap *h : {&copied, &fromPointer, &assigned}) {
        ASSERT_NE(nullptr, h->GetStrAt(offset));
        EXPECT_EQ(u"kept", TestText(h->GetStrAt(offset)));
    }
    EXPECT_EQ(nullptr, object.GetStrAt(offset));
    EXPECT_EQ(0, object.IsSerializable());
    CFSStreamBuffer buffer;
    // The answer 0 equals the success code of the writers, so only the empty buffer and
    // IsSerializable show that nothing was stored.
    EXPECT_EQ(0, object.Serialize(buffer));  // the base's: the heap is not written that way
    EXPECT_EQ(0u, buffer.GetLength());
}

TEST(StrHeap, FreeUnusedSpacesTrimsToTheUsedArea) {
    Heap heap;
    add(heap.h, u"abc");
    unsigned d = add(heap.h, u"d");
    add(heap.h, u"ef");
    StrHp_RemoveAt(heap.h, d);
    // Trimming moves no string, so the block (4, 2) in the middle stays and capacity drops only to
    // `used`, 4 + 2 + 3 = 9.
    ASSERT_EQ(1, StrHp_FreeUnusedSpaces(heap.h));
    EXPECT_EQ(9u, capacityOf(heap.h));
    EXPECT_EQ(2u, garbageOf(heap.h));
    EXPECT_EQ(4u, add(heap.h, u"D"));
    EXPECT_EQ(9u, add(heap.h, u"g"));  // grows again in steps
    // "g" needs 11 characters in all, 2 more than the 9 available. The shortfall rounds up to
    // 2048, and 9 + 2048 = 2057, so capacities need not be multiples of the step.
    EXPECT_EQ(2057u, capacityOf(heap.h));
    EXPECT_TRUE(StrHp_IsConsistent(heap.h));

    _StrHeap *sized = StrHp_CreateNewStrHeapHandleWithCapacity(100);
    // A requested capacity is taken exactly as given, without rounding.
    EXPECT_EQ(100u, capacityOf(sized));
    EXPECT_EQ(0u, add(sized, u"x"));
    EXPECT_EQ(100u, capacityOf(sized));
    StrHp_DisposeStrHeapHandle(&sized);
}

TEST(StrHeap, AddingAStringOfTheHeapItselfSurvivesGrowth) {
    Heap heap;
    std::u16string filler(2047, u'f');  // fills the first 2048 characters
    ASSERT_EQ(0u, add(heap.h, filler));
    ASSERT_EQ(2048u, capacityOf(heap.h));
    unsigned offset = kFailed;
    // The source text lies in the very buffer that has to grow. It must be copied before the old
    // buffer is released, or found again in the new one; reading through the old pointer
    // afterwards would read freed memory.
    ASSERT_EQ(1, StrHp_AddStr(heap.h, StrHp_GetStrAt(heap.h, 0), &offset));
    EXPECT_EQ(2048u, offset);
    EXPECT_EQ(filler, at(heap.h, offset));
}

TEST(StrHeap, OutOfMemoryLeavesTheHeapAsItWas) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    Heap heap;
    unsigned a = add(heap.h, u"a");
    add(heap.h, u"b");
    // The long text is prepared while memory is still available, because the block below makes
    // allocations fail.
    std::vector<unsigned short> big = TestUnits(std::u16string(3000, u'x'));
    {
        TestNoMemory noMemory;
        unsigned offset = 0;
        // Growing the buffer fails.
        EXPECT_EQ(0, StrHp_AddStr(heap.h, big.data(), &offset));
        // The first free block needs the block list.
        EXPECT_EQ(0, StrHp_RemoveAt(heap.h, a));
        EXPECT_EQ(nullptr, StrHp_Copy(heap.h));
        EXPECT_EQ(nullptr, StrHp_CreateNewStrHeapHandle());
    }
    // The state is checked after the scope has ended, since at() builds strings and needs working
    // memory itself.
    EXPECT_EQ(4u, usedOf(heap.h));
    EXPECT_EQ(0u, garbageOf(heap.h));
    EXPECT_EQ(u"a", at(heap.h, a));
    EXPECT_TRUE(StrHp_IsConsistent(heap.h));
    // The same removal that failed for lack of memory now succeeds, so the failed attempt left no
    // trace.
    EXPECT_EQ(1, StrHp_RemoveAt(heap.h, a));
}

TEST(StrHeap, NullHandleFails) {
    unsigned offset = 0, n = 0;
    CFSStreamBuffer buffer;
    EXPECT_EQ(0, StrHp_IsMutable(nullptr));
    EXPECT_EQ(0, StrHp_SetMutable(nullptr, 1));
    EXPECT_EQ(0, StrHp_IsChanged(nullptr));
    EXPECT_EQ(0, StrHp_ClearChangeFlag(nullptr));
    EXPECT_EQ(0, StrHp_AddStr(nullptr, TestUnits(u"a").data(), &offset));
    EXPECT_EQ(0, StrHp_RemoveAt(nullptr, 0));
    EXPECT_EQ(0, StrHp_RemoveAll(nullptr));
    EXPECT_EQ(nullptr, StrHp_GetStrAt(nullptr, 0));
    EXPECT_EQ(0, StrHp_Defrag(nullptr, recordDefrag, nullptr));
    EXPECT_EQ(0, StrHp_FreeUnusedSpaces(nullptr));
    // One variable can serve as all three outputs because the call fails and no value is expected.
    EXPECT_EQ(0, StrHp_GetMemUsage(nullptr, &n, &n, &n));
    EXPECT_EQ(0, StrHp_Deserialize(&buffer, nullptr, recordPut, nullptr, 0));
    EXPECT_EQ(0, StrHp_DeserializeAsIs(&buffer, nullptr, 0));
    // Here the pointer to the handle is itself null, which differs from a valid pointer to a null
    // handle; disposing accepts both.
    StrHp_DisposeStrHeapHandle(nullptr);
    Heap heap;
    EXPECT_EQ(0, StrHp_AddStr(heap.h, nullptr, &offset));
    // A null offset is refused because the caller would have no handle for the string it added.
    EXPECT_EQ(0, StrHp_AddStr(heap.h, TestUnits(u"a").data(), nullptr));
}

// Random adds and removes against a model, with defragmentation now and
// then: every live string stays where its (moved) handle says.
TEST(StrHeap, RandomChangesKeepEveryString) {
    // The fixed seed makes a run repeat its steps, so a reported step number leads back to the
    // same failure.
    std::mt19937 random(12345);
    Heap heap;
    std::map<unsigned, std::u16string> model;  // handle -> text
    for (int step = 0; step < 4000; ++step) {
        unsigned choice = random() % 10;
        // Six of ten choices add, three remove and one defragments, so the heap grows over time.
        // An empty model forces an addition, since a removal needs an entry to pick.
        if (choice < 6 || model.empty()) {
            // The length is 0 to 11 letters, so empty strings occur and blocks of many sizes are
            // split and reused.
            std::u16string text(random() % 12, (char16_t)(u'a' + random() % 26));
            unsigned offset = add(heap.h, text);
            ASSERT_NE(kFailed, offset);
            // A new offset that is already in the model would mean that the heap had handed out
            // space still in use.
            ASSERT_EQ(0u, model.count(offset));
            model[offset] = text;
        } else if (choice < 9) {
            auto it = model.begin();
            std::advance(it, random() % model.size());
            ASSERT_EQ(1, StrHp_RemoveAt(heap.h, it->first));
            model.erase(it);
        } else {
            Calls calls;
            ASSERT_EQ(1, StrHp_Defrag(heap.h, recordDefrag, &calls));
            for (const auto &call : calls.seen) {
                // Map keys cannot be changed in place, so each reported move rebuilds the model.
                // It uses the same rule as an owner of handles: subtract the length from offsets
                // above the block, and apply the calls in order.
                std::map<unsigned, std::u16string> moved;
                for (const auto &entry : model)
                    moved[entry.first > call.first ? entry.first - call.second : entry.first] =
                        entry.second;
                model.swap(moved);
            }
            ASSERT_EQ(0u, garbageOf(heap.h));
        }
        // Checking after every step pins a broken block list to the operation that caused it; the
        // texts are compared once at the end.
        ASSERT_TRUE(StrHp_IsConsistent(heap.h)) << "step " << step;
    }
    for (const auto &entry : model) EXPECT_EQ(entry.second, at(heap.h, entry.first));
}

}  // namespace
