// Tests of the dictionary store (store/TVXDict.cpp): ids handed out to new
// words, items that stay with their words as the pool order moves, flags
// and frequencies in main and user dictionaries, lookups and the prefix
// comparison, phonetic keys by language, usage examples, the descriptive
// fields, and the DICTIONARY stream with the word pool stream (byte forms,
// round trips, damaged streams, counts that disagree, failed writes and
// exhausted memory).
#include "store/TVXDict.h"

#include <errno.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/IdStrPl.h"
#include "MapCommon/PList.h"
#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestFault.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

namespace {

// Keeps one output character per UTF-16 unit, so anything outside ASCII becomes a question mark:
// the word "élève" is shown as "?l?ve". Good for trace labels and dumps, but two different
// accented words can come out alike, so compare UTF-16 text where accents matter.
std::string narrow(const std::u16string &text) {
    std::string s;
    for (char16_t c : text) s.push_back(c < 0x80 ? (char)c : '?');
    return s;
}

// Turns a null result into visible text, so a getter that returns null gives a readable mismatch
// instead of a read through a null pointer. Tests that expect null compare the pointer itself.
std::u16string textOr(const unsigned short *text, const char16_t *none = u"<null>") {
    return text != nullptr ? TestText(text) : std::u16string(none);
}

// A dictionary owned by the test.
struct Dict {
    // The initializer runs before either constructor's body, so h already holds the new handle
    // when the user flag is set.
    TVXDictInfo *h = TVXDict_CreateNewDictHandle();
    Dict() = default;
    explicit Dict(bool user) {
        // The flag is set while the dictionary is still empty, so the first word inserted already
        // gets an id with bit 31 set.
        if (user) TVXDict_SetIsUserDict(h, 1);
    }
    ~Dict() { TVXDict_DisposeDictHandle(&h); }
    // The destructor disposes the handle, so a copy would dispose the same handle a second time.
    Dict(const Dict &) = delete;
    Dict &operator=(const Dict &) = delete;

    // Inserts with a new id; the item index, or -1.
    int add(const std::u16string &word) {
        int index = -1;
        // A word that is already there also counts as success and gives its existing index. Items
        // are kept in word order, so a returned index holds just until the next insertion or
        // removal; keep the id when a word must be found again later.
        return TVXDict_InsertItem(h, TestUnits(word).data(), &index, nullptr) ? index : -1;
    }
    // Looks the word up case-sensitively. The return value is not needed: a search without a match
    // still succeeds and sets index to -1, which is what callers get for a missing word.
    int indexOf(const std::u16string &word) {
        int index = -1;
        TVXDict_FindItemWord(h, TestUnits(word).data(), &index, 1);
        return index;
    }
    std::u16string word(int i) { return textOr(TVXDict_GetWStringOfItem(h, i)); }
    // For a missing word indexOf gives -1, and the id of an index out of range is 0, so 0 here
    // means the word is not in the dictionary.
    unsigned id(const std::u16string &w) { return TVXDict_GetIDOfItem(h, indexOf(w)); }
};

// The dictionary as "word:baseFreq" in item order.
std::string dump(TVXDictInfo *h) {
    // Each entry ends with a space, the last one too, so expected strings in the tests must end
    // with a space as well.
    std::string out;
    for (int i = 0; i < TVXDict_GetItemCount(h); ++i) {
        out += narrow(textOr(TVXDict_GetWStringOfItem(h, i))) + ":" +
               std::to_string(TVXDict_GetBaseFreqOfItem(h, i)) + " ";
    }
    return out;
}

// A key fills four bytes and has no terminator when all four are used, so the length is bounded
// here. Bytes after an early zero are dropped: the key bytes A, P, 0, Z come back as "AP". The
// stream tests compare raw bytes for that reason.
std::string keyOf(const char *key) {
    return key != nullptr ? std::string(key, strnlen(key, 4)) : "<null>";
}

// Low byte first: 0x1234 gives the bytes 0x34, 0x12.
std::string le16(unsigned v) { return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF)}; }

// One DICTIONARY record.
std::string record(const char key[4], unsigned baseFreq, unsigned char flags) {
    // Seven bytes: four of key, two of base frequency, one of flags. The key is taken by count and
    // not as a C string, so zero bytes inside it are kept. There is no place for the user
    // frequency.
    return std::string(key, 4) + le16(baseFreq) + std::string(1, (char)flags);
}

// Zero means success here, while the reading side returns 1 for success. The check is a non-fatal
// one because a fatal assertion cannot be used in a function that returns a value.
std::string serialized(TVXDictInfo *h) {
    CFSStreamBuffer buffer;
    EXPECT_EQ(0, TVXDict_SerializeDictionary(buffer, h));
    return TestBufferBytes(buffer);
}

// Returns 1 when the bytes were accepted and 0 when not; the result is left to the caller, since
// the damaged streams are meant to fail.
int deserialize(TVXDictInfo *h, const std::string &bytes) {
    CFSStreamBuffer buffer;
    TestFillBuffer(buffer, bytes);
    return TVXDict_DeserializeDictionary(buffer, h);
}

// ---------------------------------------------------------------------------
// Words, ids and items

TEST(TVXDict, NewIdsAreTheHighestPlusOne) {
    // Main dictionaries count from 1. User dictionaries count the same way with bit 31 set, so
    // their first id is 0x80000001 and ids of the two kinds cannot collide.
    struct Case {
        bool user;
        unsigned first, second;
    } cases[] = {
        {false, 1u, 2u},
        {true, 0x80000001u, 0x80000002u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user ? "user" : "main");
        Dict d(c.user);
        ASSERT_NE(nullptr, d.h);
        EXPECT_EQ(1, TVXDict_IsMutable(d.h));
        EXPECT_EQ(1, TVXDict_IsEmpty(d.h));
        EXPECT_EQ(0, d.add(u"pear"));
        // "apple" sorts before "pear", so it takes index 0 too and moves "pear" to index 1. The
        // ids keep the order of insertion, which is why "pear" still has the first one.
        EXPECT_EQ(0, d.add(u"apple"));
        EXPECT_EQ(c.first, d.id(u"pear"));
        EXPECT_EQ(c.second, d.id(u"apple"));

        // A word already there: success, its index, existed, nothing added.
        int index = -1, existed = 0;
        EXPECT_EQ(1, TVXDict_InsertItem(d.h, TestUnits(u"pear").data(), &index, &existed));
        EXPECT_EQ(1, index);
        EXPECT_EQ(1, existed);
        EXPECT_EQ(2, TVXDict_GetItemCount(d.h));
        EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
    }
}

TEST(TVXDict, InsertAfterRemovingTheNewestWord) {
    // The pool counts its ids; after the word with the highest id goes, the
    // next word must still get the highest id in use plus 1.
    Dict d(true);
    d.add(u"one");
    d.add(u"two");
    d.add(u"three");
    // The three words hold 0x80000001 to 0x80000003. With the last one gone the highest id in use
    // is 0x80000002, so "four" receives 0x80000003 again and "five" the one after it.
    ASSERT_EQ(1, TVXDict_RemoveItemByID(d.h, 0x80000003u));
    ASSERT_GE(d.add(u"four"), 0);
    EXPECT_EQ(0x80000003u, d.id(u"four"));
    ASSERT_GE(d.add(u"five"), 0);
    EXPECT_EQ(0x80000004u, d.id(u"five"));
    EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
}

TEST(TVXDict, ItemsStayWithTheirWordsAsTheOrderMoves) {
    Dict d;
    const std::u16string words[] = {u"pear", u"Apple", u"banana", u"apple", u"cherry"};
    for (const std::u16string &w : words) {
        int i = d.add(w);
        ASSERT_GE(i, 0);
        // The frequency is derived from the word's length, so a record that ends up beside the
        // wrong word shows in the dump: "pear" must carry 104, "apple" 105 and "banana" 106.
        ASSERT_EQ(1, TVXDict_SetBaseFreqToItem(d.h, i, (unsigned short)(100 + w.size())));
    }
    // The order ignores case first and then puts the capital form ahead, hence "Apple" before
    // "apple". "pear" was inserted first and has been moved to the end by the later words.
    EXPECT_EQ("Apple:105 apple:105 banana:106 cherry:106 pear:104 ", dump(d.h));
    // Removing shifts the later items down and inserting "Aa" at 0 shifts the others up, so both
    // directions are covered. The new item must start at frequency 0 and not take over the record
    // of "banana".
    ASSERT_EQ(1, TVXDict_RemoveItem(d.h, d.indexOf(u"banana")));
    ASSERT_EQ(0, d.add(u"Aa"));
    EXPECT_EQ("Aa:0 Apple:105 apple:105 cherry:106 pear:104 ", dump(d.h));
    // Ids did not move with the indexes.
    EXPECT_EQ(u"pear", textOr(TVXDict_GetWStringByID(d.h, 1)));
    // The five words took ids 1 to 5. Removing "banana", id 3, leaves 5 as the highest, so "Aa"
    // gets 6; the gap at 3 is not filled.
    EXPECT_EQ(u"Aa", textOr(TVXDict_GetWStringByID(d.h, 6)));
    EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
}

