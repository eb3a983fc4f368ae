// Tests of the linked list (MapCommon/LinkedList.cpp): appending and
// iterating, moving one list into another at each position, destroying with
// and without a dispose function, null arguments and exhausted memory.
#include "MapCommon/LinkedList.h"

#include <gtest/gtest.h>

#include "tests/support/TestNoMemory.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Data items are letters of this string; the dispose function records them.
char g_items[] = "abcdefgh";
std::string g_disposed;
void recordDispose(void *data) { g_disposed += *static_cast<char *>(data); }
void otherDispose(void *) {}

void *item(char c) { return &g_items[c - 'a']; }

// The list's items in iteration order, checked against count and tail.
std::string contents(const LinkedList &list) {
    std::string s;
    LinkedListNode *it = nullptr;
    InitIterator(&list, &it);
    LinkedListNode *last = nullptr;
    for (; it != nullptr; Next(&it)) {
        s += *static_cast<char *>(GetData(it));
        last = it;
    }
    EXPECT_EQ(s.size(), GetNumberOfItems(&list));
    EXPECT_EQ(last, list.tail);
    return s;
}

void fill(LinkedList *list, const char *letters, LinkedListDisposeProc dispose) {
    InitLinkedList(list, dispose);
    for (const char *p = letters; *p; ++p) ASSERT_EQ(kLinkedListNoErr, AddToTail(list, item(*p)));
}

// The node at index i of the list.
LinkedListNode *nodeAt(const LinkedList &list, int i) {
    LinkedListNode *it = list.head;
    while (i-- > 0) it = it->next;
    return it;
}

}  // namespace

TEST(LinkedList, AppendAndIterate) {
    LinkedList list;
    InitLinkedList(&list, nullptr);
    EXPECT_EQ("", contents(list));
    EXPECT_EQ(nullptr, list.head);
    fill(&list, "abc", nullptr);
    EXPECT_EQ("abc", contents(list));

    // Null arguments: -50 and nothing changes.
    EXPECT_EQ(kLinkedListParamErr, AddToTail(&list, nullptr));
    EXPECT_EQ(kLinkedListParamErr, AddToTail(nullptr, item('a')));
    EXPECT_EQ("abc", contents(list));
    EXPECT_EQ(0u, GetNumberOfItems(nullptr));
    EXPECT_EQ(nullptr, GetData(nullptr));
    InitLinkedList(nullptr, nullptr);
    DestroyList(nullptr);

    // The iterator functions leave null addresses and ended iterators alone.
    LinkedListNode *it = nodeAt(list, 1);
    InitIterator(nullptr, &it);
    EXPECT_EQ(nodeAt(list, 1), it);
    InitIterator(&list, nullptr);
    Next(nullptr);
    it = nullptr;
    Next(&it);
    EXPECT_EQ(nullptr, it);
    DestroyList(&list);
}

TEST(LinkedList, InsertListAtEachPosition) {
    struct Case {
        const char *dest;
        const char *src;
        int iPosition;  // node of dest, -1 for none
        const char *result;
    } const cases[] = {
        {"", "xy", -1, "xy"},        // empty destination takes the nodes
        {"ab", "xy", 1, "abxy"},     // after the tail: appended, tail moves
        {"abc", "xy", 0, "axybc"},   // after a middle node: spliced in
        {"abc", "xy", -1, "xyabc"},  // no position: in front
        {"a", "x", 0, "ax"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dest) + " + " + c.src);
        // Letters of the source are rewritten to unused items of the table.
        std::string src;
        for (const char *p = c.src; *p; ++p) src += (char)(*p - 'x' + 'f');
        std::string result;
        for (const char *p = c.result; *p; ++p) {
            result += (*p >= 'x') ? (char)(*p - 'x' + 'f') : *p;
        }
        LinkedList dest, source;
        fill(&dest, c.dest, recordDispose);
        fill(&source, src.c_str(), recordDispose);
        LinkedListNode *position = c.iPosition < 0 ? nullptr : nodeAt(dest, c.iPosition);
        InsertList(&dest, &source, position);
        EXPECT_EQ(result, contents(dest));
        // The source is cleared completely, its dispose function included.
        EXPECT_EQ(nullptr, source.head);
        EXPECT_EQ(nullptr, source.tail);
        EXPECT_EQ(0u, source.count);
        EXPECT_EQ(nullptr, source.dispose);
        g_disposed.clear();
        DestroyList(&dest);
        EXPECT_EQ(result, g_disposed);  // every node once, from the destination
        DestroyList(&source);
        EXPECT_EQ(result, g_disposed);
    }
}

TEST(LinkedList, InsertListRefusals) {
    LinkedList dest, source, empty;
    fill(&dest, "ab", recordDispose);
    fill(&source, "fg", otherDispose);
    fill(&empty, "", recordDispose);

    InsertList(&dest, &source, nullptr);  // different dispose functions
    InsertList(&dest, &empty, nullptr);   // nothing to move
    InsertList(&dest, &dest, nullptr);    // itself: would become a cycle
    InsertList(&dest, &dest, dest.tail);
    InsertList(nullptr, &source, nullptr);
    InsertList(&dest, nullptr, nullptr);
    EXPECT_EQ("ab", contents(dest));
    EXPECT_EQ("fg", contents(source));
    EXPECT_EQ(otherDispose, source.dispose);
    DestroyList(&dest);
    DestroyList(&source);
}

TEST(LinkedList, DestroyDisposesDataOnlyWithAFunction) {
    LinkedList list;
    fill(&list, "cab", recordDispose);
    g_disposed.clear();
    DestroyList(&list);
    EXPECT_EQ("cab", g_disposed);
    EXPECT_EQ(nullptr, list.head);
    EXPECT_EQ(nullptr, list.tail);
    EXPECT_EQ(0u, list.count);
    EXPECT_EQ(nullptr, list.dispose);

    // Without one the data is left alone; the record can be used again.
    fill(&list, "ab", nullptr);
    g_disposed.clear();
    DestroyList(&list);
    EXPECT_EQ("", g_disposed);
    EXPECT_EQ(0u, GetNumberOfItems(&list));
    EXPECT_STREQ("abcdefgh", g_items);
}

TEST(LinkedList, ExhaustedMemoryLeavesTheListAsItWas) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    LinkedList list;
    fill(&list, "ab", nullptr);
    short rc;
    {
        TestNoMemory noMemory;
        rc = AddToTail(&list, item('c'));
    }
    EXPECT_EQ(kLinkedListMemFullErr, rc);
    EXPECT_EQ("ab", contents(list));
    DestroyList(&list);
}
