// Tests of the serialisable objects and growable arrays
// (MapCommon/ClassObject.h): growth and shrinking by the grow-by step, the
// zero slots beyond the size, inserting and removing, assignment, and the
// stream form with damaged counts.
#include "MapCommon/ClassObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSStreamBuffer.h"

namespace {

// Every slot from size to capacity holds zero bytes.
template <class T>
bool spareSlotsAreZero(const TCArray<T> &a) {
    // Null when the array has no block, but the loop then has no slots to visit.
    const T *data = a.GetData();
    for (int i = a.GetSize(); i < a.GetAllocatedSize(); ++i) {
        T zero = T();
        // Compares raw bytes, so a leftover value in a slot is found even though that slot is
        // outside the array's size.
        if (memcmp(&data[i], &zero, sizeof(T)) != 0) return false;
    }
    return true;
}

// Copies the elements in use and leaves the spare slots out, so arrays can be compared with a
// literal list.
std::vector<int> elements(const TCArray<int> &a) {
    return std::vector<int>(a.GetData(), a.GetData() + a.GetSize());
}

TEST(TCArray, GrowsByTheGrowByStep) {
    TCArray<int> a;
    EXPECT_EQ(0, a.GetAllocatedSize());
    // Add returns the index of the new element, which is why the first result is 0 and the 129th
    // is 128.
    EXPECT_EQ(0, a.Add(1));
    EXPECT_EQ(128, a.GetAllocatedSize());
    // Fills the first block exactly; growth waits until an element no longer fits.
    for (int i = 1; i < 128; ++i) a.Add(i + 1);
    EXPECT_EQ(128, a.GetAllocatedSize());
    EXPECT_EQ(128, a.Add(129));
    EXPECT_EQ(256, a.GetAllocatedSize());
    EXPECT_EQ(129, a.GetSize());
    EXPECT_EQ(128, a.GetUpperBound());
    EXPECT_EQ(129, a.GetAt(128));
}

TEST(TCArray, SetSizeShrinksOnlyBeyondTheGrowBy) {
    // The block shrinks when the new size is below capacity minus grow-by, where a grow-by of 0
    // leaves the step at 128. For 200 elements the limit is 72, or 140 with a grow-by of 60.
    // Growth takes the larger of the new size and capacity plus grow-by: 130 + 128 = 258 for a
    // size of 140.
    struct Case {
        int grownTo;  // SetSize(grownTo, 0) first
        int newSize;  // then SetSize(newSize, growBy)
        int growBy;
        int capacity;  // expected capacity
    } const cases[] = {
        {200, 10, 0, 10},                       // 10 < 200 - 128: shrinks to exactly 10
        {200, 100, 0, 200},                     // 100 is not below 200 - 128
        {200, 150, 60, 200},                    // grow-by 60: 150 is not below 140
        {200, 139, 60, 139},                    // 139 is below 140
        {200, 0, 0, 200},                       // 0 < 72 would shrink to nothing...
        {10, 300, 0, 300},                      // growing: max(n, capacity + grow-by)
        {130, 140, 0, 258},  {10, -1, 0, 128},  // negative: nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.grownTo << " -> " << c.newSize);
        TCArray<int> a;
        // From an empty array this gives a capacity of at least 128, so the rows that begin with
        // 10 elements start from 128 and not from 10.
        a.SetSize(c.grownTo, 0);
        ASSERT_EQ(c.grownTo, a.GetSize());
        // Non-zero values in each element, so a slot that was dropped but not cleared shows up in
        // the check of the spare slots.
        for (int i = 0; i < a.GetSize(); ++i) a[i] = i + 1;
        a.SetSize(c.newSize, c.growBy);
        // Size 0 is checked apart: the block is gone, and the capacity given in the table is not
        // used for this row.
        if (c.newSize == 0) {
            EXPECT_EQ(0, a.GetAllocatedSize());  // ...and does: the block is freed
            EXPECT_EQ(nullptr, a.GetData());
            continue;
        }
        EXPECT_EQ(c.capacity, a.GetAllocatedSize());
        // A negative size is ignored, so the array keeps the size it had.
        EXPECT_EQ(c.newSize < 0 ? c.grownTo : c.newSize, a.GetSize());
        EXPECT_TRUE(spareSlotsAreZero(a));
    }
}

TEST(TCArray, ShrinkingZeroesAndRegrowingShowsZeros) {
    TCArray<int> a;
    a.SetSize(8, -1);
    for (int i = 0; i < 8; ++i) a[i] = 10 + i;
    // The values 15, 16 and 17 must be wiped when the size drops or when it grows back; otherwise
    // they would reappear in the next step.
    a.SetSize(5, -1);
    a.SetSize(8, -1);
    EXPECT_EQ(std::vector<int>({10, 11, 12, 13, 14, 0, 0, 0}), elements(a));
    // Returns the capacity after trimming, which is now the same as the size.
    EXPECT_EQ(8, a.FreeExtra());
    EXPECT_EQ(8, a.GetAllocatedSize());
}

TEST(TCArray, InsertAndRemove) {
    TCArray<int> a;
    for (int v : {1, 2, 3}) a.Add(v);
    // Index 10 lies past the end at 3, so slots 3 to 9 are filled with zeros first and the size
    // becomes 12.
    a.InsertAt(10, 7, 2);
    EXPECT_EQ(std::vector<int>({1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 7, 7}), elements(a));
    a.InsertAt(1, 9, 2);
    EXPECT_EQ(std::vector<int>({1, 9, 9, 2, 3, 0, 0, 0, 0, 0, 0, 0, 7, 7}), elements(a));
    a.InsertAt(0, 5, 0);   // nothing
    a.InsertAt(-1, 5, 1);  // nothing
    EXPECT_EQ(14, a.GetSize());

    // Takes out indexes 3 to 11: the 2, the 3 and the seven zeros. The tail of two sevens moves
    // down behind the nines.
    a.RemoveAt(3, 9);
    EXPECT_EQ(std::vector<int>({1, 9, 9, 7, 7}), elements(a));
    // Five elements from index 2 would reach 7 in an array of 5. The call is refused whole, not
    // cut down to the three that exist.
    a.RemoveAt(2, 5);  // beyond the end: nothing
    a.RemoveAt(-1, 1);
    EXPECT_EQ(5, a.GetSize());
    a.RemoveAt(4);
    EXPECT_EQ(std::vector<int>({1, 9, 9, 7}), elements(a));
    EXPECT_TRUE(spareSlotsAreZero(a));

    TCArray<int> other;
    for (int v : {4, 5}) other.Add(v);
    a.InsertAt(1, &other);
    EXPECT_EQ(std::vector<int>({1, 4, 5, 9, 9, 7}), elements(a));
    // Source and target are the same block. Making room moves the 5 from index 1 to 3, so a plain
    // copy from the live array would pick up moved or overwritten elements.
    other.InsertAt(1, &other);  // its own elements as they were
    EXPECT_EQ(std::vector<int>({4, 4, 5, 5}), elements(other));
    a.InsertAt(0, (TCArray<int> *)nullptr);
    EXPECT_EQ(6, a.GetSize());

    // Index 7 in an array of six: slot 6 becomes zero and the size goes to 8.
    a.SetAtGrow(7, 8);
    EXPECT_EQ(std::vector<int>({1, 4, 5, 9, 9, 7, 0, 8}), elements(a));
    a.SetAt(0, 2);
    EXPECT_EQ(2, a.GetAt(0));
    // Gives the block back as well, unlike a mere size of 0 with spare capacity.
    a.RemoveAll();
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ(0, a.GetAllocatedSize());
    EXPECT_TRUE(a.IsEmpty());
}

TEST(TCArray, AppendCopyAndAssign) {
    TCArray<int> a;
    for (int v : {1, 2, 3}) a.Add(v);
    EXPECT_EQ(3, a.Append(a));  // itself: unchanged
    EXPECT_EQ(3, a.GetSize());
    TCArray<int> b;
    b.Add(9);
    // The result is the index of the first appended element, which is the old size.
    EXPECT_EQ(1, b.Append(a));
    EXPECT_EQ(std::vector<int>({9, 1, 2, 3}), elements(b));

    TCArray<int> big;
    big.SetSize(256, 0);
    // Fills the block so that the old values beyond index 2 would be noticed if the assignment did
    // not clear them.
    for (int i = 0; i < 256; ++i) big[i] = -1;
    ASSERT_EQ(256, big.GetAllocatedSize());
    big = a;  // capacity 128, size 3
    // The target's larger block is kept; assignment replaces the elements and does not take over
    // the smaller capacity. The copy constructor below does take over the capacity.
    EXPECT_EQ(256, big.GetAllocatedSize());
    EXPECT_EQ(std::vector<int>({1, 2, 3}), elements(big));
    EXPECT_TRUE(spareSlotsAreZero(big));
    big = TCArray<int>();  // capacity 0
    EXPECT_EQ(0, big.GetAllocatedSize());

    TCArray<int> copy(a);
    EXPECT_EQ(a.GetAllocatedSize(), copy.GetAllocatedSize());
    EXPECT_EQ(elements(a), elements(copy));
    copy.Copy(b);
    EXPECT_EQ(elements(b), elements(copy));
}

TEST(TCArray, OutOfRangeIndexesAreReported) {
    TCArray<int> a;
    a.Add(5);
    // Failed range checks are reported on standard output and the program carries on, so the
    // output has to be captured around both calls.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, a.GetAt(1));
    a.SetAt(-1, 3);
    std::string out = testing::internal::GetCapturedStdout();
    // The two messages differ by one space after >=, so each search can match only its own report.
    EXPECT_NE(std::string::npos, out.find("(nIndex >=0) && (nIndex < m_nArraySize)"));
    EXPECT_NE(std::string::npos, out.find("(nIndex >= 0) && (nIndex < m_nArraySize)"));
    EXPECT_EQ(std::vector<int>({5}), elements(a));
}

// ---------------------------------------------------------------------------
// Stream form

// An object whose stream form is one int.
struct Item : public CClassObject {
    int value = 0;
    int Serialize(CFSStreamBuffer &buffer) override {
        // Writes return 0 on success and reads return 1, so the write result is turned round to
        // give Serialize a single convention of 1 for success.
        return buffer.IsStoring() ? buffer.WriteInt(value) == 0 : buffer.ReadInt(&value);
    }
    int IsSerializable() const override { return 1; }
};

std::vector<Item *> g_created;  // objects the reading callback made

// The object is recorded and handed to the array before its value is read, so it can still be
// deleted if the read fails.
int readItem(CFSStreamBuffer &buffer, CClassObject *&element) {
    Item *item = new Item;
    g_created.push_back(item);
    element = item;
    return item->Serialize(buffer);
}

// A memory buffer holding bytes, ready to be read.
void load(CFSStreamBuffer &buffer, const std::vector<unsigned char> &bytes) {
    // A session of size 0 is refused, so an empty input asks for one byte and then ends the
    // session with a count of 0.
    void *block = buffer.BeginBufferSession(bytes.empty() ? 1 : (int)bytes.size());
    ASSERT_NE(block, nullptr);
    if (!bytes.empty()) memcpy(block, bytes.data(), bytes.size());
    ASSERT_EQ(1, buffer.EndBufferSession((int)bytes.size()));
}

std::vector<unsigned char> bytesOf(const CFSStreamBuffer &buffer) {
    const unsigned char *p = static_cast<const unsigned char *>(buffer.GetBufferPtr());
    return std::vector<unsigned char>(p, p + buffer.GetLength());
}

TEST(TCArray, EmptyArrayStreamForm) {
    TCArray<int> a;
    CFSStreamBuffer out;
    // The direction is set beforehand because it decides whether Serialize writes or reads; a
    // memory buffer without one would be read.
    out.SetStoring(1);
    ASSERT_EQ(1, a.Serialize(out, nullptr));
    EXPECT_EQ(std::vector<unsigned char>({0, 0, 0, 0}), bytesOf(out));
    EXPECT_EQ(0, a.Serialize(out));  // the base form does nothing

    TCArray<int> back;
    // Something for the load to remove: reading a count of 0 must replace the old content.
    back.Add(3);
    CFSStreamBuffer in;
    load(in, bytesOf(out));
    EXPECT_EQ(1, back.Serialize(in, nullptr));
    EXPECT_TRUE(back.IsEmpty());
}

TEST(TCArray, ScalarAndDoubleRoundTrips) {
    TCArray<unsigned short> units;
    for (unsigned short u : {0x41, 0xFFFF, 0}) units.Add(u);
    TCArray<double> numbers;
    numbers.Add(0.5);
    CFSStreamBuffer out;
    out.SetStoring(1);
    ASSERT_EQ(1, units.Serialize(out, nullptr));
    ASSERT_EQ(1, numbers.Serialize(out, nullptr));
    // Ten bytes for the units, a four-byte count of 3 and three two-byte values, are followed
    // directly by the doubles: a count of 1, then the length 7 and the text 5.0e-01. There is no
    // padding between the arrays.
    std::vector<unsigned char> expected = {3, 0, 0, 0, 0x41, 0,   0xFF, 0xFF, 0,   0,   1,
                                           0, 0, 0, 7, '5',  '.', '0',  'e',  '-', '0', '1'};
    EXPECT_EQ(expected, bytesOf(out));
    EXPECT_EQ(1, units.IsSerializable());
    // Serialize has just worked for the doubles, yet this answer is 0, so it cannot be used to
    // tell whether the call will succeed.
    EXPECT_EQ(0, numbers.IsSerializable());

    CFSStreamBuffer in;
    load(in, expected);
    TCArray<unsigned short> unitsBack;
    TCArray<double> numbersBack;
    // Must consume exactly its own ten bytes, or the second array would start at the wrong place.
    ASSERT_EQ(1, unitsBack.Serialize(in, nullptr));
    ASSERT_EQ(1, numbersBack.Serialize(in, nullptr));
    ASSERT_EQ(3, unitsBack.GetSize());
    EXPECT_EQ(0xFFFF, unitsBack[1]);
    ASSERT_EQ(1, numbersBack.GetSize());
    EXPECT_EQ(0.5, numbersBack[0]);
}

TEST(TCArray, DamagedCountsFailAndLeaveTheArrayEmpty) {
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
    } const cases[] = {
        {"count far beyond the data", {0, 0, 0, 0x10, 1, 2, 3, 4}},
        {"count one past the data", {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"no count", {1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TCArray<int> a;
        // Old content must not survive a failed load; a caller gets either the stored elements or
        // an empty array.
        a.Add(42);
        CFSStreamBuffer in;
        load(in, c.bytes);
        EXPECT_EQ(0, a.Serialize(in, nullptr));
        EXPECT_TRUE(a.IsEmpty());
        EXPECT_EQ(0, a.GetAllocatedSize());

        TCArray<double> d;
        // A second buffer over the same bytes, because the failed load may have moved the read
        // position of the first.
        CFSStreamBuffer again;
        load(again, c.bytes);
        EXPECT_EQ(0, d.Serialize(again, nullptr));
        EXPECT_TRUE(d.IsEmpty());
    }
    // A negative count reads as an empty array.
    TCArray<int> a;
    CFSStreamBuffer in;
    load(in, {0xFF, 0xFF, 0xFF, 0xFF});
    // The count is -1 here. It is taken as a success with no elements, unlike a positive count
    // that the data cannot fill.
    EXPECT_EQ(1, a.Serialize(in, nullptr));
    EXPECT_TRUE(a.IsEmpty());
}

TEST(TCArray, ObjectArrays) {
    // These objects live on the stack, so the array may hold pointers to them but must never
    // delete them.
    Item one, two;
    one.value = 1;
    two.value = 2;
    TCArray<CClassObject *> objects;
    objects.Add(&one);
    objects.Add(&two);
    EXPECT_EQ(1, objects.IsSerializable());
    CFSStreamBuffer out;
    out.SetStoring(1);
    ASSERT_EQ(1, objects.Serialize(out, nullptr));
    std::vector<unsigned char> bytes = bytesOf(out);
    // A four-byte count and one four-byte int for each of the two objects; no type information is
    // stored.
    EXPECT_EQ(12u, bytes.size());

    // Loading objects needs a callback.
    TCArray<CClassObject *> back;
    CFSStreamBuffer in;
    load(in, bytes);
    // The array holds pointers and the bytes do not say which class to create, so without a
    // callback the load has to fail.
    EXPECT_EQ(0, back.Serialize(in, nullptr));
    EXPECT_TRUE(back.IsEmpty());

    CFSStreamBuffer again;
    load(again, bytes);
    ASSERT_EQ(1, back.Serialize(again, readItem));
    ASSERT_EQ(2, back.GetSize());
    EXPECT_EQ(2, static_cast<Item *>(back[1])->value);

    // A failure part-way empties the array; created objects stay the caller's.
    bytes.resize(10);
    CFSStreamBuffer cut;
    load(cut, bytes);
    EXPECT_EQ(0, back.Serialize(cut, readItem));
    EXPECT_TRUE(back.IsEmpty());
    // The array has dropped its pointers without deleting the objects, so they are freed here,
    // including those from the earlier successful load.
    for (Item *item : g_created) delete item;
    g_created.clear();

    // A null element is reported and fails the write.
    objects.Add(nullptr);
    // The capture spans both calls on the array with the null element, so the report may come from
    // either of them.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, objects.IsSerializable());
    CFSStreamBuffer nullOut;
    nullOut.SetStoring(1);
    EXPECT_EQ(0, objects.Serialize(nullOut, nullptr));
    std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, report.find("NULL != po"));

    CClassObject plain;
    TCArray<CClassObject *> plainObjects;
    plainObjects.Add(&plain);
    // The answer depends on the elements: the base class does not call itself serialisable, so
    // neither does an array holding such an object.
    EXPECT_EQ(0, plainObjects.IsSerializable());
}

}  // namespace
