// Tests of the abbreviation expansions (store/AbbvEx.cpp): editing the
// module table, the ABBV_EXP stream, and the "abb" text import and export,
// including imports that fail half-way and must keep the old table.
#include "store/AbbvEx.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/TFIO.h"
#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestText.h"

namespace {

// A temporary W lives until the end of the full expression it is written in, so the pointer it
// converts to stays valid for the whole call it is passed to, but not beyond it.
struct W {
    std::vector<unsigned short> units;
    W(const std::u16string &text) : units(TestUnits(text)) {}
    operator const unsigned short *() const { return units.data(); }
};

// A null pointer becomes a visible marker instead of being handed to TestText, so a missing entry
// shows up as an ordinary mismatch when tables are compared.
std::u16string text(const unsigned short *p) { return p != nullptr ? TestText(p) : u"<null>"; }

typedef std::vector<std::pair<std::u16string, std::u16string>> Pairs;

// Copies the entries out in index order. Comparing two results therefore checks the sort order as
// well as the contents, and a result stays usable after the module table is emptied.
Pairs table() {
    Pairs pairs;
    for (int i = 0; i < AbbvEx_ItemCount(); ++i)
        pairs.emplace_back(text(AbbvEx_GetAbbvAt(i)), text(AbbvEx_GetExpAt(i)));
    return pairs;
}

// UTF-8 bytes of a UTF-16 text (ASCII in these tests).
std::string ascii(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// The table and its changed flag belong to the module, not to the fixture, so they outlive a test.
// Emptying them both before and after each test keeps one test's pairs out of the next.
class AbbvEx : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        // An ASSERT that ends a test early would skip that test's own clearing of faults, so it is
        // repeated here before anything else runs.
        PlatFile_ClearFaults();
        reset();
    }
    static void reset() {
        AbbvEx_RemoveAll();
        // Cleared after the removal, so the flag ends up clear whatever the removal did to it.
        AbbvEx_ClearChangeFlag();
    }
    // Fills the table with pairs, then clears the changed flag.
    static void fill(const Pairs &pairs) {
        // Add returns the entry's index, or -1 when it refuses the pair. A failing ASSERT here
        // leaves only fill, not the test that called it.
        for (const auto &p : pairs) ASSERT_GE(AbbvEx_Add(W(p.first), W(p.second)), 0);
        AbbvEx_ClearChangeFlag();
    }
    // Writes bytes to a file and imports it.
    int import(const std::string &bytes) {
        // Each import in a test overwrites the same file, and the result is passed on unchanged: 1
        // for success, 0 for failure.
        std::string path = folder.file("in.abb");
        EXPECT_TRUE(TestWriteFile(path, bytes));
        return AbbvEx_Import(path.c_str());
    }
    TestTempFolder folder;
};

TEST_F(AbbvEx, AddRefusesAnotherExpansionAndKeepsCaseVariantsApart) {
    EXPECT_EQ(0, AbbvEx_Add(W(u"btw"), W(u"by the way")));
    EXPECT_EQ(-1, AbbvEx_Add(W(u"btw"), W(u"between")));
    EXPECT_EQ(0, AbbvEx_Add(W(u"btw"), W(u"by the way")));  // the same pair is no change
    EXPECT_EQ(-1, AbbvEx_Add(W(u""), W(u"nothing")));
    EXPECT_EQ(-1, AbbvEx_Add(nullptr, W(u"x")));
    EXPECT_EQ(-1, AbbvEx_Add(W(u"x"), nullptr));
    // Upper case sorts before lower case, so BTW takes index 0 and moves btw to 1.
    EXPECT_EQ(0, AbbvEx_Add(W(u"BTW"), W(u"BY THE WAY")));
    EXPECT_EQ((Pairs{{u"BTW", u"BY THE WAY"}, {u"btw", u"by the way"}}), table());
    EXPECT_TRUE(AbbvEx_IsChanged());

    // Ignoring case, the whole-word search finds the first in table order.
    EXPECT_EQ(0, AbbvEx_FindAbbv(W(u"Btw"), 0, 1));
    // The second argument asks for matching case, the third for the whole word. With matching
    // case, "btw" passes over BTW and gives 1; "bt" gives -1 as a whole word but 1 as a prefix.
    EXPECT_EQ(1, AbbvEx_FindAbbv(W(u"btw"), 1, 1));
    EXPECT_EQ(-1, AbbvEx_FindAbbv(W(u"bt"), 1, 1));
    EXPECT_EQ(1, AbbvEx_FindAbbv(W(u"bt"), 1, 0));
    int found = -1;
    // The result is a position in either case, and found tells a real match from a mere place in
    // the order. "c" sorts after both entries, so it gives 2, which equals the item count and is
    // not a valid index.
    EXPECT_EQ(1, AbbvEx_FindAbbvIndexForScroll(W(u"btw"), &found));
    EXPECT_EQ(1, found);
    EXPECT_EQ(2, AbbvEx_FindAbbvIndexForScroll(W(u"c"), &found));
    EXPECT_EQ(0, found);
    EXPECT_EQ(2, AbbvEx_FindAbbvIndexForScroll(W(u"c"), nullptr));
}

