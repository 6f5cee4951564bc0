// lists.h - doubly linked lists of items, kept in the memory pool.
//
// A list is a ListHead and a chain of ListNodes, each pointing at one item
// and recording its size. Heads, nodes and the items made by ListPushItem all
// come from the pool (memory/pool.h). Items are identified by their address:
// every lookup compares item addresses, never their contents.
//
// A head filled with zeros is an empty list that adds at its end, so a head
// may be embedded in any record that comes zero-filled from the pool. With
// addAtFront set, new nodes go in front of the first one instead.
//
// Invariants: count is the number of linked nodes and total the sum of their
// sizes; first->prev and last->next are none; cursor is none or a node of
// the list.
//
// Ownership. The list owns its nodes. An item made by ListPushItem belongs to
// the list until a pop without the release flag hands it to the caller (who
// gives it back with PutMem), or until a pop with the flag, ListDel or
// ListDelAllItems releases it. ListDel releases the head too.
//
// Walking. The head carries one walk cursor: ListWalk(head, false) returns
// the first item, then ListWalk(head, true) each following one, until none
// comes back; ListWalkBackward does the same from the last item. Two walks of
// one list at a time disturb each other. Unlinking the node under the cursor
// moves the cursor on in the direction of the walk (to the node's successor
// in a forward walk, to its predecessor in a backward one), so a walk may pop
// the items it meets, also the one it would return next.
//
// Every operation accepts a head of none and then does nothing (result none
// or 0). Single-threaded, like the pool.
#ifndef VELKO_MEMORY_LISTS_H
#define VELKO_MEMORY_LISTS_H

#include "cdefs.h"

#include <stdint.h>

VELKO_BEGIN_DECLS

typedef struct ListNode ListNode;
struct ListNode {
    ListNode* prev;  // previous node, none at the front
    ListNode* next;  // next node, none at the end
    void* item;      // the node's item
    int32_t size;    // the item's size in bytes
};

typedef struct ListHead ListHead;
struct ListHead {
    ListNode* first;           // first node, none when empty
    ListNode* last;            // last node, none when empty
    ListNode* cursor;          // node whose item the next walk call returns
    int32_t count;             // number of nodes
    int32_t total;             // sum of the sizes of all nodes
    unsigned char addAtFront;  // set: new nodes go in front; clear: at the end
    // Private: set while the cursor belongs to a backward walk (0 in a
    // zero-filled head).
    unsigned char walkBackward;
};

// A new empty list head from the pool (none when memory is exhausted); give it
// back with ListDel.
VELKO_NODISCARD ListHead* ListCreate(void);

// Links node in, at the front or the end by the head's flag, and adds its size
// to total. The list owns the node from then on (it must come from the pool).
void ListPushLink(ListHead* head, ListNode* node);

// Unlinks node (none: the first node) from the list; the node itself is left
// as it was and goes back to the caller. Nothing on an empty list.
void ListPopLink(ListHead* head, ListNode* node);

// Adds a new zero-filled item of size bytes, a copy of source when one is
// given, and returns its address (owned by the list); none for a size of 0 or
// below, or when memory is exhausted.
VELKO_NODISCARD void* ListPushItem(ListHead* head, const void* source, int size);

// Unlinks the first node holding item (none: the first node) and releases the
// node. With release set the item is released too and none is returned;
// otherwise the item is returned and belongs to the caller. None when no node
// holds the item.
void* ListPopItem(ListHead* head, void* item, bool release);
void* ListPopFirstItem(ListHead* head, bool release);
void* ListPopLastItem(ListHead* head, bool release);

// The item of the n-th node (from 1); none when n is below 1 or beyond the end.
void* ListFindItemN(ListHead* head, int n);

// Position (from 1) of the first node holding item; 0 when none holds it.
int ListGetItemPos(ListHead* head, const void* item);

// Moves the first node of from that holds item, with its item, into to (at its
// front or end by to's flag). Nothing when from holds no such node.
void ListMoveItem(const void* item, ListHead* from, ListHead* to);

// Appends to to a copy of every item of from, first to last. Copying a list
// into itself copies each of its items once.
void ListCopy(ListHead* from, ListHead* to);

// Releases every node, every item and the head itself (a head embedded in a
// record of its own is emptied with ListDelAllItems instead).
void ListDel(ListHead* head);

// Releases every node and item; the head stays as an empty list.
void ListDelAllItems(ListHead* head);

// Prints "%3i) %li\n" for each node: its position and the first four bytes of
// its item as a signed integer.
void ListDump(ListHead* head);

// Next item of a walk from the front (continueWalk clear: start at the first
// node); none at the end.
void* ListWalk(ListHead* head, bool continueWalk);

// Next item of a walk from the back (continueWalk clear: start at the last
// node); none at the end.
void* ListWalkBackward(ListHead* head, bool continueWalk);

VELKO_END_DECLS

#endif
