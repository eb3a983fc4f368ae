// Tests of the string-pair table (MapCommon/Trans.cpp): adding and
// replacing pairs in source order, the remove marks, lookups, merging,
// defragmentation and copies, the STRING_TRANSLATE stream (bytes, round
// trips, damaged input), the "StrTrans" file and the text files, and
// failures that must leave the table as it was.
#include "MapCommon/Trans.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestFault.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

namespace {

// A table handle disposed with the test.
struct Table {
    // The handle is disposed through its address, so a test may hand &h to Trans_Load, which can
    // replace or null it; disposing a null handle does nothing.
    _StrTrans *h = Trans_CreateNewStrTransHandle();
    ~Table() { Trans_DisposeStrTransHandle(&h); }
};

// A W made inside a call lives until that full expression ends, so it covers the call it is passed
// to and no longer. Strings needed across several calls must be named variables.
typedef TestWide W;

// A null pointer becomes "<null>" so that a missing string never compares equal to an empty one,
// which is a valid destination.
std::u16string text(const unsigned short *p) { return p != nullptr ? TestText(p) : u"<null>"; }

// A vector and not a map, because the tests check the index order of the pairs as well as their
// content.
typedef std::vector<std::pair<std::u16string, std::u16string>> Pairs;

// Every pair in index order, with "*" after a marked pair's source.
Pairs pairsOf(_StrTrans *h) {
    Pairs pairs;
    for (int i = 0; i < Trans_ItemCount(h); ++i) {
        std::u16string source = text(Trans_GetSrcStrAt(h, i));
        // The mark is folded into the source text, so one comparison of Pairs checks order,
        // strings and marks together: a marked pair c->3 reads {"c*", "3"}. Test sources must
        // therefore not end in "*" themselves.
        if (Trans_IsFlagSetAt(h, i)) source += u"*";
        pairs.emplace_back(source, text(Trans_GetDestStrAt(h, i)));
    }
    return pairs;
}

// Replace is 0 here, so a source listed twice with different destinations gives -1 and fails. The
// ASSERT leaves only this helper: the calling test goes on with the pairs added so far.
void addAll(_StrTrans *h, const Pairs &pairs) {
    for (const auto &p : pairs) ASSERT_LE(0, Trans_Add(h, W(p.first), W(p.second), 0));
}

// The stream of the pairs ("Ab", "x") and ("cd", "yz"): sources "Ab|cd|"
// (6 units, "Ab" capital-flagged), destinations "x|yz|" (5 units).
const std::string kTwoPairs = TestLE32(2) + TestLE32(6) + "\x02" + std::string("\x08\x00", 2) +
                              TestUTF16LE(u"Ab|cd|") + TestLE32(5) + "\x02" + TestUTF16LE(u"x|yz|");

// A null table is accepted and gives the bytes of an empty one. Serializing also clears the
// table's change flag, so check that flag before calling this if it matters.
std::string serialized(_StrTrans *h) {
    CFSStreamBuffer buffer;
    EXPECT_EQ(0, Trans_Serialize(buffer, h));
    return TestBufferBytes(buffer);
}

class TransFileTest : public ::testing::Test {
protected:
    TestTempFolder folder;
    // An injected fault is not tied to a file or a table, so one left armed by a failing test
    // would hit whichever test runs next.
    void TearDown() override { PlatFile_ClearFaults(); }
};

// ---------------------------------------------------------------------------
// Adding, replacing, removing

TEST(Trans, AddKeepsPairsInSourceOrder) {
    Table t;
    // Each new source lands at its sorted place and its destination with it.
    EXPECT_EQ(0, Trans_Add(t.h, W(u"m"), W(u"1"), 0));
    // The result is the pair's index at the time of the call: "m" got 0 while alone, and "c" now
    // takes 0 and pushes "m" to 1.
    EXPECT_EQ(0, Trans_Add(t.h, W(u"c"), W(u"2"), 0));
    EXPECT_EQ(2, Trans_Add(t.h, W(u"x"), W(u"3"), 0));
    EXPECT_EQ(1, Trans_Add(t.h, W(u"colour"), W(u"4"), 0));
    // Sources differing in case are separate pairs; the capital one first.
    EXPECT_EQ(1, Trans_Add(t.h, W(u"Colour"), W(u"5"), 0));
    // The later results follow from this order: "colour" went to 1 between "c" and "m", then
    // "Colour" took 1 and moved "colour" to 2.
    EXPECT_EQ(
        (Pairs{{u"c", u"2"}, {u"Colour", u"5"}, {u"colour", u"4"}, {u"m", u"1"}, {u"x", u"3"}}),
        pairsOf(t.h));
    EXPECT_EQ(1, Trans_IsChanged(t.h));
}

TEST(Trans, AddOfAnExistingSource) {
    struct Case {
        const char *what;
        std::u16string destination;
        int replace;
        // The result is the index of the pair, 1 for "colour" between "a" and "z", or -1 when a
        // different destination is refused because replace is clear.
        int result;
        std::u16string after;
        int changed;
    } const cases[] = {
        {"same destination", u"color", 0, 1, u"color", 0},
        {"same destination, replace set", u"color", 1, 1, u"color", 0},
        {"other destination, replace clear", u"colr", 0, -1, u"color", 0},
        {"other destination, replace set", u"colr", 1, 1, u"colr", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        addAll(t.h, {{u"a", u"1"}, {u"colour", u"color"}, {u"z", u"2"}});
        // The pair starts out marked, so each row also shows whether the add kept or dropped the
        // mark.
        ASSERT_EQ(1, Trans_SetFlagAt(t.h, 1, 1));
        // Setting up the table has raised the change flag; it is cleared last so that it reports
        // on the tested add alone.
        Trans_ClearChangeFlag(t.h);
        EXPECT_EQ(c.result, Trans_Add(t.h, W(u"colour"), W(c.destination), c.replace));
        EXPECT_EQ(c.after, text(Trans_GetDestStrAt(t.h, 1)));
        EXPECT_EQ(c.changed, Trans_IsChanged(t.h));
        // A new destination drops the mark; anything else keeps it.
        EXPECT_EQ(!c.changed, Trans_IsFlagSetAt(t.h, 1));
        // The pair count and both neighbours are checked because a replace must not insert a
        // second "colour" or disturb the strings next to it.
        EXPECT_EQ(3, Trans_ItemCount(t.h));
        EXPECT_EQ(u"1", text(Trans_GetDestStrAt(t.h, 0)));
        EXPECT_EQ(u"2", text(Trans_GetDestStrAt(t.h, 2)));
    }
}

TEST(Trans, AddRefusesMissingArgumentsAndTheEmptySource) {
    Table t;
    addAll(t.h, {{u"a", u"1"}, {u"b", u"2"}});
    const Pairs before = pairsOf(t.h);
    Trans_ClearChangeFlag(t.h);
    // All four refused calls pass replace as 1, so the refusal comes from the argument itself and
    // not from the rule about existing sources.
    EXPECT_EQ(-1, Trans_Add(t.h, W(u""), W(u"x"), 1));
    EXPECT_EQ(-1, Trans_Add(t.h, nullptr, W(u"x"), 1));
    EXPECT_EQ(-1, Trans_Add(t.h, W(u"c"), nullptr, 1));
    EXPECT_EQ(-1, Trans_Add(nullptr, W(u"c"), W(u"x"), 1));
    EXPECT_EQ(before, pairsOf(t.h));
    EXPECT_EQ(0, Trans_IsChanged(t.h));
    // An empty destination is a destination.
    EXPECT_EQ(2, Trans_Add(t.h, W(u"c"), W(u""), 0));
    EXPECT_EQ(u"", text(Trans_GetDestStrAt(t.h, 2)));
}

TEST(Trans, AddTakesASourceFromTheTablesOwnDestinations) {
    Table t;
    addAll(t.h, {{u"a", u"word"}});
    // The destination store grows while the source still points into it.
    std::u16string big(5000, u'q');
    // This pointer leads into the destination store and may dangle once the store moves. It is
    // good for one more call, and that call has to take the source text before growing the store
    // for the 5000 units.
    const unsigned short *own = Trans_GetDestStrAt(t.h, 0);
    EXPECT_EQ(1, Trans_Add(t.h, own, W(big), 0));
    EXPECT_EQ((Pairs{{u"a", u"word"}, {u"word", big}}), pairsOf(t.h));
}

TEST(Trans, ManyPairsGrowTheWords) {
    Table t;
    // Added in descending order, so every word array shift is exercised.
    for (int i = 999; i >= 0; --i) {
        // Three digits with leading zeros make string order equal number order: i = 57 gives
        // "k057". Counting down, each key is smaller than those already held, so it is inserted at
        // index 0 and shifts all the others.
        std::u16string k = u"k" + std::u16string(1, (char16_t)(u'0' + i / 100)) +
                           std::u16string(1, (char16_t)(u'0' + i / 10 % 10)) +
                           std::u16string(1, (char16_t)(u'0' + i % 10));
        ASSERT_EQ(0, Trans_Add(t.h, W(k), W(k + u"!"), 0));
    }
    ASSERT_EQ(1000, Trans_ItemCount(t.h));
    // Comparing each destination with its own source plus "!" shows that the two sides stayed
    // paired through a thousand shifts, whatever the index.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(text(Trans_GetSrcStrAt(t.h, i)) + u"!", text(Trans_GetDestStrAt(t.h, i)));
}

// The mark follows two rules: with the source unchanged, a new destination drops it; with a new
// source the mark moves along, even when the destination changes too.
TEST(Trans, ReplaceAt) {
    // Start: a->1, c->3 (marked), e->5; the pair replaced is c at index 1.
    struct Case {
        const char *what;
        std::u16string source;
        const char16_t *destination;  // null: keep
        int result;
        // The index the pair has after the change. When "c" becomes "z" it leaves index 1 and
        // lands behind "e", which has moved down to 1, so the new index is 2.
        int newIndex;
        Pairs after;
    } const cases[] = {
        {"same source, new destination drops the mark",
         u"c",
         u"33",
         1,
         1,
         {{u"a", u"1"}, {u"c", u"33"}, {u"e", u"5"}}},
        {"same source and destination keep the mark",
         u"c",
         u"3",
         1,
         1,
         {{u"a", u"1"}, {u"c*", u"3"}, {u"e", u"5"}}},
        {"same source, no destination",
         u"c",
         nullptr,
         1,
         1,
         {{u"a", u"1"}, {u"c*", u"3"}, {u"e", u"5"}}},
        {"new source moves up with its destination and mark",
         u"z",
         nullptr,
         1,
         2,
         {{u"a", u"1"}, {u"e", u"5"}, {u"z*", u"3"}}},
        {"new source moves down", u"0", nullptr, 1, 0, {{u"0*", u"3"}, {u"a", u"1"}, {u"e", u"5"}}},
        {"new source in place", u"d", nullptr, 1, 1, {{u"a", u"1"}, {u"d*", u"3"}, {u"e", u"5"}}},
        {"new source and destination keep the mark",
         u"b",
         u"x",
         1,
         1,
         {{u"a", u"1"}, {u"b*", u"x"}, {u"e", u"5"}}},
        {"case change is a new source",
         u"C",
         nullptr,
         1,
         1,
         {{u"a", u"1"}, {u"C*", u"3"}, {u"e", u"5"}}},
        {"another pair's source fails",
         u"e",
         u"x",
         0,
         -7,
         {{u"a", u"1"}, {u"c*", u"3"}, {u"e", u"5"}}},
        {"the empty source fails", u"", u"x", 0, -7, {{u"a", u"1"}, {u"c*", u"3"}, {u"e", u"5"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        addAll(t.h, {{u"a", u"1"}, {u"c", u"3"}, {u"e", u"5"}});
        Trans_SetFlagAt(t.h, 1, 1);
        // The value -7 is no possible index, so finding it again after a failed call proves that
        // the output was not written.
        int newIndex = -7;
        // Declared outside the if so that the units outlive the call below; a row with a null
        // destination has to reach the function as a null pointer, not as an empty string.
        std::vector<unsigned short> destination;
        if (c.destination != nullptr) destination = TestUnits(c.destination);
        EXPECT_EQ(c.result, Trans_ReplaceAt(t.h, 1, W(c.source),
                                            c.destination != nullptr ? destination.data() : nullptr,
                                            &newIndex));
        EXPECT_EQ(c.newIndex, newIndex);
        EXPECT_EQ(c.after, pairsOf(t.h));
    }
    Table t;
    addAll(t.h, {{u"a", u"1"}});
    // Index 1 is one past the end of this one-pair table; it and -1 are both refused.
    EXPECT_EQ(0, Trans_ReplaceAt(t.h, 1, W(u"b"), nullptr, nullptr));
    EXPECT_EQ(0, Trans_ReplaceAt(t.h, -1, W(u"b"), nullptr, nullptr));
    // Leaving out the destination means keeping it, but leaving out the source is an error, even
    // with a destination given.
    EXPECT_EQ(0, Trans_ReplaceAt(t.h, 0, nullptr, W(u"x"), nullptr));
}

TEST(Trans, SetDestStrAt) {
    Table t;
    addAll(t.h, {{u"a", u"1"}, {u"b", u"2"}});
    // Marked beforehand so that the comparison below, which expects "a" without a star, shows that
    // the new destination dropped the mark.
    Trans_SetFlagAt(t.h, 0, 1);
    Trans_ClearChangeFlag(t.h);
    EXPECT_EQ(1, Trans_SetDestStrAt(t.h, 0, W(u"one")));
    EXPECT_EQ((Pairs{{u"a", u"one"}, {u"b", u"2"}}), pairsOf(t.h));
    EXPECT_EQ(1, Trans_IsChanged(t.h));
    // A destination taken from the table itself.
    EXPECT_EQ(1, Trans_SetDestStrAt(t.h, 1, Trans_GetDestStrAt(t.h, 0)));
    // The second pair took its text from the first one's stored destination, so both now read
    // "one", and the first is unharmed by having been the source of the copy.
    EXPECT_EQ((Pairs{{u"a", u"one"}, {u"b", u"one"}}), pairsOf(t.h));
    EXPECT_EQ(0, Trans_SetDestStrAt(t.h, 2, W(u"x")));
    EXPECT_EQ(0, Trans_SetDestStrAt(t.h, 0, nullptr));
}

TEST(Trans, FailedChangesKeepTheOldDestination) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    Table t;
    addAll(t.h, {{u"a", u"1"}, {u"b", u"2"}});
    // Longer than the room the destination store has left: it must grow.
    W big(std::u16string(5000, u'x'));
    // The arguments are all built before the no-memory scope opens, so that the table's own
    // allocations are what fails inside it.
    W b(u"b"), c(u"c"), z(u"z");
    Trans_ClearChangeFlag(t.h);
    // Results are only collected inside the scope and checked after it, since a reporting
    // assertion would need memory itself.
    int rc[4];
    {
        TestNoMemory noMemory;
        rc[0] = Trans_SetDestStrAt(t.h, 0, big);
        // "b" exists and replace is set, so this goes the replacing way: the old destination must
        // not be given up before the new one is stored.
        rc[1] = Trans_Add(t.h, b, big, 1);
        // "c" is new, so this goes the inserting way: when its destination cannot be stored, the
        // source must not stay behind without one.
        rc[2] = Trans_Add(t.h, c, big, 1);
        // Both strings change and the pair would move behind "b"; a failure has to leave the
        // source, its place and the destination as they were.
        rc[3] = Trans_ReplaceAt(t.h, 0, z, big, nullptr);
    }
    EXPECT_EQ(0, rc[0]);
    EXPECT_EQ(-1, rc[1]);
    EXPECT_EQ(-1, rc[2]);
    EXPECT_EQ(0, rc[3]);
    // One comparison after all four calls is enough, since any half-made change would show up as a
    // different pair, order or count.
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"b", u"2"}}), pairsOf(t.h));
    EXPECT_EQ(0, Trans_IsChanged(t.h));
    // The table is whole: it writes and takes changes again.
    EXPECT_EQ(TestLE32(2) + TestLE32(4) + "\x02" + std::string(2, '\0') + TestUTF16LE(u"a|b|") +
                  TestLE32(4) + "\x02" + TestUTF16LE(u"1|2|"),
              serialized(t.h));
    // With memory available again the very call that failed first goes through.
    EXPECT_EQ(1, Trans_SetDestStrAt(t.h, 0, big));
}