TEST(TVXDict, InsertWithGivenIds) {
    // The columns after the id are the expected return value and the four outputs. Each case
    // starts from a dictionary that holds just "fig" under id 5, or 0x80000005 in a user
    // dictionary, at index 0; "kiwi" sorts after it and lands at index 1 when accepted.
    struct Case {
        const char *what;
        bool user, immutable;
        std::u16string word;
        unsigned id;
        int rc;
        unsigned idOut;
        int idUsed, wordExisted, index;
    } cases[] = {
        {"new word", false, false, u"kiwi", 9, 1, 9, 0, 0, 1},
        {"id 0", false, false, u"kiwi", 0, 0, 0, 0, 0, -1},
        {"immutable", false, true, u"kiwi", 9, 0, 0, 0, 0, -1},
        {"id used by another word", false, false, u"kiwi", 5, 0, 5, 1, 0, -1},
        {"word with this very id", false, false, u"fig", 5, 1, 5, 1, 1, 0},
        {"word under another id", false, false, u"fig", 9, 0, 5, 0, 1, 0},
        {"user id without bit 31", true, false, u"kiwi", 9, 0, 0, 0, 0, -1},
        {"user id", true, false, u"kiwi", 0x80000009u, 1, 0x80000009u, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dict d(c.user);
        ASSERT_EQ(1,
                  TVXDict_InsertItemWithID(d.h, TestUnits(u"fig").data(), c.user ? 0x80000005u : 5u,
                                           nullptr, nullptr, nullptr, nullptr));
        // Done after "fig" is in, because an immutable dictionary would refuse that insertion as
        // well.
        if (c.immutable) TVXDict_SetMutable(d.h, 0);
        // None of the expected outputs is 77, so a value left at 77 shows that the call did not
        // write it. Refused calls must fill in the outputs too.
        unsigned idOut = 77;
        int idUsed = 77, wordExisted = 77, index = 77;
        EXPECT_EQ(c.rc, TVXDict_InsertItemWithID(d.h, TestUnits(c.word).data(), c.id, &idOut,
                                                 &idUsed, &wordExisted, &index));
        EXPECT_EQ(c.idOut, idOut);
        EXPECT_EQ(c.idUsed, idUsed);
        EXPECT_EQ(c.wordExisted, wordExisted);
        EXPECT_EQ(c.index, index);
        // The count rises to 2 just when a new word was accepted. Inserting "fig" under its own id
        // 5 succeeds as well, but adds nothing.
        EXPECT_EQ(c.rc == 1 && !c.wordExisted ? 2 : 1, TVXDict_GetItemCount(d.h));
        EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
    }
}

TEST(TVXDict, NewItemRecord) {
    Dict user(true);
    // The language has to be set before the word is added, because the phonetic key is made at
    // insertion from the dictionary's language. The French word below shows it: its key ends in V,
    // where the English rules would give F.
    ASSERT_EQ(1, TVXDict_SetLanguage(user.h, TestUnits(u"USEnglish").data()));
    int i = user.add(u"Smith");
    EXPECT_EQ("SM0", keyOf(TVXDict_GetMetaphoneOfItem(user.h, i)));
    EXPECT_EQ(0, TVXDict_GetBaseFreqOfItem(user.h, i));
    EXPECT_EQ(0, TVXDict_GetUserFreqOfItem(user.h, i));
    // A new item in a user dictionary starts with the vocabulary bit set, while the same step in
    // the main dictionary below leaves the flags at 0.
    EXPECT_EQ(kTVXDictFlagInVocab, TVXDict_GetFlagsOfItem(user.h, i));
    EXPECT_EQ(1, TVXDict_IsItemUpCase(user.h, i));
    EXPECT_EQ(1, TVXDict_IsChanged(user.h));

    Dict main;
    ASSERT_EQ(1, TVXDict_SetLanguage(main.h, TestUnits(u"EurFrench").data()));
    i = main.add(u"\u00e9l\u00e8ve");
    EXPECT_EQ("ELV", keyOf(TVXDict_GetMetaphoneOfItem(main.h, i)));
    EXPECT_EQ(0, TVXDict_GetFlagsOfItem(main.h, i));
    EXPECT_EQ(0, TVXDict_IsItemUpCase(main.h, i));
}

TEST(TVXDict, GrowthFailureLeavesWordsAndItemsInStep) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    Dict d;
    // Exactly one growth step of records is in use.
    for (int n = 0; n < kTVXDictGrowItems; ++n) {
        // Builds distinct words such as "wAa" for n = 0 and "wBb" for n = 27. All of them start
        // with w, so "aaa", inserted at the end of the test, must come out at index 0.
        ASSERT_GE(d.add(u"w" + std::u16string(1, (char16_t)(u'A' + n / 26)) +
                        std::u16string(1, (char16_t)(u'a' + n % 26))),
                  0);
    }
    // Converted ahead of time, because building the vector needs memory itself and would fail
    // inside the block below.
    std::vector<unsigned short> word = TestUnits(u"aaa");
    Bbg_Init();  // the trace client's set-up allocates; run it beforehand
    {
        // The block limits the shortage to the two insertions. The checks after it may allocate
        // again, as may the final insertion that shows the dictionary still works.
        TestNoMemory noMemory;
        int index = 5, existed = 5;
        EXPECT_EQ(0, TVXDict_InsertItem(d.h, word.data(), &index, &existed));
        EXPECT_EQ(-1, index);
        EXPECT_EQ(
            0, TVXDict_InsertItemWithID(d.h, word.data(), 500, nullptr, nullptr, nullptr, nullptr));
    }
    // The items and the pool are separate lists that correspond by index, so a failed insertion
    // has to leave both at the old count. If one of them kept the new word, every later item would
    // be paired with the wrong word.
    EXPECT_EQ(kTVXDictGrowItems, TVXDict_GetItemCount(d.h));
    EXPECT_EQ(kTVXDictGrowItems, IdStrPl_GetItemCount(TVXDict_GetWordPool(d.h)));
    EXPECT_EQ(0, TVXDict_IsInDictionary(d.h, word.data()));
    EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
    EXPECT_EQ(0, d.add(u"aaa"));
    EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
}

TEST(TVXDict, RemoveItemTakesWordItemAndExample) {
    Dict d;
    d.add(u"a");
    d.add(u"b");
    d.add(u"c");
    std::vector<unsigned short> text = TestUnits(u"a b c");
    ASSERT_EQ(1, TVXDict_SetExampleToID(d.h, 2, text.data()));
    // Setting up the words and the example marked the dictionary as changed. Clearing the mark
    // here lets the check below prove that the three refused removals, two by bad index and one by
    // unknown id, mark nothing.
    TVXDict_ClearChangeFlag(d.h);
    EXPECT_EQ(0, TVXDict_RemoveItem(d.h, 3));
    EXPECT_EQ(0, TVXDict_RemoveItem(d.h, -1));
    EXPECT_EQ(0, TVXDict_RemoveItemByID(d.h, 9));
    EXPECT_EQ(0, TVXDict_IsChanged(d.h));

    // Index 1 is "b", which holds id 2. Examples are filed by id, so the removal has to look up
    // the id of the item to take the example away with it.
    ASSERT_EQ(1, TVXDict_RemoveItem(d.h, 1));
    EXPECT_EQ(2, TVXDict_GetItemCount(d.h));
    EXPECT_EQ(-1, d.indexOf(u"b"));
    EXPECT_EQ(nullptr, TVXDict_GetExampleByID(d.h, 2));
    EXPECT_EQ(1, TVXDict_IsChanged(d.h));

    ASSERT_EQ(1, TVXDict_RemoveAll(d.h));
    EXPECT_EQ(1, TVXDict_IsEmpty(d.h));
    EXPECT_EQ(0, IdStrPl_GetItemCount(TVXDict_GetWordPool(d.h)));
    EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
}

TEST(TVXDict, ImmutableDictionaryRefusesChanges) {
    Dict d;
    d.add(u"word");
    std::vector<unsigned short> text = TestUnits(u"text");
    // The word is added first and the change mark cleared last, so everything after this point is
    // due to the refused calls. Making the dictionary immutable must reach its word pool as well,
    // which the next check confirms.
    TVXDict_SetMutable(d.h, 0);
    TVXDict_ClearChangeFlag(d.h);
    EXPECT_EQ(0, IdStrPl_IsMutable(TVXDict_GetWordPool(d.h)));

    // The calls are made while this array is being initialized, one after the other in the order
    // written. The single check of the change mark and the dump after the loop therefore cover all
    // of them together.
    struct Case {
        const char *what;
        int rc;
    } refused[] = {
        {"insert", TVXDict_InsertItem(d.h, text.data(), nullptr, nullptr)},
        {"insert with id",
         TVXDict_InsertItemWithID(d.h, text.data(), 7, nullptr, nullptr, nullptr, nullptr)},
        {"remove", TVXDict_RemoveItem(d.h, 0)},
        {"remove all", TVXDict_RemoveAll(d.h)},
        {"language", TVXDict_SetLanguage(d.h, text.data())},
        {"short description", TVXDict_SetShortDesc(d.h, text.data())},
        {"long description", TVXDict_SetLongDesc(d.h, text.data())},
        {"revision", TVXDict_SetRevisionNum(d.h, 3)},
        {"filler", TVXDict_SetFillerToItem(d.h, 0, 1)},
        {"spelling", TVXDict_SetIsItemSpelling(d.h, 0, 1)},
        {"deleted", TVXDict_SetIsItemDeleted(d.h, 0, 1)},
        {"clear spelling", TVXDict_ClearSpellingOfAllItems(d.h)},
        {"example", TVXDict_SetExampleToID(d.h, 1, text.data())},
        {"clear examples", TVXDict_ClearAllExamples(d.h)},
    };
    for (const Case &c : refused) EXPECT_EQ(0, c.rc) << c.what;
    EXPECT_EQ(0, TVXDict_IsChanged(d.h));
    EXPECT_EQ("word:0 ", dump(d.h));

    // Temporary marks, base frequency and the template flag still change.
    EXPECT_EQ(1, TVXDict_SetItemToCurVocab(d.h, 0, 1));
    EXPECT_EQ(1, TVXDict_SetItemToCurTopic(d.h, 0, 1));
    EXPECT_EQ(0, TVXDict_IsChanged(d.h));
    // Vocabulary and topic marks have a change flag of their own, so setting them does not make
    // the dictionary look as if it needed saving.
    EXPECT_EQ(1, TVXDict_IsTmpFlgChanged(d.h));
    EXPECT_EQ(1, TVXDict_SetBaseFreqToItem(d.h, 0, 9));
    EXPECT_EQ(1, TVXDict_IsChanged(d.h));
}

