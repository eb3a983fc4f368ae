// Tests of the sorted string pool (MapCommon/StrPl.cpp): the pool order and
// the set rule, every lookup as a table of cases, removal with free-block
// reuse and automatic defragmentation, the set operations, the
// STRING_POOL stream (its bytes, round trips, and a table of damaged
// streams that must fail without harm), and the stream in a container.
#include "MapCommon/StrPl.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

namespace {

typedef std::vector<std::u16string> Words;

// A pool owned by the test.
struct Pool {
    // This initializer runs before a constructor's body, so the list constructor below can already
    // insert into the pool.
    _StrPool *h = StrPl_CreateNewStringPoolHandle();
    Pool() = default;
    Pool(std::initializer_list<std::u16string> words) {
        for (const std::u16string &w : words) add(w);
    }
    ~Pool() { StrPl_DisposeStringPoolHandle(&h); }
    // A copied Pool would hold the same handle and dispose it a second time, so copying is ruled
    // out.
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;
    // The result is the index at the time of the insertion. A later word that sorts before it
    // shifts the index, so tests that need positions afterwards read the finished pool. A word
    // that is already present is not an error.
    int add(const std::u16string &w) {
        int index = -1, existed = -1;
        // This must be EXPECT and not ASSERT: a fatal assertion returns without a value, which
        // does not compile in a function that returns int.
        EXPECT_EQ(1, StrPl_Insert(h, TestUnits(w).data(), &index, &existed)) << "adding a word";
        return index;
    }
};

// The strings come out in pool order, not in insertion order, so comparing the result with a list
// checks contents and sorting together.
Words wordsOf(_StrPool *h) {
    Words words;
    for (int i = 0; i < StrPl_GetItemCount(h); ++i)
        words.push_back(TestText(StrPl_GetStringAt(h, i)));
    return words;
}

// Each unit is cut down to a char, which is enough for the ASCII keys shown in trace messages but
// must not be used to compare texts.
std::string narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// Writing has a side effect: a successful call clears the pool's changed flag. Tests of that flag
// have to look at it before calling this.
std::string streamOf(_StrPool *h) {
    CFSStreamBuffer buffer;
    EXPECT_EQ(0, StrPl_Serialize(buffer, h));
    return TestBufferBytes(buffer);
}

// The result is that of StrPl_Deserialize, 1 for success. What the pool held before is gone after
// a successful read and, with a damaged stream, after a failed one too.
int readStream(_StrPool *h, const std::string &bytes) {
    CFSStreamBuffer buffer;
    TestFillBuffer(buffer, bytes);
    return StrPl_Deserialize(buffer, h);
}

// A stream built by hand: counts, width, flags and raw units.
std::string rawStream(int nCount, int nChars, int width, const std::string &flags,
                      const std::u16string &units) {
    // The counts are written as given and not compared with the flags or units, which is what lets
    // a test build a stream that contradicts itself. Flags are one byte for each string; the units
    // must contain their own NULs.
    return TestLE32(nCount) + TestLE32(nChars) + std::string(1, (char)width) + flags +
           TestUTF16LE(units);
}

// ---------------------------------------------------------------------------
// Order, insertion, flags

TEST(StrPl, InsertKeepsPoolOrderAndIsASet) {
    // The order compares the lower-cased texts first and falls back on the raw units for equal
    // ones. "Apple" and "apple" therefore stand together before "Apples", and within a pair the
    // capital comes first because 'A' is 0x41 and 'a' is 0x61.
    struct Case {
        Words insert;
        Words order;
    } const cases[] = {
        {{u"Apple", u"apples", u"apple", u"Apples"}, {u"Apple", u"apple", u"Apples", u"apples"}},
        {{u"b", u"B", u"a", u"A"}, {u"A", u"a", u"B", u"b"}},
        // Lower-case forms first, then exact units; a shorter form first.
        {{u"ab", u"AB", u"a", u"Ab", u"aB"}, {u"a", u"AB", u"Ab", u"aB", u"ab"}},
        // Non-ASCII letters fold through the case tables: É → é (U+00E9).
        {{u"\u00e9t\u00e9", u"\u00c9T\u00c9", u"f", u"e"},
         {u"e", u"f", u"\u00c9T\u00c9", u"\u00e9t\u00e9"}},
        // Units compare unsigned: U+FF21 (fullwidth A) folds to U+FF41, after ASCII.
        {{u"\uff21", u"z", u"\u0100"}, {u"z", u"\u0100", u"\uff21"}},
    };
    for (const Case &c : cases) {
        Pool pool;
        // Words go in one by one in an unsorted order, so each insertion has to find its own
        // place, at the front, in the middle or at the end.
        for (const std::u16string &w : c.insert) pool.add(w);
        EXPECT_EQ(c.order, wordsOf(pool.h));
        EXPECT_EQ(1, StrPl_CheckIntegrity(pool.h));
    }

    Pool pool{u"Apple", u"apples", u"apple", u"Apples"};
    int index = -1, existed = -1;
    // Inserting a word that is present succeeds, reports its index and sets `existed`; the count
    // stays at 4. The two presets of -1 show that both outputs are written.
    EXPECT_EQ(1, StrPl_Insert(pool.h, TestUnits(u"apple").data(), &index, &existed));
    EXPECT_EQ(1, index);
    EXPECT_EQ(1, existed);
    EXPECT_EQ(4, StrPl_GetItemCount(pool.h));
    // The flag tells whether the string has a capital letter: "Apple" at 0 has one, "apple" at 1
    // does not. Index 4 equals the count and answers 0, so 0 does not prove that the string
    // exists.
    EXPECT_EQ(1, StrPl_HasCapitalCharAt(pool.h, 0));
    EXPECT_EQ(0, StrPl_HasCapitalCharAt(pool.h, 1));
    EXPECT_EQ(0, StrPl_HasCapitalCharAt(pool.h, 4));
    EXPECT_EQ(nullptr, StrPl_GetStringAt(pool.h, 4));
    EXPECT_EQ(nullptr, StrPl_GetStringAt(pool.h, -1));
}

TEST(StrPl, InsertRefusals) {
    Pool pool{u"a"};
    // The presets of 7 are neither of the expected answers, so the checks below show that a
    // refused insertion still writes its outputs: no index and not present.
    int index = 7, existed = 7;
    // An empty string cannot be stored in a pool, unlike in the string heap, where it takes one
    // NUL.
    EXPECT_EQ(0, StrPl_Insert(pool.h, TestUnits(u"").data(), &index, &existed));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(0, existed);
    EXPECT_EQ(0, StrPl_Insert(pool.h, nullptr, &index, &existed));
    EXPECT_EQ(0, StrPl_Insert(nullptr, TestUnits(u"b").data(), &index, &existed));
    ASSERT_EQ(1, StrPl_SetMutable(pool.h, 0));
    EXPECT_EQ(0, StrPl_Insert(pool.h, TestUnits(u"b").data(), &index, &existed));
    EXPECT_EQ(Words{u"a"}, wordsOf(pool.h));
}

TEST(StrPl, InsertOfASuffixOfAStoredStringSurvivesGrowth) {
    // The text lies inside the pool's own buffer, which must grow for it.
    Pool pool;
    std::u16string longWord(3000, u'q');
    pool.add(longWord);
    // This points at the second unit of the stored word. Such a pointer holds only until the pool
    // changes, and the insertion below has to cope with that while it is still reading the text.
    const unsigned short *suffix = StrPl_GetStringAt(pool.h, 0) + 1;
    ASSERT_EQ(1, StrPl_Insert(pool.h, suffix, nullptr, nullptr));
    // The suffix has 2999 units and is a prefix of the stored word, so as the shorter one it sorts
    // in front.
    EXPECT_EQ((Words{longWord.substr(1), longWord}), wordsOf(pool.h));
}

TEST(StrPl, InsertWithoutMemoryLeavesThePoolAsItWas) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    Pool pool{u"a"};
    // The text is built before memory is taken away, so the failure below happens in the insertion
    // and not in the preparation.
    std::vector<unsigned short> big = TestUnits(std::u16string(5000, u'x'));
    // The result is carried out of the scope and checked afterwards, when the test framework can
    // allocate again.
    int rc = -1;
    {
        TestNoMemory noMemory;
        rc = StrPl_Insert(pool.h, big.data(), nullptr, nullptr);
    }
    EXPECT_EQ(0, rc);
    EXPECT_EQ(Words{u"a"}, wordsOf(pool.h));
    EXPECT_EQ(1, StrPl_CheckIntegrity(pool.h));
}

