// pool.h - the block memory pool: every dynamic area of the library and the
// installer comes from here.
//
// Layout. Memory is taken from the operating system in blocks. A pool block
// has a data area of 64 KiB (2048 units of 32 bytes) mapped privately from
// "/dev/zero"; its header (a MemBlock) is a second, separate mapping, so no
// bookkeeping ever sits between two areas. An area is a whole number of units
// and starts on a unit boundary of its block's page-aligned data area.
//
// The MAT. Each pool block keeps an allocation table as a text of 2048
// characters: a blank for a free unit, "U" for a used one. The node record of
// a unit is set only at the first unit of an area (count of units, address).
//
// Allocation. A request of n bytes reserves n + 1 bytes rounded up to whole
// units, so a text of n characters always has room for its end mark. The
// chain of blocks is walked from pMemB in creation order; in the first block
// whose MAT holds a run of enough blanks, the lowest such run is taken (first
// fit). When no block has one, a new pool block is appended. A request whose
// rounded size is above 64 KiB gets a dedicated block of its own, sized in
// multiples of 64 KiB. Every area is handed out zero-filled.
//
// Release. PutMem marks the area's units free again; a block whose last area
// is returned is unlinked and given back to the operating system at once, and
// a dedicated block is given back with its one area.
//
// Invariants of a pool block (checked after every change in debug and
// sanitizer builds): the blanks of the MAT equal freeUnits; the counts of the
// set nodes add up to 2048 - freeUnits; every run of "U" is covered exactly
// by the areas of set nodes. A dedicated block's MAT is all "U", freeUnits is
// 0 and its node table is empty; used holds the rounded size in use.
//
// Ownership. An area belongs to the caller of GetMem (or AdjustMem) until it
// is handed back with PutMem, or to AdjustMem, which may move it: after a
// successful AdjustMem only the returned address is valid; when AdjustMem
// returns none for a size above 0, the old area is untouched and still owned
// by the caller. Areas never handed back live until the program ends.
//
// When "/dev/zero" cannot be opened, memory comes silently from the C
// library's allocator instead (in whole pages, cleared); the next mapping
// tries the device again. A mapping that fails prints "ERROR: Unable to
// allocate memory" on standard error and the request returns none.
//
// In sanitizer builds the units of a returned area (and of a fresh block) are
// poisoned, so any use of an area after PutMem is reported.
//
// Single-threaded: the chain and every block are global and unguarded; never
// call the pool from a signal handler.
#ifndef VELKO_MEMORY_POOL_H
#define VELKO_MEMORY_POOL_H

#include "cdefs.h"

#include <stddef.h>
#include <stdint.h>

VELKO_BEGIN_DECLS

enum {
    // Granule of allocation in bytes.
    MEM_UNIT = 32,
    // Units of a pool block: the length of its MAT and node table.
    MEM_UNITS = 2048,
    // Data size of a pool block; rounded requests above it get a dedicated
    // block, whose data size is a multiple of it.
    MEM_BLOCK_SIZE = MEM_UNIT * MEM_UNITS
};

// The area that starts at one unit of a pool block.
typedef struct MemNode MemNode;
struct MemNode {
    uint16_t count;  // units of the area starting here, 0 when none starts here
    char* address;   // the area's address (data + 32 * index), none when unset
};

// Header of one block, mapped apart from its data area.
typedef struct MemBlock MemBlock;
struct MemBlock {
    MemBlock* next;            // next block of the chain, none at the tail
    MemBlock* prev;            // previous block, none at the head
    int32_t size;              // data size: 65536, or a multiple of it when dedicated
    int32_t used;              // dedicated blocks: rounded size in use; 0 in pool blocks
    int32_t freeUnits;         // free units: 2048 in a new pool block, 0 when dedicated
    char* data;                // start of the data area (page-aligned when mapped)
    MemNode nodes[MEM_UNITS];  // one per unit, set at the first unit of each area
    char MAT[MEM_UNITS + 1];   // ' ' free, 'U' used; ends with '\0'
};

// First block of the chain of all blocks, pool and dedicated, in creation
// order; none while no block exists.
extern MemBlock* pMemB;
// Descriptor of "/dev/zero", opened on the first mapping and kept; -1 until then.
extern int MemId;
// "Unable to allocate memory".
extern const char OutOfMem[];

// A new zero-filled area of at least size + 1 bytes, owned by the caller;
// none for size 0 or when no memory can be had.
VELKO_NODISCARD void* GetMem(size_t size);

// Gives back the area that starts in the unit of address. None, an address
// outside every block, or one that is not in the first unit of an area is
// ignored. An address anywhere in a dedicated block gives that block back.
void PutMem(void* address);

// Resizes the area at address to hold at least size + 1 bytes and returns it,
// with its content kept up to the smaller size and every byte beyond the old
// content zero. A pool area shrinks in place, grows into the free units after
// it, or moves down into free units right before it; otherwise, and beyond
// 64 KiB, it moves to a new area. An area of a dedicated block stays there
// while the block is big enough.
// None, or an address outside every block: the same as GetMem(size), nothing
// is copied. Size 0: the area is given back and none is returned. None for a
// size above 0: no new area could be had, or the address lies in a pool block
// but in no area's first unit; the old area is then valid and untouched.
VELKO_NODISCARD void* AdjustMem(void* address, size_t size);

// Prints every block of the chain, its MAT and its areas on standard output.
void DumpMem(void);

VELKO_END_DECLS

#endif