TEST(TVXDict, NullHandleAndBadIndexes) {
    Dict d;
    d.add(u"only");
    std::vector<unsigned short> key = TestUnits(u"o");
    int index = 5;
    // The null handle is run first, then a dictionary with one word. Indexes -1 and 1 lie just
    // outside its single valid index 0, so both ends of the range check are exercised.
    for (TVXDictInfo *h : {static_cast<TVXDictInfo *>(nullptr), d.h}) {
        for (int i : {-1, 1}) {
            SCOPED_TRACE(std::string(h ? "handle" : "null") + " index " + std::to_string(i));
            EXPECT_EQ(nullptr, TVXDict_GetWStringOfItem(h, i));
            EXPECT_EQ(0u, TVXDict_GetIDOfItem(h, i));
            EXPECT_EQ(nullptr, TVXDict_GetMetaphoneOfItem(h, i));
            EXPECT_EQ(0, TVXDict_SetMetaphoneOfItem(h, i, "ABCD"));
            EXPECT_EQ(0, TVXDict_GetBaseFreqOfItem(h, i));
            EXPECT_EQ(0, TVXDict_SetBaseFreqToItem(h, i, 1));
            EXPECT_EQ(0, TVXDict_GetFlagsOfItem(h, i));
            EXPECT_EQ(0, TVXDict_SetItemToCurVocab(h, i, 1));
            EXPECT_EQ(0, TVXDict_IsItemUpCase(h, i));
            EXPECT_EQ(-1, TVXDict_GetItemAt(h, i));
            EXPECT_EQ(-1, TVXDict_GetPreviousItemOfItem(h, i));
            // 0x7FFFFFFF is the answer when no comparison is possible. It is kept apart from -1, 0
            // and 1, so a caller testing for equality cannot take a bad index for a match.
            EXPECT_EQ(0x7FFFFFFF, TVXDict_ItemCompStrL(h, i, key.data(), 1));
            EXPECT_EQ(nullptr, TVXDict_GetExampleByItem(h, i));
        }
    }
    EXPECT_EQ(1, TVXDict_IsEmpty(nullptr));
    EXPECT_EQ(0, TVXDict_GetItemCount(nullptr));
    EXPECT_EQ(0, TVXDict_FindItem(nullptr, key.data(), &index));
    EXPECT_EQ(0, TVXDict_InsertItem(nullptr, key.data(), &index, nullptr));
    // index still held 5 before the two calls on a null handle; it must end at -1, so that a
    // caller who ignores the return value does not use an old index.
    EXPECT_EQ(-1, index);
    EXPECT_EQ(0, TVXDict_SetIsUserDict(nullptr, 1));
    // Disposal accepts both a null pointer and a pointer to a null handle.
    TVXDict_DisposeDictHandle(nullptr);
    TVXDictInfo *none = nullptr;
    TVXDict_DisposeDictHandle(&none);
}

// ---------------------------------------------------------------------------
// Flags and frequencies

