// Linked list of untyped data pointers over a caller-owned record.
#include "MapCommon/LinkedList.h"

#include <cstdlib>

void InitLinkedList(LinkedList *list, LinkedListDisposeProc dispose) {
    if (list == nullptr) return;
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
    list->dispose = dispose;
}

size_t GetNumberOfItems(const LinkedList *list) { return list == nullptr ? 0 : list->count; }

short AddToTail(LinkedList *list, void *data) {
    if (list == nullptr || data == nullptr) return kLinkedListParamErr;
    LinkedListNode *node = static_cast<LinkedListNode *>(malloc(sizeof(LinkedListNode)));
    if (node == nullptr) return kLinkedListMemFullErr;
    node->next = nullptr;
    node->data = data;
    // The tail pointer makes appending constant-time; in an empty list it is null, so the new node
    // becomes the head too.
    if (list->tail != nullptr) {
        list->tail->next = node;
    } else {
        list->head = node;
    }
    list->tail = node;
    ++list->count;
    return kLinkedListNoErr;
}

void InsertList(LinkedList *dest, LinkedList *src, LinkedListNode *position) {
    // A list inserted into itself would become a cycle.
    if (dest == nullptr || src == nullptr || dest == src) return;
    // The dispose functions must match because DestroyList will later hand the moved data to
    // dest's function alone.
    if (src->head == nullptr || src->tail == nullptr || dest->dispose != src->dispose) return;
    if (dest->head == nullptr && dest->tail == nullptr) {
        dest->head = src->head;
        dest->tail = src->tail;
    } else if (position != nullptr && position == dest->tail) {
        // Inserting after the last node must also move tail; otherwise the next AddToTail would
        // overwrite the link to src's nodes and lose them.
        dest->tail->next = src->head;
        dest->tail = src->tail;
    } else if (position != nullptr) {
        // The link to the rest of dest is saved in src's last node before position->next is
        // overwritten. With dest A, B, src X, Y and position A, the result is A, X, Y, B.
        src->tail->next = position->next;
        position->next = src->head;
    } else {
        src->tail->next = dest->head;
        dest->head = src->head;
    }
    dest->count += src->count;
    // Clearing the record frees no nodes; without it, destroying both lists would free the moved
    // nodes twice.
    InitLinkedList(src, nullptr);
}

void DestroyList(LinkedList *list) {
    if (list == nullptr) return;
    LinkedListNode *node = list->head;
    while (node != nullptr) {
        // The successor is read first, since node is gone after free.
        LinkedListNode *next = node->next;
        if (list->dispose != nullptr) list->dispose(node->data);
        free(node);
        node = next;
    }
    InitLinkedList(list, nullptr);
}

void InitIterator(const LinkedList *list, LinkedListNode **iterator) {
    if (list == nullptr || iterator == nullptr) return;
    *iterator = list->head;
}

void Next(LinkedListNode **iterator) {
    if (iterator == nullptr || *iterator == nullptr) return;
    *iterator = (*iterator)->next;
}

void *GetData(const LinkedListNode *node) { return node == nullptr ? nullptr : node->data; }
