// lists.cpp - doubly linked lists kept in the memory pool (see lists.h).
#include "memory/lists.h"

#include <cstdio>
#include <cstring>

#include "memory/pool.h"

namespace {

// The first node of head holding item (compared by address), or none.
ListNode* FindNode(const ListHead* head, const void* item) {
    for (ListNode* node = head->first; node; node = node->next)
        if (node->item == item) return node;
    return nullptr;
}

// Unlinks node and gives it back, with its item when release is set; returns
// the item when it goes to the caller.
void* DropNode(ListHead* head, ListNode* node, bool release) {
    void* item = node->item;
    ListPopLink(head, node);
    PutMem(node);
    if (release) {
        PutMem(item);
        return nullptr;
    }
    return item;
}

// Releases every node and item of head and leaves it empty.
void FreeNodes(ListHead* head) {
    ListNode* node = head->first;
    while (node) {
        ListNode* next = node->next;
        ListPopLink(head, node);
        PutMem(node->item);
        PutMem(node);
        node = next;
    }
    head->first = head->last = head->cursor = nullptr;
    head->count = head->total = 0;
}

}  // namespace

ListHead* ListCreate(void) {
    return static_cast<ListHead*>(GetMem(sizeof(ListHead)));
}

void ListPushLink(ListHead* head, ListNode* node) {
    if (!head || !node) return;
    if (head->count == 0 || !head->first || !head->last) {
        node->prev = node->next = nullptr;
        head->first = head->last = node;
        head->count = 1;
    } else if (head->addAtFront) {
        node->next = head->first;
        node->prev = nullptr;
        head->first->prev = node;
        head->first = node;
        head->count++;
    } else {
        node->prev = head->last;
        node->next = nullptr;
        head->last->next = node;
        head->last = node;
        head->count++;
    }
    head->total += node->size;
}

void ListPopLink(ListHead* head, ListNode* node) {
    if (!head || head->count <= 0 || !head->first) return;
    if (!node) node = head->first;
    // A walk that reaches the node goes on with the node after it, in the
    // walk's direction, rather than with a node that is about to be released.
    if (head->cursor == node) head->cursor = head->walkBackward ? node->prev : node->next;
    head->count--;
    head->total -= node->size;
    if (head->count == 0) {
        head->first = head->last = head->cursor = nullptr;
    } else if (node == head->first) {
        head->first = node->next;
        if (head->first) head->first->prev = nullptr;
    } else if (node == head->last) {
        head->last = node->prev;
        if (head->last) head->last->next = nullptr;
    } else {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
}

void* ListPushItem(ListHead* head, const void* source, int size) {
    if (!head || size <= 0) return nullptr;
    auto* node = static_cast<ListNode*>(GetMem(sizeof(ListNode)));
    if (!node) return nullptr;
    void* item = GetMem(static_cast<size_t>(size));
    if (!item) {
        PutMem(node);
        return nullptr;
    }
    if (source) std::memcpy(item, source, static_cast<size_t>(size));
    node->item = item;
    node->size = size;
    ListPushLink(head, node);
    return item;
}

void* ListPopItem(ListHead* head, void* item, bool release) {
    if (!head || !head->first) return nullptr;
    ListNode* node = item ? FindNode(head, item) : head->first;
    return node ? DropNode(head, node, release) : nullptr;
}

void* ListPopFirstItem(ListHead* head, bool release) {
    if (!head || !head->first) return nullptr;
    return DropNode(head, head->first, release);
}

void* ListPopLastItem(ListHead* head, bool release) {
    if (!head || !head->last) return nullptr;
    return DropNode(head, head->last, release);
}

void* ListFindItemN(ListHead* head, int n) {
    if (!head || n < 1) return nullptr;
    ListNode* node = head->first;
    while (node && --n > 0) node = node->next;
    return node ? node->item : nullptr;
}

int ListGetItemPos(ListHead* head, const void* item) {
    if (!head) return 0;
    int pos = 1;
    for (ListNode* node = head->first; node; node = node->next, pos++)
        if (node->item == item) return pos;
    return 0;
}

void ListMoveItem(const void* item, ListHead* from, ListHead* to) {
    if (!from || !to) return;
    ListNode* node = FindNode(from, item);
    if (!node) return;
    ListPopLink(from, node);
    ListPushLink(to, node);
}

void ListCopy(ListHead* from, ListHead* to) {
    if (!from || !to) return;
    // Only the nodes present at the start are copied, so that copying a list
    // into itself ends.
    ListNode* node = from->first;
    for (int left = from->count; node && left > 0; left--) {
        ListNode* next = node->next;
        (void)ListPushItem(to, node->item, node->size);
        node = next;
    }
}

void ListDel(ListHead* head) {
    if (!head) return;
    FreeNodes(head);
    PutMem(head);
}

void ListDelAllItems(ListHead* head) {
    if (head) FreeNodes(head);
}

void ListDump(ListHead* head) {
    if (!head) return;
    int pos = 1;
    for (ListNode* node = head->first; node; node = node->next, pos++) {
        // The first four bytes of the item, never more than it holds.
        int32_t value = 0;
        if (node->item) {
            size_t bytes = node->size > 0 && node->size < 4 ? static_cast<size_t>(node->size) : 4;
            std::memcpy(&value, node->item, bytes);
        }
        std::printf("%3i) %li\n", pos, static_cast<long>(value));
    }
}

void* ListWalk(ListHead* head, bool continueWalk) {
    if (!head) return nullptr;
    if (!continueWalk) head->cursor = head->first;
    ListNode* node = head->cursor;
    if (!node) return nullptr;
    head->cursor = node->next;
    head->walkBackward = 0;
    return node->item;
}

void* ListWalkBackward(ListHead* head, bool continueWalk) {
    if (!head) return nullptr;
    if (!continueWalk) head->cursor = head->last;
    ListNode* node = head->cursor;
    if (!node) return nullptr;
    head->cursor = node->prev;
    head->walkBackward = 1;
    return node->item;
}
