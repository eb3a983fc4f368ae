// Tests of the property list (MapCommon/PList.cpp): lookups and changes by
// id, the byte-exact stream and file forms, round trips through container
// files, damaged streams, failed saves and exhausted memory.
#include "MapCommon/PList.h"

#include <errno.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

namespace {

// A list disposed with the test.
struct List {
    // Tests hand &p to the loader, which may change the handle, so the destructor disposes
    // whatever p holds when the scope ends.
    PListInfo *p = PLST_CreateNewPropertyListHandle();
    ~List() { PLST_DisposePropertyListHandle(&p); }
};

// One record of the stream.
std::string rec(unsigned id, unsigned value, unsigned char type) {
    // A record is 9 bytes: id, value, then one type byte. With type 1 the value is the number
    // itself. With type 2 it is the text's heap offset plus one, so 0 is left to mean a null text.
    // Type 0 marks a record without a value.
    return TestLE32(id) + TestLE32(value) + std::string(1, (char)type);
}

// Each char is widened to one 16-bit unit without decoding, so the path has to be plain ASCII to
// come through unchanged.
std::vector<unsigned short> path16(const std::string &path) {
    return TestUnits(std::u16string(path.begin(), path.end()));
}

// The return code is dropped, so a stored 9 would look the same as a missing id. Tests that rely
// on the default of 9 must store other numbers.
unsigned getDWord(PListInfo *list, int id, int defaultValue = 9) {
    unsigned value = 0;
    PLST_GetPropertyDWord(list, id, &value, defaultValue);
    return value;
}

// Folds the three outcomes into one comparable string: the text, a record holding a null text, or
// the default. The default is compared by address, because on a miss the list must hand back the
// caller's own pointer and not a copy of it.
std::u16string getText(PListInfo *list, int id) {
    unsigned short fallback[] = {'?', 0};
    unsigned short *text = nullptr;
    int found = PLST_GetPropertyString(list, id, &text, fallback);
    if (!found) return text == fallback ? u"<default>" : u"<wrong default>";
    return text != nullptr ? TestText(text) : u"<null>";
}

// The units are a temporary that dies with this statement. A later getText therefore gives the
// right text only if the list took its own copy.
bool setText(PListInfo *list, int id, const std::u16string &text, int create = 1) {
    return PLST_SetPropertyString(list, id, TestUnits(text).data(), create) == 1;
}

// A null list counts as -1, so the loop does not run and the result is empty.
std::vector<unsigned> idsOf(const PListInfo *list) {
    std::vector<unsigned> ids;
    for (int i = 0; i < PLST_GetPropertyCount(list); ++i) ids.push_back(PLST_GetIDAt(list, i));
    return ids;
}

// Bytes of a file saved with the default signature: the stream's data.
// Signature (5) and version (4), then the "PROPERTY_LIST" stream header
// (17 + 2 × 13), the data, and the end marker (4).
const size_t kDataStart = 9 + 43;

// Gives each test its own folder and one file path in it, as bytes for the container and the test
// helpers and as 16-bit units for the PLST calls.
class PListFileTest : public ::testing::Test {
protected:
    // The order of these members matters: path is built from folder, and wpath from path.
    TestTempFolder folder;
    std::string path = folder.file("settings.plist");
    std::vector<unsigned short> wpath = path16(path);

    // Injected faults are not tied to a file object, so they are cleared here too. A test that an
    // ASSERT ends early would otherwise pass its fault on to the next one.
    void TearDown() override { PlatFile_ClearFaults(); }

    // The PROPERTY_LIST data of a saved list.
    std::string streamOf(PListInfo *list) {
        // Null signature and version 0 select the defaults, which kDataStart relies on: a longer
        // signature would shift the data. A failed save returns a marker that matches no expected
        // stream.
        if (PLST_SavePropertyList(wpath.data(), nullptr, 0, list) != 0) return "<failed>";
        std::string bytes = TestReadFile(path);
        // Cuts off the 52 bytes in front and the 4-byte end marker. For an empty list's 64-byte
        // file that leaves 8 bytes, the two zero counts.
        return bytes.substr(kDataStart, bytes.size() - kDataStart - 4);
    }

    // A property-list file whose stream holds the given bytes.
    void writeStream(const std::string &data, unsigned version = 100,
                     const char *signature = "PList") {
        // Writes through the container directly instead of through a list, so the stream can hold
        // bytes that saving a list would not produce.
        CFSFile file(signature);
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        ASSERT_EQ(1, file.SetVersion(version));
        ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, "PROPERTY_LIST", data));
        ASSERT_EQ(1, file.Close());
    }
};

// ---------------------------------------------------------------------------

