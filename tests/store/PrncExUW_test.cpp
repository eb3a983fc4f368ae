// Tests of the pronunciation-exception user list (store/PrncExUW.cpp): the
// visible list staying on the same words through every change of the
// table, the two index spaces, the whole state as a stream, a "PrncEx" file
// and a snapshot, and the user's text import, export and merge.
#include "store/PrncExUW.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Trans.h"
#include "platform/PlatFile.h"
#include "store/PrncEx.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestFault.h"
#include "tests/support/TestText.h"

namespace {

typedef TestWide W;
typedef std::vector<std::pair<std::u16string, std::u16string>> Pairs;
typedef std::vector<std::u16string> Words;

// A null result becomes the visible text "<null>", so a comparison can tell "no string" from an
// empty string and a failed check prints something readable instead of reading through a null
// pointer.
std::u16string text(const unsigned short *p) { return p != nullptr ? TestText(p) : u"<null>"; }

// The STRING_TRANSLATE form of pairs (part 1 of PRNC_EXPTNS).
std::string part1Of(const Pairs &pairs) {
    // The expected table bytes come from the same Trans serializer the store's table format uses,
    // so tests that compare against them check how the parts are put together, not the layout
    // inside the table. The handle has to outlive Trans_Serialize and is disposed of only after
    // it.
    _StrTrans *h = Trans_CreateNewStrTransHandle();
    for (const auto &p : pairs) EXPECT_LE(0, Trans_Add(h, W(p.first), W(p.second), 0));
    CFSStreamBuffer buffer;
    EXPECT_EQ(0, Trans_Serialize(buffer, h));
    Trans_DisposeStrTransHandle(&h);
    return TestBufferBytes(buffer);
}

// The length prefix counts UTF-16 units, not bytes, and is followed by the byte 0x02 and the text.
// For "v2" that gives 02 00 00 00, 02, then 76 00 32 00.
std::string cfsString(const std::u16string &s) {
    return TestLE32((uint32_t)s.size()) + "\x02" + TestUTF16LE(s);
}

// A failed ASSERT returns from this helper alone, not from the test that called it. Callers
// therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a half-written
// file.
void writeContainer(const std::string &filePath, unsigned version, const std::string &bytes) {
    CFSFile file("PrncEx");
    ASSERT_EQ(0, file.OpenA(filePath.c_str(), kCFSFileModeCreate));
    ASSERT_EQ(1, file.SetVersion(version));
    ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, "PRNC_EXPTNS", bytes));
    ASSERT_EQ(1, file.Close());
}

// Words of the whole table, a visible one followed by '*', a marked one by
// '!'.
Words tableWords() {
    // Both lookups take a table index, so the loop variable must not be used as a visible
    // position. An entry that is visible and marked reads "b*!", the star coming first.
    Words words;
    for (int i = 0; i < PrncExUW_ItemCount(0); ++i) {
        std::u16string w = text(PrncExUW_GetWrdStrAt(i, 0));
        if (PrncExUW_GetVisibleIndexOfIndex(i) >= 0) w += u"*";
        if (PrncEx_IsFlagSetAt(i)) w += u"!";
        words.push_back(w);
    }
    return words;
}

// The visible entries in list order as "word=pronunciation", after
// checking that the list is the ascending set of visible table indexes.
Words visibleEntries() {
    // Walking the table, the visible positions must come out as 0, 1, 2 with no gap or swap: for
    // a, b*, c, d* the lookups give -1, 0, -1, 1. The number found must also equal the visible
    // count, which catches a list entry that points at no table entry. Some tests call this for
    // these checks alone and drop the result.
    Words entries;
    int nVisible = PrncExUW_ItemCount(1);
    int pos = 0;
    for (int i = 0; i < PrncExUW_ItemCount(0); ++i) {
        int p = PrncExUW_GetVisibleIndexOfIndex(i);
        if (p < 0) continue;
        EXPECT_EQ(pos, p) << "table index " << i;
        ++pos;
    }
    EXPECT_EQ(nVisible, pos);
    for (int v = 0; v < nVisible; ++v)
        entries.push_back(text(PrncExUW_GetWrdStrAt(v, 1)) + u"=" +
                          text(PrncExUW_GetPrncStrAt(v, 1)));
    return entries;
}