TEST(TVXDict, FlagSetters) {
    using Setter = int (*)(TVXDictInfo *, int, int);
    // temporary tells which change flag the setter raises: the vocabulary and topic bits raise the
    // one for temporary flags, the other three the one for the dictionary itself.
    struct Case {
        const char *what;
        Setter set;
        int (*get)(TVXDictInfo *, int);
        unsigned char bit;
        bool temporary;
    } cases[] = {
        {"in vocabulary", TVXDict_SetItemToCurVocab, TVXDict_IsItemInCurVocab, 0x04, true},
        {"in topic", TVXDict_SetItemToCurTopic, TVXDict_IsItemInCurTopic, 0x08, true},
        {"filler", TVXDict_SetFillerToItem, TVXDict_IsItemFiller, 0x02, false},
        {"spelling", TVXDict_SetIsItemSpelling, TVXDict_IsItemSpelling, 0x10, false},
        {"deleted", TVXDict_SetIsItemDeleted, TVXDict_IsItemDeleted, 0x20, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dict d;
        d.add(u"x");
        // Adding the word raised the change mark, so it is cleared before the setter runs. The
        // mark for temporary flags needs no clearing yet: an insertion does not raise it, as the
        // filler, spelling and deleted cases expect it to be 0 below.
        TVXDict_ClearChangeFlag(d.h);
        ASSERT_EQ(1, c.set(d.h, 0, 1));
        EXPECT_EQ(c.bit, TVXDict_GetFlagsOfItem(d.h, 0));
        EXPECT_EQ(1, c.get(d.h, 0));
        EXPECT_EQ(c.temporary ? 0 : 1, TVXDict_IsChanged(d.h));
        EXPECT_EQ(c.temporary ? 1 : 0, TVXDict_IsTmpFlgChanged(d.h));

        // Setting what is there marks nothing.
        TVXDict_ClearChangeFlag(d.h);
        TVXDict_ClearTmpFlgChng(d.h);
        ASSERT_EQ(1, c.set(d.h, 0, 1));
        EXPECT_EQ(0, TVXDict_IsChanged(d.h));
        EXPECT_EQ(0, TVXDict_IsTmpFlgChanged(d.h));

        ASSERT_EQ(1, c.set(d.h, 0, 0));
        EXPECT_EQ(0, TVXDict_GetFlagsOfItem(d.h, 0));
        EXPECT_EQ(0, c.get(d.h, 0));
    }
}

TEST(TVXDict, UserDictionaryItemsAreInTheVocabularyUnlessSpelling) {
    Dict d(true);
    d.add(u"mine");
    // Bit 0x04 stays set whatever is asked.
    EXPECT_EQ(1, TVXDict_SetItemToCurVocab(d.h, 0, 0));
    // The setter reports success although the bit was to be cleared; in a user dictionary the
    // request is accepted without effect.
    EXPECT_EQ(kTVXDictFlagInVocab, TVXDict_GetFlagsOfItem(d.h, 0));
    EXPECT_EQ(1, TVXDict_IsItemInCurVocab(d.h, 0));
    EXPECT_EQ(1, TVXDict_SetUserFreqToItem(d.h, 0, 7));

    // The spelling flag takes the item out of the vocabulary even though bit 0x04 stays set. With
    // that its user frequency reads as 0 and cannot be set, but the 7 stored before is kept.
    ASSERT_EQ(1, TVXDict_SetIsItemSpelling(d.h, 0, 1));
    EXPECT_EQ(kTVXDictFlagInVocab | kTVXDictFlagSpelling, TVXDict_GetFlagsOfItem(d.h, 0));
    EXPECT_EQ(0, TVXDict_IsItemInCurVocab(d.h, 0));
    EXPECT_EQ(0, TVXDict_GetUserFreqOfItem(d.h, 0));
    EXPECT_EQ(0, TVXDict_SetUserFreqToItem(d.h, 0, 8));

    // ClearCurVocab touches the bit but not the answer.
    ASSERT_EQ(1, TVXDict_SetIsItemSpelling(d.h, 0, 0));
    ASSERT_EQ(1, TVXDict_ClearCurVocabOfAllItems(d.h));
    EXPECT_EQ(1, TVXDict_IsItemInCurVocab(d.h, 0));
    // The 7 from before is back once the spelling flag is gone, which also shows that the refused
    // 8 was not stored.
    EXPECT_EQ(7, TVXDict_GetUserFreqOfItem(d.h, 0));
}

TEST(TVXDict, UserFrequencyOnlyForItemsInTheVocabulary) {
    Dict d;
    d.add(u"a");
    d.add(u"b");
    ASSERT_EQ(1, TVXDict_SetItemToCurVocab(d.h, 0, 1));
    TVXDict_ClearChangeFlag(d.h);
    // Item 1 lacks the vocabulary bit, so the call is refused and must not mark the dictionary
    // either.
    EXPECT_EQ(0, TVXDict_SetUserFreqToItem(d.h, 1, 5));
    EXPECT_EQ(0, TVXDict_IsChanged(d.h));
    // 200 is above 127, so it also shows that the stored byte is read back as an unsigned value
    // and not as -56.
    ASSERT_EQ(1, TVXDict_SetUserFreqToItem(d.h, 0, 200));
    EXPECT_EQ(1, TVXDict_IsChanged(d.h));
    EXPECT_EQ(200, TVXDict_GetUserFreqOfItem(d.h, 0));

    // The stored byte is hidden while the item is out of the vocabulary.
    ASSERT_EQ(1, TVXDict_SetItemToCurVocab(d.h, 0, 0));
    EXPECT_EQ(0, TVXDict_GetUserFreqOfItem(d.h, 0));
    EXPECT_EQ(0, TVXDict_SetUserFreqToItem(d.h, 0, 9));
    ASSERT_EQ(1, TVXDict_SetItemToCurVocab(d.h, 0, 1));
    EXPECT_EQ(200, TVXDict_GetUserFreqOfItem(d.h, 0));
}

TEST(TVXDict, ClearingEveryItem) {
    // Item 0 starts with 0x04 + 0x08 + 0x10 + 0x02 = 0x1E, and each flagsAfter is that value less
    // the cleared bit: 0x1A without vocabulary, 0x16 without topic, 0x0E without spelling.
    // Clearing the user frequency alone leaves 0x1E.
    struct Case {
        const char *what;
        int (*clear)(TVXDictInfo *);
        unsigned char flagsAfter, freqAfter;
        bool changed, tmpChanged;
    } cases[] = {
        // Item 0: flags 0x04 0x08 0x10 0x02, user frequency 3; item 1: 0x04, frequency 0.
        {"vocabulary", TVXDict_ClearCurVocabOfAllItems, 0x1A, 3, false, true},
        {"topic", TVXDict_ClearCurTopicOfAllItems, 0x16, 3, false, true},
        {"user frequency", TVXDict_ClearUserFreqOfAllItems, 0x1E, 0, true, false},
        {"spelling", TVXDict_ClearSpellingOfAllItems, 0x0E, 3, true, false},
        {"frequency and vocabulary", TVXDict_ClearUserFreqAndVocab, 0x1A, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dict d;
        d.add(u"a");
        d.add(u"b");
        TVXDict_SetItemToCurVocab(d.h, 0, 1);
        TVXDict_SetItemToCurTopic(d.h, 0, 1);
        TVXDict_SetIsItemSpelling(d.h, 0, 1);
        TVXDict_SetFillerToItem(d.h, 0, 1);
        // Has to follow the vocabulary mark, since the frequency of an item outside the vocabulary
        // cannot be set. The spelling flag set before it does not prevent this in a main
        // dictionary, unlike in a user dictionary.
        TVXDict_SetUserFreqToItem(d.h, 0, 3);
        TVXDict_SetItemToCurVocab(d.h, 1, 1);
        TVXDict_ClearChangeFlag(d.h);
        TVXDict_ClearTmpFlgChng(d.h);
        ASSERT_EQ(1, c.clear(d.h));
        EXPECT_EQ(c.flagsAfter, TVXDict_GetFlagsOfItem(d.h, 0));
        EXPECT_EQ(c.changed, TVXDict_IsChanged(d.h) != 0);
        EXPECT_EQ(c.tmpChanged, TVXDict_IsTmpFlgChanged(d.h) != 0);
        // Puts the vocabulary bit back before reading the frequency, which would otherwise read as
        // 0 whether or not it was cleared. That is how the vocabulary case can show that the 3
        // survived.
        TVXDict_SetItemToCurVocab(d.h, 0, 1);
        EXPECT_EQ(c.freqAfter, TVXDict_GetUserFreqOfItem(d.h, 0));
    }
    // Nothing with a user frequency: nothing marked.
    Dict d;
    d.add(u"a");
    TVXDict_SetItemToCurVocab(d.h, 0, 1);
    TVXDict_ClearChangeFlag(d.h);
    // With no user frequency to clear the call still succeeds, and it leaves the vocabulary bit
    // alone as well. In the table above item 0 had frequency 3 and lost both.
    ASSERT_EQ(1, TVXDict_ClearUserFreqAndVocab(d.h));
    EXPECT_EQ(kTVXDictFlagInVocab, TVXDict_GetFlagsOfItem(d.h, 0));
    EXPECT_EQ(0, TVXDict_IsChanged(d.h));
}

TEST(TVXDict, UserDictionarySwitchMarksEveryId) {
    Dict d;
    d.add(u"a");
    d.add(u"b");
    TVXDict_ClearChangeFlag(d.h);
    // Asking for the state the dictionary already has succeeds and marks nothing.
    EXPECT_EQ(1, TVXDict_SetIsUserDict(d.h, 0));
    EXPECT_EQ(0, TVXDict_IsChanged(d.h));

    ASSERT_EQ(1, TVXDict_SetIsUserDict(d.h, 1));
    EXPECT_EQ(1, TVXDict_IsUserDict(d.h));
    EXPECT_EQ(0x80000001u, d.id(u"a"));
    EXPECT_EQ(0x80000002u, d.id(u"b"));
    EXPECT_EQ(1, TVXDict_IsChanged(d.h));
    // Counting goes on from the highest marked id, 0x80000002. When the switch is undone below,
    // bit 31 is taken off every id again, so "c" becomes 3.
    EXPECT_EQ(0x80000003u, TVXDict_GetIDOfItem(d.h, d.add(u"c")));

    ASSERT_EQ(1, TVXDict_SetIsUserDict(d.h, 0));
    EXPECT_EQ(3u, d.id(u"c"));

    // A pool that refuses leaves the flag as it was.
    TVXDict_SetMutable(d.h, 0);
    EXPECT_EQ(0, TVXDict_SetIsUserDict(d.h, 1));
    EXPECT_EQ(0, TVXDict_IsUserDict(d.h));
    EXPECT_EQ(3u, d.id(u"c"));
}

// ---------------------------------------------------------------------------
// Order, ids and lookups

TEST(TVXDict, OrderAndIds) {
    Dict d;
    d.add(u"c");  // id 1
    d.add(u"a");  // id 2
    d.add(u"b");  // id 3
    // Each row gives a position in id order, the id found there and the index of its item in word
    // order. The words sort as a, b, c with ids 2, 3, 1, so position 0 is id 1, which is "c" at
    // index 2. Positions out of range give id 0 and item -1.
    struct Case {
        int k;
        unsigned id;
        int item;
    } byId[] = {{0, 1, 2}, {1, 2, 0}, {2, 3, 1}, {3, 0, -1}, {-1, 0, -1}};
    for (const Case &c : byId) {
        EXPECT_EQ(c.id, TVXDict_GetIDAt(d.h, c.k)) << c.k;
        EXPECT_EQ(c.item, TVXDict_GetItemInIDOrderAt(d.h, c.k)) << c.k;
    }
    int index = 9;
    EXPECT_EQ(1, TVXDict_FindItemByID(d.h, &index, 3));
    EXPECT_EQ(1, index);
    // An unknown id is a successful search with index -1, while id 0 or a missing output pointer
    // makes the call itself fail. Callers have to check both the return value and the index.
    EXPECT_EQ(1, TVXDict_FindItemByID(d.h, &index, 4));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(0, TVXDict_FindItemByID(d.h, &index, 0));
    EXPECT_EQ(0, TVXDict_FindItemByID(d.h, nullptr, 3));
    EXPECT_EQ(u"b", textOr(TVXDict_GetWStringByID(d.h, 3)));
    EXPECT_EQ(nullptr, TVXDict_GetWStringByID(d.h, 0));

    EXPECT_EQ(1, TVXDict_GetNextItemOfItem(d.h, 0));
    EXPECT_EQ(-1, TVXDict_GetNextItemOfItem(d.h, 2));
    // One more than this index does not fit in an int, so the range has to be checked before 1 is
    // added.
    EXPECT_EQ(-1, TVXDict_GetNextItemOfItem(d.h, 0x7FFFFFFF));
    EXPECT_EQ(1, TVXDict_GetPreviousItemOfItem(d.h, 2));
    EXPECT_EQ(-1, TVXDict_GetPreviousItemOfItem(d.h, 0));
}

TEST(TVXDict, Lookups) {
    Dict d;
    for (const char16_t *w : {u"apple", u"Apple", u"apricot", u"banana", u"Zoo"}) d.add(w);
    ASSERT_EQ("Apple:0 apple:0 apricot:0 banana:0 Zoo:0 ", dump(d.h));

    // Prefix walk, ignoring case.
    std::vector<unsigned short> ap = TestUnits(u"AP");
    std::vector<int> walk;
    // The search goes on after the index passed in, so -1 starts at the first item and each result
    // feeds the next call. The end may show as a return of 0 or as a negative index, which is why
    // both are tested.
    int index = -1;
    while (TVXDict_FindItem(d.h, ap.data(), &index) && index >= 0) walk.push_back(index);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), walk);
    // Starting from "banana" just "Zoo" is left to look at. The search must not go round to the
    // three matches at the start.
    index = 3;
    EXPECT_EQ(0, TVXDict_FindItem(d.h, ap.data(), &index) && index >= 0);

    // index is the result expected from FindItemWord, noCase the one from IsInDictNoCase. Without
    // case, "APPLE" finds index 0, the first of the two equal words. "appl" shows that a mere
    // prefix is not a word.
    struct Case {
        std::u16string word;
        int caseSensitive;
        int index;
        bool noCase;
    } words[] = {
        {u"apple", 1, 1, true},  {u"Apple", 1, 0, true}, {u"APPLE", 1, -1, true},
        {u"APPLE", 0, 0, true},  {u"zoo", 0, 4, true},   {u"zoo", 1, -1, true},
        {u"appl", 0, -1, false},
    };
    for (const Case &c : words) {
        SCOPED_TRACE(narrow(c.word) + (c.caseSensitive ? " case" : " nocase"));
        EXPECT_EQ(1, TVXDict_FindItemWord(d.h, TestUnits(c.word).data(), &index, c.caseSensitive));
        EXPECT_EQ(c.index, index);
        // IsInDictionary is case-sensitive, so it should find just the words that a case-sensitive
        // row found. This relies on the rows without case using spellings that are not in the
        // dictionary; a row such as "apple" with 0 would need another condition.
        EXPECT_EQ(c.index >= 0 && c.caseSensitive,
                  TVXDict_IsInDictionary(d.h, TestUnits(c.word).data()) != 0);
        EXPECT_EQ(c.noCase, TVXDict_IsInDictNoCase(d.h, TestUnits(c.word).data()) != 0);
    }
    EXPECT_EQ(1, TVXDict_IsInDictionaryA(d.h, "Zoo"));
    EXPECT_EQ(0, TVXDict_IsInDictionaryA(d.h, "zoo"));
    EXPECT_EQ(1, TVXDict_IsInDictNoCaseA(d.h, "zOO"));
    EXPECT_EQ(0, TVXDict_IsInDictionaryA(d.h, ""));
    EXPECT_EQ(0, TVXDict_IsInDictNoCaseA(d.h, nullptr));

    // An exact match is preferred, then the lower-case form, then a word that differs in case
    // otherwise. "APPLE" therefore gives "apple" at index 1, though "Apple" comes earlier, and
    // "ZOO" gives "Zoo" with neither output set. A word not found is still a successful call with
    // index -1.
    struct Best {
        std::u16string word;
        int index, exact, lower;
    } best[] = {
        {u"Apple", 0, 1, 0},
        {u"APPLE", 1, 0, 1},
        {u"ZOO", 4, 0, 0},
        {u"pear", -1, 0, 0},
    };
    for (const Best &c : best) {
        SCOPED_TRACE(narrow(c.word));
        int exact = 9, lower = 9;
        EXPECT_EQ(1, TVXDict_FindItemBest(d.h, TestUnits(c.word).data(), &index, &exact, &lower));
        EXPECT_EQ(c.index, index);
        EXPECT_EQ(c.exact, exact);
        EXPECT_EQ(c.lower, lower);
    }
}

