// Tests of the pronunciation exceptions (store/PrncEx.cpp): rewriting texts
// with word and phrase entries, mapping positions of the rewritten text
// back, editing the table, the PRNC_EXPTNS stream, the "PrncEx" file with
// its merge, the text import and export, and damaged input.
#include "store/PrncEx.h"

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
#include "tests/support/TestText.h"

namespace {

typedef TestWide W;
typedef std::vector<std::pair<std::u16string, std::u16string>> Pairs;

// A null result becomes the text "<null>", so a failed lookup shows up as a readable mismatch
// instead of a read through a null pointer. StreamHoldsTheTableAndTheInfoText also uses that text
// as its expected value for an absent info text.
std::u16string text(const unsigned short *p) { return p != nullptr ? TestText(p) : u"<null>"; }

// Every pair in table order.
Pairs tablePairs() {
    // The table keeps its pairs sorted with case ignored, not in the order they were added: "St"
    // and then "dr" come back as "dr", "St". Expected lists in these tests must be written in that
    // sorted order.
    Pairs pairs;
    for (int i = 0; i < PrncEx_ItemCount(); ++i)
        pairs.emplace_back(text(PrncEx_GetWrdStrAt(i)), text(PrncEx_GetPrncStrAt(i)));
    return pairs;
}

// Each test starts from an empty table, no info text and no range nodes.
class PrncEx : public ::testing::Test {
protected:
    // The table, the info text and the range nodes belong to the module and outlive the fixture
    // object, so they are emptied before a test as well as after it.
    void SetUp() override { reset(); }
    void TearDown() override {
        // A fatal assertion can end a test between injecting a fault and clearing it. Clearing
        // here keeps the fault from reaching the next test's file operations.
        PlatFile_ClearFaults();
        reset();
    }
    // Unload drops the pairs and the info text, but the range nodes have their own call. The
    // change flag goes last, so nothing the first two calls do to it can carry over into a check
    // of PrncEx_IsChanged.
    static void reset() {
        PrncEx_Unload();
        PrncEx_ClearRangeMap();
        PrncEx_ClearChangeFlag();
    }
    // PrncEx_Add returns the index of the new pair, or -1 when it refuses, hence the check for 0
    // or more. A failed assertion here returns from this helper alone; a caller that must not go
    // on after it needs ASSERT_NO_FATAL_FAILURE around the call.
    static void add(const Pairs &pairs) {
        for (const auto &p : pairs) ASSERT_LE(0, PrncEx_Add(W(p.first), W(p.second)));
    }
    // The result is copied into a string at once, because the module reuses its result buffer at
    // the next rewrite. A test that wants the raw pointer calls PrncEx_ApplyPrncExptns itself.
    static std::u16string apply(const std::u16string &input) {
        return text(PrncEx_ApplyPrncExptns(W(input)));
    }
    std::string path(const char *name) const { return folder.file(name); }

    TestTempFolder folder;
};

// The PRNC_EXPTNS part 1 of the pairs ("dr", "doctor") and ("St", "saint"):
// sources "dr|St|" (6 units, "St" capital-flagged), destinations
// "doctor|saint|" (13 units).
const std::string kTwoPairsPart1 = TestLE32(2) + TestLE32(6) + "\x02" + std::string("\x00\x08", 2) +
                                   TestUTF16LE(u"dr|St|") + TestLE32(13) + "\x02" +
                                   TestUTF16LE(u"doctor|saint|");

// A UTF-16 stream string.
std::string cfsString(const std::u16string &s) {
    // The length counts UTF-16 units, not bytes, and no terminator follows. "v2" gives 02 00 00
    // 00, then 02, then 76 00 32 00: nine bytes in all. The damaged-stream cases cut at offsets
    // that follow from this layout.
    return TestLE32((uint32_t)s.size()) + "\x02" + TestUTF16LE(s);
}

// A "PrncEx" container holding one stream, written through the container
// layer itself.
void writeContainer(const std::string &filePath, const char *signature, unsigned version,
                    const char *stream, const std::string &bytes) {
    // Expected files are built without PrncEx_Save, so a mistake in Save cannot hide by appearing
    // on both sides of a comparison. Mind the differing results: OpenA reports success with 0,
    // SetVersion and Close with 1.
    CFSFile file(signature);
    ASSERT_EQ(0, file.OpenA(filePath.c_str(), kCFSFileModeCreate));
    ASSERT_EQ(1, file.SetVersion(version));
    ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, stream, bytes));
    ASSERT_EQ(1, file.Close());
}

// The out fields are a range in the rewritten text, the in fields the range expected in the
// original, both in UTF-16 units. The last field is 1 when the asked range starts past the
// beginning of a replacement, up to and including the position right after it.
struct MapCase {
    int outStart, outLength;
    int inStart, inLength, repeated;
};

// The nodes queried here are those of the latest rewrite. Call this right after the apply it
// belongs to, since another rewrite replaces them.
void expectMapping(const MapCase *cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const MapCase &c = cases[i];
        SCOPED_TRACE(testing::Message() << "(" << c.outStart << ", " << c.outLength << ")");
        // No case expects -9, so an output that the call leaves unwritten fails its comparison
        // instead of passing by chance.
        int start = -9, length = -9, repeated = -9;
        ASSERT_EQ(1, PrncEx_RetrivOrgnRange(c.outStart, c.outLength, &start, &length, &repeated));
        EXPECT_EQ(c.inStart, start);
        EXPECT_EQ(c.inLength, length);
        EXPECT_EQ(c.repeated, repeated);
    }
}