TEST_F(AbbvEx, EditingMembers) {
    fill({{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}, {u"straße", u"street"}});

    EXPECT_EQ(1, AbbvEx_SetExpAt(1, W(u"two")));
    EXPECT_EQ(0, AbbvEx_SetExpAt(9, W(u"x")));
    EXPECT_EQ(0, AbbvEx_SetExpAt(0, nullptr));
    EXPECT_TRUE(AbbvEx_IsChanged());
    EXPECT_EQ(1, AbbvEx_ClearChangeFlag());
    EXPECT_FALSE(AbbvEx_IsChanged());

    // Replacing moves the pair to its sorted place; a null expansion keeps it.
    int newIndex = -1;
    EXPECT_EQ(1, AbbvEx_ReplaceAt(0, W(u"d"), nullptr, &newIndex));
    // The index counts the table after the move: without "a", the entries b and c stand at 0 and
    // 1, so d lands at 2.
    EXPECT_EQ(2, newIndex);
    EXPECT_EQ(0, AbbvEx_ReplaceAt(0, W(u"c"), W(u"x"), &newIndex));  // another entry's
    EXPECT_EQ(0, AbbvEx_ReplaceAt(7, W(u"z"), W(u"x"), &newIndex));
    EXPECT_EQ((Pairs{{u"b", u"two"}, {u"c", u"3"}, {u"d", u"1"}, {u"straße", u"street"}}), table());

    // Upper-casing can lengthen the text: ß becomes SS, so six units turn into seven.
    EXPECT_EQ(u"STRASSE", text(AbbvEx_GetTmpAbbvAllUpperCaseAt(3)));
    EXPECT_EQ(u"B", text(AbbvEx_GetTmpAbbvAllUpperCaseAt(0)));
    EXPECT_EQ(nullptr, AbbvEx_GetTmpAbbvAllUpperCaseAt(4));
    EXPECT_EQ(nullptr, AbbvEx_GetTmpAbbvAllUpperCaseAt(-1));
    EXPECT_EQ(nullptr, AbbvEx_GetAbbvAt(4));
    EXPECT_EQ(nullptr, AbbvEx_GetExpAt(-1));

    // Marking does not shift the entries, so 0 and 2 both refer to the table as listed above: b
    // and d go together in RemoveAllMarked.
    EXPECT_EQ(1, AbbvEx_MarkForRemoveAt(0));
    EXPECT_EQ(1, AbbvEx_MarkForRemoveAt(2));
    EXPECT_EQ(0, AbbvEx_MarkForRemoveAt(4));
    EXPECT_EQ(1, AbbvEx_RemoveAllMarked());
    EXPECT_EQ((Pairs{{u"c", u"3"}, {u"straße", u"street"}}), table());
    EXPECT_EQ(1, AbbvEx_RemoveAt(1));
    // The first removal left a single entry, so index 1 is now out of range.
    EXPECT_EQ(0, AbbvEx_RemoveAt(1));
    EXPECT_EQ(1, AbbvEx_RemoveAll());
    EXPECT_EQ(0, AbbvEx_ItemCount());
}

