// Tests of the topic network item arrays (store/MRVItemArray.h): keyed
// insertion with merging, the partial selection and its freeze, removal,
// and copy-on-write sharing.
#include "store/MRVItemArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item {
    int key;
    int value;
};

int byKey(const Item *a, const Item *b) { return a->key < b->key ? -1 : (a->key > b->key ? 1 : 0); }
int byValue(const Item *a, const Item *b) {
    return a->value < b->value ? -1 : (a->value > b->value ? 1 : 0);
}
int addValue(Item *existing, const Item *item) {
    existing->value += item->value;
    return 1;
}
int refuse(Item *, const Item *) { return 0; }

typedef TCMRVItemArray<Item> Array;

std::vector<int> keys(const Array &a) {
    std::vector<int> k;
    for (int i = 0; i < a.GetItemCount(); ++i) k.push_back(a[i].key);
    return k;
}

Array filled(std::vector<Item> items) {
    Array a;
    for (const Item &it : items) EXPECT_EQ(1, a.Insert(it, byKey, addValue));
    return a;
}

TEST(MRVItemArray, InsertKeepsKeyOrderAndMergesEqualKeys) {
    Array a = filled({{5, 1}, {1, 1}, {3, 1}, {9, 1}, {7, 1}, {3, 4}});
    EXPECT_EQ(std::vector<int>({1, 3, 5, 7, 9}), keys(a));
    EXPECT_EQ(5, a[1].value);
    EXPECT_EQ(1, a.Find({3, 0}, byKey));
    EXPECT_EQ(-1, a.Find({4, 0}, byKey));
    EXPECT_EQ(-1, a.Find({4, 0}, nullptr));
    // The merge's result is the insertion's; the count stays.
    EXPECT_EQ(0, a.Insert({3, 1}, byKey, refuse));
    EXPECT_EQ(5, a.GetItemCount());
    // Past the first block of 64 items.
    Array big;
    for (int k = 200; k > 0; --k) ASSERT_EQ(1, big.Insert({k, 0}, byKey, addValue));
    ASSERT_EQ(200, big.GetItemCount());
    for (int i = 0; i < 200; ++i) ASSERT_EQ(i + 1, big[i].key);
}

TEST(MRVItemArray, TopNSelectsTheBestFirstAndFreezesKeyedOperations) {
    Array a = filled({{1, 4}, {2, 9}, {3, 4}, {4, 7}, {5, 1}});
    ASSERT_EQ(1, a.TopN(3, byValue, 1));
    EXPECT_EQ(std::vector<int>({2, 4, 1}), std::vector<int>({a[0].key, a[1].key, a[2].key}));
    EXPECT_EQ(3, a.GetN());
    EXPECT_EQ(0, a.Insert({6, 0}, byKey, addValue));
    EXPECT_EQ(-1, a.Find({2, 0}, byKey));
    EXPECT_EQ(0, a.RemoveAt(0));
    ASSERT_EQ(1, a.Reset());
    EXPECT_EQ(0, a.GetItemCount());
    EXPECT_EQ(1, a.Insert({6, 0}, byKey, addValue));
    EXPECT_EQ(0, a.Find({6, 0}, byKey));

    // Ties keep the earlier item ahead; ascending order with descending clear.
    Array b = filled({{1, 4}, {2, 9}, {3, 4}, {4, 7}});
    EXPECT_EQ(0, b.TopN(5, byValue, 1));
    EXPECT_EQ(0, b.TopN(-1, byValue, 1));
    EXPECT_EQ(0, b.TopN(2, nullptr, 1));
    ASSERT_EQ(1, b.TopN(4, byValue, 1));
    EXPECT_EQ(std::vector<int>({2, 4, 1, 3}), keys(b));
    Array c = filled({{1, 4}, {2, 9}, {3, 4}, {4, 7}});
    ASSERT_EQ(1, c.TopN(4, byValue, 0));
    EXPECT_EQ(std::vector<int>({1, 3, 4, 2}), keys(c));
}

TEST(MRVItemArray, RemoveAtShiftsAndChecksItsIndex) {
    Array a = filled({{1, 0}, {2, 0}, {3, 0}});
    EXPECT_EQ(0, a.RemoveAt(3));
    EXPECT_EQ(0, a.RemoveAt(-1));
    ASSERT_EQ(1, a.RemoveAt(0));
    EXPECT_EQ(std::vector<int>({2, 3}), keys(a));
}

TEST(MRVItemArray, CopiesShareUntilOneWrites) {
    Array a = filled({{1, 1}, {2, 2}});
    Array b;
    b = a;
    EXPECT_EQ(a.GetItemArray(), b.GetItemArray());
    ASSERT_EQ(1, b.Insert({3, 3}, byKey, addValue));
    EXPECT_NE(a.GetItemArray(), b.GetItemArray());
    EXPECT_EQ(std::vector<int>({1, 2}), keys(a));
    EXPECT_EQ(std::vector<int>({1, 2, 3}), keys(b));
    // A merge into a shared block writes a private copy too.
    Array c(a);
    ASSERT_EQ(1, c.Insert({1, 10}, byKey, addValue));
    EXPECT_EQ(1, a[0].value);
    EXPECT_EQ(11, c[0].value);
    a = a;
    EXPECT_EQ(2, a.GetItemCount());
    // Out of range: a zeroed scratch item, and the array is unchanged.
    EXPECT_EQ(0, a[5].key);
    EXPECT_EQ(nullptr, a.GetAt(2));
    Array empty;
    EXPECT_EQ(nullptr, empty.GetItemArray());
    EXPECT_EQ(-1, empty.Find({1, 0}, byKey));
}

}  // namespace
