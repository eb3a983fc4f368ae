// Tests of the typed key-value table (MapCommon/KVTable.h): the template's
// value handling (hexadecimal text, comparisons with null records), deep
// copies, operator[], the payload round trip through a memory buffer, and
// a subclass that replaces the value handling.
#include "MapCommon/KVTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/UCS2.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestText.h"

namespace {

typedef std::vector<unsigned short> Units;

// The vector is a temporary in calls such as K(u"x").data(), so the pointer is good only until the
// end of that full expression and must not be stored.
Units K(const std::u16string &s) { return TestUnits(s); }

// The keyword counter's shape: decimal text instead of hexadecimal.
class DecimalCounter : public CKVTable<int> {
public:
    // Only the two text actions with both pointers present are replaced here. Every other action,
    // and a text action with a null pointer, goes on to the template's own handling.
    int ValueCallback(KVTAction action, int *ptValue, const void *pOther) override {
        if (action == kKVTActionParseText && ptValue != nullptr && pOther != nullptr) {
            *ptValue = (int)UCS2_StrToL(static_cast<const unsigned short *>(pOther), nullptr);
            return 1;
        }
        // For this action pOther is the destination, not an input, which is why its const is cast
        // away. No size comes with it: the caller's buffer must hold the digits, a sign and the
        // closing zero, up to 12 units for a 32-bit int.
        if (action == kKVTActionFormatText && ptValue != nullptr && pOther != nullptr) {
            std::string s = std::to_string(*ptValue);
            unsigned short *out = static_cast<unsigned short *>(const_cast<void *>(pOther));
            // The loop runs one past the last digit on purpose: s[s.size()] is the zero that ends
            // the text, so 12 is written as '1', '2', 0.
            for (size_t i = 0; i <= s.size(); ++i) out[i] = (unsigned char)s[i];
            return 1;
        }
        // The qualified name calls the base version directly; an unqualified call would come back
        // to this override and recurse without end.
        return CKVTable<int>::ValueCallback(action, ptValue, pOther);
    }
};

// A short and two bytes fill four bytes with no padding, so the text form has eight digits and
// memcmp over the whole record compares only real data.
struct Pair {
    short a;
    unsigned char b;
    unsigned char c;
};

TEST(CKVTable, HexadecimalTextForm) {
    CKVTable<int> t;
    // Digits are used in pairs counted from the end of the text. "2AB" gives the pair AB and
    // leaves the lone 2 unused, so the value is 0xAB; "1122334455" fills the four bytes with 55,
    // 44, 33 and 22 and never reaches 11. A pair with a bad digit counts as zero, as G4 does in
    // "12G4AB". Only the low byte of a unit matters: 0x0131 and 0x0132 read as '1' and '2'.
    struct Case {
        const char16_t *text;
        int value;
    } const parses[] = {
        {u"000012AB", 4779},
        {u"12AB", 4779},
        {u"2AB", 0xAB},
        {u"12ab", 4779},
        {u"", 0},
        {u"7", 0},
        {u"FFFFFFFF", -1},
        {u"1FFFFFFFF", -1},
        {u"12G4AB", 0x1200AB},
        {u"1122334455", 0x22334455},
        {u"\u0131\u0132", 0x12},
    };
    for (const Case &c : parses) {
        // The nonzero start pattern shows that parsing clears bytes the text does not supply; with
        // v at 0, the cases "" and "7" would pass even if nothing were written.
        int v = 0x5A5A5A5A;
        EXPECT_EQ(1, t.ValueCallback(kKVTActionParseText, &v, K(c.text).data()));
        EXPECT_EQ(c.value, v) << std::string(c.text,
                                             c.text + std::char_traits<char16_t>::length(c.text));
    }
    struct Format {
        int value;
        const char16_t *text;
    } const formats[] = {{4779, u"000012AB"}, {0, u"00000000"}, {-2, u"FFFFFFFE"}};
    for (const Format &f : formats) {
        // Eight digits take units 0 to 7 and the closing zero unit 8, so unit 9 must still hold
        // the fill value afterwards.
        Units out(12, 0xEEEE);
        int v = f.value;
        EXPECT_EQ(1, t.ValueCallback(kKVTActionFormatText, &v, out.data()));
        EXPECT_EQ(f.text, TestText(out.data()));
        EXPECT_EQ(0xEEEE, out[9]);
    }
    // A record of another size: two digits per byte.
    CKVTable<Pair> p;
    // In little-endian memory the bytes are 02 01 03 04. The text starts from the last byte, which
    // gives 04030102 and not the fields in their declared order.
    Pair v = {0x0102, 0x03, 0x04};
    Units out(12, 0xEEEE);
    EXPECT_EQ(1, p.ValueCallback(kKVTActionFormatText, &v, out.data()));
    EXPECT_EQ(u"04030102", TestText(out.data()));
    Pair back = {0, 0, 0};
    EXPECT_EQ(1, p.ValueCallback(kKVTActionParseText, &back, out.data()));
    EXPECT_EQ(0, memcmp(&v, &back, sizeof v));
}

TEST(CKVTable, NullPointersAndCompare) {
    CKVTable<int> t;
    int a = 3, b = 4;
    // The calls all run while the array is being built; the loop below only compares the stored
    // results. In the comparisons a null record sorts before a real one and two nulls are equal.
    struct Case {
        const char *what;
        int got;
        int want;
    } const cases[] = {
        {"less", t.ValueCallback(kKVTActionCompare, &a, &b), -1},
        {"greater", t.ValueCallback(kKVTActionCompare, &b, &a), 1},
        {"equal", t.ValueCallback(kKVTActionCompare, &a, &a), 0},
        {"null other", t.ValueCallback(kKVTActionCompare, &a, nullptr), 1},
        {"null record", t.ValueCallback(kKVTActionCompare, nullptr, &a), -1},
        {"both null", t.ValueCallback(kKVTActionCompare, nullptr, nullptr), 0},
        {"release", t.ValueCallback(kKVTActionRelease, nullptr, nullptr), 1},
        {"set null", t.ValueCallback(kKVTActionSet, &a, nullptr), 0},
        {"parse null", t.ValueCallback(kKVTActionParseText, nullptr, K(u"1").data()), 0},
        {"write null", t.ValueCallback(kKVTActionSerialize, &a, nullptr), 7},
        {"read null", t.ValueCallback(kKVTActionDeserialize, &a, nullptr), 0},
        {"trampoline without object", CKVTable<int>::ValueCallback(kKVTActionSet, &a, &b, nullptr),
         0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.want, c.got) << c.what;

    // The template's order serves the value index.
    CKVTable<double> d;
    int nIndex = 0, bExists = 0;
    ASSERT_EQ(1, d.Insert(K(u"a").data(), 2.5, &nIndex, &bExists));
    ASSERT_EQ(1, d.Insert(K(u"b").data(), -1.0, &nIndex, &bExists));
    ASSERT_EQ(1, d.Insert(K(u"c").data(), 0.5, &nIndex, &bExists));
    // The keys a, b and c sit at key indexes 0, 1 and 2 with the values 2.5, -1.0 and 0.5. In
    // rising value order that is b, c, a, so value positions 0, 1 and 2 must give key indexes 1, 2
    // and 0.
    ASSERT_EQ(1, KVT_SetEnableValueIndex(d.GetKVTableHandle(), 1, 1));
    EXPECT_EQ(1, KVT_GetKeyIndexByValueIndex(d.GetKVTableHandle(), 0));
    EXPECT_EQ(2, KVT_GetKeyIndexByValueIndex(d.GetKVTableHandle(), 1));
    EXPECT_EQ(0, KVT_GetKeyIndexByValueIndex(d.GetKVTableHandle(), 2));
}

TEST(CKVTable, CopiesAreDeep) {
    // Whichever of an original, a copy and an assigned object changes, the
    // other two keep their keys and values.
    const char *names[] = {"original", "copy", "assigned"};
    // Each round builds all three objects afresh, so a change made in one round cannot hide a
    // fault in the next.
    for (int nChanged = 0; nChanged < 3; ++nChanged) {
        CKVTable<int> a;
        a[K(u"x").data()] = 1;
        a[K(u"y").data()] = 2;
        CKVTable<int> b(a);
        CKVTable<int> c;
        c[K(u"old").data()] = 9;
        c = a;
        // Assigning an object to itself through a reference must keep both records; an assignment
        // that emptied the target before copying would lose them.
        CKVTable<int> &same = c;
        c = same;
        EXPECT_EQ(2, KVT_GetItemCount(c.GetKVTableHandle()));
        EXPECT_EQ(0, KVT_HasKey(c.GetKVTableHandle(), K(u"old").data()));

        CKVTable<int> *all[] = {&a, &b, &c};
        CKVTable<int> *target = all[nChanged];
        (*target)[K(u"x").data()] = 100;
        (*target)[K(u"z").data()] = 5;
        int v = -1;
        // Index 1 is the record y, so this overwrites 2 with -1 by position, while the lines above
        // change and add records by key. The other two objects must still read 2 there.
        ASSERT_EQ(1, KVT_SetValueAt(target->GetKVTableHandle(), 1, &v));
        for (CKVTable<int> *t : all) {
            if (t == target) continue;
            EXPECT_EQ(1, t->GetValueForKey(K(u"x").data())) << names[nChanged];
            EXPECT_EQ(2, t->GetValueAt(1)) << names[nChanged];
            EXPECT_EQ(0, KVT_HasKey(t->GetKVTableHandle(), K(u"z").data())) << names[nChanged];
        }
    }

    // Each copy calls back into itself, not into the object it came from.
    DecimalCounter counter;
    counter[K(u"w").data()] = 12;
    DecimalCounter copy(counter);
    TestTempFolder folder;
    std::string path = folder.file("c.txt");
    {
        // The temporary object is destroyed before the export. If the assignment had carried over
        // its callback target, the export would call into a dead object. The decimal 12 in the
        // file also shows that the subclass formats the value, as the template would write
        // 0000000C.
        DecimalCounter gone(copy);
        copy = gone;
    }
    ASSERT_EQ(1, KVT_ExportToTextFile(copy.GetKVTableHandle(), path.c_str(), 1 + 32));
    EXPECT_EQ("w,12", TestReadFile(path));
}

TEST(CKVTable, BracketInsertsZeroAndGettersAssert) {
    CKVTable<int> t;
    EXPECT_EQ(0, t[K(u"new").data()]);
    // The key exists by now, so the operator returns the stored value and the sum lands in the
    // same record, leaving the count at 1.
    t[K(u"new").data()] += 3;
    EXPECT_EQ(3, t.GetValueForKey(K(u"new").data()));
    EXPECT_EQ(1, KVT_GetItemCount(t.GetKVTableHandle()));
    int nIndex = -1, bExists = -1;
    // Inserting an existing key returns 0 but still reports where the record is. Both outputs
    // start at -1 to show that they are written.
    EXPECT_EQ(0, t.Insert(K(u"new").data(), 7, &nIndex, &bExists));
    EXPECT_EQ(0, nIndex);
    EXPECT_EQ(1, bExists);
    // Missing records are reported and read as zero.
    EXPECT_EQ(0, t.GetValueAt(5));
    EXPECT_EQ(0, t.GetValueForKey(K(u"none").data()));
    EXPECT_EQ(0, t.GetValueForKey(nullptr));
    // A null key still yields something that can be assigned to, but the value does not become a
    // record.
    t[nullptr] = 4;
    EXPECT_EQ(1, KVT_GetItemCount(t.GetKVTableHandle()));

    // While the table is immutable, an insert fails with index -1 and RemoveAll is refused; the
    // table has to be made mutable again before it can be emptied.
    KVT_SetMutable(t.GetKVTableHandle(), 0);
    EXPECT_EQ(0, t.Insert(K(u"b").data(), 1, &nIndex, &bExists));
    EXPECT_EQ(-1, nIndex);
    EXPECT_EQ(0, t.RemoveAll());
    KVT_SetMutable(t.GetKVTableHandle(), 1);
    EXPECT_EQ(1, t.RemoveAll());
    EXPECT_EQ(0, KVT_GetItemCount(t.GetKVTableHandle()));
}

TEST(CKVTable, PayloadRoundTrip) {
    // The keyword counter's payload: keys, then one 32-bit count per word.
    DecimalCounter counter;
    counter[K(u"tree").data()] = 3;
    counter[K(u"Oak").data()] = 1;
    CFSStreamBuffer out;
    // Serialize reports success as 0, while Deserialize reports it as nonzero, so the two checks
    // must not be written alike.
    ASSERT_EQ(0, counter.Serialize(out));
    // The 9 counts key units with their closing zeros: 4 for "Oak" and 5 for "tree", 18 bytes in
    // all. Keys and counts follow key order, not insertion order, so Oak's 1 comes before tree's
    // 3. The explicit string lengths are needed because the literals contain zero bytes.
    std::string want = TestLE32(2) + TestLE32(9) + '\x02' + std::string("\x08\x00", 2) +
                       std::string("O\0a\0k\0\0\0t\0r\0e\0e\0\0\0", 18) + TestLE32(1) + TestLE32(3);
    EXPECT_EQ(want, TestBufferBytes(out));

    // The reply goes back into the same counter.
    CFSStreamBuffer reply;
    TestFillBuffer(reply, TestLE32(1) + TestLE32(4) + '\x02' + std::string(1, '\0') +
                              std::string("a\0s\0h\0\0\0", 8) + TestLE32(42));
    // Loading replaces the contents instead of merging: tree and Oak are gone and only ash
    // remains.
    ASSERT_NE(0, counter.Deserialize(reply));
    EXPECT_EQ(1, KVT_GetItemCount(counter.GetKVTableHandle()));
    EXPECT_EQ(42, counter.GetValueForKey(K(u"ash").data()));
    EXPECT_EQ(0, KVT_IsValueIndexEnabled(counter.GetKVTableHandle()));

    // More than one stream block of payload, read by a fresh object.
    CKVTable<int> big;
    for (int i = 0; i < 5000; ++i) {
        std::string k = "w" + std::to_string(i);
        Units key(k.begin(), k.end());
        // The range copied from the string leaves out its closing zero, which the table needs to
        // find the end of the key.
        key.push_back(0);
        big[key.data()] = i * 3;
    }
    CFSStreamBuffer bigOut;
    ASSERT_EQ(0, big.Serialize(bigOut));
    std::string bytes = TestBufferBytes(bigOut);
    // This guards the test itself: were the blocks made larger, the payload might no longer cross
    // several of them.
    ASSERT_GT(bytes.size(), (size_t)kCFSStreamBufferBlockBytes * 4);
    CFSStreamBuffer bigIn;
    TestFillBuffer(bigIn, bytes);
    CKVTable<int> back;
    ASSERT_NE(0, back.Deserialize(bigIn));
    EXPECT_EQ(5000, KVT_GetItemCount(back.GetKVTableHandle()));
    EXPECT_EQ(4999 * 3, back.GetValueForKey(K(u"w4999").data()));
    CFSStreamBuffer again;
    ASSERT_EQ(0, back.Serialize(again));
    // Equal bytes after a second write show that all 5000 records and their order survived, not
    // just the one looked up above.
    EXPECT_EQ(bytes, TestBufferBytes(again));

    // A damaged payload leaves an empty counter.
    CFSStreamBuffer damaged;
    // Only the last byte is cut off. The target still holds 5000 records from the earlier load, so
    // a count of 0 shows that a failed load also drops the old contents.
    TestFillBuffer(damaged, bytes.substr(0, bytes.size() - 1));
    EXPECT_EQ(0, back.Deserialize(damaged));
    EXPECT_EQ(0, KVT_GetItemCount(back.GetKVTableHandle()));
}

TEST(CKVTable, SubclassDecidesTheText) {
    TestTempFolder folder;
    std::string path = folder.file("t.txt");
    CKVTable<int> hex;
    hex[K(u"a").data()] = 4779;
    ASSERT_EQ(1, KVT_ExportToTextFile(hex.GetKVTableHandle(), path.c_str(), 1 + 32));
    EXPECT_EQ("a,000012AB", TestReadFile(path));

    ASSERT_TRUE(TestWriteFile(path, "a,12\nb,7\n"));
    DecimalCounter dec;
    ASSERT_EQ(1, KVT_ImportFromTextFile(dec.GetKVTableHandle(), path.c_str()));
    EXPECT_EQ(12, dec.GetValueForKey(K(u"a").data()));
    CKVTable<int> asHex;
    ASSERT_EQ(1, KVT_ImportFromTextFile(asHex.GetKVTableHandle(), path.c_str()));
    // The same file text "12" is read as a hexadecimal byte here, giving 18, where the decimal
    // subclass gave 12.
    EXPECT_EQ(0x12, asHex.GetValueForKey(K(u"a").data()));
    EXPECT_EQ(0, asHex.GetValueForKey(K(u"b").data()));  // a lone digit is not used
}

}  // namespace