class PrncExUW : public ::testing::Test {
protected:
    // The table, list, info text, marks and snapshot are reached through free functions without a
    // handle, so they are shared by the tests of this process. Resetting before a test as well as
    // after keeps it independent of what ran earlier.
    void SetUp() override { reset(); }
    void TearDown() override {
        // A test that stops at a failed ASSERT may leave a fault armed. It is disarmed first so
        // that it cannot hit the cleanup or the next test.
        PlatFile_ClearFaults();
        reset();
    }
    static void reset() {
        // The order matters at the end: removing all entries sets the change flag, so the flag is
        // cleared last. Otherwise a test would start with changes pending.
        PrncExUW_RemoveAll(0);
        PrncExUW_ClearBackup();
        PrncEx_Unload();
        PrncEx_ClearFlagAll();
        PrncExUW_ClearChangeFlag();
    }
    // Adds words in table space ("a") or visible space ("a*"), each
    // pronounced as the word repeated.
    static void build(const Words &words) {
        // The word is taken by value because the star is cut off it before adding. "b*" thus
        // becomes the word "b" with the pronunciation "bb", added in visible space. Nothing is
        // reset here, so a second call adds to the entries already present.
        for (std::u16string w : words) {
            int visible = !w.empty() && w.back() == u'*';
            if (visible) w.pop_back();
            ASSERT_LE(0, PrncExUW_Add(W(w), W(w + w), visible)) << "adding";
        }
        // Clearing the flag lets a test attribute a later IsChanged result to its own calls and
        // not to the setup.
        PrncExUW_ClearChangeFlag();
    }
    std::string path(const char *name) const { return folder.file(name); }

    TestTempFolder folder;
};

// ---------------------------------------------------------------------------
// The list through edits

TEST_F(PrncExUW, AddInBothIndexSpaces) {
    // The result is an index in the space named by the last argument. After these three calls "d"
    // is table index 1 but visible position 0, because "a" was inserted before it and "a" and "m"
    // are hidden.
    EXPECT_EQ(0, PrncExUW_Add(W(u"m"), W(u"em"), 0));
    EXPECT_EQ(0, PrncExUW_Add(W(u"d"), W(u"dee"), 1));
    // A new hidden word before a visible one raises its index.
    EXPECT_EQ(0, PrncExUW_Add(W(u"a"), W(u"ay"), 0));
    EXPECT_EQ((Words{u"a", u"d*", u"m"}), tableWords());
    EXPECT_EQ((Words{u"d=dee"}), visibleEntries());
    // A hidden word stays as it is in table space...
    EXPECT_EQ(2, PrncExUW_Add(W(u"m"), W(u"emm"), 0));
    EXPECT_EQ(u"em", text(PrncExUW_GetPrncStrAt(2, 0)));
    // ...and becomes the user's, with the new pronunciation, in visible space.
    EXPECT_EQ(1, PrncExUW_Add(W(u"M"), W(u"emm"), 1));
    EXPECT_EQ((Words{u"d=dee", u"m=emm"}), visibleEntries());
    EXPECT_EQ(1, PrncExUW_IsChanged());
    // A word already the user's is refused in either space.
    EXPECT_EQ(-1, PrncExUW_Add(W(u"D"), W(u"x"), 1));
    EXPECT_EQ(-1, PrncExUW_Add(W(u"d"), W(u"x"), 0));
    EXPECT_EQ(-1, PrncExUW_Add(nullptr, W(u"x"), 1));
    EXPECT_EQ(-1, PrncExUW_Add(W(u"x"), nullptr, 1));
    EXPECT_EQ(-1, PrncExUW_Add(W(u""), W(u"x"), 1));
    EXPECT_EQ((Words{u"a", u"d*", u"m*"}), tableWords());

    EXPECT_EQ(1, PrncExUW_Find(W(u"M"), 1));
    EXPECT_EQ(-1, PrncExUW_Find(W(u"a"), 1));
    EXPECT_EQ(0, PrncExUW_Find(W(u"a"), 0));
    EXPECT_EQ(-1, PrncExUW_Find(W(u"z"), 0));
    EXPECT_EQ(-1, PrncExUW_GetVisibleIndexOfIndex(3));
    EXPECT_EQ(-1, PrncExUW_GetVisibleIndexOfIndex(-1));
    EXPECT_EQ(0, PrncExUW_AddIndexToVisibleList(0));
    // A second attempt on the same index is refused, which keeps the list free of duplicates.
    // Index 3 is one past the last of the three entries.
    EXPECT_EQ(-1, PrncExUW_AddIndexToVisibleList(0));
    EXPECT_EQ(-1, PrncExUW_AddIndexToVisibleList(3));
    EXPECT_EQ(3, PrncExUW_ItemCount(1));
    EXPECT_EQ(3, PrncExUW_ItemCount(0));
    // Positions outside the list stand for no entry.
    EXPECT_EQ(nullptr, PrncExUW_GetWrdStrAt(3, 1));
    EXPECT_EQ(0, PrncExUW_SetPrncStrAt(-1, W(u"x"), 1));
    // With all three entries visible the two spaces coincide, so the change made at visible
    // position 2 can be read back at table index 2.
    EXPECT_EQ(1, PrncExUW_SetPrncStrAt(2, W(u"mm"), 1));
    EXPECT_EQ(u"mm", text(PrncExUW_GetPrncStrAt(2, 0)));
}