// ---------------------------------------------------------------------------
// Lookups

// 0 Apple, 1 apple, 2 Apples, 3 apples, 4 applesauce, 5 Banana, 6 band
Pool *fruitPool() {
    // The words are deliberately inserted out of order. Pool cannot be copied, so a pointer is
    // handed out, and each caller puts it into a unique_ptr.
    return new Pool{u"band", u"apples", u"Apple", u"Banana", u"applesauce", u"apple", u"Apples"};
}

TEST(StrPl, FindIndexInRangeTable) {
    std::unique_ptr<Pool> pool(fruitPool());
    // The tables name entries by index, so the order is checked with ASSERT first; with a
    // different order all the expectations after it would be meaningless.
    ASSERT_EQ((Words{u"Apple", u"apple", u"Apples", u"apples", u"applesauce", u"Banana", u"band"}),
              wordsOf(pool->h));
    // `end` is exclusive, and -1 means up to the end of the pool: "band" at index 6 is not found
    // in 0..6 but is found with 99. With `whole` 0 the key has to match only the beginning of an
    // entry. An rc of 1 with index -1 means a valid search without a match, while rc 0 marks a bad
    // range.
    struct Case {
        std::u16string key;
        int start, end, first, caseSensitive, whole;
        int rc, index;
    } const cases[] = {
        // Whole, ignoring case: the leftmost of the run.
        {u"APPLE", 0, -1, 1, 0, 1, 1, 0},
        {u"apples", 0, -1, 1, 0, 1, 1, 2},
        {u"APPLESAUCE", 0, -1, 1, 0, 1, 1, 4},
        {u"BAND", 0, -1, 1, 0, 1, 1, 6},
        {u"bandana", 0, -1, 1, 0, 1, 1, -1},
        {u"appl", 0, -1, 1, 0, 1, 1, -1},
        // Whole and case-sensitive: the exact spelling only.
        {u"APPLE", 0, -1, 1, 1, 1, 1, -1},
        {u"Apple", 0, -1, 1, 1, 1, 1, 0},
        {u"apple", 0, -1, 1, 1, 1, 1, 1},
        {u"apples", 0, -1, 1, 1, 1, 1, 3},
        // Prefix, ignoring case.
        {u"app", 0, -1, 1, 0, 0, 1, 0},
        {u"APPLES", 0, -1, 1, 0, 0, 1, 2},
        {u"ban", 0, -1, 1, 0, 0, 1, 5},
        {u"", 0, -1, 1, 0, 0, 1, 0},
        {u"c", 0, -1, 1, 0, 0, 1, -1},
        // Prefix, case-sensitive: the first exact prefix of the run.
        {u"app", 0, -1, 1, 1, 0, 1, 1},
        {u"App", 0, -1, 1, 1, 0, 1, 0},
        {u"Apples", 0, -1, 1, 1, 0, 1, 2},
        {u"applesa", 0, -1, 1, 1, 0, 1, 4},
        {u"APP", 0, -1, 1, 1, 0, 1, -1},
        {u"Ban", 0, -1, 1, 1, 0, 1, 5},
        {u"ban", 0, -1, 1, 1, 0, 1, 6},
        // Ranges: the leftmost within the range; an end beyond count is count.
        {u"app", 2, -1, 1, 0, 0, 1, 2},
        {u"apple", 1, 5, 1, 0, 1, 1, 1},
        {u"app", 5, -1, 1, 0, 0, 1, -1},
        {u"band", 0, 6, 1, 0, 1, 1, -1},
        {u"band", 0, 99, 1, 0, 1, 1, 6},
        {u"app", 3, 3, 1, 0, 0, 1, -1},
        // Bad ranges fail.
        {u"app", -1, -1, 1, 0, 0, 0, -1},
        {u"app", 7, -1, 1, 0, 0, 0, -1},
        {u"app", 3, 2, 1, 0, 0, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.key) + " from " + std::to_string(c.start) + " case " +
                     std::to_string(c.caseSensitive) + " whole " + std::to_string(c.whole));
        // The preset 99 shows that the index is written in all cases, also when the range is
        // refused.
        int index = 99;
        EXPECT_EQ(c.rc, StrPl_FindIndexInRange(pool->h, TestUnits(c.key).data(), c.start, c.end,
                                               c.first, c.caseSensitive, c.whole, &index));
        EXPECT_EQ(c.index, index);
    }

    // Without the first-match flag any entry of the run may come back.
    int index = -1;
    // With the first-match flag off a search may stop at whichever match it meets. Entries 0 to 4
    // all begin with "app" ignoring case, so the test accepts that whole run and no exact
    // position.
    ASSERT_EQ(1, StrPl_FindIndexInRange(pool->h, TestUnits(u"APP").data(), 0, -1, 0, 0, 0, &index));
    EXPECT_TRUE(index >= 0 && index <= 4) << index;

    EXPECT_EQ(0, StrPl_FindIndexInRange(pool->h, nullptr, 0, -1, 1, 0, 0, &index));
    EXPECT_EQ(0, StrPl_FindIndexInRange(pool->h, TestUnits(u"a").data(), 0, -1, 1, 0, 0, nullptr));
    Pool empty;
    // A range that would be refused on a filled pool, starting at 5 and ending at 2, succeeds
    // here: an empty pool answers "not found" before the range matters.
    EXPECT_EQ(1, StrPl_FindIndexInRange(empty.h, TestUnits(u"a").data(), 5, 2, 1, 0, 0, &index));
    EXPECT_EQ(-1, index);

    // This variant returns the index itself, with -1 for no match, so its 0 is a hit on "Apple"
    // and not a failure.
    EXPECT_EQ(0, StrPl_FindIndex(pool->h, TestUnits(u"APPLE").data(), 0, 1));
    EXPECT_EQ(-1, StrPl_FindIndex(pool->h, TestUnits(u"APPLE").data(), 1, 1));
    EXPECT_EQ(3, StrPl_FindIndexExact(pool->h, TestUnits(u"apples").data()));
    EXPECT_EQ(1, StrPl_IsInStringPool(pool->h, TestUnits(u"Banana").data()));
    // The plain question is case-sensitive: the pool holds "Banana", so "banana" is not in it. The
    // NoCase variant finds it in any spelling.
    EXPECT_EQ(0, StrPl_IsInStringPool(pool->h, TestUnits(u"banana").data()));
    EXPECT_EQ(1, StrPl_IsInStrPoolNoCase(pool->h, TestUnits(u"BANANA").data()));
    EXPECT_EQ(1, StrPl_IsInStringPoolA(pool->h, "band"));
    EXPECT_EQ(0, StrPl_IsInStringPoolA(pool->h, "Band"));
    EXPECT_EQ(1, StrPl_IsInStrPoolNoCaseA(pool->h, "Band"));
    EXPECT_EQ(0, StrPl_IsInStrPoolNoCaseA(pool->h, nullptr));
    // An overlong narrow key simply counts as not present; it must not overrun whatever the
    // conversion uses.
    EXPECT_EQ(0, StrPl_IsInStrPoolNoCaseA(pool->h, std::string(300, 'a').c_str()));
}