TEST_F(AbbvEx, StreamIsTheStringTranslateForm) {
    fill({{u"Ab", u"x"}});
    CFSStreamBuffer out;
    ASSERT_EQ(0, AbbvEx_Serialize(out));
    // The pair count comes first, then the abbreviations and the expansions, each block with its
    // own length in units. The lengths include the closing bar: 3 for "Ab|" and 2 for "x|".
    std::string expected = TestLE32(1) + TestLE32(3) + "\x02" + "\x08" + TestUTF16LE(u"Ab|") +
                           TestLE32(2) + "\x02" + TestUTF16LE(u"x|");
    EXPECT_EQ(expected, TestBufferBytes(out));

    // Through a container: written, then read back into an emptied table.
    std::string path = folder.file("v.tvx");
    AbbvEx_Add(W(u"brb"), W(u"be right back\r\nsoon"));
    {
        // The block ends this object's life before a second one opens the same path for reading.
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        ASSERT_EQ(0, AbbvEx_AppendAbbvExStream(&file, ABBVEX_STREAM_NAME));
        ASSERT_EQ(1, file.Close());
    }
    // Adding "brb" had set the flag, so it is the writing of the stream that cleared it.
    EXPECT_FALSE(AbbvEx_IsChanged());
    Pairs written = table();
    reset();
    {
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
        EXPECT_EQ(1, AbbvEx_ReadAbbvExStream(&file, ABBVEX_STREAM_NAME));
        // A stream name that is not there gives 0 and leaves the table just loaded alone, as the
        // comparison below shows.
        EXPECT_EQ(0, AbbvEx_ReadAbbvExStream(&file, "MISSING"));
        EXPECT_EQ(1, file.Close());
    }
    EXPECT_EQ(written, table());
    EXPECT_FALSE(AbbvEx_IsChanged());
}

TEST_F(AbbvEx, DamagedStreamsFailAndLeaveTheTableEmpty) {
    // The abbreviation block ends at byte 16 (4 + 4 + 1 + 1 + 6), which is where the cases below
    // splice in another expansion block. Cutting at 12 leaves one of its three units. The
    // expansion count 0x40000000 doubles to 0x80000000 bytes, past the range of a signed 32-bit
    // integer.
    std::string sound = TestLE32(1) + TestLE32(3) + "\x02" + "\x08" + TestUTF16LE(u"Ab|") +
                        TestLE32(2) + "\x02" + TestUTF16LE(u"x|");
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the sources", sound.substr(0, 12)},
        {"cut in the expansions", sound.substr(0, sound.size() - 1)},
        {"huge pair count", TestLE32(0x7FFFFFFF) + sound.substr(4)},
        {"huge expansion count", sound.substr(0, 16) + TestLE32(0x40000000) + "\x02"},
        {"two expansions for one pair",
         sound.substr(0, 16) + TestLE32(4) + "\x02" + TestUTF16LE(u"x|y|")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With a pair already present, a count of 0 afterwards proves that the failed read emptied
        // the table. A failed text import, in contrast, keeps the old pairs.
        fill({{u"keep", u"me"}});
        CFSStreamBuffer in;
        TestFillBuffer(in, c.bytes);
        EXPECT_EQ(0, AbbvEx_Deserialize(in));
        EXPECT_EQ(0, AbbvEx_ItemCount());
        reset();
    }
}