TEST(Trans, RemoveAtShiftsThePairsBehind) {
    Table t;
    addAll(t.h, {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}});
    // The mark sits on the last pair, so that the removal in front of it must carry it from index
    // 2 to index 1 along with "c".
    Trans_SetFlagAt(t.h, 2, 1);
    Trans_ClearChangeFlag(t.h);
    // Index 3 equals the count and is out of range; the refused removals must not raise the change
    // flag.
    EXPECT_EQ(0, Trans_RemoveAt(t.h, 3));
    EXPECT_EQ(0, Trans_RemoveAt(t.h, -1));
    EXPECT_EQ(0, Trans_IsChanged(t.h));
    EXPECT_EQ(1, Trans_RemoveAt(t.h, 1));
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"c*", u"3"}}), pairsOf(t.h));
    EXPECT_EQ(1, Trans_IsChanged(t.h));
    // The freed space is reused and the rest stays readable.
    EXPECT_EQ(1, Trans_Add(t.h, W(u"bb"), W(u"9"), 0));
    // "bb" goes in at index 1 and pushes "c" back to index 2, and its mark has to follow once
    // more.
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"bb", u"9"}, {u"c*", u"3"}}), pairsOf(t.h));
}

TEST(Trans, RemoveAll) {
    Table t;
    // Removing from an empty table counts as success, but leaves the change flag clear because
    // nothing was lost.
    EXPECT_EQ(1, Trans_RemoveAll(t.h));
    EXPECT_EQ(0, Trans_IsChanged(t.h));  // nothing to remove
    addAll(t.h, {{u"a", u"1"}, {u"b", u"2"}});
    Trans_ClearChangeFlag(t.h);
    EXPECT_EQ(1, Trans_RemoveAll(t.h));
    EXPECT_EQ(0, Trans_ItemCount(t.h));
    EXPECT_EQ(1, Trans_IsChanged(t.h));
    // With no pairs left, index 0 is out of range and gives null, not a stale string.
    EXPECT_EQ(nullptr, Trans_GetDestStrAt(t.h, 0));
    EXPECT_EQ(0, Trans_Add(t.h, W(u"z"), W(u"26"), 0));
}