TEST_F(PrncExUW, EightBitForms) {
    EXPECT_EQ(0, PrncExUW_AddA("caf\xe9", "kaffay", 1));
    EXPECT_EQ(-1, PrncExUW_AddA(nullptr, "x", 1));
    EXPECT_EQ(-1, PrncExUW_AddA("x", nullptr, 1));
    EXPECT_EQ(0, PrncExUW_AddA("b", "bee", 0));
    // "b" sorts before the accented word, so table index 0 is the hidden "b" while visible
    // position 0 is the other entry. Both pointers are fetched before either is compared: fetching
    // a pronunciation must not overwrite the word returned just before.
    const char *word = PrncExUW_GetTmpWrdStrAtA(0, 1);
    const char *pronunciation = PrncExUW_GetTmpPrncStrAtA(0, 0);
    EXPECT_STREQ("caf\xe9", word);
    EXPECT_STREQ("bee", pronunciation);
    EXPECT_EQ(nullptr, PrncExUW_GetTmpWrdStrAtA(1, 1));
    EXPECT_EQ(0, PrncExUW_SetPrncStrAtA(0, nullptr, 1));
    EXPECT_EQ(1, PrncExUW_SetPrncStrAtA(0, "ka-fay", 1));
    int newIndex = -2;
    EXPECT_EQ(0, PrncExUW_ReplaceAtA(0, nullptr, "x", &newIndex, 1));
    // A null pronunciation keeps the old one, whereas a null word is refused. The entry moves from
    // table index 1 to 0, past the hidden "b", so a new index is reported even though its visible
    // position is 0 before and after.
    EXPECT_EQ(1, PrncExUW_ReplaceAtA(0, "a", nullptr, &newIndex, 1));
    EXPECT_EQ(0, newIndex);
    EXPECT_EQ((Words{u"a=ka-fay"}), visibleEntries());
}

TEST_F(PrncExUW, RemovingKeepsVisibleEntriesOnTheirWords) {
    build({u"a", u"b*", u"c", u"d*", u"e*"});
    // Removing table index 0 lowers the index of all later entries, so the list must be renumbered
    // to stay on b, d and e. Visible position 1 is then "d" at table index 2, not "c".
    EXPECT_EQ(1, PrncExUW_RemoveAt(0, 0));  // hidden "a"
    EXPECT_EQ((Words{u"b=bb", u"d=dd", u"e=ee"}), visibleEntries());
    EXPECT_EQ(1, PrncExUW_RemoveAt(1, 1));  // visible "d"
    EXPECT_EQ((Words{u"b*", u"c", u"e*"}), tableWords());
    EXPECT_EQ((Words{u"b=bb", u"e=ee"}), visibleEntries());
    EXPECT_EQ(1, PrncExUW_IsChanged());
    EXPECT_EQ(0, PrncExUW_RemoveAt(2, 1));
    EXPECT_EQ(0, PrncExUW_RemoveAt(-1, 0));
    EXPECT_EQ(0, PrncExUW_RemoveAt(3, 0));

    // Marks are set through either space but stay with the table entry. Visible position 0 and
    // table index 1 name different entries here, and nothing is removed until RemoveAllMarked,
    // after which "e" has gone from table index 2 to 0.
    EXPECT_EQ(1, PrncExUW_MarkForRemoveAt(0, 1));  // "b"
    EXPECT_EQ(1, PrncExUW_MarkForRemoveAt(1, 0));  // "c"
    EXPECT_EQ(0, PrncExUW_MarkForRemoveAt(2, 1));
    EXPECT_EQ((Words{u"b*!", u"c!", u"e*"}), tableWords());
    EXPECT_EQ(1, PrncExUW_RemoveAllMarked());
    EXPECT_EQ((Words{u"e*"}), tableWords());
    EXPECT_EQ((Words{u"e=ee"}), visibleEntries());
}