TEST(StrPl, FindIndexNextTable) {
    std::unique_ptr<Pool> pool(fruitPool());
    // `index` is the match to continue from, and the search begins right behind it. The tables
    // cover two ways of going on: ignoring case, matches are adjacent and one comparison settles
    // it, while the case-sensitive walk may have to skip other spellings.
    struct Case {
        std::u16string key;
        int index, caseSensitive, whole;
        // For "apple" as a case-sensitive prefix after 1, entry 2 "Apples" does not match but
        // belongs to the run, so the walk passes it and answers 3. For whole "apples" after 0,
        // entry 1 "apple" does not begin with the key, so the walk ends at once with -1 although
        // "apples" is at 3.
        int rc, next;
    } const cases[] = {
        // Ignoring case only the entry right after can follow.
        {u"apple", 0, 0, 1, 1, 1},
        {u"apple", 1, 0, 1, 1, -1},
        {u"apple", 1, 0, 0, 1, 2},
        {u"APPLES", 3, 0, 0, 1, 4},
        {u"apples", 4, 0, 0, 1, -1},
        // Case-sensitive: walks the run for the exact spelling.
        {u"apples", 2, 1, 1, 1, 3},
        {u"Apples", 2, 1, 1, 1, -1},
        {u"apple", 0, 1, 0, 1, 1},
        {u"apple", 1, 1, 0, 1, 3},
        {u"apples", 0, 1, 1, 1, -1},  // the run of 'apples' does not follow 'Apple'
        {u"band", 5, 1, 1, 1, 6},
        {u"band", 6, 1, 1, 1, -1},
        // Bad indexes fail.
        {u"apple", -1, 0, 1, 0, -1},
        {u"apple", 7, 0, 1, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.key) + " after " + std::to_string(c.index));
        int next = 99;
        EXPECT_EQ(c.rc, StrPl_FindIndexNext(pool->h, TestUnits(c.key).data(), c.index,
                                            c.caseSensitive, c.whole, &next));
        EXPECT_EQ(c.next, next);
    }
    Pool empty;
    int next = 99;
    // In an empty pool even index 0 is out of range, so the call fails. This differs from the
    // range search, which succeeds on an empty pool.
    EXPECT_EQ(0, StrPl_FindIndexNext(empty.h, TestUnits(u"a").data(), 0, 0, 0, &next));
    EXPECT_EQ(-1, next);
}

TEST(StrPl, FindIndexBestCaseTable) {
    // The choice among spellings that differ in case goes by rank: the exact spelling first, then
    // the all-lower-case one, then the first of the run. For "aPPle" against "APPLE" and "Apple"
    // neither of the first two exists, so "APPLE" is returned.
    struct Case {
        Words pool;
        std::u16string key;
        std::u16string found;  // empty: none
        // Both flags describe the entry that is returned, not the pool. For "Apple" with "apple"
        // also present the exact entry wins and lowerFound stays 0; for the key "apple" the one
        // entry is both, so both are 1.
        int exactFound, lowerFound;
    } const cases[] = {
        {{u"Apple", u"apple"}, u"APPLE", u"apple", 0, 1},
        {{u"Apple"}, u"APPLE", u"Apple", 0, 0},
        {{u"Apple", u"apple"}, u"Apple", u"Apple", 1, 0},
        {{u"Apple", u"apple"}, u"apple", u"apple", 1, 1},
        {{u"APPLE", u"Apple", u"apple"}, u"Apple", u"Apple", 1, 0},
        {{u"APPLE", u"Apple"}, u"aPPle", u"APPLE", 0, 0},
        {{u"apple"}, u"APPLE", u"apple", 0, 1},
        {{u"apple", u"apples"}, u"Apples", u"apples", 0, 1},
        {{u"banana"}, u"APPLE", u"", 0, 0},
        {{}, u"APPLE", u"", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.key));
        Pool pool;
        for (const std::u16string &w : c.pool) pool.add(w);
        int exactFound = 9, lowerFound = 9;
        // The index is the return value here, and -1 is the sole sign that nothing was found.
        int index =
            StrPl_FindIndexBestCase(pool.h, TestUnits(c.key).data(), &exactFound, &lowerFound);
        if (c.found.empty()) {
            EXPECT_EQ(-1, index);
        } else {
            // The index must be checked with ASSERT, since StrPl_GetStringAt answers null for -1
            // and the next line would turn that into text.
            ASSERT_GE(index, 0);
            EXPECT_EQ(c.found, TestText(StrPl_GetStringAt(pool.h, index)));
        }
        EXPECT_EQ(c.exactFound, exactFound);
        EXPECT_EQ(c.lowerFound, lowerFound);
    }
}