TEST(TVXDict, ItemCompStrL) {
    Dict d;
    d.add(u"Apple");   // 0, has a capital
    d.add(u"banana");  // 1
    // The result tells how the item stands to the key: -1 before, 1 after, 0 equal. With full at 0
    // the key need match just the start of the item, so "ap" fits "Apple"; with full at 1 the
    // longer item comes after it.
    struct Case {
        int item;
        std::u16string key;
        int full, result;
    } cases[] = {
        {0, u"ap", 0, 0},      {0, u"ap", 1, 1},       {0, u"apple", 1, 0}, {0, u"apples", 1, -1},
        {0, u"apples", 0, -1}, {0, u"Ap", 0, 1},       {0, u"b", 0, -1},    {1, u"ba", 0, 0},
        {1, u"bz", 0, -1},     {1, u"b\u00e0", 0, -1}, {1, u"a", 0, 1},     {1, u"", 0, 0x7FFFFFFF},
        {1, u"", 1, 1},
    };
    // The item is compared in lower case but the key is taken as it is, so keys must be passed in
    // lower case. The key "Ap" gives 1 because p matches nothing yet and a, 0x61, is above A,
    // 0x41. An empty key is no usable prefix and gives 0x7FFFFFFF, but in a full comparison the
    // item simply sorts after it.
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.key) + " full " + std::to_string(c.full));
        EXPECT_EQ(c.result, TVXDict_ItemCompStrL(d.h, c.item, TestUnits(c.key).data(), c.full));
    }
    EXPECT_EQ(0x7FFFFFFF, TVXDict_ItemCompStrL(d.h, 0, nullptr, 1));
}

// ---------------------------------------------------------------------------
// Phonetic keys

TEST(TVXDict, PhoneticKeysByLanguage) {
    // Keys are cut to four characters, as "0MPS" and "TMPS" show. In French the ph of "elephant"
    // gives P and the Th of "Thompson" T, where English gives F and 0. For "elephant" the German
    // and other languages yield the English key. A word without ASCII letters succeeds with an
    // empty key.
    struct Case {
        std::u16string word;
        int language;
        const char *key;
    } cases[] = {
        {u"Smith", kTVXDictLangEnglish, "SM0"},
        {u"elephant", kTVXDictLangEnglish, "ELFN"},
        {u"elephant", kTVXDictLangFrench, "ELPN"},
        {u"Thompson", kTVXDictLangEnglish, "0MPS"},
        {u"Thompson", kTVXDictLangFrench, "TMPS"},
        {u"elephant", kTVXDictLangOther, "ELFN"},
        {u"elephant", kTVXDictLangGerman, "ELFN"},
        // Accents fall away before the key is taken.
        {u"\u00e9l\u00e8ve", kTVXDictLangFrench, "ELV"},
        {u"eleve", kTVXDictLangFrench, "ELV"},
        {u"\u00c9L\u00c8VE", kTVXDictLangEnglish, "ELF"},
        {u"e\u0301le\u0300ve", kTVXDictLangFrench, "ELV"},
        // Only ASCII letters count.
        {u"O'Neil-2", kTVXDictLangEnglish, "ONL"},
        {u"1234", kTVXDictLangEnglish, ""},
        {u"", kTVXDictLangFrench, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.word) + " language " + std::to_string(c.language));
        TVXDictItem item;
        // Fills the record with a known pattern, so that a write to another field would show: two
        // untouched bytes of 0x55 read as 0x5555 in baseFreq.
        memset(&item, 0x55, sizeof(item));
        EXPECT_EQ(1, TVXDict_ComputeMetaphone(TestUnits(c.word).data(), &item, c.language));
        EXPECT_EQ(c.key, keyOf(item.metaphone));
        EXPECT_EQ(0x5555, item.baseFreq);  // only the key is written
        EXPECT_EQ(0x55, item.flags);
    }
}

TEST(TVXDict, PhoneticKeyRefusals) {
    TVXDictItem item;
    memset(&item, 'Q', sizeof(item));
    std::u16string longest(kTVXDictMaxKeyWordUnits, u'b');
    EXPECT_EQ(1, TVXDict_ComputeMetaphone(TestUnits(longest).data(), &item, 1));
    EXPECT_EQ("B", keyOf(item.metaphone));
    // One unit over the limit is refused, and the key must be emptied rather than keep the "B"
    // from the call before. Otherwise an item could be stored with the key of another word.
    EXPECT_EQ(0, TVXDict_ComputeMetaphone(TestUnits(longest + u"b").data(), &item, 1));
    EXPECT_EQ("", keyOf(item.metaphone));
    EXPECT_EQ(0, TVXDict_ComputeMetaphone(nullptr, &item, 1));
    EXPECT_EQ(0, TVXDict_ComputeMetaphone(TestUnits(u"a").data(), nullptr, 1));

    Dict d;
    d.add(u"word");
    // Four characters fill the key completely and leave no room for a terminator, so it has to be
    // read with a length limit.
    EXPECT_EQ(1, TVXDict_SetMetaphoneOfItem(d.h, 0, "WXYZ"));
    EXPECT_EQ("WXYZ", keyOf(TVXDict_GetMetaphoneOfItem(d.h, 0)));
    EXPECT_EQ(0, TVXDict_SetMetaphoneOfItem(d.h, 0, nullptr));
}

// ---------------------------------------------------------------------------
// Usage examples and descriptive fields

TEST(TVXDict, UsageExamples) {
    Dict d;
    d.add(u"cat");  // id 1
    d.add(u"dog");  // id 2
    std::vector<unsigned short> one = TestUnits(u"The cat sat."), two = TestUnits(u"#hidden");
    // One example is set by item and one by id, and each is then read the other way round, which
    // shows that both routes lead to the same entry. The # at the start of the second text is
    // returned like any other character.
    ASSERT_EQ(1, TVXDict_SetExampleToItem(d.h, 0, one.data()));
    ASSERT_EQ(1, TVXDict_SetExampleToID(d.h, 2, two.data()));
    EXPECT_EQ(u"The cat sat.", textOr(TVXDict_GetExampleByID(d.h, 1)));
    EXPECT_EQ(u"#hidden", textOr(TVXDict_GetExampleByItem(d.h, 1)));
    EXPECT_EQ(0, TVXDict_SetExampleToID(d.h, 0, one.data()));
    EXPECT_EQ(0, TVXDict_SetExampleToItem(d.h, 5, one.data()));
    EXPECT_EQ(nullptr, TVXDict_GetExampleByID(d.h, 0));

    ASSERT_EQ(1, TVXDict_SetExampleToID(d.h, 1, nullptr));
    EXPECT_EQ(nullptr, TVXDict_GetExampleByItem(d.h, 0));
    // Setting no text where there is none succeeds, but clearing by id reports 0 when there was
    // nothing to clear. The two ways of removing an example differ in this.
    EXPECT_EQ(1, TVXDict_SetExampleToID(d.h, 1, nullptr));
    EXPECT_EQ(0, TVXDict_ClearExampleByID(d.h, 1));
    EXPECT_EQ(1, TVXDict_ClearExampleByItem(d.h, 1));
    EXPECT_EQ(nullptr, TVXDict_GetExampleByID(d.h, 2));

    TVXDict_SetExampleToID(d.h, 2, two.data());
    TVXDict_ClearChangeFlag(d.h);
    EXPECT_EQ(1, TVXDict_ClearAllExamples(d.h));
    EXPECT_EQ(nullptr, TVXDict_GetExampleByID(d.h, 2));
    EXPECT_EQ(1, TVXDict_IsChanged(d.h));
}