TEST(PList, GetAnswersTheDefaultUnlessTheKindMatches) {
    List list;
    // With create 0 a missing id is refused and no record appears; the same call with create 1
    // inserts it.
    EXPECT_EQ(0, PLST_SetPropertyDWord(list.p, 5, 7, 0));
    EXPECT_EQ(0, PLST_GetPropertyCount(list.p));
    EXPECT_EQ(1, PLST_SetPropertyDWord(list.p, 5, 7, 1));
    unsigned value = 0;
    EXPECT_EQ(1, PLST_GetPropertyDWord(list.p, 5, &value, 9));
    EXPECT_EQ(7u, value);
    EXPECT_EQ(0, PLST_GetPropertyDWord(list.p, 6, &value, 9));
    EXPECT_EQ(9u, value);

    ASSERT_TRUE(setText(list.p, 8, u"ab"));
    ASSERT_EQ(1, PLST_SetPropertyString(list.p, 9, nullptr, 1));  // a null text
    // Expected answers for a number, a text, a null text and a missing id. The -1 for the missing
    // id is the caller's own starting value, which shows that PLST_PropertyExists leaves the
    // output alone when it finds nothing.
    struct Case {
        int id;
        unsigned dword;       // with default 9
        std::u16string text;  // with default "?"
        int exists;
        int isString;
    } const cases[] = {
        {5, 7, u"<default>", 1, 0},
        {8, 9, u"ab", 1, 1},
        {9, 9, u"<null>", 1, 1},
        {6, 9, u"<default>", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.dword, getDWord(list.p, c.id));
        EXPECT_EQ(c.text, getText(list.p, c.id));
        int isString = -1;
        EXPECT_EQ(c.exists, PLST_PropertyExists(list.p, c.id, &isString));
        EXPECT_EQ(c.isString, isString);
        EXPECT_EQ(c.isString == 1, PLST_IsIDofString(list.p, c.id) == 1);
    }

    // The kinds do not mix: a refused set keeps what was there.
    EXPECT_FALSE(setText(list.p, 5, u"x"));
    EXPECT_EQ(7u, getDWord(list.p, 5));
    // Create 1 allows a new record but does not allow changing the kind of an existing one.
    EXPECT_EQ(0, PLST_SetPropertyDWord(list.p, 8, 1, 1));
    EXPECT_EQ(u"ab", getText(list.p, 8));
    // A null text becomes a text and back.
    EXPECT_TRUE(setText(list.p, 9, u"now"));
    EXPECT_EQ(u"now", getText(list.p, 9));
    // Create 0 is enough here, because record 9 already exists.
    EXPECT_EQ(1, PLST_SetPropertyString(list.p, 9, nullptr, 0));
    EXPECT_EQ(u"<null>", getText(list.p, 9));
    EXPECT_TRUE(PLST_IsConsistent(list.p));
}

// A text handed out by the list may be stored again, under its own id or
// another, even while the heap moves or reuses that text's place.
TEST(PList, TextTakenFromTheListItself) {
    List list;
    ASSERT_TRUE(setText(list.p, 1, std::u16string(2040, u'a')));
    ASSERT_TRUE(setText(list.p, 2, u"bb"));
    unsigned short *text = nullptr;
    ASSERT_EQ(1, PLST_GetPropertyString(list.p, 1, &text, nullptr));
    // The source pointer lies inside the list's own heap. If growing moves the heap, the pointer
    // goes stale, so the list must not read through it blindly after the move.
    ASSERT_EQ(1, PLST_SetPropertyString(list.p, 3, text, 1));  // the heap grows
    ASSERT_EQ(1, PLST_GetPropertyString(list.p, 2, &text, nullptr));
    ASSERT_EQ(1, PLST_SetPropertyString(list.p, 2, text, 1));  // its own place is freed first
    EXPECT_EQ(std::u16string(2040, u'a'), getText(list.p, 3));
    EXPECT_EQ(u"bb", getText(list.p, 2));
    EXPECT_TRUE(PLST_IsConsistent(list.p));
}

TEST(PList, IdZeroIsRefused) {
    List list;
    // One ordinary record, so that the final count of 1 shows the calls with id 0 neither added
    // nor removed anything.
    ASSERT_EQ(1, PLST_SetPropertyDWord(list.p, 1, 1, 1));
    unsigned value = 0;
    unsigned short *text = nullptr;
    unsigned short fallback[] = {'d', 0};
    EXPECT_EQ(0, PLST_SetPropertyDWord(list.p, 0, 1, 1));
    EXPECT_EQ(0, PLST_SetPropertyString(list.p, 0, fallback, 1));
    EXPECT_EQ(0, PLST_GetPropertyDWord(list.p, 0, &value, 4));
    EXPECT_EQ(4u, value);
    EXPECT_EQ(0, PLST_GetPropertyString(list.p, 0, &text, fallback));
    EXPECT_EQ(fallback, text);
    EXPECT_EQ(0, PLST_RemoveProperty(list.p, 0));
    EXPECT_EQ(0, PLST_PropertyExists(list.p, 0, nullptr));
    EXPECT_EQ(1, PLST_GetPropertyCount(list.p));
}