TEST(Trans, RemoveMarks) {
    Table t;
    addAll(t.h, {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}});
    Trans_ClearChangeFlag(t.h);
    EXPECT_EQ(1, Trans_SetFlagAt(t.h, 1, 1));
    // The neighbour at index 0 is checked too, so a mark that reached more than its own pair would
    // be noticed.
    EXPECT_EQ(1, Trans_IsFlagSetAt(t.h, 1));
    EXPECT_EQ(0, Trans_IsFlagSetAt(t.h, 0));
    // Clearing the mark leaves the destination as it was.
    EXPECT_EQ(1, Trans_SetFlagAt(t.h, 1, 0));
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}}), pairsOf(t.h));
    EXPECT_EQ(1, Trans_SetFlagAll(t.h));
    EXPECT_EQ((Pairs{{u"a*", u"1"}, {u"b*", u"2"}, {u"c*", u"3"}}), pairsOf(t.h));
    EXPECT_EQ(1, Trans_ClearFlagAll(t.h));
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}}), pairsOf(t.h));
    EXPECT_EQ(0, Trans_SetFlagAt(t.h, 3, 1));
    // An index out of range answers 0, the same as an unmarked pair, so callers cannot tell the
    // two apart by this call.
    EXPECT_EQ(0, Trans_IsFlagSetAt(t.h, 3));
    // Marks are not changes.
    EXPECT_EQ(0, Trans_IsChanged(t.h));
}