TEST(StrPl, FindIndexLongestTable) {
    std::u16string longText = u"apple" + std::u16string(300, u'x');
    // `length` counts the units of the text that the found entry shares. Without `whole` a partial
    // agreement is enough: "applesauces" and "applesaucy" agree in "applesauc", 9 units. With
    // `whole` the complete entry must be a prefix of the text, so the answer falls back to "apple"
    // with 5.
    struct Case {
        Words pool;
        std::u16string text;
        int caseSensitive, whole;
        std::u16string found;  // empty: none
        int length;
    } const cases[] = {
        {{u"apple", u"apples"}, u"applesauce", 0, 0, u"apples", 6},
        {{u"apple", u"apples"}, u"applesauce", 0, 1, u"apples", 6},
        {{u"apple", u"apples"}, u"APPLESAUCE", 0, 1, u"apples", 6},
        {{u"apple", u"applesauces"}, u"applesaucy", 0, 0, u"applesauces", 9},
        // Whole: the length is that of the entry found, not of the longest
        // prefix some longer entry begins with.
        {{u"apple", u"applesauces"}, u"applesaucy", 0, 1, u"apple", 5},
        {{u"Apple"}, u"apple pie", 1, 0, u"", 0},
        {{u"Apple"}, u"apple pie", 0, 1, u"Apple", 5},
        {{u"Apple", u"apple"}, u"apple pie", 1, 1, u"apple", 5},
        {{u"apple"}, u"", 0, 0, u"", 0},
        {{u"apple"}, u"b", 0, 0, u"", 0},
        {{u"apple"}, longText, 0, 1, u"apple", 5},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The trace uses a running number because several cases search the same text with
        // different flags.
        SCOPED_TRACE(n++);
        Pool pool;
        for (const std::u16string &w : c.pool) pool.add(w);
        int index = 99, length = 99;
        // The call answers 1 also when nothing fits; -1 and length 0 then carry the result. An rc
        // of 0 is kept for missing arguments, as the calls after the loop show.
        ASSERT_EQ(1, StrPl_FindIndexLongest(pool.h, TestUnits(c.text).data(), c.caseSensitive,
                                            c.whole, &index, &length));
        if (c.found.empty()) {
            EXPECT_EQ(-1, index);
        } else {
            ASSERT_GE(index, 0);
            EXPECT_EQ(c.found, TestText(StrPl_GetStringAt(pool.h, index)));
        }
        EXPECT_EQ(c.length, length);
    }
    Pool pool{u"a"};
    int index = 0;
    EXPECT_EQ(0, StrPl_FindIndexLongest(pool.h, nullptr, 0, 0, &index, nullptr));
    // The index output is required, so a null there fails even with a valid text.
    EXPECT_EQ(0, StrPl_FindIndexLongest(pool.h, TestUnits(u"a").data(), 0, 0, nullptr, nullptr));
}

TEST(StrPl, FindIndexWildSlowTable) {
    Pool pool{u"Apple", u"apples", u"apple", u"Apples", u"banana"};
    struct Case {
        std::u16string pattern;
        int caseSensitive;
        int index;
    } const cases[] = {
        // 0 Apple, 1 apple, 2 Apples, 3 apples, 4 banana
        {u"ap*e", 0, 0},  {u"ap*e", 1, 1},  {u"*les", 0, 2},   {u"*les", 1, 2},
        {u"?pple", 1, 0}, {u"a?ple", 1, 1}, {u"A*", 1, 0},     {u"apple", 0, 0},
        {u"apple", 1, 1}, {u"x*", 0, -1},   {u"*z", 0, -1},    {u"*", 0, 0},
        {u"b*a", 1, 4},   {u"B*", 1, -1},   {u"??????", 0, 2}, {u"*na*", 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.pattern) + " case " + std::to_string(c.caseSensitive));
        int index = 99;
        // The lowest matching index is expected. Ignoring case "ap*e" stops at "Apple" (0), while
        // the case-sensitive search has to go on to "apple" (1).
        EXPECT_EQ(1, StrPl_FindIndexWildSlow(pool.h, TestUnits(c.pattern).data(), c.caseSensitive,
                                             &index));
        EXPECT_EQ(c.index, index);
    }
    // The walk over all matches.
    std::vector<int> all;
    int index = -1;
    ASSERT_EQ(1, StrPl_FindIndexWildSlow(pool.h, TestUnits(u"ap*").data(), 0, &index));
    // The walk ends when the call succeeds with index -1; a failing call would stop the test
    // through ASSERT. Without the step that writes a new index on each round the loop would not
    // end.
    while (index >= 0) {
        all.push_back(index);
        // The same variable is passed as the starting point by value and as the output by address,
        // which works because the start has been copied before the call writes.
        ASSERT_EQ(1, StrPl_FindNextWildSlow(pool.h, TestUnits(u"ap*").data(), index, 0, &index));
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), all);
    // Index 5 equals the count, so there is no entry to continue from and the call fails instead
    // of answering "not found".
    EXPECT_EQ(0, StrPl_FindNextWildSlow(pool.h, TestUnits(u"*").data(), 5, 0, &index));
    EXPECT_EQ(0, StrPl_FindIndexWildSlow(pool.h, nullptr, 0, &index));
    // A literal part longer than the narrowing prefix still matches whole.
    std::u16string longWord(300, u'k');
    pool.add(longWord);
    // The '*' matches nothing here, since the pattern's literal part is already the whole word of
    // 300 units.
    ASSERT_EQ(1, StrPl_FindIndexWildSlow(pool.h, TestUnits(longWord + u"*").data(), 1, &index));
    EXPECT_EQ(longWord, TestText(StrPl_GetStringAt(pool.h, index)));
}