TEST(PList, IdsStaySortedAsUnsignedNumbers) {
    List list;
    // As signed ints, -1 and 0x80000000 would sort first. Compared as unsigned they belong at the
    // end, after 10.
    for (int id : {3, 10, 7, -1, (int)0x80000000, 1})
        ASSERT_EQ(1, PLST_SetPropertyDWord(list.p, id, id, 1));
    EXPECT_EQ((std::vector<unsigned>{1, 3, 7, 10, 0x80000000u, 0xFFFFFFFFu}), idsOf(list.p));
    EXPECT_EQ(7u, PLST_GetIDAt(list.p, 2));
    // An index outside 0..5 answers 0, which cannot be mistaken for an id set through the setters,
    // since they refuse 0.
    EXPECT_EQ(0u, PLST_GetIDAt(list.p, 6));
    EXPECT_EQ(0u, PLST_GetIDAt(list.p, -1));
    EXPECT_EQ(0xFFFFFFFFu, getDWord(list.p, -1));
}

// Up to 64 records the lookup scans, beyond it searches binary: both must
// find every record and insert at the right place.
TEST(PList, LookupsAgreeAcrossTheScanLimit) {
    List list;
    const int kIds = 130;
    // Ids 3, 6, ..., 390 in a scrambled order.
    for (int i = 0; i < kIds; ++i) {
        // 53 and 130 share no factor, so i * 53 % 130 takes each value from 0 to 129 once and no
        // id repeats. The sequence starts 3, 162, 321, 90.
        int id = 3 * ((i * 53) % kIds + 1);
        ASSERT_EQ(1, PLST_SetPropertyDWord(list.p, id, id * 10, 1));
        std::vector<unsigned> ids = idsOf(list.p);
        ASSERT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "after " << i + 1;
        // Every record so far is found, and no id in between is.
        for (int k = 0; k < PLST_GetPropertyCount(list.p); ++k) {
            int known = (int)PLST_GetIDAt(list.p, k);
            ASSERT_EQ((unsigned)known * 10, getDWord(list.p, known)) << "count " << i + 1;
            // Stored ids are multiples of 3, so the neighbours on both sides are known to be
            // absent. This probes the gaps, where a search that is off by one would answer with
            // the wrong record.
            ASSERT_EQ(9u, getDWord(list.p, known + 1));
            ASSERT_EQ(0, PLST_PropertyExists(list.p, known - 1, nullptr));
        }
    }
    EXPECT_EQ(kIds, PLST_GetPropertyCount(list.p));
    // Removing from the middle and re-inserting keeps the order.
    for (int id = 3; id <= 3 * kIds; id += 6) ASSERT_EQ(1, PLST_RemoveProperty(list.p, id));
    // The loop took 3, 9, 15, ..., 387, which is every second id, and leaves the 65 even multiples
    // of 3 from 6 to 390.
    EXPECT_EQ(kIds / 2, PLST_GetPropertyCount(list.p));
    EXPECT_EQ(0, PLST_RemoveProperty(list.p, 3));
    // 4 has to land in front of the remaining 6, and 1000 behind 390, so both ends of the array
    // are tried.
    ASSERT_EQ(1, PLST_SetPropertyDWord(list.p, 4, 40, 1));
    ASSERT_EQ(1, PLST_SetPropertyDWord(list.p, 1000, 1, 1));
    std::vector<unsigned> ids = idsOf(list.p);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(4u, ids[0]);
    EXPECT_EQ(1000u, ids.back());
    EXPECT_EQ(60u, getDWord(list.p, 6));
    EXPECT_TRUE(PLST_IsConsistent(list.p));
}