TEST(Trans, RmvAllWithFlag) {
    struct Case {
        const char *what;
        // Indexes as they stand before the removal. The neighbours row matters because removing
        // "a" moves "b" to index 0, and a forward walk that then stepped on would miss it.
        std::vector<int> marked;
        Pairs after;
    } const cases[] = {
        {"first and last", {0, 2}, {{u"b", u"2"}}},
        {"neighbours", {0, 1}, {{u"c", u"3"}}},
        {"all", {0, 1, 2}, {}},
        {"none", {}, {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        addAll(t.h, {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}});
        for (int i : c.marked) Trans_SetFlagAt(t.h, i, 1);
        // The result is 1 even when no pair is marked, so it tells success and not that something
        // was removed.
        EXPECT_EQ(1, Trans_RmvAllWithFlag(t.h));
        EXPECT_EQ(c.after, pairsOf(t.h));
    }
}

// ---------------------------------------------------------------------------
// Lookups

TEST(Trans, Lookups) {
    Table t;
    // The pairs stand at the indexes 0 "Apple", 1 "apple", 2 "apples" and 3 "pear", which the
    // expected results below refer to.
    addAll(t.h, {{u"Apple", u"A1"}, {u"apple", u"a2"}, {u"apples", u"a3"}, {u"pear", u"P"}});
    struct Case {
        const char *what;
        int result;
        int expected;
    };
    // These must exist before the list of cases, whose initializers make the calls that write to
    // them.
    int exact = -1, lower = -1, found = -1;
    // The lookups run while this list is initialized, and a braced list is evaluated left to
    // right. A flag row therefore has to come directly after the call it reports on: "found" is
    // copied as 0 for "b" before the next call sets it to 1. In the source lookups the last two
    // numbers are the case and whole-string switches, and the next-lookups start behind the given
    // index.
    const Case cases[] = {
        {"exact", Trans_FindSrcStrIndex(t.h, W(u"apple"), 1, 1), 1},
        {"no case, first match", Trans_FindSrcStrIndex(t.h, W(u"APPLE"), 0, 1), 0},
        {"case, absent", Trans_FindSrcStrIndex(t.h, W(u"APPLE"), 1, 1), -1},
        {"prefix", Trans_FindSrcStrIndex(t.h, W(u"appl"), 0, 0), 0},
        {"absent", Trans_FindSrcStrIndex(t.h, W(u"plum"), 0, 1), -1},
        {"next no case", Trans_FindNextSrcStrIndex(t.h, W(u"apple"), 0, 0, 1), 1},
        {"next prefix with case", Trans_FindNextSrcStrIndex(t.h, W(u"apple"), 1, 1, 0), 2},
        {"next none", Trans_FindNextSrcStrIndex(t.h, W(u"pear"), 3, 0, 1), -1},
        {"next out of range", Trans_FindNextSrcStrIndex(t.h, W(u"pear"), 4, 0, 1), -1},
        {"best case lower", Trans_FindIndexBestCase(t.h, W(u"APPLE"), &exact, &lower), 1},
        {"best case exact flag", exact, 0},
        {"best case lower flag", lower, 1},
        {"scroll absent", Trans_FindSrcIndexForScroll(t.h, W(u"b"), &found), 3},
        {"scroll found flag", found, 0},
        {"scroll present", Trans_FindSrcIndexForScroll(t.h, W(u"pear"), &found), 3},
        {"scroll present flag", found, 1},
        {"by destination", Trans_FindIndexByDestStrSlow(t.h, W(u"a3"), 1), 2},
        {"by destination no case", Trans_FindIndexByDestStrSlow(t.h, W(u"p"), 0), 3},
        {"by destination case", Trans_FindIndexByDestStrSlow(t.h, W(u"p"), 1), -1},
        {"null table", Trans_FindSrcStrIndex(nullptr, W(u"pear"), 0, 1), -1},
    };
    // Nothing is looked up here; the loop only compares results already stored.
    for (const Case &c : cases) EXPECT_EQ(c.expected, c.result) << c.what;

    EXPECT_EQ(u"A1", text(Trans_GetDestStrForSrcStr(t.h, W(u"Apple"), 1)));
    // Without case both "Apple" and "apple" match, and the one with the lower index wins, hence
    // "A1" and not "a2".
    EXPECT_EQ(u"A1", text(Trans_GetDestStrForSrcStr(t.h, W(u"APPLE"), 0)));
    EXPECT_EQ(nullptr, Trans_GetDestStrForSrcStr(t.h, W(u"APPLE"), 1));
    // This lookup matches whole sources only: "appl" is a prefix of three of them and still finds
    // nothing.
    EXPECT_EQ(nullptr, Trans_GetDestStrForSrcStr(t.h, W(u"appl"), 0));
    EXPECT_EQ(nullptr, Trans_GetSrcStrAt(t.h, 4));
    EXPECT_EQ(nullptr, Trans_GetDestStrAt(t.h, -1));

    // exactFound is reset even when nothing is found.
    exact = 7;
    // The second output may be null when the caller does not need it, at least when nothing
    // matches.
    EXPECT_EQ(-1, Trans_FindIndexBestCase(t.h, W(u"plum"), &exact, nullptr));
    EXPECT_EQ(0, exact);
}

// ---------------------------------------------------------------------------
// Whole tables

TEST(Trans, Merge) {
    Table t, other;
    addAll(t.h, {{u"a", u"1"}, {u"b", u"2"}});
    addAll(other.h, {{u"b", u"two"}, {u"c", u"3"}});
    EXPECT_EQ(1, Trans_Merge(t.h, other.h));
    // On a source held by both tables the merged-in destination wins: "b" changes from "2" to
    // "two".
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"b", u"two"}, {u"c", u"3"}}), pairsOf(t.h));
    EXPECT_EQ((Pairs{{u"b", u"two"}, {u"c", u"3"}}), pairsOf(other.h));
    // Merging a table into itself reads and writes the same pairs; it succeeds and adds none.
    EXPECT_EQ(1, Trans_Merge(t.h, t.h));
    EXPECT_EQ(3, Trans_ItemCount(t.h));
    EXPECT_EQ(0, Trans_Merge(t.h, nullptr));
    EXPECT_EQ(0, Trans_Merge(nullptr, other.h));
}