// ---------------------------------------------------------------------------
// Rewriting

TEST_F(PrncEx, RewritesWordsAndPhrases) {
    // Where a candidate phrase breaks off decides where scanning resumes. With "new york", the
    // text "new tomato" fails at the second word and both words are copied, even though "tomato"
    // has an entry. With "new york city", the text "new york tomato" fails at the third word, so
    // scanning resumes at "york" and still reaches "tomato". In "new. dr" the delimiter already
    // fails to match, so "dr" is looked up as usual.
    struct Case {
        const char *what;
        Pairs entries;
        std::u16string input;
        std::u16string output;
    } const cases[] = {
        {"empty table", {}, u"Hello, world.", u"Hello, world."},
        {"word, case ignored", {{u"dr", u"doctor"}}, u"Dr Smith", u"doctor Smith"},
        {"replacement kept as stored", {{u"nasa", u"Nah-sa"}}, u"NASA rocks", u"Nah-sa rocks"},
        {"whole words only", {{u"dr", u"doctor"}}, u"drive adr dr", u"drive adr doctor"},
        {"delimiters around words",
         {{u"dr", u"doctor"}},
         u"(dr), dr's  dr.",
         u"(doctor), doctor's  doctor."},
        {"text is only the word", {{u"dr", u"doctor"}}, u"dr", u"doctor"},
        {"words in a row", {{u"dr", u"doctor"}}, u"dr dr", u"doctor doctor"},
        {"phrase", {{u"new york", u"noo yawk"}}, u"visit new york", u"visit noo yawk"},
        {"longest complete match of a candidate that grows further",
         {{u"new york", u"noo yawk"}, {u"new york city hall", u"town hall"}},
         u"in new york city",
         u"in noo yawk city"},
        {"longest phrase wins",
         {{u"new york", u"noo yawk"}, {u"new york city hall", u"town hall"}},
         u"new york city hall.",
         u"town hall."},
        {"two-word candidate failing at its second word is copied whole",
         {{u"new york", u"noo yawk"}, {u"tomato", u"tomahto"}},
         u"new tomato",
         u"new tomato"},
        {"longer candidate failing restarts at its second word",
         {{u"new york city", u"big apple"}, {u"tomato", u"tomahto"}},
         u"new york tomato",
         u"new york tomahto"},
        {"delimiters inside a phrase must match",
         {{u"new york", u"noo yawk"}},
         u"new  york",
         u"new  york"},
        {"word after a failed candidate",
         {{u"new york", u"noo yawk"}, {u"dr", u"doctor"}},
         u"new. dr",
         u"new. doctor"},
        {"empty pronunciation", {{u"um", u""}}, u"so um yes", u"so  yes"},
        {"non-Latin words", {{u"\u00e9t\u00e9", u"summer"}}, u"\u00c9T\u00c9!", u"summer!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases add "dr" or "new york" again, and PrncEx_Add refuses a word that is
        // already there. Left-over entries would also rewrite the inputs of later cases.
        reset();
        ASSERT_NO_FATAL_FAILURE(add(c.entries));
        EXPECT_EQ(c.output, apply(c.input));
    }
}

TEST_F(PrncEx, ResultStaysValidUntilTheNextRewriteAndMayBeItsInput) {
    // The second entry matches the output of the first. One rewrite does not rescan what it has
    // inserted, so "dr who" stops at "doctor who"; "physician" appears only when that result is
    // passed in again.
    add({{u"dr", u"doctor"}, {u"doctor", u"physician"}});
    const unsigned short *first = PrncEx_ApplyPrncExptns(W(u"dr who"));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(u"doctor who", TestText(first));
    // The previous result as input.
    EXPECT_EQ(u"physician who", text(PrncEx_ApplyPrncExptns(first)));
    // A null text gives a null result in the three forms of the rewrite, rather than an empty
    // string.
    EXPECT_EQ(nullptr, PrncEx_ApplyPrncExptns(nullptr));
    EXPECT_EQ(nullptr, PrncEx_ApplyPrncExptns1(nullptr));
    EXPECT_EQ(nullptr, PrncEx_ApplyPrncExptnsA(nullptr));
}

// Each round adds 5 units of input and 9 of output, so the texts end at 25000 and 45000 units.
// Both the result buffer and the list of range nodes have to grow many times without losing
// earlier content.
TEST_F(PrncEx, LongTextsGrowTheBuffers) {
    add({{u"dr", u"doctor"}});
    std::u16string input, expected;
    for (int i = 0; i < 5000; ++i) {
        input += u"dr x ";
        expected += u"doctor x ";
    }
    EXPECT_EQ(expected, apply(input));
    // Every one of the 5000 replacements left a node.
    int start = -1, length = -1, repeated = -1;
    // The "x" of the last round is at 9 * 4999 + 7 = 44998 in the output and at 5 * 4999 + 3 =
    // 24998 in the input. The mapping comes out right only if the shifts of 4 units from the 5000
    // replacements add up to 20000.
    ASSERT_EQ(1, PrncEx_RetrivOrgnRange(9 * 4999 + 7, 1, &start, &length, &repeated));
    EXPECT_EQ(5 * 4999 + 3, start);
    EXPECT_EQ(1, length);
}

TEST_F(PrncEx, WordByWordRewrite) {
    // The two long entries sit on either side of the lookup limit: 256 units is one too many for
    // the word-by-word form, and the same word less its first letter, 255 units, just fits.
    const std::u16string longWord(256, u'a');
    add({{u"new york", u"noo yawk"},
         {u"york", u"yawk"},
         {longWord, u"long"},
         {longWord.substr(1), u"255"}});
    // The phrase entry "new york" is passed over here because this form looks up single words.
    // "new" has no entry of its own and is copied, while "York" and "york" both become "yawk".
    EXPECT_EQ(u"new yawk, yawk", text(PrncEx_ApplyPrncExptns1(W(u"new York, york"))));
    // Words up to 255 units are looked up; longer ones are copied.
    EXPECT_EQ(u"255 " + longWord,
              text(PrncEx_ApplyPrncExptns1(W(longWord.substr(1) + u" " + longWord))));
    // The phrase scan has no such limit.
    EXPECT_EQ(u"long", apply(longWord));
    // Range nodes as for the phrase scan.
    ASSERT_LE(0, PrncEx_Add(W(u"x"), W(u"ex")));
    EXPECT_EQ(u"ex yawk ex", text(PrncEx_ApplyPrncExptns1(W(u"x york x"))));
    // The first "x" grows by one unit and leaves a node; "york" to "yawk" keeps its length and
    // leaves none. So "yawk" at 3 maps by the shift of 1 to 2, and the last "ex" at 8 maps to 7.
    const MapCase cases[] = {{0, 2, 0, 1, 0}, {3, 4, 2, 4, 0}, {8, 2, 7, 1, 0}};
    expectMapping(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(PrncEx, EightBitForms) {
    add({{u"caf\u00e9", u"kaffay"}});
    // The eight-bit text is widened before the lookup, so case is ignored beyond ASCII too: the
    // byte C9 matches the E9 letter of the stored word.
    EXPECT_STREQ("kaffay au lait", PrncEx_ApplyPrncExptnsA("CAF\xc9 au lait"));
    EXPECT_EQ(1, PrncEx_AddA("na\xefve", "nah-eve"));
    EXPECT_EQ(-1, PrncEx_AddA(nullptr, "x"));
    EXPECT_EQ(-1, PrncEx_AddA("x", nullptr));
    // Refused as a case variant of "na\xefve", just as the wide form refuses it. The table
    // therefore still holds two pairs, and index 2 is out of range below.
    EXPECT_EQ(-1, PrncEx_AddA("NA\xcfVE", "again"));
    // Each function keeps its own string.
    const char *word = PrncEx_GetTmpWrdStrAtA(1);
    const char *pronunciation = PrncEx_GetTmpPrncStrAtA(0);
    EXPECT_STREQ("na\xefve", word);
    EXPECT_STREQ("kaffay", pronunciation);
    EXPECT_EQ(nullptr, PrncEx_GetTmpWrdStrAtA(2));
    EXPECT_EQ(nullptr, PrncEx_GetTmpPrncStrAtA(-1));
    EXPECT_EQ(0, PrncEx_SetPrncStrAtA(0, nullptr));
    EXPECT_EQ(1, PrncEx_SetPrncStrAtA(0, "ka-fay"));
    EXPECT_EQ(u"ka-fay", text(PrncEx_GetPrncStrAt(0)));
    int newIndex = -1;
    // Without a word there is nothing to file the pair under, so the call fails. A missing
    // pronunciation is different and is accepted by the next call.
    EXPECT_EQ(0, PrncEx_ReplaceAtA(0, nullptr, "x", &newIndex));
    // A null pronunciation keeps the old one.
    EXPECT_EQ(1, PrncEx_ReplaceAtA(0, "zebra", nullptr, &newIndex));
    // "zebra" sorts after the other word, so the pair replaced at index 0 ends up at index 1.
    // Callers have to go on with the returned index, not with the one they passed in.
    EXPECT_EQ(1, newIndex);
    EXPECT_EQ((Pairs{{u"na\u00efve", u"nah-eve"}, {u"zebra", u"ka-fay"}}), tablePairs());
}

// ---------------------------------------------------------------------------
// Mapping back

TEST_F(PrncEx, MapsPositionsBackThroughOneReplacement) {
    add({{u"dr", u"doctor"}});
    ASSERT_EQ(u"doctor Smith", apply(u"Dr Smith"));
    // "dr" grows from 2 to 6 units, a shift of 4 for the text after it: "Smith" at 7 maps to 3,
    // and the end at 12 maps to 8. Positions inside the replacement have no counterpart of their
    // own, so they give the whole replaced word, 0 to 2.
    const MapCase cases[] = {
        {0, 6, 0, 2, 0},   // the replacement itself
        {3, 1, 0, 2, 1},   // inside it: repeated
        {6, 1, 0, 2, 1},   // its end counts as inside
        {7, 5, 3, 5, 0},   // "Smith" moves by the shift
        {12, 0, 8, 0, 0},  // the end of the text
    };
    expectMapping(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(PrncEx, MapsPositionsBackThroughSeveralReplacements) {
    // "dr x colour st television y": "colour" keeps its length (no node),
    // "television" shrinks.
    add({{u"dr", u"doctor"}, {u"colour", u"kuller"}, {u"st", u"saint"}, {u"television", u"TV"}});
    ASSERT_EQ(u"doctor x kuller saint TV y", apply(u"dr x colour st television y"));
    // The shifts add up from left to right. After "doctor" it is 4, so "saint" at 16 maps to 12.
    // "saint" adds 3, so "TV" at 22 maps to 15. "TV" takes away 8, which leaves -1, so "y" at 25
    // maps to 26.
    const MapCase cases[] = {
        {7, 1, 3, 1, 0},     // "x"
        {9, 6, 5, 6, 0},     // "kuller": by the shift of the node before it
        {16, 5, 12, 2, 0},   // "saint"
        {18, 2, 12, 2, 1},   // within "saint"
        {22, 2, 15, 10, 0},  // "TV"
        {25, 1, 26, 1, 0},   // "y"
    };
    expectMapping(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(PrncEx, MappedRangesStayWithinTheInput) {
    // A range that runs into or over replacements covers what they
    // replaced, never more than the input holds.
    add({{u"dr", u"doctor"}, {u"television", u"TV"}});
    ASSERT_EQ(u"a doctor", apply(u"a dr"));
    // "doctor" fills 2 to 8 of the output and stands for 2 to 4 of the input. A range of 4 from
    // the start reaches halfway into it, and the answer then takes in the whole replaced word: 4
    // units, the full input.
    const MapCase grown[] = {
        {0, 8, 0, 4, 0},  // the whole output: the whole input
        {0, 4, 0, 4, 0},  // into the replacement
        {0, 2, 0, 2, 0},  // up to it
        {1, 1, 1, 1, 0},
    };
    expectMapping(grown, sizeof grown / sizeof grown[0]);
    ASSERT_EQ(u"TV on", apply(u"television on"));
    // "TV" stands for 10 units, so the shift after it is -8 and "on" at 3 maps to 11. A range
    // starting at the replacement, or right at its end, gives just the 10 replaced units even when
    // it runs on into the following text.
    const MapCase shrunk[] = {
        {0, 5, 0, 10, 0},  // from the replacement's start: what it replaced
        {2, 3, 0, 10, 1},  // from the replacement's end: inside it
        {3, 2, 11, 2, 0},  // "on"
    };
    expectMapping(shrunk, sizeof shrunk / sizeof shrunk[0]);
}

TEST_F(PrncEx, MappingWithoutNodesIsTheIdentity) {
    add({{u"colour", u"kuller"}});
    // A same-length replacement records no node.
    ASSERT_EQ(u"kuller", apply(u"colour"));
    const MapCase cases[] = {{0, 6, 0, 6, 0}, {3, 2, 3, 2, 0}};
    expectMapping(cases, 2);
    add({{u"dr", u"doctor"}});
    // The result is ignored because the call is there to leave a node. Without the clearing that
    // follows, the range (3, 2) would lie inside "doctor" and map to (0, 2) marked as repeated.
    apply(u"dr");
    PrncEx_ClearRangeMap();
    // With no nodes the values pass straight through, unchecked: even the range (-4, -1) comes
    // back as it went in.
    const MapCase cleared[] = {{3, 2, 3, 2, 0}, {-4, -1, -4, -1, 0}};
    expectMapping(cleared, 2);
    int start = -1;
    // The start is the one output that has to be supplied. Without it the call fails, while the
    // length and the repeated mark may be null, as the next call shows.
    EXPECT_EQ(0, PrncEx_RetrivOrgnRange(0, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, PrncEx_RetrivOrgnRange(2, 1, &start, nullptr, nullptr));
    EXPECT_EQ(2, start);
}

// ---------------------------------------------------------------------------
// The table

// ---------------------------------------------------------------------------
// The table

TEST_F(PrncEx, EditsTheTable) {
    EXPECT_EQ(0, PrncEx_Add(W(u"St"), W(u"saint")));
    // Both additions return 0: "St" goes into an empty table, and "dr" then sorts in front of it
    // and moves it to index 1. An index kept from an earlier addition can therefore go stale.
    EXPECT_EQ(0, PrncEx_Add(W(u"dr"), W(u"doctor")));
    EXPECT_EQ(1, PrncEx_IsChanged());
    // A word present in any case is refused, and so are missing arguments.
    EXPECT_EQ(-1, PrncEx_Add(W(u"ST"), W(u"street")));
    EXPECT_EQ(-1, PrncEx_Add(nullptr, W(u"x")));
    EXPECT_EQ(-1, PrncEx_Add(W(u""), W(u"x")));
    EXPECT_EQ(-1, PrncEx_Add(W(u"x"), nullptr));
    EXPECT_EQ((Pairs{{u"dr", u"doctor"}, {u"St", u"saint"}}), tablePairs());

    EXPECT_EQ(0, PrncEx_FindWrdStrIndex(W(u"DR"), 1));
    // The last argument decides what happens to a word that is not in the table. With 0, "s" still
    // gets an index, that of "St"; with 1 it has to match a whole word, case ignored, and gives
    // -1.
    EXPECT_EQ(1, PrncEx_FindWrdStrIndex(W(u"s"), 0));
    EXPECT_EQ(-1, PrncEx_FindWrdStrIndex(W(u"s"), 1));
    int found = -1;
    // The return value is the index and the output tells whether the word is present. "e" is
    // missing and belongs between "dr" and "St", so it gives index 1 and 0; "dr" gives index 0 and
    // 1.
    EXPECT_EQ(1, PrncEx_FindWrdIndexForScroll(W(u"e"), &found));
    EXPECT_EQ(0, found);
    EXPECT_EQ(0, PrncEx_FindWrdIndexForScroll(W(u"dr"), &found));
    EXPECT_EQ(1, found);

    // The additions above have set the flag. It is cleared so that the later check shows the
    // change made by PrncEx_SetPrncStrAt; the two refused calls in between must not take the flag
    // back.
    PrncEx_ClearChangeFlag();
    EXPECT_EQ(1, PrncEx_SetPrncStrAt(0, W(u"doc")));
    EXPECT_EQ(0, PrncEx_SetPrncStrAt(2, W(u"x")));
    EXPECT_EQ(0, PrncEx_SetPrncStrAt(0, nullptr));
    EXPECT_EQ(1, PrncEx_IsChanged());
    int newIndex = -1;
    // Replacing the word files the pair anew: "dr" leaves index 0, "St" moves up and "zoo" lands
    // at 1. The next two calls are refused, one because "zoo" already exists and one because index
    // 2 is past the end, and neither may alter the table.
    EXPECT_EQ(1, PrncEx_ReplaceAt(0, W(u"zoo"), W(u"zu"), &newIndex));
    EXPECT_EQ(1, newIndex);
    EXPECT_EQ(0, PrncEx_ReplaceAt(0, W(u"zoo"), W(u"x"), &newIndex));
    EXPECT_EQ(0, PrncEx_ReplaceAt(2, W(u"a"), W(u"x"), &newIndex));
    EXPECT_EQ((Pairs{{u"St", u"saint"}, {u"zoo", u"zu"}}), tablePairs());

    // Remove marks do not count as changes.
    PrncEx_ClearChangeFlag();
    EXPECT_EQ(1, PrncEx_MarkForRemoveAt(0));
    // MarkForRemoveAt and SetFlagAt work on the same mark. "zoo" is marked and unmarked again, so
    // RemoveAllMarked takes out "St" alone, the pair at index 0.
    EXPECT_EQ(1, PrncEx_SetFlagAt(1, 1));
    EXPECT_EQ(1, PrncEx_SetFlagAt(1, 0));
    EXPECT_EQ(0, PrncEx_MarkForRemoveAt(2));
    EXPECT_EQ(1, PrncEx_IsFlagSetAt(0));
    EXPECT_EQ(0, PrncEx_IsFlagSetAt(1));
    EXPECT_EQ(0, PrncEx_IsChanged());
    EXPECT_EQ(1, PrncEx_RemoveAllMarked());
    EXPECT_EQ((Pairs{{u"zoo", u"zu"}}), tablePairs());
    EXPECT_EQ(1, PrncEx_SetFlagAt(0, 1));
    EXPECT_EQ(1, PrncEx_ClearFlagAll());
    EXPECT_EQ(0, PrncEx_IsFlagSetAt(0));
    EXPECT_EQ(0, PrncEx_RemoveAt(1));
    EXPECT_EQ(1, PrncEx_RemoveAt(0));
    EXPECT_EQ(0, PrncEx_ItemCount());
}

TEST_F(PrncEx, InfoText) {
    EXPECT_EQ(nullptr, PrncEx_GetInfoStr());
    // Null is refused and does not stand for clearing; PrncEx_ClearInfoStr does that. Unload
    // further down drops the info text together with the pairs.
    EXPECT_EQ(0, PrncEx_SetInfoStr(nullptr));
    EXPECT_EQ(1, PrncEx_SetInfoStr(W(u"voice list 2")));
    EXPECT_EQ(u"voice list 2", text(PrncEx_GetInfoStr()));
    PrncEx_ClearInfoStr();
    EXPECT_EQ(nullptr, PrncEx_GetInfoStr());
    EXPECT_EQ(1, PrncEx_SetInfoStr(W(u"x")));
    add({{u"a", u"b"}});
    PrncEx_Unload();
    EXPECT_EQ(nullptr, PrncEx_GetInfoStr());
    EXPECT_EQ(0, PrncEx_ItemCount());
}

// ---------------------------------------------------------------------------
// The PRNC_EXPTNS stream

TEST_F(PrncEx, StreamHoldsTheTableAndTheInfoText) {
    add({{u"St", u"saint"}, {u"dr", u"doctor"}});
    ASSERT_EQ(1, PrncEx_SetInfoStr(W(u"v2")));
    CFSStreamBuffer out;
    // Serialize reports success with 0 and Deserialize with 1. Writing the stream also clears the
    // change flag that the additions had set.
    ASSERT_EQ(0, PrncEx_Serialize(out));
    EXPECT_EQ(kTwoPairsPart1 + cfsString(u"v2"), TestBufferBytes(out));
    EXPECT_EQ(0, PrncEx_IsChanged());

    struct Case {
        const char *what;
        std::string bytes;
        std::u16string info;
    } const cases[] = {
        {"both parts", kTwoPairsPart1 + cfsString(u"v2"), u"v2"},
        {"part 1 only: no info text", kTwoPairsPart1, u"<null>"},
        {"the user list after part 2 is left unread",
         kTwoPairsPart1 + cfsString(u"i") + TestLE32(1) + TestLE32(0), u"i"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // An older info text is put in place first, so the case with part 1 alone shows that
        // reading a stream drops it rather than leaving it standing.
        ASSERT_EQ(1, PrncEx_SetInfoStr(W(u"old")));
        CFSStreamBuffer in;
        ASSERT_NO_FATAL_FAILURE(TestFillBuffer(in, c.bytes));
        EXPECT_EQ(1, PrncEx_Deserialize(in));
        EXPECT_EQ((Pairs{{u"dr", u"doctor"}, {u"St", u"saint"}}), tablePairs());
        EXPECT_EQ(c.info, text(PrncEx_GetInfoStr()));
        EXPECT_EQ(0, PrncEx_IsChanged());
    }
}

TEST_F(PrncEx, DamagedStreamsLeaveAnEmptyTable) {
    // These are nine bytes: a four-byte length, the marker and two units. Cutting to three bytes
    // ends inside the length, and dropping the last byte splits the final unit. The length
    // 0x7FFFFFF0 is chosen so that doubling it to bytes no longer fits a signed 32-bit integer.
    const std::string info = cfsString(u"v2");
    struct Case {
        const char *what;
        std::string bytes;
    } const cases[] = {
        {"nothing", ""},
        {"part 1 cut in its counts", kTwoPairsPart1.substr(0, 6)},
        {"part 1 cut in the destinations", kTwoPairsPart1.substr(0, kTwoPairsPart1.size() - 3)},
        {"pair count beyond the bytes", TestLE32(0x10000000) + kTwoPairsPart1.substr(4)},
        {"info text cut in its header", kTwoPairsPart1 + info.substr(0, 3)},
        {"info text longer than the bytes", kTwoPairsPart1 + TestLE32(0x7FFFFFF0) + "\x02xx"},
        {"info text cut in its units", kTwoPairsPart1 + info.substr(0, info.size() - 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // The failure has to remove both the earlier pair and the earlier info text. That holds
        // also when part 1 reads well and only the info text after it is cut: no half-read state
        // is kept.
        ASSERT_NO_FATAL_FAILURE(add({{u"keep", u"kept"}}));
        ASSERT_EQ(1, PrncEx_SetInfoStr(W(u"old")));
        CFSStreamBuffer in;
        ASSERT_NO_FATAL_FAILURE(TestFillBuffer(in, c.bytes));
        EXPECT_EQ(0, PrncEx_Deserialize(in));
        EXPECT_EQ(0, PrncEx_ItemCount());
        EXPECT_EQ(nullptr, PrncEx_GetInfoStr());
    }
}

// ---------------------------------------------------------------------------
// The "PrncEx" file

TEST_F(PrncEx, SaveWritesTheContainerByteForByte) {
    add({{u"St", u"saint"}, {u"dr", u"doctor"}});
    // The info text is not part of the file.
    ASSERT_EQ(1, PrncEx_SetInfoStr(W(u"v2")));
    struct Case {
        const char *what;
        const char *signature;
        unsigned version;
        const char *fileSignature;
        unsigned fileVersion;
    } const cases[] = {
        {"defaults", nullptr, 0, "PrncEx", 100},
        {"empty signature", "", 0, "PrncEx", 100},
        {"caller's signature and version", "VoiceX", 7, "VoiceX", 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A null or empty signature selects "PrncEx", and version 0 selects 100. The expected file
        // holds part 1 alone, so an info text that slipped into the saved stream would show as
        // extra bytes.
        ASSERT_EQ(0, PrncEx_Save(TestWidePath(path("a.pxn")), c.signature, c.version));
        ASSERT_NO_FATAL_FAILURE(writeContainer(path("expected"), c.fileSignature, c.fileVersion,
                                               "PRNC_EXPTNS", kTwoPairsPart1));
        EXPECT_EQ(TestReadFile(path("expected")), TestReadFile(path("a.pxn")));
        EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty());
    }
}

TEST_F(PrncEx, LoadReadsTheTableOnly) {
    ASSERT_NO_FATAL_FAILURE(
        writeContainer(path("a.pxn"), "PrncEx", 100, "PRNC_EXPTNS",
                       kTwoPairsPart1 + cfsString(u"i") + TestLE32(1) + TestLE32(1)));
    ASSERT_NO_FATAL_FAILURE(
        writeContainer(path("b.pxn"), "VoiceX", 3, "PRNC_EXPTNS", kTwoPairsPart1));
    ASSERT_EQ(1, PrncEx_SetInfoStr(W(u"old")));
    EXPECT_EQ(1, PrncEx_Load(TestWidePath(path("a.pxn")), nullptr, 100));
    EXPECT_EQ((Pairs{{u"dr", u"doctor"}, {u"St", u"saint"}}), tablePairs());
    // Load differs from Deserialize here. The stream in the file carries the info text "i", yet
    // the one already in memory stays.
    EXPECT_EQ(u"old", text(PrncEx_GetInfoStr()));
    reset();
    // Without a version any version is taken.
    EXPECT_EQ(1, PrncEx_Load(TestWidePath(path("b.pxn")), "VoiceX", 0));
    EXPECT_EQ(2, PrncEx_ItemCount());
    // Round trip through Save.
    ASSERT_EQ(0, PrncEx_Save(TestWidePath(path("c.pxn")), nullptr, 0));
    reset();
    // Save was given neither signature nor version and so wrote its defaults. Loading with an
    // empty signature and version 100 has to match them.
    EXPECT_EQ(1, PrncEx_Load(TestWidePath(path("c.pxn")), "", 100));
    EXPECT_EQ((Pairs{{u"dr", u"doctor"}, {u"St", u"saint"}}), tablePairs());
}

TEST_F(PrncEx, LoadFailuresEmptyTheTable) {
    ASSERT_NO_FATAL_FAILURE(
        writeContainer(path("good.pxn"), "PrncEx", 100, "PRNC_EXPTNS", kTwoPairsPart1));
    ASSERT_NO_FATAL_FAILURE(
        writeContainer(path("other.pxn"), "PrncEx", 100, "STRING_TRANSLATE", kTwoPairsPart1));
    // Twenty bytes end within the source text: 11 bytes of counts, marker and flags come first,
    // then 9 of the 12 bytes of "dr|St|".
    ASSERT_NO_FATAL_FAILURE(writeContainer(path("cut.pxn"), "PrncEx", 100, "PRNC_EXPTNS",
                                           kTwoPairsPart1.substr(0, 20)));
    ASSERT_TRUE(TestWriteFile(path("text.pxn"), "Vocalimbre!2.0\r\ndr,doctor\r\n"));
    struct Case {
        const char *what;
        const char *file;
        const char *signature;
        unsigned version;
    } const cases[] = {
        {"missing file", "none.pxn", nullptr, 0},
        {"other version", "good.pxn", nullptr, 101},
        {"other signature", "good.pxn", "VoiceX", 0},
        {"no PRNC_EXPTNS stream", "other.pxn", nullptr, 0},
        {"damaged stream", "cut.pxn", nullptr, 0},
        {"not a container", "text.pxn", nullptr, 0},
        {"signature too long", "good.pxn", "0123456789012345678901234567890123", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // Load empties the table before its outcome is known to the caller, so "keep" is gone
        // after each of these failures. Import and Merge behave the other way round and leave the
        // table as it was.
        ASSERT_NO_FATAL_FAILURE(add({{u"keep", u"kept"}}));
        EXPECT_EQ(0, PrncEx_Load(TestWidePath(path(c.file)), c.signature, c.version));
        EXPECT_EQ(0, PrncEx_ItemCount());
    }
    EXPECT_EQ(0, PrncEx_Load(nullptr, nullptr, 0));
}

TEST_F(PrncEx, FailedSaveKeepsThePreviousFile) {
    add({{u"dr", u"doctor"}});
    ASSERT_EQ(0, PrncEx_Save(TestWidePath(path("a.pxn")), nullptr, 0));
    const std::string before = TestReadFile(path("a.pxn"));
    // The table now differs from the saved file. A save that got through despite its fault would
    // change the bytes and be noticed.
    add({{u"St", u"saint"}});
    const TestFileFault faults[] = {
        {"open", kPlatFileOpOpen, 1, EACCES},
        {"first write, disk full", kPlatFileOpWrite, 1, ENOSPC},
        {"a later write", kPlatFileOpWrite, 3, EIO},
        {"flush", kPlatFileOpFlush, 1, EIO},
        {"close", kPlatFileOpClose, 1, EIO},
        {"rename", kPlatFileOpRename, 1, EIO},
    };
    // The faults follow the stages of a save up to the final rename. As the new content takes the
    // place of the old file only with that rename, a failure at an earlier stage, or in the rename
    // itself, leaves the old bytes untouched.
    for (const TestFileFault &f : faults) {
        SCOPED_TRACE(f.what);
        PlatFile_InjectFault(f.op, f.nth, f.err);
        EXPECT_NE(0, PrncEx_Save(TestWidePath(path("a.pxn")), nullptr, 0));
        PlatFile_ClearFaults();
        EXPECT_EQ(before, TestReadFile(path("a.pxn")));
        EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty());
    }
    EXPECT_EQ(7, PrncEx_Save(nullptr, nullptr, 0));
}

TEST_F(PrncEx, MergeAddsThePairsOfAFileWithReplacement) {
    ASSERT_NO_FATAL_FAILURE(
        writeContainer(path("a.pxn"), "PrncEx", 100, "PRNC_EXPTNS", kTwoPairsPart1));
    ASSERT_NO_FATAL_FAILURE(
        writeContainer(path("voice.pxn"), "VoiceX", 100, "PRNC_EXPTNS", kTwoPairsPart1));
    add({{u"dr", u"doc"}, {u"zoo", u"zu"}});
    int count = -1;
    EXPECT_EQ(1, PrncEx_Merge(TestWidePath(path("a.pxn")), nullptr, 100, &count));
    // The count covers the pairs taken from the file, replaced ones included: "dr" gets a new
    // pronunciation and "St" is new, which makes 2, while the table grows by just one pair.
    EXPECT_EQ(2, count);
    EXPECT_EQ((Pairs{{u"dr", u"doctor"}, {u"St", u"saint"}, {u"zoo", u"zu"}}), tablePairs());
    // Version 0 accepts whatever version the file has, and the count may be null. The pairs are
    // already present, so the table stays at the three that the failure cases below expect.
    EXPECT_EQ(1, PrncEx_Merge(TestWidePath(path("voice.pxn")), "VoiceX", 0, nullptr));

    struct Case {
        const char *what;
        const char *file;
        const char *signature;
        unsigned version;
    } const failures[] = {
        {"missing file", "none.pxn", nullptr, 100},
        {"other version", "a.pxn", nullptr, 101},
        {"other signature", "voice.pxn", nullptr, 100},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.what);
        count = -1;
        EXPECT_EQ(0, PrncEx_Merge(TestWidePath(path(c.file)), c.signature, c.version, &count));
        // A failed merge still writes the count, as 0, so the -1 set beforehand must not survive.
        EXPECT_EQ(0, count);
        EXPECT_EQ(3, PrncEx_ItemCount());
    }
}

// ---------------------------------------------------------------------------
// Text files

TEST_F(PrncEx, ExportWritesTheTextFormat) {
    // Each pair tests a quoting rule: a comma, quotes that have to be doubled, and a leading space
    // that would be lost without quotes. The lines come out in table order, which puts " pad"
    // first, and no line end follows the last one.
    add({{u"dr", u"doctor"}, {u"a,b", u"x \"y\""}, {u" pad", u"z"}});
    ASSERT_EQ(1, PrncEx_Export(path("a.pnx").c_str(), 33));
    EXPECT_EQ("Vocalimbre!2.0\r\n\" pad\",z\r\n\"a,b\",\"x \"\"y\"\"\"\r\ndr,doctor",
              TestReadFile(path("a.pnx")));
    // Every encoding reads back to the same pairs.
    const Pairs all = tablePairs();
    for (int encoding : {1, 2, 4, 8, 16, 33, 36}) {
        SCOPED_TRACE(encoding);
        ASSERT_EQ(1, PrncEx_Export(path("b.pnx").c_str(), encoding));
        // The table already holds the expected pairs, so an import that did nothing would pass the
        // comparison if it were not emptied first.
        PrncEx_RemoveAll();
        EXPECT_EQ(1, PrncEx_Import(path("b.pnx").c_str()));
        EXPECT_EQ(all, tablePairs());
    }
}

TEST_F(PrncEx, ImportReadsPairLinesAndSkipsOthers) {
    add({{u"old", u"gone"}});
    PrncEx_ClearChangeFlag();
    ASSERT_TRUE(TestWriteFile(path("a.pnx"),
                              "Vocalimbre!2.0\nDr,doctor\n\none field\na,b,c\n\"x,y\",ex why\n"
                              "dr,twice\r\n"));
    // The file mixes LF and CRLF line ends. The empty line, the line with one field and the one
    // with three are passed over, while the quoted comma in "x,y" does not split its field, which
    // leaves three pairs.
    EXPECT_EQ(1, PrncEx_Import(path("a.pnx").c_str()));
    // The table is replaced; case variants are pairs of their own.
    EXPECT_EQ((Pairs{{u"Dr", u"doctor"}, {u"dr", u"twice"}, {u"x,y", u"ex why"}}), tablePairs());
    EXPECT_EQ(1, PrncEx_IsChanged());
    // A file with the header only empties the table.
    PrncEx_ClearChangeFlag();
    ASSERT_TRUE(TestWriteFile(path("b.pnx"), "Vocalimbre!2.0"));
    EXPECT_EQ(1, PrncEx_Import(path("b.pnx").c_str()));
    EXPECT_EQ(0, PrncEx_ItemCount());
    EXPECT_EQ(1, PrncEx_IsChanged());
}

// An import takes effect as a whole or not at all. In the last case "dr,doctor" is read before the
// line of four fields stops the import, yet it must not reach the table. A line of three fields,
// by contrast, is merely skipped, as the test above shows.
TEST_F(PrncEx, FailedImportLeavesTheTableAsItWas) {
    struct Case {
        const char *what;
        std::string bytes;
    } const cases[] = {
        {"empty file", ""},
        {"header without '!'", "Vocalimbre 2.0\ndr,doctor\n"},
        {"header of version 1.0", "Vocalimbre!1.0\ndr,doctor\n"},
        {"header word in another case", "vocalimbre!2.0\ndr,doctor\n"},
        {"header with three fields", "Vocalimbre!2.0!x\ndr,doctor\n"},
        {"header of another format", "Grovinex!2.0\ndr,doctor\n"},
        {"a line that cannot be split", "Vocalimbre!2.0\ndr,doctor\na,b,c,d\nst,saint\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        ASSERT_NO_FATAL_FAILURE(add({{u"keep", u"kept"}}));
        // Adding "keep" has set the change flag; it is cleared so that the check after the import
        // can tell whether the failed import touched it.
        PrncEx_ClearChangeFlag();
        ASSERT_TRUE(TestWriteFile(path("a.pnx"), c.bytes));
        EXPECT_EQ(0, PrncEx_Import(path("a.pnx").c_str()));
        EXPECT_EQ((Pairs{{u"keep", u"kept"}}), tablePairs());
        EXPECT_EQ(0, PrncEx_IsChanged());
    }
    EXPECT_EQ(0, PrncEx_Import(path("none.pnx").c_str()));
    EXPECT_EQ(0, PrncEx_Import(nullptr));
    EXPECT_EQ(1, PrncEx_ItemCount());
}

TEST_F(PrncEx, FailedExportReportsFailure) {
    add({{u"dr", u"doctor"}});
    // The folder "none" does not exist, and the export does not create it.
    EXPECT_EQ(0, PrncEx_Export(path("none/a.pnx").c_str(), 1));
    EXPECT_EQ(0, PrncEx_Export(nullptr, 1));
    // The buffered text reaches the file only at its close.
    PlatFile_InjectFault(kPlatFileOpClose, 1, EIO);
    EXPECT_EQ(0, PrncEx_Export(path("a.pnx").c_str(), 33));
    PlatFile_ClearFaults();
    // A pair longer than a line.
    add({{std::u16string(1100, u'w'), u"long"}});
    // The word of 1100 units is refused as a whole, and the export reports failure rather than
    // writing a shortened pair.
    EXPECT_EQ(0, PrncEx_Export(path("b.pnx").c_str(), 33));
}

}  // namespace