TEST(PList, ChangedFlag) {
    List list;
    EXPECT_EQ(0, PLST_IsChanged(list.p));
    EXPECT_EQ(1, PLST_Empty(list.p));  // nothing to remove: still unchanged
    EXPECT_EQ(0, PLST_IsChanged(list.p));
    PLST_SetPropertyDWord(list.p, 1, 1, 1);
    EXPECT_EQ(1, PLST_IsChanged(list.p));
    EXPECT_EQ(1, PLST_ClearChangeFlag(list.p));
    EXPECT_EQ(0, PLST_IsChanged(list.p));
    // Id 1 holds a number, so the text is refused, and a refused set must not mark the list as
    // changed.
    EXPECT_FALSE(setText(list.p, 1, u"refused"));
    EXPECT_EQ(0, PLST_IsChanged(list.p));
    setText(list.p, 2, u"t");
    PLST_ClearChangeFlag(list.p);
    PLST_RemoveProperty(list.p, 2);
    EXPECT_EQ(1, PLST_IsChanged(list.p));
    PLST_ClearChangeFlag(list.p);
    // Record 1 is still there, so this time emptying removes something and sets the flag, unlike
    // the call on the fresh list above.
    EXPECT_EQ(1, PLST_Empty(list.p));
    EXPECT_EQ(1, PLST_IsChanged(list.p));
    EXPECT_EQ(0, PLST_GetPropertyCount(list.p));
}