TEST(Trans, DefragAndTrimKeepEveryPair) {
    Table t;
    for (int i = 0; i < 40; ++i) {
        // The last letter runs from 'A' to 'A' + 39 = 'h', so the keys are distinct, and kA to kH
        // have twins that differ only in case.
        std::u16string k = u"k" + std::u16string(1, (char16_t)(u'A' + i));
        addAll(t.h, {{k, k + u"-destination"}});
    }
    // Free space in both stores, marks on some pairs.
    for (int i = 0; i < 40; i += 3) Trans_RemoveAt(t.h, i / 3 * 2);
    // The loop above removed 14 pairs, at the indexes 0, 2, 4 up to 26 of the shrinking table.
    // That leaves 26 pairs, of which this loop changes every other one.
    for (int i = 0; i < Trans_ItemCount(t.h); i += 2) {
        // The destination is set before the mark, because a new destination would drop the mark.
        // "new" is also shorter than the text it replaces, which leaves more unused room.
        Trans_SetDestStrAt(t.h, i, W(u"new"));
        Trans_SetFlagAt(t.h, i, 1);
    }
    const Pairs before = pairsOf(t.h);
    EXPECT_EQ(1, Trans_Defrag(t.h));
    EXPECT_EQ(before, pairsOf(t.h));
    EXPECT_EQ(1, Trans_FreeUnusedSpaces(t.h));
    // Indexes, strings and marks are compared again after each step, as both may move the stored
    // strings.
    EXPECT_EQ(before, pairsOf(t.h));
    // Adding after the trim shows that stores cut down to what they hold can still grow.
    EXPECT_LE(0, Trans_Add(t.h, W(u"zz"), W(u"after"), 0));
    EXPECT_EQ(u"after", text(Trans_GetDestStrForSrcStr(t.h, W(u"zz"), 1)));
    EXPECT_EQ(1, Trans_RemoveAll(t.h));
    // Trimming with no pairs left is an edge of its own; the add that follows has to build the
    // stores up again.
    EXPECT_EQ(1, Trans_FreeUnusedSpaces(t.h));
    EXPECT_EQ(0, Trans_Add(t.h, W(u"a"), W(u"b"), 0));
}

TEST(Trans, CopyIsDeep) {
    Table t;
    addAll(t.h, {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}});
    Trans_RemoveAt(t.h, 0);  // free space, so that the copied pool is defragmented
    Trans_SetFlagAt(t.h, 1, 1);
    _StrTrans *copy = Trans_Copy(t.h);
    ASSERT_NE(nullptr, copy);
    // The comparison includes the marks: after the removal "c" is at index 1 and marked, and the
    // copy must show it as "c*".
    EXPECT_EQ(pairsOf(t.h), pairsOf(copy));
    // The original's change flag is set by the adds and the removal, but the copy starts out
    // unchanged.
    EXPECT_EQ(0, Trans_IsChanged(copy));
    Trans_SetDestStrAt(t.h, 0, W(u"changed"));
    Trans_Add(t.h, W(u"d"), W(u"4"), 0);
    // A replaced destination and a new pair in the original must not show in the copy, which would
    // happen if the two shared a store.
    EXPECT_EQ((Pairs{{u"b", u"2"}, {u"c*", u"3"}}), pairsOf(copy));
    Trans_DisposeStrTransHandle(&copy);
    // Disposing sets the caller's handle to null, so disposing again through the same variable
    // does nothing.
    EXPECT_EQ(nullptr, copy);
    Trans_DisposeStrTransHandle(&copy);  // null is harmless
    EXPECT_EQ(nullptr, Trans_Copy(nullptr));
}

// ---------------------------------------------------------------------------
// The STRING_TRANSLATE stream

TEST(Trans, SerializeWritesTheStreamForm) {
    Table t;
    // Added in reverse order, so the bytes also show that the stream follows the sorted order,
    // with "Ab" at index 0.
    addAll(t.h, {{u"cd", u"yz"}, {u"Ab", u"x"}});
    Trans_SetFlagAt(t.h, 0, 1);  // marks are not stored
    // The order is source count, source units, width byte, one flag byte per source, source text,
    // then destination units, width byte and text: 4 + 4 + 1 + 2 + 12 + 4 + 1 + 10 = 38 bytes.
    EXPECT_EQ(kTwoPairs, serialized(t.h));
    // The adds had raised the change flag; writing the stream clears it.
    EXPECT_EQ(0, Trans_IsChanged(t.h));

    // An empty table and a null table: an empty pool, an empty block.
    const std::string empty = TestLE32(0) + TestLE32(0) + "\x02" + TestLE32(0) + "\x02";
    Table none;
    EXPECT_EQ(empty, serialized(none.h));
    EXPECT_EQ(empty, serialized(nullptr));

    // A buffer that only reads.
    CFSStreamBuffer reading;
    reading.SetStoring(0);
    EXPECT_EQ(7, Trans_Serialize(reading, t.h));
}

TEST(Trans, StreamRoundTripGivesThePairsWithoutMarks) {
    Table t;
    // Sorted, these become "Centre", "colour", "e" and "x", so index 3 below is "x". The pair "e"
    // keeps an empty destination, which the stream has to carry as a lone terminator.
    addAll(t.h, {{u"colour", u"color"}, {u"Centre", u"Center"}, {u"e", u""}, {u"x", u"y"}});
    Trans_RemoveAt(t.h, 3);  // a hole in both stores
    Trans_SetFlagAll(t.h);
    std::string bytes = serialized(t.h);

    Table back;
    // This pair must be gone after the read, since reading replaces the content and does not
    // merge.
    addAll(back.h, {{u"old", u"pair"}});
    CFSStreamBuffer buffer;
    TestFillBuffer(buffer, bytes);
    EXPECT_EQ(1, Trans_Deserialize(buffer, back.h));
    EXPECT_EQ((Pairs{{u"Centre", u"Center"}, {u"colour", u"color"}, {u"e", u""}}), pairsOf(back.h));
    EXPECT_EQ(0, Trans_IsChanged(back.h));
    // The table read takes changes and lookups as any other.
    EXPECT_EQ(1, Trans_FindSrcStrIndex(back.h, W(u"COLOUR"), 0, 1));
    // "d" belongs between "colour" and "e", so it takes index 2 and moves the empty destination of
    // "e" to 3, checked below.
    EXPECT_EQ(2, Trans_Add(back.h, W(u"d"), W(u"4"), 0));
    EXPECT_EQ(u"color", text(Trans_GetDestStrAt(back.h, 1)));
    EXPECT_EQ(u"", text(Trans_GetDestStrAt(back.h, 3)));
}

