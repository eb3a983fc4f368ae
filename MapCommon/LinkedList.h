// Linked list: a singly linked list of untyped data pointers with a tail
// pointer, an item count and a disposal callback for the data, as C
// functions over a list record that the caller owns.
//
// The list allocates its nodes (with malloc) and frees them; it never copies
// the data and owns it only to the extent that DestroyList hands each data
// pointer to the list's dispose function. An iterator is a node pointer held
// by the caller; null means past the end.
//
// Lifecycle: InitLinkedList, then AddToTail / InsertList, the iterator
// functions to read, DestroyList to end (after which the record is empty and
// may be initialised again). A list belongs to one thread at a time; no
// function takes a lock.
#pragma once

#include <cstddef>

// Results of AddToTail (the platform's 16-bit error codes).
enum {
    kLinkedListNoErr = 0,
    kLinkedListParamErr = -50,    // a null list or data pointer
    kLinkedListMemFullErr = -108  // no node could be allocated
};

// Called with each node's data when the list is destroyed.
typedef void (*LinkedListDisposeProc)(void *data);

struct LinkedListNode {
    LinkedListNode *next;  // the following node, null at the end
    void *data;            // the caller's data, never copied
};

// Four machine words, owned by the caller.
struct LinkedList {
    LinkedListNode *head;           // first node, null when empty
    LinkedListNode *tail;           // last node, null when empty
    size_t count;                   // number of nodes
    LinkedListDisposeProc dispose;  // for DestroyList, or null
};

// Empties the record (head, tail, count; nodes it held are not freed) and
// stores dispose. A null list does nothing.
void InitLinkedList(LinkedList *list, LinkedListDisposeProc dispose);

// The number of items; 0 for a null list.
size_t GetNumberOfItems(const LinkedList *list);

// Appends a node holding data. Returns kLinkedListNoErr;
// kLinkedListParamErr for a null list or data pointer; kLinkedListMemFullErr
// when no node can be allocated. On failure the list is unchanged.
short AddToTail(LinkedList *list, void *data);

// Moves every node of src into dest: into an empty dest as they are; after
// position when it is a node of dest (position must be one of dest's nodes);
// in front of dest's nodes when position is null. src is then cleared
// completely (head, tail, count and dispose), so the nodes belong to dest
// alone. Nothing happens unless both lists are given and distinct, src has
// nodes, and both have the same dispose function.
void InsertList(LinkedList *dest, LinkedList *src, LinkedListNode *position);

// Hands each node's data to dispose (when set), frees every node and clears
// the whole record, dispose included. A null list does nothing.
void DestroyList(LinkedList *list);

// Sets *iterator to the first node (null for an empty list). Does nothing
// when either argument is null.
void InitIterator(const LinkedList *list, LinkedListNode **iterator);

// Moves *iterator to the next node. A null address, or an iterator already
// past the end, is left unchanged.
void Next(LinkedListNode **iterator);

// The node's data pointer; null for a null node.
void *GetData(const LinkedListNode *node);