TEST_F(PListFileTest, StreamBytes) {
    struct Case {
        const char *what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*fill)(PListInfo *);
        std::string bytes;
    } const cases[] = {
        {"one number", [](PListInfo *p) { PLST_SetPropertyDWord(p, 1, 100, 1); },
         TestLE32(1) + rec(1, 100, 1) + TestLE32(0)},
        {"one text", [](PListInfo *p) { setText(p, 2, u"ab"); },
         TestLE32(1) + rec(2, 1, 2) + TestLE32(3) + TestUTF16LE(u"ab|")},
        {"a null text and no heap", [](PListInfo *p) { PLST_SetPropertyString(p, 4, nullptr, 1); },
         TestLE32(1) + rec(4, 0, 2) + TestLE32(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        List list;
        c.fill(list.p);
        EXPECT_EQ(c.bytes, streamOf(list.p));
        // A successful save also clears the changed flag.
        EXPECT_EQ(0, PLST_IsChanged(list.p));
    }
    // 4 for the record count, 9 for the record and 4 for the heap count. The text case adds three
    // 2-byte units, since the bar in the expected text stands for the NUL: 17 + 6 = 23.
    EXPECT_EQ(17u, cases[0].bytes.size());
    EXPECT_EQ(23u, cases[1].bytes.size());
}

TEST_F(PListFileTest, EmptyListFile) {
    List list;
    // An empty signature gives the same "PList" default as a null one, and version 0 is written as
    // 100.
    ASSERT_EQ(0, PLST_SavePropertyList(wpath.data(), "", 0, list.p));
    // The numbers depend on each other: 8 is the size of the data, 51 is that plus the 43-byte
    // stream header, and 13 is the length of the name. In total 9 + 43 + 8 + 4 = 64 bytes.
    std::string expected = std::string("PList") + TestLE32(100) + TestLE32(0xCCCCCCCC) +
                           TestLE32(51) + TestLE32(8) + TestLE32(13) + "\x02" +
                           TestUTF16LE(u"PROPERTY_LIST") + TestLE32(0) + TestLE32(0) +
                           TestLE32(0xEEEEEEEE);
    EXPECT_EQ(64u, expected.size());
    EXPECT_EQ(expected, TestReadFile(path));
}

TEST_F(PListFileTest, SavedHeapHoldsOnlyTheLiveTexts) {
    List list;
    ASSERT_TRUE(setText(list.p, 1, u"first"));  // 0..5
    ASSERT_TRUE(setText(list.p, 2, u"other"));  // 6..11
    // With the NUL, "second" and "fourth" take 7 units, one more than the 6 that "first" left
    // behind. The last text therefore cannot go back to the front, and a hole remains for the save
    // to close.
    for (const char16_t *text : {u"second", u"third", u"fourth"})
        ASSERT_TRUE(setText(list.p, 1, text));  // ends at 12..18 with (0, 6) free
    // "other" moves from offset 6 to 0 and "fourth" from 12 to 6, stored plus one as 1 and 7. The
    // heap count is 6 + 7 = 13 units.
    std::string data = streamOf(list.p);
    // The free block was closed and both offsets moved down with it.
    EXPECT_EQ(
        TestLE32(2) + rec(1, 7, 2) + rec(2, 1, 2) + TestLE32(13) + TestUTF16LE(u"other|fourth|"),
        data);
    // Read from the list that was saved, not from the file: its texts must still resolve after the
    // save.
    EXPECT_EQ(u"fourth", getText(list.p, 1));
    EXPECT_EQ(u"other", getText(list.p, 2));

    List back;
    ASSERT_EQ(0, PLST_LoadPropertyList(wpath.data(), nullptr, 100, &back.p));
    EXPECT_EQ(u"fourth", getText(back.p, 1));
    EXPECT_EQ(u"other", getText(back.p, 2));
    // The loaded heap is changed like any other.
    EXPECT_TRUE(setText(back.p, 2, u"x"));
    EXPECT_EQ(0, PLST_RemoveProperty(back.p, 3));
    EXPECT_EQ(1, PLST_RemoveProperty(back.p, 1));
    EXPECT_EQ(u"x", getText(back.p, 2));
    EXPECT_TRUE(PLST_IsConsistent(back.p));
}

TEST_F(PListFileTest, RoundTripThroughAFile) {
    List list;
    std::u16string longText(3000, u'L');
    for (int id = 1; id <= 200; ++id) {
        // Ids cycle through the three kinds: text, number, null text. The text lengths vary, so
        // the heap blocks differ in size.
        if (id % 3 == 0)
            ASSERT_TRUE(setText(list.p, id, u"text " + std::u16string(id % 11, u'a' + id % 26)));
        else if (id % 3 == 1)
            ASSERT_EQ(1, PLST_SetPropertyDWord(list.p, id, id * 1000, 1));
        else
            ASSERT_EQ(1, PLST_SetPropertyString(list.p, id, nullptr, 1));
    }
    ASSERT_TRUE(setText(list.p, 500, longText));
    // These 22 ids are multiples of 3 and so hold texts. Removing them leaves holes in the heap
    // that the save has to deal with.
    for (int id = 3; id <= 200; id += 9) ASSERT_EQ(1, PLST_RemoveProperty(list.p, id));
    ASSERT_EQ(0, PLST_SavePropertyList(wpath.data(), "MySig", 7, list.p));
    EXPECT_EQ(0, PLST_IsChanged(list.p));

    List existing;
    ASSERT_EQ(1, PLST_SetPropertyDWord(existing.p, 999, 1, 1));
    // A null handle makes the loader create the list, while existing.p below is a list that is
    // already filled. Both ways must give the same content.
    PListInfo *fresh = nullptr;
    ASSERT_EQ(0, PLST_LoadPropertyList(wpath.data(), "MySig", 7, &fresh));
    ASSERT_EQ(0, PLST_LoadPropertyList(wpath.data(), "MySig", 0, &existing.p));
    for (PListInfo *loaded : {fresh, existing.p}) {
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(idsOf(list.p), idsOf(loaded));
        for (unsigned id : idsOf(list.p)) {
            EXPECT_EQ(getDWord(list.p, (int)id), getDWord(loaded, (int)id));
            EXPECT_EQ(getText(list.p, (int)id), getText(loaded, (int)id));
        }
        EXPECT_EQ(0, PLST_IsChanged(loaded));
        EXPECT_TRUE(PLST_IsConsistent(loaded));
    }
    EXPECT_EQ(0, PLST_PropertyExists(existing.p, 999, nullptr));  // replaced, not merged
    // fresh is a plain pointer with no List around it, so the test must release it itself. The
    // call also sets it to null.
    PLST_UnloadPropertyList(&fresh);
    EXPECT_EQ(nullptr, fresh);

    // Another signature is refused by the container.
    List other;
    // A null signature means the default one, which does not match the "MySig" this file was saved
    // with.
    EXPECT_EQ(2, PLST_LoadPropertyList(wpath.data(), nullptr, 0, &other.p));
}

TEST_F(PListFileTest, LoadChecksTheVersionOnlyWhenAsked) {
    writeStream(TestLE32(1) + rec(1, 5, 1) + TestLE32(0), 101);
    List list;
    ASSERT_EQ(1, PLST_SetPropertyDWord(list.p, 2, 22, 1));
    EXPECT_EQ(2, PLST_LoadPropertyList(wpath.data(), "PList", 100, &list.p));
    // A version mismatch is found before the list is touched, in contrast to a damaged stream,
    // which leaves the list empty.
    EXPECT_EQ((std::vector<unsigned>{2}), idsOf(list.p));  // left as it was
    EXPECT_EQ(0, PLST_LoadPropertyList(wpath.data(), "PList", 0, &list.p));
    EXPECT_EQ((std::vector<unsigned>{1}), idsOf(list.p));
    EXPECT_EQ(0, PLST_LoadPropertyList(wpath.data(), "PList", 101, &list.p));

    std::vector<unsigned short> missing = path16(folder.file("missing"));
    // A file that cannot be found answers 1, apart from the 2 used for a wrong version, bad
    // arguments and damaged content.
    EXPECT_EQ(1, PLST_LoadPropertyList(missing.data(), nullptr, 0, &list.p));
    EXPECT_EQ(2, PLST_LoadPropertyList(nullptr, nullptr, 0, &list.p));
    EXPECT_EQ(2, PLST_LoadPropertyList(wpath.data(), nullptr, 0, nullptr));
    // None of the three failed calls above disturbed what was loaded before.
    EXPECT_EQ((std::vector<unsigned>{1}), idsOf(list.p));
}

TEST_F(PListFileTest, DamagedStreamsLeaveAnEmptyList) {
    // A sound heap of three units: a, b, NUL. The one valid value for a text is 1. In the cases
    // below, 2 points at the b in the middle, 4 just past the end and 10 far beyond it.
    const std::string heap3 = TestLE32(3) + TestUTF16LE(u"ab|");
    struct Case {
        const char *what;
        std::string data;
    } const cases[] = {
        {"empty stream", ""},
        {"short count", std::string("\x01\x00", 2)},
        {"negative count", TestLE32(0xFFFFFFFF) + TestLE32(0)},
        {"count past the bytes", TestLE32(100000000) + rec(1, 1, 1) + TestLE32(0)},
        {"truncated record", TestLE32(1) + rec(1, 1, 1).substr(0, 5)},
        {"missing heap", TestLE32(1) + rec(1, 5, 1)},
        {"ids out of order", TestLE32(2) + rec(5, 0, 1) + rec(3, 0, 1) + TestLE32(0)},
        {"duplicate ids", TestLE32(2) + rec(5, 0, 1) + rec(5, 1, 1) + TestLE32(0)},
        {"unknown type", TestLE32(1) + rec(1, 0, 3) + TestLE32(0)},
        {"negative heap count", TestLE32(0) + TestLE32(0xFFFFFFFF) + TestUTF16LE(u"a|")},
        {"heap count past the bytes", TestLE32(0) + TestLE32(100) + TestUTF16LE(u"a|")},
        {"heap without final NUL", TestLE32(1) + rec(1, 1, 2) + TestLE32(2) + TestUTF16LE(u"ab")},
        {"text past the heap", TestLE32(1) + rec(1, 10, 2) + heap3},
        {"text at the heap's end", TestLE32(1) + rec(1, 4, 2) + heap3},
        {"text inside a string", TestLE32(1) + rec(1, 2, 2) + heap3},
        {"text without heap", TestLE32(1) + rec(1, 1, 2) + TestLE32(0)},
        {"two records share a text", TestLE32(2) + rec(1, 1, 2) + rec(2, 1, 2) + heap3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeStream(c.data);
        List list;
        // A record from before the load, which must be gone afterwards: the old content is not
        // kept when the stream turns out to be damaged.
        ASSERT_EQ(1, PLST_SetPropertyDWord(list.p, 77, 1, 1));
        EXPECT_EQ(2, PLST_LoadPropertyList(wpath.data(), nullptr, 0, &list.p));
        ASSERT_NE(nullptr, list.p);
        EXPECT_EQ(0, PLST_GetPropertyCount(list.p));
        // Many of the damaged streams carry a record with id 1, so a text left over from a
        // half-finished load would show up here.
        EXPECT_EQ(u"<default>", getText(list.p, 1));
        EXPECT_TRUE(PLST_IsConsistent(list.p));
    }

    // The same shapes, sound, load.
    writeStream(TestLE32(4) + rec(0, 0, 0) + rec(1, 1, 2) + rec(2, 4, 2) + rec(3, 5, 0) +
                TestLE32(7) + TestUTF16LE(u"ab|cde|") + "trailing bytes");
    List list;
    ASSERT_EQ(0, PLST_LoadPropertyList(wpath.data(), nullptr, 0, &list.p));
    // Value 4 is offset 3, where "cde" begins behind "ab" and its NUL. Bytes after the heap are
    // ignored, and a stream may hold id 0 although the setters refuse it.
    EXPECT_EQ(4, PLST_GetPropertyCount(list.p));
    EXPECT_EQ(u"ab", getText(list.p, 1));
    EXPECT_EQ(u"cde", getText(list.p, 2));
    int isString = -1;
    EXPECT_EQ(1, PLST_PropertyExists(list.p, 3, &isString));  // created without a value
    EXPECT_EQ(0, isString);
    // The record carries a 5, but type 0 means it has no value, so the default is answered.
    EXPECT_EQ(9u, getDWord(list.p, 3));
}

TEST_F(PListFileTest, FailedSaveLeavesThePreviousFile) {
    List before;
    for (int id = 1; id <= 40; ++id) setText(before.p, id, u"before " + std::u16string(id, u'b'));
    ASSERT_EQ(0, PLST_SavePropertyList(wpath.data(), nullptr, 0, before.p));
    // Kept as raw bytes, so that the checks below compare the file exactly and can also put it
    // back.
    const std::string previous = TestReadFile(path);

    // Longer than the serialisation buffer's block, so the stream is
    // written in several blocks.
    List after;
    for (int id = 1; id <= 600; ++id)
        setText(after.p, id, u"after " + std::u16string(id % 30, u'a'));
    struct Case {
        const char *what;
        PlatFileOp op;
        int err;
    } const cases[] = {
        {"write", kPlatFileOpWrite, ENOSPC},   {"seek", kPlatFileOpSeek, EIO},
        {"flush", kPlatFileOpFlush, EIO},      {"close", kPlatFileOpClose, EIO},
        {"rename", kPlatFileOpRename, EACCES},
    };
    for (const Case &c : cases) {
        // Each single failing call, from the first on, until the save no
        // longer reaches the fault.
        int nFailed = 0;
        for (int nth = 1; nth < 200; ++nth) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(nth));
            PlatFile_InjectFault(c.op, nth, c.err);
            int rc = PLST_SavePropertyList(wpath.data(), nullptr, 0, after.p);
            // Cleared before anything else touches a file, so that a pending fault cannot hit the
            // reads and writes of the checks themselves.
            PlatFile_ClearFaults();
            if (rc == 0) {
                // The fault was not reached: the whole list was saved.
                List saved;
                ASSERT_EQ(0, PLST_LoadPropertyList(wpath.data(), nullptr, 0, &saved.p));
                ASSERT_EQ(600, PLST_GetPropertyCount(saved.p));
                // Put the previous file back for the next case.
                ASSERT_TRUE(TestWriteFile(path, previous));
                // The save that succeeded cleared the changed flag. Adding a record and removing
                // it again sets the flag without altering the content, which the next case needs
                // for its check that a failed save leaves it set.
                PLST_SetPropertyDWord(after.p, 9999, nth, 1);  // changed again
                PLST_RemoveProperty(after.p, 9999);
                break;
            }
            ++nFailed;
            EXPECT_EQ(previous, TestReadFile(path));
            // A failed save must also clean up after itself and leave none of its working files in
            // the folder.
            EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty());
            EXPECT_EQ(1, PLST_IsChanged(after.p));  // still to be saved
        }
        // Guards against an empty pass: if the first save had already succeeded, the fault would
        // not have been reached and nothing would have been tested.
        EXPECT_GT(nFailed, 0) << c.what;
    }
    ASSERT_EQ(0, PLST_SavePropertyList(wpath.data(), nullptr, 0, after.p));
    List back;
    ASSERT_EQ(0, PLST_LoadPropertyList(wpath.data(), nullptr, 0, &back.p));
    EXPECT_EQ(600, PLST_GetPropertyCount(back.p));
    // 599 % 30 is 29, so this is one of the longest texts and sits near the end of the data.
    EXPECT_EQ(u"after " + std::u16string(29, u'a'), getText(back.p, 599));
}