TEST(Trans, DamagedStreamsFailTheRead) {
    // A sound source half, so that the rows built on it fail because of their destinations alone.
    // The flag bytes need an explicit length: taken as a plain C string, they would end at the
    // zero byte.
    const std::string head =
        TestLE32(2) + TestLE32(6) + "\x02" + std::string("\x08\x00", 2) + TestUTF16LE(u"Ab|cd|");
    struct Case {
        const char *what;
        // Most rows break one rule and keep the rest sound. For instance, "destination count past
        // the end" claims 6 units, 12 bytes, where 5 units, 10 bytes, follow.
        std::string bytes;
    } const cases[] = {
        {"nothing", ""},
        {"fewer destinations than sources", head + TestLE32(2) + "\x02" + TestUTF16LE(u"x|")},
        {"no destinations", head + TestLE32(0) + "\x02"},
        {"more destinations than sources", head + TestLE32(7) + "\x02" + TestUTF16LE(u"x|yz|w|")},
        {"destinations without the last NUL", head + TestLE32(4) + "\x02" + TestUTF16LE(u"x|yz")},
        {"destination count past the end", head + TestLE32(6) + "\x02" + TestUTF16LE(u"x|yz|")},
        {"huge destination count", head + TestLE32(0x7FFFFFF0) + "\x02" + TestUTF16LE(u"x|yz|")},
        {"negative destination count",
         head + TestLE32(0xFFFFFFFE) + "\x02" + TestUTF16LE(u"x|yz|")},
        {"destination width 1", head + TestLE32(5) + "\x01" + TestUTF16LE(u"x|yz|")},
        {"destination width missing", head + TestLE32(5)},
        {"source count above the strings", TestLE32(3) + kTwoPairs.substr(4, 5) +
                                               std::string(3, '\0') + TestUTF16LE(u"Ab|cd|") +
                                               TestLE32(5) + "\x02" + TestUTF16LE(u"x|yz|")},
        {"huge source count", TestLE32(0x40000000) + kTwoPairs.substr(4)},
        {"sources out of order", TestLE32(2) + TestLE32(6) + "\x02" + std::string(2, '\0') +
                                     TestUTF16LE(u"cd|ab|") + TestLE32(5) + "\x02" +
                                     TestUTF16LE(u"x|yz|")},
        {"a capital flag that does not match", TestLE32(2) + TestLE32(6) + "\x02" +
                                                   std::string(2, '\0') + TestUTF16LE(u"Ab|cd|") +
                                                   TestLE32(5) + "\x02" + TestUTF16LE(u"x|yz|")},
        {"an empty source", TestLE32(2) + TestLE32(4) + "\x02" + std::string(2, '\0') +
                                TestUTF16LE(u"|ab|") + TestLE32(5) + "\x02" +
                                TestUTF16LE(u"x|yz|")},
        {"one pair without sources",
         TestLE32(0) + TestLE32(0) + "\x02" + TestLE32(2) + "\x02" + TestUTF16LE(u"x|")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        addAll(t.h, {{u"keep", u"me"}});
        Trans_ClearChangeFlag(t.h);
        CFSStreamBuffer buffer;
        TestFillBuffer(buffer, c.bytes);
        EXPECT_EQ(0, Trans_Deserialize(buffer, t.h));
        // A failed read leaves the table empty: neither the old pair nor any pair from the damaged
        // stream remains.
        EXPECT_EQ(0, Trans_ItemCount(t.h));
        EXPECT_EQ(nullptr, Trans_GetDestStrAt(t.h, 0));
        EXPECT_EQ(1, Trans_IsChanged(t.h));  // its pairs are gone
        // The table works on.
        EXPECT_EQ(0, Trans_Add(t.h, W(u"a"), W(u"b"), 0));
        EXPECT_EQ((Pairs{{u"a", u"b"}}), pairsOf(t.h));
    }
    // Every cut of a sound stream fails too.
    for (size_t n = 0; n < kTwoPairs.size(); ++n) {
        SCOPED_TRACE(n);
        Table t;
        CFSStreamBuffer buffer;
        // Cutting at each length from 0 to 37 ends the data inside every field in turn, the
        // counts, width bytes, flags and both texts.
        TestFillBuffer(buffer, kTwoPairs.substr(0, n));
        EXPECT_EQ(0, Trans_Deserialize(buffer, t.h));
        EXPECT_EQ(0, Trans_ItemCount(t.h));
    }
    // The whole stream reads.
    Table t;
    CFSStreamBuffer buffer;
    TestFillBuffer(buffer, kTwoPairs);
    EXPECT_EQ(1, Trans_Deserialize(buffer, t.h));
    EXPECT_EQ((Pairs{{u"Ab", u"x"}, {u"cd", u"yz"}}), pairsOf(t.h));
    CFSStreamBuffer again;
    EXPECT_EQ(0, Trans_Deserialize(again, nullptr));
}

// ---------------------------------------------------------------------------
// Streams in a container and the "StrTrans" file

TEST_F(TransFileTest, SaveWritesTheContainerAndLoadReadsIt) {
    std::string path = folder.file("t.str");
    Table t;
    addAll(t.h, {{u"cd", u"yz"}, {u"Ab", u"x"}});
    // With a null signature and version 0 the file gets "StrTrans" and 100, as the bytes below
    // show.
    ASSERT_EQ(0, Trans_Save(TestWidePath(path), nullptr, 0, t.h));
    EXPECT_EQ(0, Trans_IsChanged(t.h));

    // Signature, version 100, one stream named STRING_TRANSLATE holding
    // exactly the stream form, the end marker.
    std::string name = TestUTF16LE(u"STRING_TRANSLATE");
    // The block's size field counts the whole block: 17 bytes for the leading mark, two sizes,
    // name length and width byte, 32 for the name and 38 for the data, 87 in all.
    std::string stream = std::string("\xCC\xCC\xCC\xCC", 4) + TestLE32(17 + 32 + kTwoPairs.size()) +
                         TestLE32(kTwoPairs.size()) + TestLE32(16) + "\x02" + name + kTwoPairs;
    EXPECT_EQ(std::string("StrTrans") + TestLE32(100) + stream + std::string("\xEE\xEE\xEE\xEE", 4),
              TestReadFile(path));

    // Starting from null, the load has to create the table itself, and the caller then owns it and
    // disposes it.
    _StrTrans *loaded = nullptr;
    EXPECT_EQ(0, Trans_Load(TestWidePath(path), "", 100, &loaded));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ((Pairs{{u"Ab", u"x"}, {u"cd", u"yz"}}), pairsOf(loaded));
    EXPECT_EQ(0, Trans_IsChanged(loaded));

    // Loading into an existing table replaces its pairs.
    Table other;
    addAll(other.h, {{u"old", u"pair"}});
    // Version 0 fits this file, which was saved with 0 and carries 100; a different version such
    // as 101 is refused with 2, as the failure test shows.
    EXPECT_EQ(0, Trans_Load(TestWidePath(path), "StrTrans", 0, &other.h));
    EXPECT_EQ((Pairs{{u"Ab", u"x"}, {u"cd", u"yz"}}), pairsOf(other.h));
    Trans_DisposeStrTransHandle(&loaded);

    // Another signature and version.
    std::string path2 = folder.file("t2.str");
    // The same signature and version must be given again to read this file. The disposal above has
    // reset "loaded" to null, so the next load creates a fresh table.
    ASSERT_EQ(0, Trans_Save(TestWidePath(path2), "PrncEx", 130, t.h));
    EXPECT_EQ("PrncEx", TestReadFile(path2).substr(0, 6));
    EXPECT_EQ(0, Trans_Load(TestWidePath(path2), "PrncEx", 130, &loaded));
    EXPECT_EQ(2, Trans_ItemCount(loaded));
    Trans_DisposeStrTransHandle(&loaded);
}

TEST_F(TransFileTest, LoadFailuresDisposeTheTable) {
    std::string path = folder.file("t.str");
    std::string text = folder.file("t.csv");
    std::string damaged = folder.file("bad.str");
    {
        Table t;
        addAll(t.h, {{u"a", u"b"}});
        ASSERT_EQ(0, Trans_Save(TestWidePath(path), nullptr, 0, t.h));
    }
    // The stream of a table with one destination too few.
    std::string bytes = TestReadFile(path);
    ASSERT_TRUE(TestWriteFile(text, "a,b\n"));
    {
        // The damage is inside the stream, while the container around it is well formed, so the
        // failure has to come from reading the pairs and not from opening the file.
        CFSFile file("StrTrans");
        ASSERT_EQ(0, file.OpenA(damaged.c_str(), kCFSFileModeCreate));
        std::string form = TestLE32(1) + TestLE32(2) + "\x02" + std::string(1, '\0') +
                           TestUTF16LE(u"a|") + TestLE32(0) + "\x02";
        // A fatal failure inside a helper leaves only that helper; this wrapper makes it end the
        // test too.
        ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, "STRING_TRANSLATE", form));
        ASSERT_EQ(1, file.Close());
    }
    struct Case {
        const char *what;
        std::string path;
        const char *signature;
        unsigned version;
        // A file that is not there gives 1; one that opens but does not fit or does not read gives
        // 2.
        int rc;
    } const cases[] = {
        {"missing file", folder.file("none.str"), nullptr, 0, 1},
        {"other version", path, nullptr, 101, 2},
        {"other signature", path, "PrncEx", 0, 2},
        {"a text file", text, nullptr, 0, 2},
        {"a stream without destinations", damaged, nullptr, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A handle with a pair in it, so that the null expected below means a real table was
        // disposed. The loop has nothing left to dispose afterwards.
        _StrTrans *h = Trans_CreateNewStrTransHandle();
        Trans_Add(h, W(u"x"), W(u"y"), 0);
        EXPECT_EQ(c.rc, Trans_Load(TestWidePath(c.path), c.signature, c.version, &h));
        EXPECT_EQ(nullptr, h);
    }
    // Without a path or handle pointer nothing is disposed.
    Table t;
    EXPECT_EQ(2, Trans_Load(nullptr, nullptr, 0, &t.h));
    EXPECT_NE(nullptr, t.h);
    EXPECT_EQ(2, Trans_Load(TestWidePath(path), nullptr, 0, nullptr));
    // None of the refused loads may have touched the file on disk.
    EXPECT_EQ(bytes, TestReadFile(path));
}