TEST(StrPl, FindIndexForScroll) {
    Pool pool{u"Apple", u"apples", u"cherry"};
    // The answer is the first position whose entry does not sort before the key, which is where
    // the key would be inserted. "apple" falls between "Apple" and "apples" and gives 1; "zzz"
    // gives 3, the count, so callers must not use the result as an index unchecked.
    struct Case {
        std::u16string key;
        int at, found;
    } const cases[] = {
        {u"Apple", 0, 1}, {u"apple", 1, 0}, {u"APPLE", 0, 0}, {u"apples", 1, 1},
        {u"b", 2, 0},     {u"zzz", 3, 0},   {u"", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.key));
        int found = 9;
        EXPECT_EQ(c.at, StrPl_FindIndexForScroll(pool.h, TestUnits(c.key).data(), &found));
        // `found` is set for the exact spelling only: "APPLE" lands on "Apple" at 0 but reports 0.
        EXPECT_EQ(c.found, found);
    }
    EXPECT_EQ(0, StrPl_FindIndexForScroll(nullptr, TestUnits(u"a").data(), nullptr));
}

// ---------------------------------------------------------------------------
// Removal and defragmentation

TEST(StrPl, RemovalFreesBlocksThatLaterInsertionsReuse) {
    // Each word takes 5 units with its NUL, so the buffer holds 15 and the words lie at 0, 5 and
    // 10. The insertion order is also the sorted order, which makes index and buffer position
    // correspond.
    Pool pool{u"aaaa", u"bbbb", u"cccc"};
    unsigned used = 0, garbage = 0;
    int blocks = 0;
    StrPl_GetUsage(pool.h, &used, &garbage, &blocks);
    EXPECT_EQ(15u, used);

    ASSERT_EQ(1, StrPl_Remove(pool.h, 1));  // in the middle
    StrPl_GetUsage(pool.h, &used, &garbage, &blocks);
    EXPECT_EQ(15u, used);
    // `used` does not fall, because "cccc" still lies behind the gap; the 5 units of "bbbb" become
    // garbage in one block.
    EXPECT_EQ(5u, garbage);
    EXPECT_EQ(1, blocks);

    ASSERT_EQ(1, StrPl_Remove(pool.h, 1));  // 'cccc', the last in the buffer
    StrPl_GetUsage(pool.h, &used, &garbage, &blocks);
    // A string at the end of the buffer lowers `used` instead of becoming a block. The older block
    // now ends at `used` too but still counts as garbage.
    EXPECT_EQ(10u, used);
    EXPECT_EQ(5u, garbage);

    // A shorter string takes the best-fitting block; its remainder stays free.
    pool.add(u"dd");
    StrPl_GetUsage(pool.h, &used, &garbage, &blocks);
    EXPECT_EQ(10u, used);
    // "dd" takes 3 of the 5 free units at offset 5, and the remainder (8, 2) stays a block.
    EXPECT_EQ(2u, garbage);
    EXPECT_EQ(1, blocks);
    EXPECT_EQ(1, StrPl_CheckIntegrity(pool.h));
    EXPECT_EQ((Words{u"aaaa", u"dd"}), wordsOf(pool.h));

    ASSERT_EQ(1, StrPl_Defrag(pool.h));
    StrPl_GetUsage(pool.h, &used, &garbage, &blocks);
    // What remains is exactly the live text, 5 units for "aaaa" and 3 for "dd". The pool adjusts
    // its own offsets, so callers need no callback as they do with the heap.
    EXPECT_EQ(8u, used);
    EXPECT_EQ(0u, garbage);
    EXPECT_EQ(0, blocks);
    EXPECT_EQ((Words{u"aaaa", u"dd"}), wordsOf(pool.h));
    EXPECT_EQ(1, StrPl_CheckIntegrity(pool.h));

    // Two strings are left, so index 2 is the first one out of range.
    EXPECT_EQ(0, StrPl_Remove(pool.h, 2));
    EXPECT_EQ(0, StrPl_Remove(pool.h, -1));
}

TEST(StrPl, DefragAfterManyRemovalsKeepsStringsFlagsAndOrder) {
    Pool pool;
    Words expected;
    for (int i = 0; i < 300; ++i) {
        std::u16string w = (i % 3 ? u"w" : u"W") +
                           std::u16string(1 + i % 17, (char16_t)(u'a' + i % 26)) +
                           (char16_t)(u'0' + i % 10) + (char16_t)(u'A' + i / 26);
        // All 300 words differ: the letter i % 26 and the final letter from i / 26 together
        // identify i. The lengths vary, so the removals leave gaps of different sizes.
        pool.add(w);
    }
    // Remove every third string, from different places in the buffer.
    for (int i = StrPl_GetItemCount(pool.h) - 1; i >= 0; i -= 3)
        ASSERT_EQ(1, StrPl_Remove(pool.h, i));
    // The removals took 100 of the 300 words, at indexes 299, 296 and so on down to 2. Going
    // downwards kept the smaller indexes valid while the pool shrank. The lists taken here are the
    // reference for the states below.
    Words before = wordsOf(pool.h);
    std::vector<int> capitals;
    for (int i = 0; i < StrPl_GetItemCount(pool.h); ++i)
        capitals.push_back(StrPl_HasCapitalCharAt(pool.h, i));
    int blocks = 0;
    StrPl_GetUsage(pool.h, nullptr, nullptr, &blocks);
    // This guards the premise of the test: with few blocks the defragmentation would have little
    // to move and the checks after it would say little.
    ASSERT_GT(blocks, 50);

    // The copy is made while the source is still full of holes, so the absence of garbage in it
    // below comes from the copying and not from the defragmentation of the source.
    _StrPool *copy = StrPl_Copy(pool.h);
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(1, StrPl_Defrag(pool.h));
    EXPECT_EQ(before, wordsOf(pool.h));
    EXPECT_EQ(1, StrPl_CheckIntegrity(pool.h));
    for (int i = 0; i < StrPl_GetItemCount(pool.h); ++i)
        EXPECT_EQ(capitals[i], StrPl_HasCapitalCharAt(pool.h, i));

    // The copy is defragmented too and carries the same strings.
    unsigned used = 0, garbage = 1;
    StrPl_GetUsage(copy, &used, &garbage, &blocks);
    EXPECT_EQ(0u, garbage);
    EXPECT_EQ(0, blocks);
    EXPECT_EQ(before, wordsOf(copy));
    EXPECT_EQ(0, StrPl_IsChanged(copy));
    StrPl_DisposeStringPoolHandle(&copy);
    EXPECT_EQ(nullptr, copy);

    ASSERT_EQ(1, StrPl_FreeUnusedSpaces(pool.h));
    EXPECT_EQ(before, wordsOf(pool.h));
    ASSERT_EQ(1, StrPl_RemoveAll(pool.h));
    // Trimming an emptied pool is the extreme case, as there is nothing left to keep. The
    // insertion after it has to work from that state.
    ASSERT_EQ(1, StrPl_FreeUnusedSpaces(pool.h));
    EXPECT_EQ(0, StrPl_GetItemCount(pool.h));
    pool.add(u"again");
    EXPECT_EQ(Words{u"again"}, wordsOf(pool.h));
}