TEST_F(PListFileTest, StreamsOfAnyName) {
    List a, b;
    setText(a.p, 1, u"in a");
    PLST_SetPropertyDWord(b.p, 2, 22, 1);
    CFSFile file("Other");
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    // This refusal must not leave a stream named "A" behind, or the valid append of "A" below
    // would fail because the name exists.
    EXPECT_EQ(7, PLST_AppendPropListStream(&file, "A", nullptr));
    EXPECT_EQ(7, PLST_AppendPropListStream(&file, "", a.p));
    EXPECT_EQ(7, PLST_AppendPropListStream(&file, nullptr, a.p));
    EXPECT_EQ(7, PLST_AppendPropListStream(nullptr, "A", a.p));
    ASSERT_EQ(0, PLST_AppendPropListStream(&file, "A", a.p));
    ASSERT_EQ(0, PLST_AppendPropListStream(&file, "B", b.p));
    EXPECT_EQ(7, PLST_AppendPropListStream(&file, "A", a.p));  // the name exists
    ASSERT_EQ(1, file.Close());

    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    EXPECT_EQ(7, PLST_AppendPropListStream(&file, "C", a.p));  // read only
    List back;
    // Reading answers 1 for success, while appending answers 0. "B" is read before "A", against
    // the order of writing, so streams are found by name.
    ASSERT_EQ(1, PLST_ReadPropListStream(&file, "B", back.p));
    EXPECT_EQ(22u, getDWord(back.p, 2));
    ASSERT_EQ(1, PLST_ReadPropListStream(&file, "A", back.p));
    EXPECT_EQ(u"in a", getText(back.p, 1));
    // Reading "A" replaced what "B" had put into the list.
    EXPECT_EQ(0, PLST_PropertyExists(back.p, 2, nullptr));
    EXPECT_EQ(0, PLST_ReadPropListStream(&file, "MISSING", back.p));
    // A missing stream also empties the list; the text read from "A" is gone.
    EXPECT_EQ(0, PLST_GetPropertyCount(back.p));
    EXPECT_EQ(0, PLST_ReadPropListStream(&file, "A", nullptr));
    EXPECT_EQ(0, PLST_ReadPropListStream(nullptr, "A", back.p));
    EXPECT_EQ(1, file.Close());
}