TEST_F(TransFileTest, FailedSaveKeepsThePreviousFile) {
    std::string path = folder.file("t.str");
    Table t;
    addAll(t.h, {{u"a", u"b"}});
    ASSERT_EQ(0, Trans_Save(TestWidePath(path), nullptr, 0, t.h));
    const std::string before = TestReadFile(path);
    // The table now differs from the file, so a failed save that still got through would change
    // the bytes compared below.
    addAll(t.h, {{u"c", u"d"}});
    // Each row makes the nth call of one operation fail, following a save from its writes through
    // flush and close to the rename. Up to that last step the old file has to be intact.
    const TestFileFault cases[] = {
        {"first write", kPlatFileOpWrite, 1, ENOSPC}, {"third write", kPlatFileOpWrite, 3, ENOSPC},
        {"flush", kPlatFileOpFlush, 1, EIO},          {"close", kPlatFileOpClose, 1, EIO},
        {"rename", kPlatFileOpRename, 1, EACCES},
    };
    for (const TestFileFault &c : cases) {
        SCOPED_TRACE(c.what);
        PlatFile_InjectFault(c.op, c.nth, c.err);
        // The exact error depends on the step that failed, so anything but 0 will do.
        EXPECT_NE(0, Trans_Save(TestWidePath(path), nullptr, 0, t.h));
        // Disarmed before the file is read back, so that the checks do not run into the fault
        // themselves.
        PlatFile_ClearFaults();
        EXPECT_EQ(before, TestReadFile(path));
        // A failed save must also clear away the file it was writing, or each attempt would leave
        // one in the folder.
        EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty());
    }
    EXPECT_EQ(7, Trans_Save(nullptr, nullptr, 0, t.h));
    EXPECT_EQ(7, Trans_Save(TestWidePath(path), nullptr, 0, nullptr));
    // A signature of 40 characters is refused with 7 before the existing file is touched, as the
    // last check confirms.
    EXPECT_EQ(7, Trans_Save(TestWidePath(path), std::string(40, 'S').c_str(), 0, t.h));
    EXPECT_EQ(before, TestReadFile(path));
}

TEST_F(TransFileTest, StreamsInAContainer) {
    std::string path = folder.file("v.cfs");
    Table a, b;
    addAll(a.h, {{u"a", u"1"}});
    addAll(b.h, {{u"b", u"2"}, {u"c", u"3"}});
    {
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        // A null name selects the default stream name; the read with a null name further down
        // finds this stream again.
        EXPECT_EQ(0, Trans_AppendStrTransStream(&file, nullptr, a.h));
        EXPECT_EQ(0, Trans_AppendStrTransStream(&file, "OTHER", b.h));
        // A name that exists already cannot be appended.
        EXPECT_NE(0, Trans_AppendStrTransStream(&file, "OTHER", b.h));
        ASSERT_EQ(1, file.Close());
    }
    CFSFile file("Tavix");
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    EXPECT_NE(0, Trans_AppendStrTransStream(&file, "MORE", b.h));  // read-only
    Table t;
    // The second stream is read before the first, so streams are found by name and not by
    // position, and each read replaces what the table held.
    EXPECT_EQ(1, Trans_ReadStrTransStream(&file, "OTHER", t.h));
    EXPECT_EQ((Pairs{{u"b", u"2"}, {u"c", u"3"}}), pairsOf(t.h));
    EXPECT_EQ(1, Trans_ReadStrTransStream(&file, nullptr, t.h));
    EXPECT_EQ((Pairs{{u"a", u"1"}}), pairsOf(t.h));
    // A missing stream leaves the table as it was.
    EXPECT_EQ(0, Trans_ReadStrTransStream(&file, "NONE", t.h));
    EXPECT_EQ((Pairs{{u"a", u"1"}}), pairsOf(t.h));
    EXPECT_EQ(0, Trans_ReadStrTransStream(nullptr, nullptr, t.h));
    EXPECT_EQ(1, file.Close());
}

// ---------------------------------------------------------------------------
// Text files