TEST(TVXDict, LanguageIdsAndNames) {
    // Names must match as a whole, ignoring case: a trailing space or "Spanish" instead of
    // "SpanishA" is unknown. An id of 0 does not mean the name is unknown, since "Norway" and
    // "Swiss" have a display name and still give 0.
    struct Case {
        const char16_t *name;
        int id;
        const char16_t *display;
    } cases[] = {
        {u"CdnEnglish", 1, u"English(Canadian)"},
        {u"ukenglish", 1, u"English(UK)"},
        {u"USENGLISH", 1, u"English(US)"},
        {u"EurFrench", 2, u"Fran\u00e7ais(Europ\u00e9en)"},
        {u"cdnfrench", 2, u"Fran\u00e7ais(Canadien)"},
        {u"SpanishA", 3, u"Espa\u00f1ol"},
        {u"German", 4, u"Deutsch"},
        {u"Norway", 0, u"Norsk"},
        {u"Swiss", 0, u"Svenska"},
        {u"Spanish", 0, nullptr},
        {u"USEnglish ", 0, nullptr},
        {u"", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.name));
        std::vector<unsigned short> name = TestUnits(c.name);
        EXPECT_EQ(c.id, TVXDict_ConvertLanguageStrToID(name.data()));
        const unsigned short *display = TVXDict_GetLanguageName(name.data());
        if (c.display == nullptr) {
            EXPECT_EQ(nullptr, display);
        } else {
            EXPECT_EQ(c.display, textOr(display));
        }
    }
    EXPECT_EQ(0, TVXDict_ConvertLanguageStrToID(nullptr));
    EXPECT_EQ(nullptr, TVXDict_GetLanguageName(nullptr));

    Dict d;
    ASSERT_EQ(1, TVXDict_SetLanguage(d.h, TestUnits(u"CdnFrench").data()));
    EXPECT_EQ(2, TVXDict_GetLanguageID(d.h));
    EXPECT_EQ(u"CdnFrench", textOr(TVXDict_GetLanguage(d.h)));
    // Removing the language text also resets the id to 0. Emptying the dictionary behaves
    // differently and keeps the id.
    ASSERT_EQ(1, TVXDict_SetLanguage(d.h, nullptr));
    EXPECT_EQ(nullptr, TVXDict_GetLanguage(d.h));
    EXPECT_EQ(0, TVXDict_GetLanguageID(d.h));
}

TEST(TVXDict, DescriptiveFields) {
    Dict d;
    TVXDict_ClearChangeFlag(d.h);
    ASSERT_EQ(1, TVXDict_SetShortDesc(d.h, TestUnits(u"short").data()));
    EXPECT_EQ(1, TVXDict_IsChanged(d.h));
    ASSERT_EQ(1, TVXDict_SetLongDesc(d.h, TestUnits(u"long").data()));
    // A field set from its own text.
    ASSERT_EQ(1, TVXDict_SetShortDesc(d.h, TVXDict_GetShortDesc(d.h)));
    // The setter was given the very buffer it replaces, so it must not release the old text before
    // it has finished copying from it.
    EXPECT_EQ(u"short", textOr(TVXDict_GetShortDesc(d.h)));
    // Empty text is stored as no text at all, so the getter returns null and not a pointer to an
    // empty string.
    ASSERT_EQ(1, TVXDict_SetLongDesc(d.h, TestUnits(u"").data()));
    EXPECT_EQ(nullptr, TVXDict_GetLongDesc(d.h));

    TVXDict_ClearChangeFlag(d.h);
    ASSERT_EQ(1, TVXDict_SetRevisionNum(d.h, 12));
    EXPECT_EQ(12, TVXDict_GetRevisionNum(d.h));
    // A new revision number does not count as a change, unlike the descriptions and the template
    // flag.
    EXPECT_EQ(0, TVXDict_IsChanged(d.h));
    ASSERT_EQ(1, TVXDict_SetIsTemplate(d.h, 0));
    EXPECT_EQ(0, TVXDict_IsChanged(d.h));
    // Any value but 0 counts as set: 5 is read back as 1. Setting 1 afterwards is therefore no
    // change.
    ASSERT_EQ(1, TVXDict_SetIsTemplate(d.h, 5));
    EXPECT_EQ(1, TVXDict_IsTemplate(d.h));
    EXPECT_EQ(1, TVXDict_IsChanged(d.h));
    TVXDict_ClearChangeFlag(d.h);
    ASSERT_EQ(1, TVXDict_SetIsTemplate(d.h, 1));
    EXPECT_EQ(0, TVXDict_IsChanged(d.h));

    // The slot must start as null or hold a string from an earlier call, because the function
    // replaces what it finds there. A null source leaves the slot null again.
    unsigned short *slot = nullptr;
    EXPECT_EQ(0, TVXDict_CopyStringRealloc(TestUnits(u"x").data(), nullptr));
    ASSERT_EQ(1, TVXDict_CopyStringRealloc(TestUnits(u"abc").data(), &slot));
    EXPECT_EQ(u"abc", textOr(slot));
    ASSERT_EQ(1, TVXDict_CopyStringRealloc(nullptr, &slot));
    EXPECT_EQ(nullptr, slot);
}

TEST(TVXDict, EmptyRegardlessKeepsRevisionTemplateAndReserved) {
    Dict d(true);
    d.add(u"w");
    ASSERT_EQ(1,
              TVXDict_SetDictInfo(d.h, 1, 7, TestUnits(u"UKEnglish").data(), TestUnits(u"s").data(),
                                  TestUnits(u"l").data(), 42, TestUnits(u"r").data()));
    TVXDict_SetExampleToID(d.h, 0x80000001u, TestUnits(u"e").data());
    // GetName hands out the name buffer itself, so it is written in place here and needs its own
    // terminator.
    TVXDict_GetName(d.h)[0] = 'n';
    TVXDict_GetName(d.h)[1] = 0;
    TVXDict_ClearChangeFlag(d.h);

    ASSERT_EQ(1, TVXDict_EmptyRegardless(d.h));
    EXPECT_EQ(1, TVXDict_IsEmpty(d.h));
    EXPECT_EQ(1, TVXDict_IsChanged(d.h));
    // Emptying also leaves the dictionary immutable and no longer a user dictionary. Before words
    // can be added again it has to be made mutable, or a user dictionary read into it.
    EXPECT_EQ(0, TVXDict_IsMutable(d.h));
    EXPECT_EQ(0, TVXDict_IsUserDict(d.h));
    EXPECT_EQ(u"", TestText(TVXDict_GetName(d.h)));
    EXPECT_EQ(nullptr, TVXDict_GetLanguage(d.h));
    EXPECT_EQ(nullptr, TVXDict_GetShortDesc(d.h));
    EXPECT_EQ(nullptr, TVXDict_GetExampleByID(d.h, 0x80000001u));
    EXPECT_EQ(0, IdStrPl_GetItemCount(TVXDict_GetWordPool(d.h)));
    EXPECT_EQ(7, TVXDict_GetRevisionNum(d.h));
    EXPECT_EQ(1, TVXDict_IsTemplate(d.h));
    // The language text is gone but its id stays at 1, so after this call the two no longer agree.
    EXPECT_EQ(1, TVXDict_GetLanguageID(d.h));
    EXPECT_EQ(42, TVXDict_GetReservedNum(d.h));
    EXPECT_EQ(u"r", textOr(TVXDict_GetReservedText(d.h)));
    EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
}

// ---------------------------------------------------------------------------
// Streams

// Bytes of the DICTIONARY form of a small main and a small user dictionary,
// keys set by hand so that the bytes are known.
struct StreamFixture {
    Dict main;
    Dict user{true};
    StreamFixture() {
        main.add(u"b");
        main.add(u"a");
        // The byte after the zero is there on purpose: all four key bytes must go through the
        // stream, though the key reads as "AP". "BCDE" on the other item covers a key with no zero
        // at all.
        TVXDict_SetMetaphoneOfItem(main.h, 0, "AP\0Z");
        TVXDict_SetMetaphoneOfItem(main.h, 1, "BCDE");
        TVXDict_SetBaseFreqToItem(main.h, 0, 0x1234);
        TVXDict_SetBaseFreqToItem(main.h, 1, 7);
        // Every bit: 0x04 and 0x08 never reach the stream.
        for (auto set : {TVXDict_SetItemToCurVocab, TVXDict_SetItemToCurTopic,
                         TVXDict_SetFillerToItem, TVXDict_SetIsItemDeleted}) {
            set(main.h, 0, 1);
        }
        // Accepted because the vocabulary bit was set just above. The 9 must not show up in the
        // stream, which has no field for it.
        TVXDict_SetUserFreqToItem(main.h, 0, 9);
        user.add(u"u");
        TVXDict_SetMetaphoneOfItem(user.h, 0, "U\0\0\0");
        TVXDict_SetIsItemSpelling(user.h, 0, 1);
    }
    // A 32-bit count, one byte that tells a user dictionary from a main one, then the records in
    // item order: 4 + 1 + 2 * 7 = 19 bytes. The flags of "a" are 0x22, filler 0x02 plus deleted
    // 0x20, with the two temporary bits left out.
    std::string mainBytes() const {
        return TestLE32(2) + std::string(1, '\0') + record("AP\0Z", 0x1234, 0x22) +
               record("BCDE", 7, 0x00);
    }
    // The item has the vocabulary bit as well, like each new word of a user dictionary, but just
    // the spelling bit 0x10 is written.
    std::string userBytes() const {
        return TestLE32(1) + std::string(1, '\1') + record("U\0\0\0", 0, 0x10);
    }
};