TEST_F(AbbvEx, ImportChecksTheHeader) {
    struct Case {
        const char *header;
        bool ok;
    } cases[] = {
        {"Grovinex!2.0", true},    {"Grovinex!1.0", true},
        {"Grovinex!3.0", false},   {"Grovinex", false},
        {"Grovinex!2.0!x", false}, {"grovinex!2.0", false},
        {"Other!2.0", false},      {"", false},
        {"Grovinex!2.0 ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        fill({{u"old", u"pair"}});
        EXPECT_EQ(c.ok ? 1 : 0, import(std::string(c.header) + "\r\nbtw\r\nby the way\r\n"));
        // An accepted file replaces the table rather than adding to it, so "old" survives only
        // when the header is refused.
        EXPECT_EQ(c.ok ? (Pairs{{u"btw", u"by the way"}}) : (Pairs{{u"old", u"pair"}}), table());
        reset();
    }
    EXPECT_EQ(0, AbbvEx_Import(folder.file("missing.abb").c_str()));
    EXPECT_EQ(0, AbbvEx_Import(nullptr));
}

TEST_F(AbbvEx, ImportReadsPairs) {
    // After the header, abbreviations and expansions take alternate lines. An empty line is valid
    // only in an expansion's place, and a repeated abbreviation overrides the earlier one, where
    // AbbvEx_Add would refuse it.
    struct Case {
        const char *what;
        std::string body;
        Pairs pairs;
    } cases[] = {
        {"line breaks",
         "ds\r\nDear Sir,<ENTER><ENTER>Yours\r\n",
         {{u"ds", u"Dear Sir,\r\n\r\nYours"}}},
        {"odd line count ignores the last line", "a\n1\nb\n2\nc", {{u"a", u"1"}, {u"b", u"2"}}},
        {"later expansion wins", "a\n1\nb\n2\na\n3\n", {{u"a", u"3"}, {u"b", u"2"}}},
        {"last line without line end", "a\n1", {{u"a", u"1"}}},
        {"empty expansion", "a\n\nb\n2", {{u"a", u""}, {u"b", u"2"}}},
        {"nothing after the header", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fill({{u"old", u"pair"}});
        // A header with no pairs after it still succeeds and leaves the table empty.
        EXPECT_EQ(1, import("Grovinex!2.0\n" + c.body));
        EXPECT_EQ(c.pairs, table());
        // The vocabulary must be saved again after an import.
        EXPECT_TRUE(AbbvEx_IsChanged());
        reset();
    }

    // UTF-16 with a mark reads the same.
    std::string utf16 = "\xFF\xFE" + TestUTF16LE(u"Grovinex!2.0\r\nbtw\r\nby the way");
    // The zero byte in each ASCII unit does not cut the input short, because std::string carries
    // its own length.
    EXPECT_EQ(1, import(utf16));
    EXPECT_EQ((Pairs{{u"btw", u"by the way"}}), table());
}

// A failed import keeps the table and its changed flag as they were.
TEST_F(AbbvEx, FailedImportKeepsTheOldTable) {
    std::string longLine(kAbbvExMaxLineUnits + 1, 'x');
    // Each body starts with a good pair, so the failure comes after something has already been
    // read; that pair must not reach the table. The last case fails on length although an unpaired
    // last line of normal size would simply be ignored.
    struct Case {
        const char *what;
        std::string body;
    } cases[] = {
        {"empty abbreviation line", "a\n1\n\nlost\n"},
        {"abbreviation line too long", "a\n1\n" + longLine + "\n2\n"},
        {"expansion line too long", "a\n1\nb\n" + longLine + "\n"},
        {"last line too long", "a\n1\n" + longLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fill({{u"old", u"pair"}, {u"zz", u"top"}});
        EXPECT_EQ(0, import("Grovinex!2.0\n" + c.body));
        EXPECT_EQ((Pairs{{u"old", u"pair"}, {u"zz", u"top"}}), table());
        EXPECT_FALSE(AbbvEx_IsChanged());
        reset();
    }
}

// Together with the failing lines one unit longer in the test above, this fixes the limit as
// inclusive. The long abbreviation is made of y and sorts after "b", hence index 1.
TEST_F(AbbvEx, ImportTakesLinesUpToTheLimit) {
    std::string longest(kAbbvExMaxLineUnits, 'y');
    EXPECT_EQ(1, import("Grovinex!2.0\n" + longest + "\n" + longest + "\nb\n2"));
    ASSERT_EQ(2, AbbvEx_ItemCount());
    EXPECT_EQ(ascii(text(AbbvEx_GetAbbvAt(0))), "b");
    EXPECT_EQ((size_t)kAbbvExMaxLineUnits, text(AbbvEx_GetAbbvAt(1)).size());
    EXPECT_EQ((size_t)kAbbvExMaxLineUnits, text(AbbvEx_GetExpAt(1)).size());
}

TEST_F(AbbvEx, ExportWritesTheTextForm) {
    fill({{u"ds", u"Dear Sir,\r\n\r\nYours"},
          {u"lf", u"a\nb"},
          {u"cr", u"a\rb"},
          {u"mix", u"\n\r\r\n"}});
    std::string path = folder.file("out.abb");
    ASSERT_EQ(1, AbbvEx_Export(path.c_str(), kTFIOEncodingUTF8 | kTFIOEncodingNoMark));
    // Entries come out in table order, not in the order they were added. CR LF counts as one
    // break, so the four characters of "mix" give three marks. No line end follows the last
    // expansion when it is not empty.
    std::string expected =
        "Grovinex!2.0\r\n"
        "cr\r\na<ENTER>b\r\n"
        "ds\r\nDear Sir,<ENTER><ENTER>Yours\r\n"
        "lf\r\na<ENTER>b\r\n"
        "mix\r\n<ENTER><ENTER><ENTER>";
    EXPECT_EQ(expected, TestReadFile(path));

    // Reading the file back gives CR LF for every line break.
    reset();
    ASSERT_EQ(1, AbbvEx_Import(path.c_str()));
    EXPECT_EQ((Pairs{{u"cr", u"a\r\nb"},
                     {u"ds", u"Dear Sir,\r\n\r\nYours"},
                     {u"lf", u"a\r\nb"},
                     {u"mix", u"\r\n\r\n\r\n"}}),
              table());

    // An empty last expansion ends its line, so that it reads back.
    reset();
    fill({{u"a", u"1"}, {u"z", u""}});
    ASSERT_EQ(1, AbbvEx_Export(path.c_str(), kTFIOEncodingUTF8 | kTFIOEncodingNoMark));
    // Without the extra line end the file would stop after the line "z", and the import would drop
    // that line as an unpaired one.
    EXPECT_EQ("Grovinex!2.0\r\na\r\n1\r\nz\r\n\r\n", TestReadFile(path));
    reset();
    ASSERT_EQ(1, AbbvEx_Import(path.c_str()));
    EXPECT_EQ((Pairs{{u"a", u"1"}, {u"z", u""}}), table());

    // The encoding is the caller's.
    ASSERT_EQ(1, AbbvEx_Export(path.c_str(), kTFIOEncodingUTF16LE));
    // The byte order mark appears because this call does not pass kTFIOEncodingNoMark.
    EXPECT_EQ("\xFF\xFE" + TestUTF16LE(u"Grovinex!2.0\r\na\r\n1\r\nz\r\n\r\n"), TestReadFile(path));
}

TEST_F(AbbvEx, ExportFailures) {
    // An expansion whose encoded form does not fit the work buffer.
    std::u16string manyBreaks(kAbbvExWorkUnits / 7 + 1, u'\n');
    // Each line feed is written as <ENTER>, seven units for one, so one break more than a seventh
    // of the buffer cannot fit. With 100 units, for example, 15 breaks would need 105.
    fill({{u"a", u"1"}, {u"big", manyBreaks}});
    std::string path = folder.file("out.abb");
    EXPECT_EQ(0, AbbvEx_Export(path.c_str(), kTFIOEncodingUTF8));
    reset();

    fill({{u"a", u"1"}});
    EXPECT_EQ(0, AbbvEx_Export(folder.file("no/such/folder.abb").c_str(), kTFIOEncodingUTF8));
    EXPECT_EQ(0, AbbvEx_Export(path.c_str(), 3));  // not an encoding
    EXPECT_EQ(0, AbbvEx_Export(nullptr, kTFIOEncodingUTF8));
    PlatFile_InjectFault(kPlatFileOpWrite, 1, ENOSPC);
    EXPECT_EQ(0, AbbvEx_Export(path.c_str(), kTFIOEncodingUTF8));
    PlatFile_ClearFaults();
    // The same call succeeds once the fault is gone, so the failed write did not harm the table.
    EXPECT_EQ(1, AbbvEx_Export(path.c_str(), kTFIOEncodingUTF8));
}

}  // namespace