TEST_F(TransFileTest, ImportAddsTheLinesWithTwoFields) {
    std::string path = folder.file("map.csv");
    // The line is 1502 characters long with its comma at position 1501, so the cut falls before
    // the comma and no second field is left.
    std::string longLine = std::string(1500, 'l') + ",x";
    // The lines mix both kinds of line end, and the last has none. "only", "x,y,z" and the blank
    // line are passed over without failing the import, and the quoted "q,1" is a single field.
    ASSERT_TRUE(TestWriteFile(
        path, "a,b\r\nonly\r\nx,y,z\r\n\r\n\"q,1\",r\ncolour,color\nA,B\n" + longLine + "\nc,d"));
    Table t;
    // This pair is missing from the expected result: an import that can open its file replaces the
    // old content.
    addAll(t.h, {{u"old", u"pair"}});
    EXPECT_EQ(1, Trans_ImportFromTextFileW(t.h, TestWidePath(path)));
    // The long line keeps 1022 characters: one field, skipped.
    EXPECT_EQ(
        (Pairs{{u"A", u"B"}, {u"a", u"b"}, {u"c", u"d"}, {u"colour", u"color"}, {u"q,1", u"r"}}),
        pairsOf(t.h));
    EXPECT_EQ(1, Trans_IsChanged(t.h));

    // The 8-bit form reads the same file; a later pair replaces an earlier.
    ASSERT_TRUE(TestWriteFile(path,
                              "\xEF\xBB\xBF"
                              "a,1\na,2\n"));
    // If the byte order mark were not skipped, the first source would be the mark plus "a", and
    // two pairs would result instead of one.
    EXPECT_EQ(1, Trans_ImportFromTextFile(t.h, path.c_str()));
    EXPECT_EQ((Pairs{{u"a", u"2"}}), pairsOf(t.h));
}

TEST_F(TransFileTest, ImportStopsAtABadLine) {
    std::string path = folder.file("map.csv");
    struct Case {
        const char *what;
        std::string content;
        // Pairs read before the bad line stay in the table and the lines after it are not read, so
        // a result of 0 can leave a partly filled table.
        Pairs after;
    } const cases[] = {
        {"four fields", "a,b\nw,x,y,z\nc,d\n", {{u"a", u"b"}}},
        {"empty source", "a,b\n,x\nc,d\n", {{u"a", u"b"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TestWriteFile(path, c.content));
        Table t;
        EXPECT_EQ(0, Trans_ImportFromTextFileW(t.h, TestWidePath(path)));
        EXPECT_EQ(c.after, pairsOf(t.h));
    }
    // A file that cannot be opened leaves the pairs as they were.
    Table t;
    addAll(t.h, {{u"keep", u"me"}});
    EXPECT_EQ(0, Trans_ImportFromTextFileW(t.h, TestWidePath(folder.file("none.csv"))));
    // The 8-bit form takes its path as UTF-8, and one that cannot be converted fails like a
    // missing file, with the pairs kept.
    EXPECT_EQ(0, Trans_ImportFromTextFile(t.h, "\xFF\xFE"));  // not UTF-8
    EXPECT_EQ((Pairs{{u"keep", u"me"}}), pairsOf(t.h));
}

TEST_F(TransFileTest, ExportWritesOnePairALine) {
    std::string path = folder.file("out.csv");
    Table t;
    // Added out of order, with three reasons for quoting: a comma, a leading space and a quote
    // inside the text.
    addAll(t.h, {{u"b", u"2"}, {u"a", u"x,y"}, {u"c", u" q\"uote"}});
    // UTF-8 without a mark (1 + 32).
    EXPECT_EQ(1, Trans_ExportToTextFileW(t.h, TestWidePath(path), 33));
    // The lines come in sorted order with a line end between them but none after the last. The
    // inner quote is doubled, and "b,2" stays unquoted because nothing in it calls for quotes.
    EXPECT_EQ("a,\"x,y\"\r\nb,2\r\nc,\" q\"\"uote\"", TestReadFile(path));

    // What is written reads back as the same pairs.
    Table back;
    EXPECT_EQ(1, Trans_ImportFromTextFileW(back.h, TestWidePath(path)));
    // Losing the leading space, the comma or the inner quote on the way out or back would show up
    // here.
    EXPECT_EQ(pairsOf(t.h), pairsOf(back.h));

    // UTF-16 little-endian with its mark, through the 8-bit path form.
    Table one;
    addAll(one.h, {{u"k", u"v"}});
    // Encoding 2 writes the UTF-16 byte order mark first, and the new content replaces the file
    // left by the export above.
    EXPECT_EQ(1, Trans_ExportToTextFile(one.h, path.c_str(), 2));
    EXPECT_EQ(std::string("\xFF\xFE", 2) + TestUTF16LE(u"k,v"), TestReadFile(path));

    // An empty table writes an empty file.
    Table none;
    EXPECT_EQ(1, Trans_ExportToTextFileW(none.h, TestWidePath(path), 33));
    // The file held text from the previous export, so an empty result also shows that exporting
    // clears old content.
    EXPECT_EQ("", TestReadFile(path));
}

TEST_F(TransFileTest, ExportOfALongQuotedPair) {
    // Quoting doubles each quote: the line is twice the strings' length.
    std::string path = folder.file("out.csv");
    Table t;
    addAll(t.h, {{u"k", std::u16string(1000, u'"')}});
    EXPECT_EQ(1, Trans_ExportToTextFileW(t.h, TestWidePath(path), 33));
    // The 1000 quotes become 2000, and with "k", the comma and the two enclosing quotes the line
    // has 2004 characters. A buffer sized by the strings' 1001 characters would be too small.
    EXPECT_EQ("k,\"" + std::string(2000, '"') + "\"", TestReadFile(path));
}

TEST_F(TransFileTest, ExportReportsAFailedWrite) {
    std::string path = folder.file("out.csv");
    Table t;
    addAll(t.h, {{u"a", u"1"}, {u"b", u"2"}});
    struct Case {
        const char *what;
        // The close row counts because a write error may surface only when the file is closed; an
        // export that ignored it would report success for an incomplete file.
        PlatFileOp op;
    } const cases[] = {
        {"write", kPlatFileOpWrite},
        {"close", kPlatFileOpClose},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PlatFile_InjectFault(c.op, 1, ENOSPC);
        EXPECT_EQ(0, Trans_ExportToTextFileW(t.h, TestWidePath(path), 33));
        PlatFile_ClearFaults();
    }
    // The folder does not exist, so the file cannot be created and the export has to report that
    // as a failure too.
    EXPECT_EQ(0, Trans_ExportToTextFileW(t.h, TestWidePath(folder.file("no/such/dir.csv")), 33));
    EXPECT_EQ(0, Trans_ExportToTextFileW(t.h, TestWidePath(path), 3));  // no such encoding
    EXPECT_EQ(0, Trans_ExportToTextFileW(nullptr, TestWidePath(path), 33));
}

}  // namespace
