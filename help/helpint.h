// helpint.h - what the help viewer's sources share among themselves (not
// part of the public interface, C++ only).
#ifndef VELKO_HELP_HELPINT_H
#define VELKO_HELP_HELPINT_H

#include <cstddef>

#include "help/help.h"

// True when name is tag, compared without regard to case (none: false).
bool HtmlTagIs(const char* name, const char* tag);
// True for a reference to a remote page ("http://", "https://", any case).
bool HtmlIsRemote(const char* reference);

// ---- The store of a loaded file -------------------------------------------
//
// A file's small records (its pages, their list heads, the head and body
// nodes, links, the link lists' nodes, measured tables) and its rendered
// page texts are many
// and live exactly as long as the file. They are carved one after the other
// from a few large pool areas, the file's store, instead of one pool area
// each: a 24-byte node in a pool area of its own costs 96 bytes of units
// with its list node, and the blocks holding them their headers besides.
// The areas of a store are above 64 KiB, so each is a dedicated block of the
// pool whose pages are only touched as they fill.
//
// Ownership: a store's records belong to the store and go only with
// HtmlStoreRelease, all at once; none of them may be given to PutMem,
// ListDel or a releasing pop (PutMem of an address in a dedicated block
// would give back the whole area). A record made while no load is in
// progress is a pool area of its own; HtmlStoreHolds tells which.
//
// While a file is loaded, pHtmlStore is its store, and HtmlTake,
// HtmlPushItem and HtmlNewList take from it; otherwise (a node added to a
// caller's own list, say) they make pool areas one by one, like GetMem,
// ListPushItem and ListCreate.
struct HtmlStore {
    char* area = nullptr;  // newest area; it begins with its size and the one before
    size_t used = 0;       // bytes of it handed out
    size_t size = 0;       // bytes it holds
};

// The store of the file being loaded, none between loads.
extern HtmlStore* pHtmlStore;

// size zero-filled bytes from store, at an address that is a multiple of
// align (a power of two up to 8: 8 for records holding pointers, 4 for
// arrays of int, 1 for texts); none without memory or for another align.
void* HtmlStoreTake(HtmlStore* store, size_t size, size_t align = 8);
// True when address lies in one of store's areas.
bool HtmlStoreHolds(const HtmlStore* store, const void* address);
// Gives back every area of store, which is empty afterwards.
void HtmlStoreRelease(HtmlStore* store);

// From pHtmlStore while a load is in progress (aligned to align, as
// HtmlStoreTake), else a pool area (GetMem).
void* HtmlTake(size_t size, size_t align = 8);
// ListPushItem with node and item from pHtmlStore while a load is in
// progress; the same as ListPushItem otherwise.
void* HtmlPushItem(ListHead* list, const void* source, int size);
// An empty list head, from pHtmlStore while a load is in progress, else
// ListCreate.
ListHead* HtmlNewList();

#endif
