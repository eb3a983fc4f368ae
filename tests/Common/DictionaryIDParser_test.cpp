// Tests of the dictionary id parser: longest multi-word matches, the case
// preferences of the best entry, the continuation marks of trailing items,
// and its binding to the loaded vocabulary.
#include "Common/DictionaryIDParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/TVXDictManFile.h"
#include "store/TVXDictManWords.h"
#include "tests/Common/CommonVocab.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// The id of an exact entry of the main (or user) dictionary, 0 when absent.
int idOf(const std::u16string &word, bool main = true) {
    // A negative index is the only sign of a miss used here, so an absent word gives 0, the same
    // value a parsed item carries when it matched no entry.
    TVXDictInfo *h = main ? TVXDictMan_GetMainDict() : TVXDictMan_GetUserDict();
    int index = -1;
    TVXDict_FindItemWord(h, TestWide(word), &index, 1);
    return index >= 0 ? (int)TVXDict_GetIDOfItem(h, index) : 0;
}

// Each test gets a freshly written vocabulary, loaded into process-wide state. The entries form
// groups the cases lean on: "ice", "ice cream" and "ice cream cone" nest, bat/BAT and
// Polish/polish differ only by case, NASA has no lower-case twin, and WHO is in the main
// dictionary while Who is in the user one. Adding an entry that begins with "truck" or "ice" would
// change expected matches and marks.
class DictionaryIDParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion inside the helper only returns from the helper; the wrapper makes it
        // end SetUp as well, so no test body runs on a half-loaded vocabulary.
        ASSERT_NO_FATAL_FAILURE(CommonLoadVocabulary(m_folder.path(),
                                                     {{u"ice", 10, false},
                                                      {u"ice cream", 10, false},
                                                      {u"ice cream cone", 10, false},
                                                      {u"truck", 10, false},
                                                      {u"WHO", 10, false},
                                                      {u"bat", 10, false},
                                                      {u"BAT", 10, false},
                                                      {u"Polish", 10, false},
                                                      {u"polish", 10, false},
                                                      {u"NASA", 10, false}},
                                                     {u"Who", u"zebra"}));
    }
    // GoogleTest runs TearDown even when SetUp failed fatally, so a partly completed load is
    // unloaded too.
    void TearDown() override { TVXDictMan_Unload(); }

    // The items as "text=id/exact/continues" separated by spaces; the id
    // shown as the entry's text ("-" for 0).
    static std::string items(CDictionaryIDParser &parser, const std::u16string &text,
                             bool main = true) {
        std::string out;
        // start and end are offsets in the text that was parsed, end being exclusive, so text must
        // be the very string given to the last Parse. The flag main must likewise agree with the
        // dictionary chosen at Init, or ids are looked up in the wrong one.
        for (int i = 0; i < parser.GetSize(); ++i) {
            const DictIDItem &item = parser[i];
            std::u16string run = text.substr(item.start, item.end - item.start);
            std::string id = "-";
            TVXDictInfo *h = main ? TVXDictMan_GetMainDict() : TVXDictMan_GetUserDict();
            if (item.id != 0) {
                // Finds the text by scanning for the id, since an id is not an index. An id that
                // no entry carries leaves "-", just as id 0 does.
                for (int k = 0; k < TVXDict_GetItemCount(h); ++k)
                    if ((int)TVXDict_GetIDOfItem(h, k) == item.id)
                        id = CommonNarrow(TVXDict_GetWStringOfItem(h, k));
            }
            out += (out.empty() ? "" : " ") + CommonNarrow(TestWide(run)) + "=" + id + "/" +
                   std::to_string(item.exact) + "/" + std::to_string(item.continues);
        }
        return out;
    }

    TestTempFolder m_folder;
};

struct ParseCase {
    const char *what;
    std::u16string text;
    const char *expected;
};