TEST(TVXDict, DictionaryStreamBytes) {
    StreamFixture f;
    EXPECT_EQ(f.mainBytes(), serialized(f.main.h));
    EXPECT_EQ(f.userBytes(), serialized(f.user.h));
    Dict empty;
    EXPECT_EQ(TestLE32(0) + std::string(1, '\0'), serialized(empty.h));
}

TEST(TVXDict, DictionaryStreamReadsBack) {
    StreamFixture f;
    struct Case {
        const char *what;
        std::string bytes;
        int user;
    } cases[] = {{"main", f.mainBytes(), 0}, {"user", f.userBytes(), 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dict d;
        // The word and the template flag leave the dictionary marked as changed and holding an
        // item. Reading must replace the item and take the mark away.
        d.add(u"old");
        TVXDict_SetIsTemplate(d.h, 1);
        ASSERT_EQ(1, deserialize(d.h, c.bytes));
        EXPECT_EQ(c.user, TVXDict_IsUserDict(d.h));
        // The user byte also decides whether the dictionary can be edited: one read as a user
        // dictionary is mutable, a main one is not.
        EXPECT_EQ(c.user, TVXDict_IsMutable(d.h));
        // Only the emptied word pool is changed, until its stream is read.
        IdStrPl_ClearChangeFlag(TVXDict_GetWordPool(d.h));
        EXPECT_EQ(0, TVXDict_IsChanged(d.h));
        EXPECT_EQ(0, TVXDict_IsTmpFlgChanged(d.h));
        // The words come from their own stream.
        EXPECT_EQ(0, IdStrPl_GetItemCount(TVXDict_GetWordPool(d.h)));
        for (int i = 0; i < TVXDict_GetItemCount(d.h); ++i) {
            EXPECT_EQ(c.user ? kTVXDictFlagInVocab : 0,
                      TVXDict_GetFlagsOfItem(d.h, i) & kTVXDictTempFlags);
            // Without the vocabulary bit a main item's frequency would read as 0 whatever was
            // stored, so the bit is set before looking. It is a temporary flag and cannot disturb
            // the byte comparison after the loop.
            TVXDict_SetItemToCurVocab(d.h, i, 1);
            EXPECT_EQ(0, TVXDict_GetUserFreqOfItem(d.h, i));
        }
        EXPECT_EQ(c.bytes, serialized(d.h));
    }
}

TEST(TVXDict, DamagedDictionaryStreamsFail) {
    std::string rec = record("ABCD", 1, 0);
    // Each stream breaks off or lies at a different point: within the count, before the user byte,
    // in the count itself, or in the last record, which has six of its seven bytes. A count of
    // 0x7FFFFFFF times seven exceeds 32 bits, so the size check must not overflow.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"short count", std::string("\1\0", 2)},
        {"no user byte", TestLE32(0)},
        {"negative count", TestLE32(0xFFFFFFFFu) + std::string(1, '\0')},
        {"huge count", TestLE32(0x7FFFFFFFu) + std::string(1, '\0') + rec},
        {"count beyond the records", TestLE32(3) + std::string(1, '\0') + rec + rec},
        {"short record", TestLE32(2) + std::string(1, '\0') + rec + rec.substr(0, 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dict d;
        d.add(u"a");
        d.add(u"b");
        EXPECT_EQ(0, deserialize(d.h, c.bytes));
        // Failure must not bring the old words back or leave part of the new records. Items and
        // pool both end up empty, so they still agree with each other.
        EXPECT_EQ(0, TVXDict_GetItemCount(d.h));
        EXPECT_EQ(0, IdStrPl_GetItemCount(TVXDict_GetWordPool(d.h)));
        EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
    }
}

// The tests either save a dictionary and load it back, or plant streams of chosen bytes and load
// those, which allows contents that saving would not produce. All helpers work on the same path,
// and creating the file again replaces what the last case wrote.
class TVXDictFileTest : public ::testing::Test {
protected:
    TestTempFolder folder;
    // Initialized from folder, so it must stay declared after it.
    std::string path = folder.file("dict.vxv");

    // Runs even when an assertion ended the test early, so a fault still pending cannot hit the
    // file operations of the next test.
    void TearDown() override { PlatFile_ClearFaults(); }

    // The data of one stream of the file.
    std::string streamBytes(const char *name) {
        // Problems come back as marker texts and not as failures, so the caller's comparison shows
        // what went wrong.
        CFSFile file("Tavix");
        if (file.OpenA(path.c_str(), kCFSFileModeRead) != 0) return "<no file>";
        CFSStream *stream = nullptr;
        if (!file.OpenStreamA(&stream, name)) return "<no stream>";
        std::string bytes;
        {
            CFSStreamBuffer buffer;
            buffer.AttachStream(stream);
            bytes.resize(buffer.GetUnreadSize());
            if (!bytes.empty() && !buffer.ReadBlock(&bytes[0], (unsigned)bytes.size())) {
                bytes = "<short>";
            }
            // The buffer has to let go of the stream before the stream is closed, and the stream
            // is closed before its file. The inner block also ends the buffer's life before either
            // is closed.
            buffer.DetachStream();
        }
        file.CloseStream(stream);
        file.Close();
        return bytes;
    }

    // Writes a dictionary's streams as the vocabulary file does.
    void save(TVXDictInfo *h) {
        // Mind the differing results: opening and appending give 0 for success, closing gives 1.
        // The assertions leave just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well.
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        ASSERT_EQ(0, TVXDict_AppendDictionaryStream(&file, "DICTIONARY", h));
        ASSERT_EQ(0, IdStrPl_AppendStrPoolStream(&file, "ID_STRING_POOL", TVXDict_GetWordPool(h)));
        ASSERT_EQ(0, PLST_AppendPropListStream(&file, "EXAMPLE_LIST", TVXDict_GetExampleList(h)));
        ASSERT_EQ(1, file.Close());
    }

    // Reads them back into h as the vocabulary file does; 1 when all read.
    int load(TVXDictInfo *h, const char *dictionary = "DICTIONARY") {
        CFSFile file("Tavix");
        if (file.OpenA(path.c_str(), kCFSFileModeRead) != 0) return 0;
        TVXDict_EmptyRegardless(h);
        // The order matters: reading the items empties the word pool, and the pool reader then
        // compares its number of words with the items already there. The chain stops at the first
        // failure, so later streams are not read into a dictionary that has been emptied.
        int ok = TVXDict_ReadDictionaryStream(&file, dictionary, h) &&
                 TVXDict_ReadWordPoolStream(&file, "ID_STRING_POOL", h) &&
                 TVXDict_ReadExampleListStream(&file, "EXAMPLE_LIST", h);
        file.Close();
        return ok;
    }

    // A file holding the given streams.
    void plant(const std::vector<std::pair<const char *, std::string>> &streams) {
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        for (const auto &s : streams)
            ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, s.first, s.second));
        ASSERT_EQ(1, file.Close());
    }

    // The ID_STRING_POOL bytes of a pool holding words under ids.
    static std::string poolBytes(const std::vector<std::pair<std::u16string, unsigned>> &words) {
        // The pool is created and disposed here. Results of the insertions are not looked at, so
        // the words and ids passed in must be distinct and the ids not 0, or the pool holds fewer
        // words than listed.
        _IdStrPool *pool = IdStrPl_CreateNewIdStrPoolHandle();
        for (const auto &w : words) {
            IdStrPl_InsertWithId(pool, TestUnits(w.first).data(), w.second, nullptr, nullptr,
                                 nullptr, nullptr);
        }
        CFSStreamBuffer buffer;
        IdStrPl_Serialize(buffer, pool);
        IdStrPl_DisposeIdStrPoolHandle(&pool);
        return TestBufferBytes(buffer);
    }
};

TEST_F(TVXDictFileTest, RoundTripThroughTheFile) {
    StreamFixture f;
    for (TVXDictInfo *h : {f.main.h, f.user.h}) {
        bool user = TVXDict_IsUserDict(h) != 0;
        SCOPED_TRACE(user ? "user" : "main");
        TVXDict_SetExampleToItem(h, 0, TestUnits(u"an example").data());
        ASSERT_NO_FATAL_FAILURE(save(h));
        EXPECT_EQ(0, TVXDict_IsChanged(h));
        EXPECT_EQ(user ? f.userBytes() : f.mainBytes(), streamBytes("DICTIONARY"));

        // Starts as an empty main dictionary, so the user flag, the mutable state and the ids
        // checked below must all come from the file.
        Dict back;
        ASSERT_EQ(1, load(back.h));
        EXPECT_EQ(dump(h), dump(back.h));
        EXPECT_EQ(user ? 1 : 0, TVXDict_IsMutable(back.h));
        EXPECT_EQ(user ? 1 : 0, IdStrPl_IsMutable(TVXDict_GetWordPool(back.h)));
        EXPECT_EQ(0, TVXDict_IsChanged(back.h));
        for (int i = 0; i < TVXDict_GetItemCount(h); ++i) {
            EXPECT_EQ(TVXDict_GetIDOfItem(h, i), TVXDict_GetIDOfItem(back.h, i));
        }
        EXPECT_EQ(u"an example", textOr(TVXDict_GetExampleByItem(back.h, 0)));
        EXPECT_EQ(1, TVXDict_CheckIntegrity(back.h));

        // Saving what was read gives the same bytes.
        std::string first = streamBytes("DICTIONARY") + streamBytes("ID_STRING_POOL");
        // Writes over the same file, which is why the first bytes are taken before this call. It
        // also shows that an immutable dictionary can still be saved.
        ASSERT_NO_FATAL_FAILURE(save(back.h));
        EXPECT_EQ(first, streamBytes("DICTIONARY") + streamBytes("ID_STRING_POOL"));
    }
}

