// lists.cpp - doubly linked lists kept in the memory pool (see lists.h).
#include "memory/lists.h"

#include "memory/pool.h"

ListHead* ListCreate(void) {
    return static_cast<ListHead*>(GetMem(sizeof(ListHead)));
}
void ListPushLink(ListHead*, ListNode*) {}
void ListPopLink(ListHead*, ListNode*) {}
void* ListPushItem(ListHead*, const void*, int) {
    return nullptr;
}
void* ListPopItem(ListHead*, void*, bool) {
    return nullptr;
}
void* ListPopFirstItem(ListHead*, bool) {
    return nullptr;
}
void* ListPopLastItem(ListHead*, bool) {
    return nullptr;
}
void* ListFindItemN(ListHead*, int) {
    return nullptr;
}
int ListGetItemPos(ListHead*, const void*) {
    return 0;
}
void ListMoveItem(const void*, ListHead*, ListHead*) {}
void ListCopy(ListHead*, ListHead*) {}
void ListDel(ListHead* head) {
    PutMem(head);
}
void ListDelAllItems(ListHead*) {}
void ListDump(ListHead*) {}
void* ListWalk(ListHead*, bool) {
    return nullptr;
}
void* ListWalkBackward(ListHead*, bool) {
    return nullptr;
}