// One parser serves all cases in turn, so each Parse must also replace the items of the case
// before. In "truck ice" the lookup of the two words together fails after "truck" alone matched,
// which leaves truck with exact 0; "ice" ends the text, no longer lookup follows, and it keeps 1.
TEST_F(DictionaryIDParserTest, TakesTheLongestEntryAtEachWord) {
    CDictionaryIDParser parser;
    ASSERT_EQ(1, parser.Init(1));
    // Fifty units is one more than the longest word that can match; the case below also shows that
    // parsing goes on with the next word.
    const std::u16string longWord(50, u'x');
    const ParseCase cases[] = {
        {"a two-word entry, then an unknown word", u"ice cream truck",
         "ice cream=ice cream/0/0 truck=truck/1/0"},
        {"three words", u"ice cream cone", "ice cream cone=ice cream cone/1/0"},
        {"an unknown word ends the phrase", u"ice zzz", "ice=ice/0/0 zzz=-/0/0"},
        {"the longer phrase's failed lookup clears exact", u"ice tea", "ice=ice/0/0 tea=-/0/0"},
        {"each item's exact flag is its last lookup's", u"truck ice",
         "truck=truck/0/0 ice=ice/1/0"},
        {"delimiters inside the phrase stand as written", u"ice  cream", "ice=ice/0/0 cream=-/0/0"},
        {"a trailing delimiter: the start of a longer entry", u"ice ", "ice=ice/1/1"},
        {"no trailing delimiter: no mark", u"ice", "ice=ice/1/0"},
        {"only the items from the first that may grow", u"truck ice cream ",
         "truck=truck/0/0 ice cream=ice cream/1/1"},
        {"nothing grows", u"truck truck ", "truck=truck/0/0 truck=truck/1/0"},
        {"who matches only its own spelling", u"Who", "Who=-/0/0"},
        {"a capitalised word takes the lower-case entry", u"Bat", "Bat=bat/0/0"},
        {"an exact spelling first", u"BAT Polish", "BAT=BAT/0/0 Polish=Polish/1/0"},
        {"any entry equal ignoring case last", u"nasa", "nasa=NASA/0/0"},
        {"a word longer than 49 units", longWord + u" ice",
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx=-/0/0 ice=ice/1/0"},
        {"delimiters only", u"  ,  ", ""},
        {"an empty text", u"", ""},
    };
    for (const ParseCase &c : cases) {
        ASSERT_EQ(1, parser.Parse(TestWide(c.text))) << c.what;
        EXPECT_EQ(c.expected, items(parser, c.text)) << c.what;
    }
}

// Init(0) binds the parser to the user dictionary, which holds "Who". The lower-case "who" still
// gets id 0, although other words, such as "nasa" for NASA, fall back to an entry that differs
// only by case.
TEST_F(DictionaryIDParserTest, WhoMatchesItsExactSpellingInTheUserDictionary) {
    CDictionaryIDParser parser;
    ASSERT_EQ(1, parser.Init(0));
    ASSERT_EQ(1, parser.Parse(TestWide(u"Who who zebra")));
    ASSERT_EQ(3, parser.GetSize());
    EXPECT_EQ(idOf(u"Who", false), parser[0].id);
    // idOf gives 0 for an absent word, so the equality above would also hold if both sides had
    // failed.
    EXPECT_NE(0, parser[0].id);
    EXPECT_EQ(0, parser[1].id);
    EXPECT_EQ(idOf(u"zebra", false), parser[2].id);
}

TEST_F(DictionaryIDParserTest, FindBestIndexEntryReportsMoreAndExact) {
    CDictionaryIDParser parser;
    ASSERT_EQ(1, parser.Init(1));
    ASSERT_EQ(1, parser.IsDictionaryValid());
    // No expected result is -2, so a value the call left unwritten would show up.
    int index = -2, more = -2, exact = -2;
    // "ICE CR" is no entry, hence index -1, but ignoring case it begins "ice cream", hence more 1.
    // A caller can thus go on adding words after a miss.
    ASSERT_EQ(1, parser.FindBestIndexEntry(TestWide(u"ICE CR"), &index, &more, &exact));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(1, more);
    EXPECT_EQ(0, exact);
    ASSERT_EQ(1, parser.FindBestIndexEntry(TestWide(u"zzz"), &index, &more, &exact));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(0, more);
    // The text and the index pointer are both required; a null for either one makes the call
    // return 0.
    EXPECT_EQ(0, parser.FindBestIndexEntry(nullptr, &index, &more, &exact));
    EXPECT_EQ(0, parser.FindBestIndexEntry(TestWide(u"ice"), nullptr, &more, &exact));
}

// The parser is initialised once only. Unloading makes it invalid and makes Parse fail, and
// loading the same files again makes it usable without a second Init.
TEST_F(DictionaryIDParserTest, FollowsTheVocabularyAcrossReloads) {
    CDictionaryIDParser parser;
    ASSERT_EQ(1, parser.Init(1));
    std::string vocab = m_folder.file("v.vxv");
    TVXDictMan_Unload();
    EXPECT_EQ(0, parser.IsDictionaryValid());
    EXPECT_EQ(0, parser.Parse(TestWide(u"ice cream")));
    EXPECT_EQ(0, parser.Parse(nullptr));
    ASSERT_EQ(0, TVXDictMan_Load(TestWidePath(vocab), TestWidePath(m_folder.path())));
    EXPECT_EQ(1, parser.IsDictionaryValid());
    ASSERT_EQ(1, parser.Parse(TestWide(u"ice cream")));
    ASSERT_EQ(1, parser.GetSize());
    EXPECT_EQ(idOf(u"ice cream"), parser[0].id);
    // A null text with a non-empty dictionary fails and leaves no items.
    EXPECT_EQ(0, parser.Parse(nullptr));
    // The parse before the failed one left one item, so a size of 0 shows that failure clears old
    // results.
    EXPECT_EQ(0, parser.GetSize());
}

TEST_F(DictionaryIDParserTest, AnItemOutsideTheParseIsAZeroRecord) {
    CDictionaryIDParser parser;
    ASSERT_EQ(1, parser.Init(1));
    ASSERT_EQ(1, parser.Parse(TestWide(u"truck")));
    // The parse gives one item, so 1 is the first index past the end and -1 lies before the start.
    // Both yield a zero record, so a caller that needs to tell it from a real item has to check
    // GetSize.
    const DictIDItem &outside = parser.GetAt(1);
    EXPECT_EQ(0, outside.id);
    EXPECT_EQ(0, outside.end);
    EXPECT_EQ(0, parser.GetAt(-1).start);
    EXPECT_EQ(5, parser.GetAt(0).end);
}

TEST(DictionaryIDParserEmpty, AnEmptyDictionaryGivesNoItemsAlsoForNoText) {
    TestTempFolder folder;
    ASSERT_NO_FATAL_FAILURE(CommonLoadVocabulary(folder.path(), {{u"ice", 1, false}}, {}));
    CDictionaryIDParser parser;
    ASSERT_EQ(1, parser.Init(0));  // the empty user dictionary
    EXPECT_EQ(1, parser.Parse(TestWide(u"ice cream")));
    EXPECT_EQ(0, parser.GetSize());
    // With an empty dictionary a null text succeeds, while with a non-empty one it fails.
    EXPECT_EQ(1, parser.Parse(nullptr));
    TVXDictMan_Unload();
    // Created after the unload, so Init finds no vocabulary and the calls after it return 0 as
    // well.
    CDictionaryIDParser unbound;
    EXPECT_EQ(0, unbound.Init(1));
    EXPECT_EQ(0, unbound.IsDictionaryValid());
    EXPECT_EQ(0, unbound.Parse(TestWide(u"ice")));
}

TEST(DictionaryIDParserLetters, TellsLettersInTheCLocale) {
    const struct {
        unsigned short ch;
        int letter;
    } cases[] = {{'a', 1}, {'Z', 1}, {'1', 0}, {' ', 0}, {'-', 0}, {0, 0}};
    // The failure message shows ch as a number, which also identifies the space and the zero unit.
    for (const auto &c : cases) EXPECT_EQ(c.letter, CDictionaryIDParser::IsLetter(c.ch)) << c.ch;
}

}  // namespace