TEST_F(TVXDictFileTest, UserDictionaryKeepsGrowingAfterLoading) {
    Dict d(true);
    d.add(u"one");
    d.add(u"two");
    ASSERT_NO_FATAL_FAILURE(save(d.h));
    Dict back;
    ASSERT_EQ(1, load(back.h));
    // The vocabulary bit is not in the stream, so the reader has to set it again for items of a
    // user dictionary.
    EXPECT_EQ(kTVXDictFlagInVocab, TVXDict_GetFlagsOfItem(back.h, 0));
    int i = back.add(u"three");
    ASSERT_GE(i, 0);
    // The next id follows from the ids that were read: the highest is 0x80000002, so the new word
    // gets 0x80000003. Starting afresh would give an id that is already taken.
    EXPECT_EQ(0x80000003u, TVXDict_GetIDOfItem(back.h, i));
    EXPECT_EQ(1, TVXDict_CheckIntegrity(back.h));
}

TEST_F(TVXDictFileTest, WordsAndItemsMustAgree) {
    std::string twoItems =
        TestLE32(2) + std::string(1, '\0') + record("A\0\0\0", 1, 0) + record("B\0\0\0", 2, 0);
    struct Case {
        const char *what;
        std::string pool;
        int ok;
    } cases[] = {
        {"as many words", poolBytes({{u"a", 1}, {u"b", 2}}), 1},
        {"more words", poolBytes({{u"a", 1}, {u"b", 2}, {u"c", 3}}), 0},
        {"fewer words", poolBytes({{u"a", 1}}), 0},
        {"no words", poolBytes({}), 0},
        {"damaged pool", TestLE32(2), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The example stream is needed for the one good row, since load reports success just when
        // its third step has read as well.
        ASSERT_NO_FATAL_FAILURE(plant({{"DICTIONARY", twoItems},
                                       {"ID_STRING_POOL", c.pool},
                                       {"EXAMPLE_LIST", TestLE32(0) + TestLE32(0)}}));
        Dict d;
        EXPECT_EQ(c.ok, load(d.h));
        // On a mismatch neither list is kept, not even the part that would fit, because there is
        // no telling which word belongs to which item.
        EXPECT_EQ(c.ok ? 2 : 0, TVXDict_GetItemCount(d.h));
        EXPECT_EQ(c.ok ? 2 : 0, IdStrPl_GetItemCount(TVXDict_GetWordPool(d.h)));
        EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
        // Goes from one before the first item to one past the last of the good row. The results do
        // not matter; the calls must cope with indexes that have no word, also after a failed load
        // has emptied everything.
        for (int i = -1; i <= 2; ++i) {
            TVXDict_GetWStringOfItem(d.h, i);
            TVXDict_IsItemUpCase(d.h, i);
        }
    }
}

TEST_F(TVXDictFileTest, SeparateIdAndStringStreams) {
    _IdStrPool *pool = IdStrPl_CreateNewIdStrPoolHandle();
    IdStrPl_InsertWithId(pool, TestUnits(u"a").data(), 4, nullptr, nullptr, nullptr, nullptr);
    IdStrPl_InsertWithId(pool, TestUnits(u"b").data(), 9, nullptr, nullptr, nullptr, nullptr);
    CFSStreamBuffer ids, strings;
    // The ids are written while the pool holds just "a" and "b". "c" is added afterwards, so the
    // strings written next number three against two ids and two items.
    IdStrPl_SerializeIds(ids, pool);
    IdStrPl_Insert(pool, TestUnits(u"c").data(), nullptr, nullptr, nullptr);
    IdStrPl_Serialize(strings, pool);  // three strings: one too many
    IdStrPl_DisposeIdStrPoolHandle(&pool);
    std::string idBytes = TestBufferBytes(ids);
    std::string threeStrings = TestBufferBytes(strings);
    // The STRING_POOL form of "a", "b" alone.
    std::string twoStrings = TestLE32(2) + TestLE32(4) + std::string(1, '\2') +
                             std::string(2, '\0') + TestUTF16LE(u"a|b|");
    std::string twoItems =
        TestLE32(2) + std::string(1, '\0') + record("A\0\0\0", 1, 0) + record("B\0\0\0", 2, 0);
    struct Case {
        const char *what;
        std::string strings;
        int ok;
    } cases[] = {{"agree", twoStrings, 1}, {"one string too many", threeStrings, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(plant(
            {{"DICTIONARY", twoItems}, {"STRING_POOL_IDS", idBytes}, {"STRING_POOL", c.strings}}));
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
        Dict d;
        // The items come first here too, since the words are checked against their number. No
        // example stream is planted, because this test calls the readers directly and not through
        // load.
        ASSERT_EQ(1, TVXDict_ReadDictionaryStream(&file, "DICTIONARY", d.h));
        EXPECT_EQ(c.ok,
                  TVXDict_ReadWordPoolIdsStreams(&file, "STRING_POOL_IDS", "STRING_POOL", d.h));
        file.Close();
        EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
        if (c.ok) {
            // The ids 4 and 9 are not consecutive, so finding "b" under 9 shows that the ids come
            // from their stream and are not counted anew.
            EXPECT_EQ(u"b", textOr(TVXDict_GetWStringByID(d.h, 9)));
        } else {
            EXPECT_EQ(0, TVXDict_GetItemCount(d.h));
        }
    }
}

TEST_F(TVXDictFileTest, FailedDictionaryReadLeavesNoItems) {
    // The header promises five records of a user dictionary and nothing follows it.
    ASSERT_NO_FATAL_FAILURE(plant({{"DICTIONARY", TestLE32(5) + std::string(1, '\1')}}));
    struct Case {
        const char *what;
        bool mutableBefore;
        const char *name;
    } cases[] = {
        {"damaged, mutable", true, "DICTIONARY"},
        {"damaged, read-only", false, "DICTIONARY"},
        {"missing stream", true, "OTHER"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dict d;
        d.add(u"x");
        TVXDict_SetExampleToID(d.h, 1, TestUnits(u"e").data());
        if (!c.mutableBefore) TVXDict_SetMutable(d.h, 0);
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
        EXPECT_EQ(0, TVXDict_ReadDictionaryStream(&file, c.name, d.h));
        file.Close();
        EXPECT_EQ(0, TVXDict_GetItemCount(d.h));
        // The pool is gone altogether here, while reading damaged bytes straight from a buffer
        // leaves an empty one. Code that asks for the word pool after a failed read must be ready
        // for null, as the word getter below is.
        EXPECT_EQ(nullptr, TVXDict_GetWordPool(d.h));
        EXPECT_EQ(nullptr, TVXDict_GetWStringOfItem(d.h, 0));
        // Emptying the rest needs the mutable flag.
        EXPECT_EQ(c.mutableBefore, TVXDict_GetExampleByID(d.h, 1) == nullptr);
        EXPECT_EQ(1, TVXDict_CheckIntegrity(d.h));
        // A word can be added again.
        if (c.mutableBefore) {
            // Index 0 shows that the old word is gone and that the insertion provides a pool
            // again.
            EXPECT_EQ(0, d.add(u"y"));
        }
    }
    Dict d;
    EXPECT_EQ(0, TVXDict_ReadDictionaryStream(nullptr, "DICTIONARY", d.h));
    EXPECT_EQ(0, TVXDict_ReadDictionaryStream(nullptr, "DICTIONARY", nullptr));
}

TEST_F(TVXDictFileTest, FailedWritesReportTheirCode) {
    Dict d;
    d.add(u"w");
    {
        // A file open for reading, no name, no handle.
        ASSERT_NO_FATAL_FAILURE(plant({{"X", "x"}}));
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
        EXPECT_EQ(7, TVXDict_AppendDictionaryStream(&file, "DICTIONARY", d.h));
        file.Close();
        CFSFile out("Tavix");
        // Uses a second file that can be written, so the refusals that follow are due to the
        // missing name, handle or file and not to the way the file was opened.
        ASSERT_EQ(0, out.OpenA(folder.file("other").c_str(), kCFSFileModeCreate));
        EXPECT_EQ(7, TVXDict_AppendDictionaryStream(&out, nullptr, d.h));
        EXPECT_EQ(7, TVXDict_AppendDictionaryStream(&out, "DICTIONARY", nullptr));
        EXPECT_EQ(7, TVXDict_AppendDictionaryStream(nullptr, "DICTIONARY", d.h));
        out.CloseOnFailure();
    }
    // The third value picks which write fails, the first or the second, so that an error is
    // noticed at either step of appending.
    const TestFileFault faults[] = {
        {"header write", kPlatFileOpWrite, 1, ENOSPC},
        {"data write", kPlatFileOpWrite, 2, EIO},
    };
    for (const TestFileFault &fault : faults) {
        SCOPED_TRACE(fault.what);
        CFSFile file("Tavix");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        // Set after the file has been created, so that creating it succeeds and the fault is left
        // for the append.
        PlatFile_InjectFault(fault.op, fault.nth, fault.err);
        EXPECT_NE(0, TVXDict_AppendDictionaryStream(&file, "DICTIONARY", d.h));
        // Cleared before the file is closed, so the clean-up runs without a fault.
        PlatFile_ClearFaults();
        // A failed write must leave the change mark standing; if it were cleared, the dictionary
        // would pass for saved and the new word could be lost.
        EXPECT_EQ(1, TVXDict_IsChanged(d.h));
        file.CloseOnFailure();
    }
}

}  // namespace