TEST(PList, OutOfMemory) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    List list;
    // Both buffers are made up front, because building them inside the blocks below would itself
    // need memory.
    std::vector<unsigned short> big = TestUnits(std::u16string(5000, u'x'));
    std::vector<unsigned short> small = TestUnits(u"s");
    {
        TestNoMemory noMemory;
        // The record array cannot grow: nothing is inserted.
        EXPECT_EQ(0, PLST_SetPropertyDWord(list.p, 1, 1, 1));
        EXPECT_EQ(0, PLST_GetPropertyCount(list.p));
    }
    // The spare room lets the next insert succeed without memory, so the failure that follows
    // comes from the text heap and not from the record array.
    ASSERT_EQ(1, PLST_SetPropertyDWord(list.p, 1, 1, 1));  // room for 16 records now
    PLST_ClearChangeFlag(list.p);
    {
        TestNoMemory noMemory;
        // No heap can be made: the new record stays, without a value.
        EXPECT_EQ(0, PLST_SetPropertyString(list.p, 2, small.data(), 1));
    }
    int isString = -1;
    EXPECT_EQ(1, PLST_PropertyExists(list.p, 2, &isString));
    EXPECT_EQ(0, isString);
    // The call failed, yet it added a record, so the list counts as changed.
    EXPECT_EQ(1, PLST_IsChanged(list.p));
    // With memory back this creates the heap, so that the next block tests growing it rather than
    // making it.
    ASSERT_EQ(1, PLST_SetPropertyString(list.p, 3, small.data(), 1));
    {
        TestNoMemory noMemory;
        // The heap cannot grow: the record is left as a null text.
        EXPECT_EQ(0, PLST_SetPropertyString(list.p, 3, big.data(), 1));
    }
    // Record 3 keeps its kind but has lost its old text "s". Record 2 above differs: it did not
    // get as far as becoming a text.
    EXPECT_EQ(1, PLST_IsIDofString(list.p, 3));
    EXPECT_EQ(u"<null>", getText(list.p, 3));
    EXPECT_TRUE(PLST_IsConsistent(list.p));
}