TEST_F(PrncExUW, RemoveAllInEachSpace) {
    build({u"a", u"b*", u"c", u"d*"});
    // In visible space the user's words are deleted from the table itself, not merely hidden, and
    // the hidden "a" and "c" stay.
    EXPECT_EQ(1, PrncExUW_RemoveAll(1));
    EXPECT_EQ((Words{u"a", u"c"}), tableWords());
    EXPECT_EQ(1, PrncExUW_IsChanged());
    // This adds to the remaining "a" and "c" and clears the flag, so the final IsChanged check
    // answers for RemoveAll(0) alone.
    build({u"b*"});
    EXPECT_EQ(1, PrncExUW_RemoveAll(0));
    EXPECT_EQ(0, PrncExUW_ItemCount(0));
    EXPECT_EQ(0, PrncExUW_ItemCount(1));
    EXPECT_EQ(1, PrncExUW_IsChanged());
}

TEST_F(PrncExUW, ReplaceKeepsTheListInStep) {
    // Both the index passed in and the one reported are in the space chosen by "visible". Renaming
    // visible "c" to "h" in a, c*, e, g* puts it at table index 3, reported as visible position 1.
    // In visible space an entry that keeps its place reports -1; in table space it reports its
    // unchanged index, 2 for "ee".
    struct Case {
        const char *what;
        int index, visible;
        std::u16string word;
        int result, newIndex;
        Words table;
    } const cases[] = {
        {"visible entry moves", 0, 1, u"h", 1, 1, {u"a", u"e", u"g*", u"h*"}},
        {"visible entry stays in place", 0, 1, u"cc", 1, -1, {u"a", u"cc*", u"e", u"g*"}},
        {"hidden entry moves and stays hidden", 0, 0, u"f", 1, 2, {u"c*", u"e", u"f", u"g*"}},
        {"visible entry moved in table space stays visible",
         3,
         0,
         u"b",
         1,
         1,
         {u"a", u"b*", u"c*", u"e"}},
        {"table space, in place", 2, 0, u"ee", 1, 2, {u"a", u"c*", u"ee", u"g*"}},
        {"the word of another entry", 1, 0, u"e", 0, -2, {u"a", u"c*", u"e", u"g*"}},
        {"no such visible position", 2, 1, u"x", 0, -2, {u"a", u"c*", u"e", u"g*"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        ASSERT_NO_FATAL_FAILURE(build({u"a", u"c*", u"e", u"g*"}));
        // The value -2 is none of the reported results, so finding it again after a refused
        // replacement shows that the output was left untouched.
        int newIndex = -2;
        EXPECT_EQ(c.result,
                  PrncExUW_ReplaceAt(c.index, W(c.word), W(u"new"), &newIndex, c.visible));
        EXPECT_EQ(c.newIndex, newIndex);
        EXPECT_EQ(c.table, tableWords());
        // Called for its checks on the order of the list; the returned entries are not needed.
        visibleEntries();
    }
    EXPECT_EQ(0, PrncExUW_ReplaceAt(0, nullptr, W(u"x"), nullptr, 0));
}

TEST_F(PrncExUW, FindForScroll) {
    build({u"a", u"c*", u"e", u"g*"});
    // The result is the position of the first entry not below the prefix, in the chosen space, and
    // "found" tells whether the word itself is there. The visible list is c, g: "d" gives 1, and
    // "z" gives 2, one past the end, so a caller must not use the result as an entry without
    // checking it.
    struct Case {
        std::u16string prefix;
        int visible, result, found;
    } const cases[] = {
        {u"d", 1, 1, 0},                   // first visible entry at or after "e": "g"
        {u"c", 1, 0, 1}, {u"e", 1, 1, 0},  // "e" exists, but hidden
        {u"z", 1, 2, 0}, {u"e", 0, 2, 1}, {u"b", 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.prefix.begin(), c.prefix.end()));
        int found = -1;
        EXPECT_EQ(c.result, PrncExUW_FindForScroll(W(c.prefix), &found, c.visible));
        EXPECT_EQ(c.found, found);
    }
    EXPECT_EQ(0, PrncExUW_FindForScroll(W(u"a"), nullptr, 1));
}

// ---------------------------------------------------------------------------
// The state as a stream

const Pairs kPairs = {{u"dr", u"drdr"}, {u"St", u"StSt"}};

TEST_F(PrncExUW, StreamHoldsTableInfoAndList) {
    // "St" is added first, then "dr" is inserted before it, as sorting ignores case (by character
    // code "S" would precede "d"). The list must follow "St" to table index 1.
    build({u"St*"});
    ASSERT_EQ(0, PrncExUW_Add(W(u"dr"), W(u"drdr"), 0));
    ASSERT_EQ(1, PrncEx_SetInfoStr(W(u"v2")));
    ASSERT_EQ(1, PrncExUW_IsChanged());
    CFSStreamBuffer out;
    ASSERT_EQ(0, PrncExUW_Serialize(out));
    // The stream is the table, the info text, the number of visible entries and their table
    // indexes. Here the last two are 1 and 1: one entry, at table index 1.
    EXPECT_EQ(part1Of(kPairs) + cfsString(u"v2") + TestLE32(1) + TestLE32(1), TestBufferBytes(out));
    EXPECT_EQ(0, PrncExUW_IsChanged());

    // The parts after the table may be missing, and the load still succeeds with the words hidden.
    // Exactly 4 bytes after the info text yield no visible entries whatever count they hold, so a
    // count of 1 without its index is accepted here.
    struct Case {
        const char *what;
        std::string bytes;
        std::u16string info;
        Words table;
    } const cases[] = {
        {"all three parts", TestBufferBytes(out), u"v2", {u"dr", u"St*"}},
        {"the table only", part1Of(kPairs), u"<null>", {u"dr", u"St"}},
        {"an empty list", part1Of(kPairs) + cfsString(u"i") + TestLE32(0), u"i", {u"dr", u"St"}},
        {"4 bytes after the info text are not a list",
         part1Of(kPairs) + cfsString(u"i") + TestLE32(1),
         u"i",
         {u"dr", u"St"}},
        {"both entries",
         part1Of(kPairs) + cfsString(u"") + TestLE32(2) + TestLE32(0) + TestLE32(1),
         u"<null>",
         {u"dr*", u"St*"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // The entry "old" must be gone afterwards, which shows that a load replaces the state and
        // does not add to it.
        ASSERT_NO_FATAL_FAILURE(build({u"old*"}));
        CFSStreamBuffer in;
        ASSERT_NO_FATAL_FAILURE(TestFillBuffer(in, c.bytes));
        EXPECT_EQ(1, PrncExUW_Deserialize(in));
        EXPECT_EQ(c.info, text(PrncEx_GetInfoStr()));
        EXPECT_EQ(c.table, tableWords());
        visibleEntries();
        EXPECT_EQ(0, PrncExUW_IsChanged());
    }
}

TEST_F(PrncExUW, DamagedStreamsLeaveAnEmptyState) {
    const std::string head = part1Of(kPairs) + cfsString(u"i");
    // Valid table indexes are 0 and 1, and the list must be strictly ascending. The huge count is
    // chosen for its size: 0x40000000 entries of 4 bytes make 2^32, which wraps to 0 in 32-bit
    // arithmetic. 0xFFFFFFFF is -1 when read as a signed number.
    struct Case {
        const char *what;
        std::string bytes;
    } const cases[] = {
        {"nothing", ""},
        {"table cut", head.substr(0, 10)},
        {"count beyond the bytes", head + TestLE32(3) + TestLE32(0) + TestLE32(1)},
        {"huge count", head + TestLE32(0x40000000) + TestLE32(0)},
        {"negative count", head + TestLE32(0xFFFFFFFF) + TestLE32(0)},
        {"more entries than the table",
         head + TestLE32(3) + TestLE32(0) + TestLE32(1) + TestLE32(1)},
        {"index outside the table", head + TestLE32(1) + TestLE32(2)},
        {"negative index", head + TestLE32(1) + TestLE32(0xFFFFFFFF)},
        {"indexes out of order", head + TestLE32(2) + TestLE32(1) + TestLE32(0)},
        {"index twice", head + TestLE32(2) + TestLE32(0) + TestLE32(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        ASSERT_NO_FATAL_FAILURE(build({u"old*"}));
        CFSStreamBuffer in;
        ASSERT_NO_FATAL_FAILURE(TestFillBuffer(in, c.bytes));
        // In most cases the table and info text are intact and only the list is bad. They must be
        // dropped as well, along with "old", so that no half-loaded state remains.
        EXPECT_EQ(0, PrncExUW_Deserialize(in));
        EXPECT_EQ(0, PrncExUW_ItemCount(0));
        EXPECT_EQ(0, PrncExUW_ItemCount(1));
        EXPECT_EQ(nullptr, PrncEx_GetInfoStr());
    }
}

TEST_F(PrncExUW, StreamsOfAContainer) {
    build({u"dr", u"St*"});
    {
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path("v").c_str(), kCFSFileModeCreate));
        // A null name selects the default stream, so the file ends up with two copies. Appending
        // returns 0 on success, while reading returns 1 on success and 0 on failure.
        EXPECT_EQ(0, PrncExUW_AppendStream(&file, nullptr));
        EXPECT_EQ(0, PrncExUW_AppendStream(&file, "COPY"));
        // The same name twice is refused.
        EXPECT_NE(0, PrncExUW_AppendStream(&file, "COPY"));
        ASSERT_EQ(1, file.Close());
    }
    EXPECT_EQ(7, PrncExUW_AppendStream(nullptr, nullptr));
    reset();
    CFSFile file("Tavix");
    ASSERT_EQ(0, file.OpenA(path("v").c_str(), kCFSFileModeRead));
    EXPECT_EQ(1, PrncExUW_ReadStream(&file, "COPY"));
    EXPECT_EQ((Words{u"dr", u"St*"}), tableWords());
    EXPECT_EQ(0, PrncExUW_ReadStream(&file, "NONE"));
    EXPECT_EQ(1, PrncExUW_ReadStream(&file, nullptr));
    EXPECT_EQ((Words{u"dr", u"St*"}), tableWords());
    EXPECT_EQ(0, PrncExUW_ReadStream(nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// The "PrncEx" file

TEST_F(PrncExUW, SaveAndLoad) {
    build({u"dr", u"St*"});
    ASSERT_EQ(1, PrncEx_SetInfoStr(W(u"v2")));
    ASSERT_EQ(0, PrncExUW_Save(TestWidePath(path("a.pxn"))));
    ASSERT_NO_FATAL_FAILURE(writeContainer(
        path("expected"), 100, part1Of(kPairs) + cfsString(u"v2") + TestLE32(1) + TestLE32(1)));
    // The whole files are compared byte for byte, which pins the version 100, the stream name and
    // the absence of further streams.
    EXPECT_EQ(TestReadFile(path("expected")), TestReadFile(path("a.pxn")));
    reset();
    EXPECT_EQ(1, PrncExUW_Load(TestWidePath(path("a.pxn"))));
    EXPECT_EQ((Words{u"dr", u"St*"}), tableWords());
    EXPECT_EQ(u"v2", text(PrncEx_GetInfoStr()));

    // The table in this file is valid, so the refusal comes from the version alone. The next file
    // has the right version, but its list names index 9 in a table of two.
    ASSERT_NO_FATAL_FAILURE(writeContainer(path("v101.pxn"), 101, part1Of(kPairs)));
    ASSERT_NO_FATAL_FAILURE(writeContainer(
        path("bad.pxn"), 100, part1Of(kPairs) + cfsString(u"") + TestLE32(1) + TestLE32(9)));
    for (const char *name : {"none.pxn", "v101.pxn", "bad.pxn"}) {
        SCOPED_TRACE(name);
        reset();
        ASSERT_NO_FATAL_FAILURE(build({u"old*"}));
        EXPECT_EQ(0, PrncExUW_Load(TestWidePath(path(name))));
        EXPECT_EQ(0, PrncExUW_ItemCount(0));
        EXPECT_EQ(0, PrncExUW_ItemCount(1));
    }
    EXPECT_EQ(0, PrncExUW_Load(nullptr));
}

TEST_F(PrncExUW, FailedSaveKeepsThePreviousFile) {
    build({u"dr*"});
    ASSERT_EQ(0, PrncExUW_Save(TestWidePath(path("a.pxn"))));
    const std::string before = TestReadFile(path("a.pxn"));
    // The added word makes the new state differ from the saved file; without it, an overwritten
    // file could not be told from one left alone.
    build({u"St*"});
    // The faults hit successive stages of a save. The old file surviving all of them, the rename
    // included, requires that the new bytes go to another file that takes over the name as the
    // last step.
    const TestFileFault faults[] = {
        {"first write, disk full", kPlatFileOpWrite, 1, ENOSPC},
        {"close", kPlatFileOpClose, 1, EIO},
        {"rename", kPlatFileOpRename, 1, EIO},
    };
    for (const TestFileFault &f : faults) {
        SCOPED_TRACE(f.what);
        PlatFile_InjectFault(f.op, f.nth, f.err);
        EXPECT_NE(0, PrncExUW_Save(TestWidePath(path("a.pxn"))));
        PlatFile_ClearFaults();
        EXPECT_EQ(before, TestReadFile(path("a.pxn")));
        EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty());
    }
    EXPECT_EQ(7, PrncExUW_Save(nullptr));
}

TEST_F(PrncExUW, OwnFilesDoNotMakeTheVocabularySaved) {
    // Saving to a file of its own leaves the vocabulary's changes pending.
    build({u"dr*"});
    EXPECT_EQ(0, PrncExUW_IsChanged());
    ASSERT_EQ(0, PrncExUW_Save(TestWidePath(path("a.pxn"))));
    EXPECT_EQ(0, PrncExUW_IsChanged());
    ASSERT_LE(0, PrncExUW_Add(W(u"St"), W(u"saint"), 1));
    ASSERT_EQ(0, PrncExUW_Save(TestWidePath(path("a.pxn"))));
    EXPECT_EQ(1, PrncExUW_IsChanged());
    // A state loaded from such a file is not the vocabulary's.
    PrncExUW_ClearChangeFlag();
    // The flag was cleared just before, so it is the load that sets it. Deserialize differs: it
    // leaves the flag clear.
    ASSERT_EQ(1, PrncExUW_Load(TestWidePath(path("a.pxn"))));
    EXPECT_EQ(1, PrncExUW_IsChanged());
    // Writing the vocabulary's stream does.
    CFSStreamBuffer out;
    ASSERT_EQ(0, PrncExUW_Serialize(out));
    EXPECT_EQ(0, PrncExUW_IsChanged());
}

// ---------------------------------------------------------------------------
// Text files

TEST_F(PrncExUW, ImportAddsTheUsersEntries) {
    build({u"a", u"b*"});
    // "A" matches the hidden "a", which keeps its spelling. The line with three fields is passed
    // over without failing the import, unlike the line with four fields further down.
    ASSERT_TRUE(TestWriteFile(path("a.pnx"), "Vocalimbre!2.0\nA,AY\nc,see\nx,y,z\n"));
    EXPECT_EQ(1, PrncExUW_Import(TestWidePath(path("a.pnx"))));
    // The hidden word becomes the user's with the file's pronunciation.
    EXPECT_EQ((Words{u"a=AY", u"b=bb", u"c=see"}), visibleEntries());
    // A word already the user's fails the import at its line; the lines
    // before it stay added.
    ASSERT_TRUE(TestWriteFile(path("b.pnx"), "Vocalimbre!2.0\nd,dee\nB,bee\ne,ee\n"));
    EXPECT_EQ(0, PrncExUW_Import(TestWidePath(path("b.pnx"))));
    EXPECT_EQ((Words{u"a=AY", u"b=bb", u"c=see", u"d=dee"}), visibleEntries());
    // The table count shows that "e", after the failing line, was not added as a hidden word
    // either.
    EXPECT_EQ(4, PrncExUW_ItemCount(0));

    for (const char *bytes :
         {"", "Vocalimbre!1.0\nf,ef\n", "Vocalimbre\nf,ef\n", "Vocalimbre!2.0\nf,ef\na,b,c,d\n"}) {
        SCOPED_TRACE(bytes);
        ASSERT_TRUE(TestWriteFile(path("c.pnx"), bytes));
        EXPECT_EQ(0, PrncExUW_Import(TestWidePath(path("c.pnx"))));
    }
    EXPECT_EQ(0, PrncExUW_Import(TestWidePath(path("none.pnx"))));
    EXPECT_EQ(0, PrncExUW_Import(nullptr));
    // Only the line before the one that cannot be split was added.
    EXPECT_EQ((Words{u"a*", u"b*", u"c*", u"d*", u"f*"}), tableWords());
}

TEST_F(PrncExUW, ExportWritesTheUsersEntries) {
    build({u"a", u"b*"});
    ASSERT_LE(0, PrncExUW_Add(W(u"x,y"), W(u"ex why"), 1));
    ASSERT_EQ(1, PrncExUW_Export(TestWidePath(path("a.pnx"))));
    // The hidden "a" is left out. Lines are separated by CR LF with none after the last, and a
    // word containing a comma is put in quotes, which the import below removes again.
    EXPECT_EQ("Vocalimbre!2.0\r\nb,bb\r\n\"x,y\",ex why", TestReadFile(path("a.pnx")));
    // Read back in visible space.
    reset();
    EXPECT_EQ(1, PrncExUW_Import(TestWidePath(path("a.pnx"))));
    EXPECT_EQ((Words{u"b=bb", u"x,y=ex why"}), visibleEntries());

    PlatFile_InjectFault(kPlatFileOpClose, 1, EIO);
    EXPECT_EQ(0, PrncExUW_Export(TestWidePath(path("b.pnx"))));
    PlatFile_ClearFaults();
    EXPECT_EQ(0, PrncExUW_Export(TestWidePath(path("none/b.pnx"))));
    // The table accepts a word of 1100 characters, but the export then reports failure.
    ASSERT_LE(0, PrncExUW_Add(W(std::u16string(1100, u'w')), W(u"long"), 1));
    EXPECT_EQ(0, PrncExUW_Export(TestWidePath(path("c.pnx"))));
}

// ---------------------------------------------------------------------------
// Merging

TEST_F(PrncExUW, MergeMakesNewAndChangedWordsTheUsers) {
    build({u"a", u"b", u"c*"});
    // A remove mark left over is cleared.
    ASSERT_EQ(1, PrncExUW_MarkForRemoveAt(0, 1));
    ASSERT_NO_FATAL_FAILURE(
        writeContainer(path("a.pxn"), 100,
                       part1Of({{u"a", u"aa"}, {u"b", u"BEE"}, {u"c", u"sea"}, {u"d", u"dee"}})));
    EXPECT_EQ(1, PrncExUW_Merge(TestWidePath(path("a.pxn"))));
    // "a" came with the same pronunciation and stays hidden.
    EXPECT_EQ((Words{u"a", u"b*", u"c*", u"d*"}), tableWords());
    EXPECT_EQ((Words{u"b=BEE", u"c=sea", u"d=dee"}), visibleEntries());
    EXPECT_EQ(1, PrncExUW_IsChanged());

    ASSERT_NO_FATAL_FAILURE(writeContainer(path("v101.pxn"), 101, part1Of({{u"e", u"ee"}})));
    for (const char *name : {"none.pxn", "v101.pxn"}) {
        SCOPED_TRACE(name);
        // A refused merge leaves the table as it was, whereas a refused load empties it.
        EXPECT_EQ(0, PrncExUW_Merge(TestWidePath(path(name))));
        EXPECT_EQ((Words{u"a", u"b*", u"c*", u"d*"}), tableWords());
    }
}

// ---------------------------------------------------------------------------
// Snapshots

TEST_F(PrncExUW, RestoreBringsBackTheSnapshot) {
    EXPECT_EQ(0, PrncExUW_Restore());
    build({u"a", u"b*"});
    ASSERT_EQ(1, PrncEx_SetInfoStr(W(u"v2")));
    ASSERT_EQ(1, PrncExUW_Backup());
    EXPECT_EQ(0, PrncExUW_IsChanged());
    // Table, list and info text are all changed before the restore, so each of the three has to
    // come back from the snapshot.
    build({u"c*"});
    ASSERT_EQ(1, PrncExUW_RemoveAt(0, 0));
    PrncEx_ClearInfoStr();
    EXPECT_EQ(1, PrncExUW_Restore());
    EXPECT_EQ((Words{u"a", u"b*"}), tableWords());
    EXPECT_EQ(u"v2", text(PrncEx_GetInfoStr()));
    EXPECT_EQ(0, PrncExUW_IsChanged());
    // The snapshot can be restored again.
    build({u"d*"});
    EXPECT_EQ(1, PrncExUW_Restore());
    EXPECT_EQ((Words{u"a", u"b*"}), tableWords());
    PrncExUW_ClearBackup();
    EXPECT_EQ(0, PrncExUW_Restore());
}

TEST_F(PrncExUW, SnapshotsKeepTheChangedState) {
    // Changes not yet in the vocabulary stay pending through a snapshot and
    // a restore.
    build({u"a*"});
    ASSERT_LE(0, PrncExUW_Add(W(u"b"), W(u"bee"), 1));
    ASSERT_EQ(1, PrncExUW_Backup());
    EXPECT_EQ(1, PrncExUW_IsChanged());
    EXPECT_EQ(1, PrncExUW_Restore());
    EXPECT_EQ(1, PrncExUW_IsChanged());
    // A state restored after the vocabulary was written differs from it.
    PrncExUW_ClearChangeFlag();
    // This snapshot is taken with the flag clear, yet the restore must set it: the stream written
    // in between holds a, b and c, and the restored state only a and b. Restoring the flag saved
    // with the snapshot would not be enough.
    ASSERT_EQ(1, PrncExUW_Backup());
    ASSERT_LE(0, PrncExUW_Add(W(u"c"), W(u"see"), 1));
    CFSStreamBuffer out;
    ASSERT_EQ(0, PrncExUW_Serialize(out));
    EXPECT_EQ(1, PrncExUW_Restore());
    EXPECT_EQ((Words{u"a*", u"b*"}), tableWords());
    EXPECT_EQ(1, PrncExUW_IsChanged());
}

}  // namespace