// The removed strings lie side by side in the buffer, yet each one counts as a block of its own,
// which the loop below relies on when it expects k blocks after k removals.
TEST(StrPl, AutoDefragThresholds) {
    struct Case {
        const char *what;
        int nLongUnits;  // one long string inserted first (0: none)
        int nShort;      // then this many short strings
        // The check depends on the number of blocks as well as on the shares. In the first case
        // nine blocks already hold 27 of 60 units, 45 %, and nothing happens; the tenth removal
        // makes it 30 of 60 and the pool is packed.
        int defragsAtTenth;
    } const cases[] = {
        // 10 blocks holding 50 % of the used units.
        {"garbage share", 0, 20, 1},
        // Garbage is 3 %, but 10 blocks against 31 strings are 32 %.
        {"block share", 1000, 40, 1},
        // 3 % garbage and 10 blocks against 51 strings: nothing happens.
        {"neither", 1000, 60, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Pool pool;
        ASSERT_EQ(1, StrPl_SetAutoDefrag(pool.h, 1));
        // The long word of 1001 units makes the garbage share tiny. It sorts behind all the short
        // words, which start with capitals from 'A' on, so index 0 below is always a short one.
        if (c.nLongUnits > 0) pool.add(std::u16string(c.nLongUnits, u'z'));
        for (int i = 0; i < c.nShort; ++i)
            pool.add(std::u16string(1, u'A' + i / 10) + (char16_t)(u'0' + i % 10));
        // Remove ten short strings placed before the buffer's last one.
        for (int k = 0; k < 10; ++k) {
            int blocks = -1;
            StrPl_GetUsage(pool.h, nullptr, nullptr, &blocks);
            // Checked before each removal, this shows that no defragmentation happened early: the
            // count climbs from 0 to 9 without falling back.
            EXPECT_EQ(k, blocks);
            ASSERT_EQ(1, StrPl_Remove(pool.h, 0));
        }
        int blocks = -1;
        unsigned garbage = 1;
        StrPl_GetUsage(pool.h, nullptr, &garbage, &blocks);
        // The two long cases differ just in the number of strings left: 10 blocks against 31
        // trigger it, 10 against 51, about 20 %, do not.
        EXPECT_EQ(c.defragsAtTenth ? 0 : 10, blocks);
        // Without a defragmentation the garbage is ten words of 3 units each, two letters and a
        // NUL.
        EXPECT_EQ(c.defragsAtTenth ? 0u : 30u, garbage);
        EXPECT_EQ(1, StrPl_CheckIntegrity(pool.h));
    }

    // Removing the last string with ten free blocks left: a pool without
    // strings defragments to nothing instead of dividing by its count.
    Pool pool;
    for (int i = 0; i < 11; ++i) pool.add(std::u16string(1, u'a' + i));
    for (int i = 0; i < 10; ++i) ASSERT_EQ(1, StrPl_Remove(pool.h, 0));
    // Automatic defragmentation is switched on only now, so the ten removals before it could leave
    // their ten blocks in place.
    ASSERT_EQ(1, StrPl_SetAutoDefrag(pool.h, 1));
    // This takes the last string. The count is 0 when the thresholds are examined, so a share of
    // blocks per string cannot be computed and the pool has to be emptied directly.
    ASSERT_EQ(1, StrPl_Remove(pool.h, 0));
    unsigned used = 1;
    int blocks = -1;
    StrPl_GetUsage(pool.h, &used, nullptr, &blocks);
    EXPECT_EQ(0u, used);
    EXPECT_EQ(0, blocks);
}

// ---------------------------------------------------------------------------
// Set operations and the mutable flag

TEST(StrPl, SetOperationsTable) {
    enum Op { kMerge, kSubstract, kIntersection };
    // The first pool has "Apple" and "banana", the second "apple", "Banana" and "cherry", so no
    // spelling is shared but two words are equal when case is ignored. Case-sensitive subtraction
    // thus changes nothing and case-sensitive intersection leaves nothing.
    struct Case {
        Op op;
        int caseSensitive;
        Words result;
    } const cases[] = {
        {kMerge, 1, {u"Apple", u"apple", u"Banana", u"banana", u"cherry"}},
        {kMerge, 0, {u"Apple", u"banana", u"cherry"}},
        {kSubstract, 1, {u"Apple", u"banana"}},
        {kSubstract, 0, {}},
        {kIntersection, 1, {}},
        {kIntersection, 0, {u"Apple", u"banana"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + " case " + std::to_string(c.caseSensitive));
        // Both pools are built anew for each case because the operations change the first one in
        // place.
        Pool a{u"Apple", u"banana"};
        Pool b{u"apple", u"Banana", u"cherry"};
        int rc = c.op == kMerge       ? StrPl_Merge(a.h, b.h, c.caseSensitive)
                 : c.op == kSubstract ? StrPl_Substract(a.h, b.h, c.caseSensitive)
                                      : StrPl_Intersection(a.h, b.h, c.caseSensitive);
        EXPECT_EQ(1, rc);
        // Ignoring case, merging adds "cherry" alone and intersecting keeps the spellings of the
        // first pool; the second pool's spellings never replace them.
        EXPECT_EQ(c.result, wordsOf(a.h));
        EXPECT_EQ((Words{u"apple", u"Banana", u"cherry"}), wordsOf(b.h));
        EXPECT_EQ(1, StrPl_CheckIntegrity(a.h));
    }
    // Case-insensitive subtraction removes every spelling.
    Pool many{u"APPLE", u"Apple", u"apple", u"pear"};
    // The spelling "aPPle" does not occur in the other pool, so the three removals rest on the
    // comparison without case.
    Pool one{u"aPPle"};
    ASSERT_EQ(1, StrPl_Substract(many.h, one.h, 0));
    EXPECT_EQ(Words{u"pear"}, wordsOf(many.h));

    Pool self{u"a", u"b"};
    // Using one pool as both arguments must not upset the walk over it. Merging and intersecting
    // leave it as it is; subtracting, where the source shrinks along with the target, has to end
    // with an empty pool.
    EXPECT_EQ(1, StrPl_Merge(self.h, self.h, 1));
    EXPECT_EQ(1, StrPl_Intersection(self.h, self.h, 1));
    EXPECT_EQ((Words{u"a", u"b"}), wordsOf(self.h));
    EXPECT_EQ(1, StrPl_Substract(self.h, self.h, 1));
    EXPECT_EQ(Words{}, wordsOf(self.h));
    Pool withNull{u"a"};
    // A null second pool counts as an empty set for the intersection, so nothing survives and the
    // call still succeeds.
    EXPECT_EQ(1, StrPl_Intersection(withNull.h, nullptr, 1));
    EXPECT_EQ(Words{}, wordsOf(withNull.h));
}

TEST(StrPl, FrozenPoolRefusesChangesButServesLookupsAndWriting) {
    Pool pool{u"b", u"a"};
    Pool other{u"c"};
    // The insertions set the changed flag, so it is cleared first. The check further down then
    // shows that refused changes do not set it.
    ASSERT_EQ(1, StrPl_ClearChangeFlag(pool.h));
    ASSERT_EQ(1, StrPl_SetMutable(pool.h, 0));
    EXPECT_EQ(0, StrPl_Insert(pool.h, TestUnits(u"c").data(), nullptr, nullptr));
    EXPECT_EQ(0, StrPl_Remove(pool.h, 0));
    EXPECT_EQ(0, StrPl_RemoveAll(pool.h));
    EXPECT_EQ(0, StrPl_Merge(pool.h, other.h, 1));
    EXPECT_EQ(0, StrPl_Substract(pool.h, other.h, 1));
    EXPECT_EQ(0, StrPl_Intersection(pool.h, other.h, 1));
    EXPECT_EQ(0, StrPl_Defrag(pool.h));
    // A frozen pool refuses the read before touching its contents, so "a" and "b" survive. A
    // damaged stream read into a mutable pool, in contrast, leaves it empty.
    EXPECT_EQ(0, readStream(pool.h, streamOf(other.h)));
    // Trimming is allowed because it changes the spare memory and not the set of strings.
    EXPECT_EQ(1, StrPl_FreeUnusedSpaces(pool.h));
    EXPECT_EQ((Words{u"a", u"b"}), wordsOf(pool.h));
    EXPECT_EQ(0, StrPl_IsChanged(pool.h));
    EXPECT_EQ(1, StrPl_FindIndexExact(pool.h, TestUnits(u"b").data()));
    EXPECT_FALSE(streamOf(pool.h).empty());
}

// ---------------------------------------------------------------------------
// The STRING_POOL stream

TEST(StrPl, StreamBytesAndRoundTrip) {
    Pool pool{u"c", u"Ab"};
    ASSERT_EQ(1, StrPl_IsChanged(pool.h));
    // The strings are written in sorted order and without gaps, so "Ab" comes before "c" although
    // it was inserted later, and the unit count is 3 + 2 = 5.
    std::string bytes = streamOf(pool.h);
    EXPECT_EQ(0, StrPl_IsChanged(pool.h));
    const char expected[] =
        "\x02\x00\x00\x00"  // 2 strings
        "\x05\x00\x00\x00"  // 5 units
        "\x02"              // width
        "\x08\x00"          // 'Ab' capital, 'c' not
        "A\0b\0\0\0"        // 'Ab'
        "c\0\0\0";          // 'c'
    // The length is given explicitly because the data is full of zeros; the - 1 drops the NUL that
    // the compiler adds to the literal.
    EXPECT_EQ(std::string(expected, sizeof expected - 1), bytes);

    Pool empty;
    // An empty pool still writes its header of two 4-byte counts and the width byte, 9 bytes in
    // all, with no flags or units behind it.
    EXPECT_EQ(std::string("\0\0\0\0\0\0\0\0\x02", 9), streamOf(empty.h));

    // Round trip of a larger pool with holes: same strings, order, flags.
    Pool big;
    for (int i = 0; i < 2000; ++i)
        big.add((i % 2 ? u"Word" : u"word") + std::u16string(1 + i % 7, (char16_t)(0x100 + i)));
    // The pool shrinks by one on each round, so index 2 * i hits the original entry 3 * i. The
    // removals take every third of the first 1500 entries and leave 1500 of the 2000 strings, with
    // gaps spread over the buffer.
    for (int i = 0; i < 500; ++i) ASSERT_EQ(1, StrPl_Remove(big.h, i * 2));
    Pool back{u"junk"};
    // The stream holds no gaps, so comparing words and flags, not the layout of the buffer, is the
    // right measure. The word "junk" must have disappeared.
    ASSERT_EQ(1, readStream(back.h, streamOf(big.h)));
    EXPECT_EQ(wordsOf(big.h), wordsOf(back.h));
    for (int i = 0; i < StrPl_GetItemCount(big.h); ++i)
        ASSERT_EQ(StrPl_HasCapitalCharAt(big.h, i), StrPl_HasCapitalCharAt(back.h, i));
    EXPECT_EQ(0, StrPl_IsChanged(back.h));
    EXPECT_EQ(1, StrPl_CheckIntegrity(back.h));
    // The read pool takes insertions at their place.
    int index = -1;
    // "a" sorts before all the words read, so the expected index is 0 and the existing entries
    // have to move up to make room.
    ASSERT_EQ(1, StrPl_Insert(back.h, TestUnits(u"a").data(), &index, nullptr));
    EXPECT_EQ(0, index);
    EXPECT_EQ(1, StrPl_CheckIntegrity(back.h));
}

TEST(StrPl, ReservedFlagBitsAreKeptAsRead) {
    // Flags 0x07 (bits 28-30) on 'a' and 0x0F on 'B'; bits 4-7 are ignored.
    std::string bytes =
        rawStream(2, 4, 2, std::string("\x77\x0F", 2), std::u16string(u"a\0B\0", 4));
    Pool pool;
    // The flag byte has to agree with the text in its capital bit, 0x08: 0x77 has it clear for "a"
    // and 0x0F has it set for "B". The other low bits are free, so the stream is accepted.
    ASSERT_EQ(1, readStream(pool.h, bytes));
    EXPECT_EQ((Words{u"a", u"B"}), wordsOf(pool.h));
    EXPECT_EQ(1, StrPl_HasCapitalCharAt(pool.h, 1));
    std::string again = streamOf(pool.h);
    // The flags start at byte 9, after the two counts and the width. 0x77 comes back as 0x07: the
    // low four bits are kept and the upper four dropped.
    EXPECT_EQ(std::string("\x07\x0F", 2), again.substr(9, 2));
}

TEST(StrPl, DamagedStreamsFailAndLeaveThePoolEmpty) {
    // These are the correct flags for "Ab" and "c". The cases start from the valid stream of these
    // two strings and mostly change one thing in it, so each failure points to one check.
    const std::string flags2("\x08\x00", 2);
    struct Case {
        const char *what;
        std::string bytes;
    } const cases[] = {
        {"nothing", ""},
        {"width 1", rawStream(2, 5, 1, flags2, std::u16string(u"Ab\0c\0", 5))},
        {"width 4", rawStream(2, 5, 4, flags2, std::u16string(u"Ab\0c\0", 5))},
        {"negative count", rawStream(-1, 5, 2, "", std::u16string(u"Ab\0c\0", 5))},
        {"negative characters", rawStream(2, -5, 2, flags2, std::u16string(u"Ab\0c\0", 5))},
        {"huge count", rawStream(0x7FFFFFFF, 5, 2, flags2, std::u16string(u"Ab\0c\0", 5))},
        {"huge characters", rawStream(2, 0x7FFFFFFF, 2, flags2, std::u16string(u"Ab\0c\0", 5))},
        {"characters beyond the offset bits", rawStream(1, 0x10000000, 2, "x", u"")},
        {"characters beyond the data", rawStream(2, 6, 2, flags2, std::u16string(u"Ab\0c\0", 5))},
        {"more strings than stored",
         rawStream(3, 5, 2, flags2 + "x", std::u16string(u"Ab\0c\0", 5))},
        {"fewer strings than stored", rawStream(1, 5, 2, "x", std::u16string(u"Ab\0c\0", 5))},
        {"characters without strings", rawStream(0, 2, 2, "", std::u16string(u"a\0", 2))},
        {"no last terminator", rawStream(2, 5, 2, flags2, std::u16string(u"Ab\0cd", 5))},
        {"an empty string", rawStream(2, 4, 2, flags2, std::u16string(u"\0Ab\0", 4))},
        {"out of order", rawStream(2, 5, 2, flags2, std::u16string(u"c\0Ab\0", 5))},
        {"a duplicate", rawStream(2, 4, 2, flags2, std::u16string(u"a\0a\0", 4))},
        {"capital flag missing",
         rawStream(2, 5, 2, std::string("\0\0", 2), std::u16string(u"Ab\0c\0", 5))},
        {"capital flag on lower case",
         rawStream(2, 5, 2, std::string("\x08\x08", 2), std::u16string(u"Ab\0c\0", 5))},
        {"case order reversed",
         rawStream(2, 4, 2, std::string("\0\x08", 2), std::u16string(u"a\0A\0", 4))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The pool starts with contents to show that a failed read also discards what was there
        // before. A caller that needs the old strings must read into a second pool.
        Pool pool{u"old", u"strings"};
        EXPECT_EQ(0, readStream(pool.h, c.bytes));
        EXPECT_EQ(0, StrPl_GetItemCount(pool.h));
        EXPECT_EQ(1, StrPl_CheckIntegrity(pool.h));
        // A lookup after the failure shows that the emptied pool is in a proper state and does not
        // search through leftovers of the rejected data.
        EXPECT_EQ(-1, StrPl_FindIndex(pool.h, TestUnits(u"a").data(), 0, 0));
        // The pool stays usable.
        pool.add(u"new");
        EXPECT_EQ(Words{u"new"}, wordsOf(pool.h));
    }

    // Every truncation of a good stream fails.
    Pool source{u"Apple", u"apple", u"pear"};
    std::string good = streamOf(source.h);
    // The stream has 9 bytes of header, 3 flags and 17 units, 46 bytes in all, so the cuts fall
    // inside each of its parts, in the middle of a unit too.
    for (size_t n = 0; n < good.size(); ++n) {
        Pool pool;
        EXPECT_EQ(0, readStream(pool.h, good.substr(0, n))) << n;
        EXPECT_EQ(0, StrPl_GetItemCount(pool.h));
    }
    Pool pool;
    // The complete stream is read as a counter-check: the cuts failed for their length and not
    // because the stream itself was bad.
    EXPECT_EQ(1, readStream(pool.h, good));
    EXPECT_EQ(0, readStream(nullptr, good));
}

TEST(StrPl, StreamWriterFailures) {
    Pool pool{u"a"};
    CFSStreamBuffer loading;
    ASSERT_EQ(1, loading.SetStoring(0));
    EXPECT_EQ(7, StrPl_Serialize(loading, pool.h));
    // After a failed write the pool still counts as changed, so a later attempt to save it is not
    // skipped.
    EXPECT_EQ(1, StrPl_IsChanged(pool.h));
    CFSStreamBuffer buffer;
    EXPECT_EQ(7, StrPl_Serialize(buffer, nullptr));
}

// ---------------------------------------------------------------------------
// The stream in a container file

TEST(StrPl, StreamInAContainerFile) {
    TestTempFolder folder;
    std::string path = folder.file("pools.cfs");
    Pool pool{u"Zebra", u"ant"};
    {
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        // A null name selects the default stream name, STRING_POOL, as the lookup after reopening
        // confirms.
        EXPECT_EQ(0, StrPl_AppendStringPoolStream(&file, nullptr, pool.h));
        EXPECT_EQ(0, StrPl_AppendStringPoolStream(&file, "SECOND", pool.h));
        // A second stream of the same name cannot be appended.
        EXPECT_NE(0, StrPl_AppendStringPoolStream(&file, "SECOND", pool.h));
        ASSERT_EQ(1, file.Close());
        // Appending to a closed file fails with the writers' error code 7; the file object itself
        // still exists, so this is not a question of lifetime.
        EXPECT_EQ(7, StrPl_AppendStringPoolStream(&file, "THIRD", pool.h));
    }
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    EXPECT_EQ(1, file.HasStreamA("STRING_POOL"));
    // A file opened for reading refuses a new stream with the same code.
    EXPECT_EQ(7, StrPl_AppendStringPoolStream(&file, "THIRD", pool.h));
    Pool a, b, c{u"kept"};
    EXPECT_EQ(1, StrPl_ReadStringPoolStream(&file, nullptr, a.h));
    EXPECT_EQ(1, StrPl_ReadStringPoolStream(&file, "SECOND", b.h));
    EXPECT_EQ((Words{u"ant", u"Zebra"}), wordsOf(a.h));
    EXPECT_EQ((Words{u"ant", u"Zebra"}), wordsOf(b.h));
    // When the stream does not exist the pool is left alone and keeps its string, unlike after a
    // damaged stream, which empties it.
    EXPECT_EQ(0, StrPl_ReadStringPoolStream(&file, "MISSING", c.h));
    EXPECT_EQ(Words{u"kept"}, wordsOf(c.h));
    ASSERT_EQ(1, file.Close());
    // Reading from a closed file fails with 0, the readers' failure value, whereas the writers
    // answer 0 for success.
    EXPECT_EQ(0, StrPl_ReadStringPoolStream(&file, nullptr, c.h));
}

}  // namespace