TEST(PList, NullListAnswers) {
    unsigned value = 0;
    unsigned short fallback[] = {'d', 0};
    unsigned short *text = nullptr;
    PListInfo *none = nullptr;
    // A null list answers -1, which callers can tell apart from the 0 of an empty list.
    EXPECT_EQ(-1, PLST_GetPropertyCount(nullptr));
    EXPECT_EQ(0u, PLST_GetIDAt(nullptr, 0));
    EXPECT_EQ(0, PLST_IsChanged(nullptr));
    EXPECT_EQ(0, PLST_ClearChangeFlag(nullptr));
    EXPECT_EQ(0, PLST_Empty(nullptr));
    EXPECT_EQ(0, PLST_GetPropertyDWord(nullptr, 1, &value, 3));
    EXPECT_EQ(3u, value);
    EXPECT_EQ(0, PLST_GetPropertyString(nullptr, 1, &text, fallback));
    EXPECT_EQ(fallback, text);
    EXPECT_EQ(0, PLST_SetPropertyDWord(nullptr, 1, 1, 1));
    EXPECT_EQ(0, PLST_SetPropertyString(nullptr, 1, fallback, 1));
    EXPECT_EQ(0, PLST_RemoveProperty(nullptr, 1));
    EXPECT_EQ(0, PLST_IsIDofString(nullptr, 1));
    EXPECT_EQ(0, PLST_PropertyExists(nullptr, 1, nullptr));
    EXPECT_EQ(0, PLST_Defragment(nullptr));
    // The fallback text serves as a valid path here, so the 7 comes from the null list. The last
    // check turns this round, with a real list and a null path.
    EXPECT_EQ(7, PLST_SavePropertyList(fallback, nullptr, 0, nullptr));
    // Both a null handle and a null pointer to a handle must be accepted without effect.
    PLST_DisposePropertyListHandle(&none);
    PLST_DisposePropertyListHandle(nullptr);
    List list;
    // Having nothing to compact counts as success, unlike the 0 for a null list above.
    EXPECT_EQ(1, PLST_Defragment(list.p));  // no heap
    EXPECT_EQ(7, PLST_SavePropertyList(nullptr, nullptr, 0, list.p));
}

}  // namespace
