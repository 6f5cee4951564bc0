// htmlstore.cpp - the store of a loaded file: its records carved from a few
// large pool areas (see helpint.h).
#include <algorithm>
#include <cstring>

#include "help/helpint.h"
#include "memory/lists.h"
#include "memory/pool.h"

HtmlStore* pHtmlStore = nullptr;

namespace {

// The start of every area of a store.
struct AreaHead {
    char* previous;  // the area made before this one, none for the first
    size_t size;     // bytes of the area, this head included
};
// Alignment of the records that ask for the most, and the size of the head
// rounded up to it.
constexpr size_t kAlign = 8;
constexpr size_t kHead = (sizeof(AreaHead) + kAlign - 1) & ~(kAlign - 1);

// Sizes of the areas: the first one, and the largest one made for the store's
// growth (a record larger than that gets an area of its size). Each is a
// whole number of 64 KiB less the byte the pool adds, so that the pool's
// dedicated block is exactly as large. Each area doubles the one before up
// to the largest: only the pages in use are resident, so a large area costs
// no more than a small one, while each area costs a block header of its own
// (some 8 KiB resident) and a step of HtmlStoreHolds: a store of 300 MB
// takes a dozen areas, not seventy.
constexpr size_t kBlock = 64 * 1024;
constexpr size_t kFirstArea = 4 * kBlock - 1;
constexpr size_t kLargestArea = 1024 * kBlock - 1;

size_t Align(size_t size) {
    return (size + kAlign - 1) & ~(kAlign - 1);
}

const AreaHead* Head(const char* area) {
    return reinterpret_cast<const AreaHead*>(area);
}

// A new area with room for need bytes, made the store's newest. The rest of
// the area before stays unused: its pages are never touched.
bool Grow(HtmlStore* store, size_t need) {
    size_t size = store->size ? std::min(2 * (store->size + 1) - 1, kLargestArea) : kFirstArea;
    if (size < kHead + need) size = (kHead + need + 1 + kBlock - 1) / kBlock * kBlock - 1;
    char* area = static_cast<char*>(GetMem(size));
    if (!area) return false;
    auto* head = reinterpret_cast<AreaHead*>(area);
    head->previous = store->area;
    head->size = size;
    store->area = area;
    store->used = kHead;
    store->size = size;
    return true;
}

}  // namespace

void* HtmlStoreTake(HtmlStore* store, size_t size, size_t align) {
    if (!store || size == 0 || align == 0 || align > kAlign || (align & (align - 1)) != 0) return nullptr;
    // A new area begins aligned for any record (its head is a whole number
    // of kAlign bytes), so only a record in the newest area needs padding.
    size_t start = store->area ? (store->used + align - 1) & ~(align - 1) : 0;
    if (!store->area || start > store->size || store->size - start < size) {
        if (!Grow(store, size)) return nullptr;
        start = store->used;
    }
    char* taken = store->area + start;
    store->used = start + size;
    return taken;
}

bool HtmlStoreHolds(const HtmlStore* store, const void* address) {
    if (!store || !address) return false;
    const char* p = static_cast<const char*>(address);
    for (const char* area = store->area; area; area = Head(area)->previous)
        if (p >= area && p < area + Head(area)->size) return true;
    return false;
}

void HtmlStoreRelease(HtmlStore* store) {
    if (!store) return;
    for (char* area = store->area; area;) {
        char* previous = Head(area)->previous;
        PutMem(area);
        area = previous;
    }
    *store = HtmlStore{};
}

void* HtmlTake(size_t size, size_t align) {
    return pHtmlStore ? HtmlStoreTake(pHtmlStore, size, align) : GetMem(size);
}

void* HtmlPushItem(ListHead* list, const void* source, int size) {
    if (!pHtmlStore) return ListPushItem(list, source, size);
    if (!list || size <= 0) return nullptr;
    // The node and its item in one record.
    const size_t nodeSize = Align(sizeof(ListNode));
    auto* node = static_cast<ListNode*>(HtmlStoreTake(pHtmlStore, nodeSize + static_cast<size_t>(size)));
    if (!node) return nullptr;
    void* item = reinterpret_cast<char*>(node) + nodeSize;
    if (source) memcpy(item, source, static_cast<size_t>(size));
    node->item = item;
    node->size = size;
    ListPushLink(list, node);
    return item;
}

ListHead* HtmlNewList() {
    return pHtmlStore ? static_cast<ListHead*>(HtmlStoreTake(pHtmlStore, sizeof(ListHead))) : ListCreate();
}
