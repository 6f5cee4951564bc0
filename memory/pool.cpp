// pool.cpp - the block memory pool (see pool.h for the layout and contract).
//
// The MAT is the authority on which units are free, and the first-fit rule is
// defined on it: a request of k units takes the lowest run of k blanks in the
// first block of the chain that has one. Searching the text itself for every
// request would cost a scan of up to 2048 characters, so each block's header
// mapping also holds a private index that always gives the same answer:
//
//   - a bit map of the free units (one bit per MAT character), so that a free
//     run is found a word of 64 units at a time;
//   - the lowest free unit, where every search starts (nothing below it is
//     free, so no run can start there);
//   - an upper bound of the longest free run, lowered when a search for k
//     units fails (no run of k exists) and raised by the length of the merged
//     run whenever units are freed, so that a block that cannot serve a
//     request is skipped without a search;
//   - the fresh mark: no unit from it on has been part of an area since the
//     block was mapped, so those units still hold the mapping's zeros and
//     are handed out without being cleared again.
//
// The index lives right after the MemBlock record in the header mapping and
// is changed only together with the MAT (MarkUsed, MarkFree). Debug and
// sanitizer builds check the MAT, the nodes and the index against each other
// after every change of a block.
//
// Across blocks the pool keeps the first block of the chain that has a free
// unit (every block before it is full, so the walk starts there), and a
// table of all data areas sorted by address, so that PutMem finds the block
// of an address by halving instead of a walk of the chain. Neither changes
// which block or unit is chosen, only how fast it is found.
#include "memory/pool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define VELKO_POOL_POISON 1
#endif

#if !defined(NDEBUG) || defined(VELKO_SANITIZE) || defined(__SANITIZE_ADDRESS__)
#define VELKO_POOL_CHECK 1
#endif

MemBlock* pMemB = nullptr;
int MemId = -1;
const char OutOfMem[] = "Unable to allocate memory";

// The steps of every GetMem and PutMem are inlined into them; the rest
// (new blocks, dedicated areas, checks) stays out of their way.
#define HOT [[gnu::always_inline]] inline

namespace {

constexpr int kWords = MEM_UNITS / 64;
// Largest data size a block can record in its signed 32-bit size field.
constexpr size_t kMaxDataSize = 0x7fff0000;

// Private bookkeeping of one block, kept in its header mapping after the
// MemBlock record.
struct BlockIndex {
    uint64_t freeMap[kWords];  // bit u % 64 of word u / 64 set: unit u is free
    int32_t firstFree;         // lowest free unit, MEM_UNITS when none
    int32_t runBound;          // no free run of the block is longer than this
    // Units from here on have never been part of an area since the block was
    // mapped, so they still hold the zeros the mapping came with.
    int32_t fresh;
    size_t headerLength;  // mapped length of the header
    size_t dataLength;    // mapped length of the data area
    uint64_t serial;      // creation number: chain order, since blocks are appended
    bool headerFromHeap;  // header came from the C library's allocator
    bool dataFromHeap;    // data area came from the C library's allocator
};

// The data area of one block, as kept in the pool's address table.
struct BlockRange {
    const char* data;  // first byte of the data area
    const char* end;   // first byte after it
    MemBlock* block;
};

// The pool's private state beside the public globals pMemB and MemId.
struct PoolState {
    MemBlock* tail = nullptr;  // last block of the chain, where new ones go
    // First block of the chain with a free unit, none when all are full: the
    // blocks before it cannot serve any request, so the search starts here.
    MemBlock* firstOpen = nullptr;
    BlockRange* ranges = nullptr;  // data areas of all blocks, sorted by address
    int rangeCount = 0;            // entries in ranges
    int rangeCapacity = 0;         // room in ranges
    uint64_t serial = 0;           // creation number of the newest block
    int poolBlocks = 0;            // pool (not dedicated) blocks in the chain
    size_t pageSize = 0;           // the system's page size, read on first use
};
PoolState gPool;

constexpr size_t kHeaderLength = sizeof(MemBlock) + sizeof(BlockIndex);

BlockIndex* Index(MemBlock* block) {
    return reinterpret_cast<BlockIndex*>(block + 1);
}

bool IsDedicated(const MemBlock* block) {
    return block->size > MEM_BLOCK_SIZE;
}

void Poison(void* address, size_t length) {
#ifdef VELKO_POOL_POISON
    ASAN_POISON_MEMORY_REGION(address, length);
#else
    (void)address, (void)length;
#endif
}

void Unpoison(void* address, size_t length) {
#ifdef VELKO_POOL_POISON
    ASAN_UNPOISON_MEMORY_REGION(address, length);
#else
    (void)address, (void)length;
#endif
}

void ReportOutOfMem() {
    std::fprintf(stderr, "ERROR: %s\n", OutOfMem);
}

// size + 1 rounded up to whole units; false when no block could hold it.
bool RoundSize(size_t size, size_t* rounded) {
    if (size >= kMaxDataSize) return false;
    *rounded = (size + MEM_UNIT) & ~static_cast<size_t>(MEM_UNIT - 1);
    return true;
}

// --- Free-unit bit map -----------------------------------------------------

// First free unit at or after pos, MEM_UNITS when none.
HOT int NextFree(const BlockIndex* index, int pos) {
    if (pos >= MEM_UNITS) return MEM_UNITS;
    int word = pos >> 6;
    uint64_t bits = index->freeMap[word] & (~uint64_t{0} << (pos & 63));
    while (bits == 0) {
        if (++word == kWords) return MEM_UNITS;
        bits = index->freeMap[word];
    }
    return (word << 6) + std::countr_zero(bits);
}

// First used unit at or after pos and below limit; limit when there is none.
HOT int NextUsed(const BlockIndex* index, int pos, int limit = MEM_UNITS) {
    if (pos >= limit) return limit;
    int word = pos >> 6, lastWord = (limit - 1) >> 6;
    uint64_t bits = ~index->freeMap[word] & (~uint64_t{0} << (pos & 63));
    while (bits == 0) {
        if (++word > lastWord) return limit;
        bits = ~index->freeMap[word];
    }
    return std::min((word << 6) + std::countr_zero(bits), limit);
}

// Last used unit at or before pos, -1 when none.
int PrevUsed(const BlockIndex* index, int pos) {
    if (pos < 0) return -1;
    int word = pos >> 6;
    uint64_t bits = ~index->freeMap[word] & (~uint64_t{0} >> (63 - (pos & 63)));
    while (bits == 0) {
        if (--word < 0) return -1;
        bits = ~index->freeMap[word];
    }
    return (word << 6) + 63 - std::countl_zero(bits);
}

// Sets (free) or clears (used) the bits of units first .. first + count - 1.
HOT void SetBits(BlockIndex* index, int first, int count, bool free) {
    if ((first & 63) + count < 64) {  // the common case: within one word
        uint64_t mask = ((uint64_t{1} << count) - 1) << (first & 63);
        if (free)
            index->freeMap[first >> 6] |= mask;
        else
            index->freeMap[first >> 6] &= ~mask;
        return;
    }
    while (count > 0) {
        int word = first >> 6, shift = first & 63;
        int n = std::min(count, 64 - shift);
        uint64_t mask = (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << shift;
        if (free)
            index->freeMap[word] |= mask;
        else
            index->freeMap[word] &= ~mask;
        first += n;
        count -= n;
    }
}

// Lowest unit of the first run of k free units, -1 when the block has none.
// Gives the same unit as a search of the MAT for a text of k blanks.
HOT int FindRun(MemBlock* block, int k) {
    BlockIndex* index = Index(block);
    // pos is always a free unit (or the end): the lowest one to begin with,
    // then the first after each run found too short.
    int pos = index->firstFree;
    while (pos <= MEM_UNITS - k) {
        // Only the k units from pos matter: a run that reaches k fits.
        int end = k == 1 ? pos + 1 : NextUsed(index, pos, pos + k);
        if (end == pos + k) return pos;
        pos = NextFree(index, end);
    }
    index->runBound = std::min(index->runBound, k - 1);
    return -1;
}

// Sets count MAT characters (one at least) from to to ch. Most areas are a
// few units long, so a short run is written in place, not by a call: three
// single stores cover one to three characters, two overlapping ones up to 16.
HOT void FillMat(char* to, int count, char ch) {
    auto n = static_cast<size_t>(count);
    if (n <= 3) {
        to[0] = ch;
        to[n / 2] = ch;
        to[n - 1] = ch;
    } else if (n <= 8) {
        std::memset(to, ch, 4);
        std::memset(to + n - 4, ch, 4);
    } else if (n <= 16) {
        std::memset(to, ch, 8);
        std::memset(to + n - 8, ch, 8);
    } else {
        std::memset(to, ch, n);
    }
}

// Clears length bytes from to, a whole number of units (one at least); up to
// four units in place, with two overlapping stores.
HOT void ClearBytes(char* to, size_t length) {
    if (length <= 2 * MEM_UNIT) {
        std::memset(to, 0, MEM_UNIT);
        std::memset(to + length - MEM_UNIT, 0, MEM_UNIT);
    } else if (length <= 4 * MEM_UNIT) {
        std::memset(to, 0, 2 * MEM_UNIT);
        std::memset(to + length - 2 * MEM_UNIT, 0, 2 * MEM_UNIT);
    } else {
        std::memset(to, 0, length);
    }
}

// Whether the count MAT characters from mat all equal ch.
bool TestMAT(const char* mat, int count, char ch) {
    for (int i = 0; i < count; i++)
        if (mat[i] != ch) return false;
    return true;
}

uint64_t Serial(MemBlock* block) {
    return Index(block)->serial;
}

// The search for free units starts at the first block from block on that
// has one.
void OpenFrom(MemBlock* block) {
    while (block && block->freeUnits == 0) block = block->next;
    gPool.firstOpen = block;
}

// Units first .. first + count - 1, all free, become used.
HOT void MarkUsed(MemBlock* block, int first, int count) {
    BlockIndex* index = Index(block);
    FillMat(block->MAT + first, count, 'U');
    SetBits(index, first, count, false);
    block->freeUnits -= count;
    // The lowest free unit lies at or below every free unit, so it is only
    // affected when it is the start of the run just taken.
    if (index->firstFree == first) index->firstFree = NextFree(index, first + count);
    if (first + count > index->fresh) index->fresh = first + count;
    if (block->freeUnits == 0 && gPool.firstOpen == block) OpenFrom(block->next);
}

// Units first .. first + count - 1, all used, become free.
HOT void MarkFree(MemBlock* block, int first, int count) {
    BlockIndex* index = Index(block);
    FillMat(block->MAT + first, count, ' ');
    SetBits(index, first, count, true);
    block->freeUnits += count;
    if (block->freeUnits == count && (!gPool.firstOpen || Serial(block) < Serial(gPool.firstOpen)))
        gPool.firstOpen = block;
    index->firstFree = std::min(index->firstFree, first);
    // The freed units may join free neighbours into a longer run. The bound
    // is only ever lowered by a failed search, so while it is still the
    // largest possible there is nothing to measure.
    if (index->runBound < MEM_UNITS) {
        int runStart = PrevUsed(index, first - 1) + 1;
        int runEnd = NextUsed(index, first + count);
        index->runBound = std::max(index->runBound, runEnd - runStart);
    }
}

char* UnitAddress(const MemBlock* block, int unit) {
    return block->data + MEM_UNIT * unit;
}

// Clears units first .. first + count - 1, all free, before they become
// used; units that were never used since the mapping are zero already, so
// only those below the fresh mark are written.
HOT void ClearFreeUnits(MemBlock* block, int first, int count) {
    int fresh = Index(block)->fresh;
    if (first >= fresh) return;
    if (first + count > fresh) count = fresh - first;
    ClearBytes(UnitAddress(block, first), static_cast<size_t>(count) * MEM_UNIT);
}

// --- Invariant checks ------------------------------------------------------

#ifdef VELKO_POOL_CHECK
[[noreturn]] void Damaged(const MemBlock* block, const char* what) {
    std::fprintf(stderr, "memory pool damaged: block %p: %s\n", static_cast<const void*>(block),
                 what);
    std::abort();
}

void CheckBlock(MemBlock* block) {
    BlockIndex* index = Index(block);
    if (block->MAT[MEM_UNITS] != '\0') Damaged(block, "MAT has lost its end mark");
    if (IsDedicated(block)) {
        if (!TestMAT(block->MAT, MEM_UNITS, 'U')) Damaged(block, "dedicated MAT not all used");
        if (block->freeUnits != 0) Damaged(block, "dedicated block with free units");
        if (block->used <= 0 || block->used > block->size) Damaged(block, "bad size in use");
        return;
    }
    int blanks = 0, counted = 0, longestRun = 0, run = 0, lowestFree = MEM_UNITS;
    for (int unit = 0; unit < MEM_UNITS;) {
        const MemNode& node = block->nodes[unit];
        if (block->MAT[unit] == ' ') {
            if (node.count || node.address) Damaged(block, "node set on a free unit");
            if (NextFree(index, unit) != unit) Damaged(block, "free map disagrees with the MAT");
            lowestFree = std::min(lowestFree, unit);
            blanks++;
            longestRun = std::max(longestRun, ++run);
            unit++;
            continue;
        }
        run = 0;
        if (block->MAT[unit] != 'U') Damaged(block, "MAT holds a stray character");
        if (!node.count || node.address != UnitAddress(block, unit))
            Damaged(block, "used run not covered by a node");
        if (unit + node.count > MEM_UNITS || !TestMAT(block->MAT + unit, node.count, 'U') ||
            NextUsed(index, unit) != unit || NextFree(index, unit) < unit + node.count)
            Damaged(block, "area runs over a free unit");
        for (int inner = unit + 1; inner < unit + node.count; inner++)
            if (block->nodes[inner].count || block->nodes[inner].address)
                Damaged(block, "node set inside an area");
        counted += node.count;
        unit += node.count;
    }
    if (blanks != block->freeUnits) Damaged(block, "free units disagree with the MAT");
    if (counted != MEM_UNITS - block->freeUnits) Damaged(block, "node counts do not add up");
    if (index->firstFree != lowestFree) Damaged(block, "lowest free unit is wrong");
    if (index->runBound < longestRun) Damaged(block, "free run bound too low");
    if (NextUsed(index, std::min<int32_t>(index->fresh, MEM_UNITS)) != MEM_UNITS)
        Damaged(block, "used unit beyond the fresh mark");
    if (block->freeUnits > 0 && (!gPool.firstOpen || Serial(gPool.firstOpen) > index->serial))
        Damaged(block, "block with free units before the first open block");
}
#else
void CheckBlock(MemBlock*) {}
#endif

// --- Blocks ----------------------------------------------------------------

size_t PageSize() {
    if (!gPool.pageSize) {
        long page = sysconf(_SC_PAGESIZE);
        gPool.pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
    }
    return gPool.pageSize;
}

// "/dev/zero" opened close-on-exec at 3 or above: a program started with a
// standard stream closed must not find the pool's device behind its stdin,
// stdout or stderr (see support/descriptors.h; the pool is below support/,
// so it keeps the rule itself). -1 when it cannot be opened.
int OpenDevZero() {
    int fd = open("/dev/zero", O_RDWR | O_CLOEXEC);
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// Maps length bytes (rounded up to whole pages), zero-filled, from
// "/dev/zero"; from the C library's allocator when the device cannot be
// opened. None when the memory cannot be had.
void* MapBlock(size_t length, size_t* mapped, bool* fromHeap, bool populate) {
    size_t page = PageSize();
    length = (length + page - 1) / page * page;
    *mapped = length;
    if (MemId < 0) MemId = OpenDevZero();
    if (MemId < 0) {
        void* memory = std::aligned_alloc(page, length);
        if (memory) std::memset(memory, 0, length);
        *fromHeap = true;
        return memory;
    }
    int flags = MAP_PRIVATE | (populate ? MAP_POPULATE : 0);
    void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, flags, MemId, 0);
    *fromHeap = false;
    if (memory == MAP_FAILED) return nullptr;
#ifdef VELKO_POOL_POISON
    // The leak checker does not look into mappings of its own accord: a
    // pool area that holds the only pointer to a C++ object (a database
    // handle's index) would make that object look leaked.
    __lsan_register_root_region(memory, length);
#endif
    return memory;
}

void UnmapBlock(void* memory, size_t length, bool fromHeap) {
    if (fromHeap) {
        std::free(memory);
    } else {
#ifdef VELKO_POOL_POISON
        __lsan_unregister_root_region(memory, length);
#endif
        munmap(memory, length);
    }
}

// Appends block at the end of the chain.
void PushBlock(MemBlock* block) {
    if (!pMemB) gPool.tail = nullptr;
    block->prev = gPool.tail;
    block->next = nullptr;
    if (gPool.tail)
        gPool.tail->next = block;
    else
        pMemB = block;
    gPool.tail = block;
}

// Unlinks block from the chain.
void PopBlock(MemBlock* block) {
    if (block->prev)
        block->prev->next = block->next;
    else
        pMemB = block->next;
    if (block->next)
        block->next->prev = block->prev;
    else
        gPool.tail = block->prev;
    block->next = block->prev = nullptr;
}

// Position in the address table of the first range whose data area starts
// above address.
int RangeAfter(const char* address) {
    int low = 0, high = gPool.rangeCount;
    while (low < high) {
        int middle = (low + high) / 2;
        if (gPool.ranges[middle].data <= address)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Enters block's data area in the address table; false when the table
// cannot grow.
bool AddRange(MemBlock* block) {
    if (gPool.rangeCount == gPool.rangeCapacity) {
        int capacity = gPool.rangeCapacity ? 2 * gPool.rangeCapacity : 64;
        void* grown = std::realloc(gPool.ranges, sizeof(BlockRange) * capacity);
        if (!grown) return false;
        gPool.ranges = static_cast<BlockRange*>(grown);
        gPool.rangeCapacity = capacity;
    }
    int at = RangeAfter(block->data);
    std::memmove(gPool.ranges + at + 1, gPool.ranges + at,
                 sizeof(BlockRange) * (gPool.rangeCount - at));
    gPool.ranges[at] = {block->data, block->data + block->size, block};
    gPool.rangeCount++;
    return true;
}

void RemoveRange(MemBlock* block) {
    int at = RangeAfter(block->data) - 1;
    std::memmove(gPool.ranges + at, gPool.ranges + at + 1,
                 sizeof(BlockRange) * (gPool.rangeCount - at - 1));
    gPool.rangeCount--;
}

// A new block with a data area of dataSize bytes (65536 at least), all units
// free, appended to the chain; none (and the message) when it cannot be had.
// With populate the pages of both mappings are faulted in with the mappings.
MemBlock* GetNewBlock(size_t dataSize, bool populate = false) {
    dataSize = std::max(dataSize, static_cast<size_t>(MEM_BLOCK_SIZE));
    size_t headerLength = 0, dataLength = 0;
    bool headerFromHeap = false, dataFromHeap = false;
    void* header = dataSize <= kMaxDataSize
                       ? MapBlock(kHeaderLength, &headerLength, &headerFromHeap, populate)
                       : nullptr;
    void* data = header ? MapBlock(dataSize, &dataLength, &dataFromHeap, populate) : nullptr;
    auto* block = static_cast<MemBlock*>(header);
    if (data) {
        block->size = static_cast<int32_t>(dataSize);
        block->data = static_cast<char*>(data);
    }
    if (!data || !AddRange(block)) {
        if (data) UnmapBlock(data, dataLength, dataFromHeap);
        if (header) UnmapBlock(header, headerLength, headerFromHeap);
        ReportOutOfMem();
        return nullptr;
    }
    BlockIndex* index = Index(block);
    std::memset(block->MAT, ' ', MEM_UNITS);
    block->MAT[MEM_UNITS] = '\0';
    block->freeUnits = MEM_UNITS;
    std::fill(std::begin(index->freeMap), std::end(index->freeMap), ~uint64_t{0});
    index->firstFree = 0;
    index->runBound = MEM_UNITS;
    index->fresh = 0;
    index->headerLength = headerLength;
    index->dataLength = dataLength;
    index->headerFromHeap = headerFromHeap;
    index->dataFromHeap = dataFromHeap;
    index->serial = ++gPool.serial;
    Poison(block->data, dataSize);
    PushBlock(block);
    if (!IsDedicated(block)) {
        gPool.poolBlocks++;
        if (!gPool.firstOpen) gPool.firstOpen = block;
    }
    return block;
}

// Unlinks block and gives its data area and header back.
void FreeBlock(MemBlock* block) {
    if (gPool.firstOpen == block) OpenFrom(block->next);
    if (!IsDedicated(block)) gPool.poolBlocks--;
    RemoveRange(block);
    PopBlock(block);
    BlockIndex* index = Index(block);
    Unpoison(block->data, index->dataLength);
    UnmapBlock(block->data, index->dataLength, index->dataFromHeap);
    UnmapBlock(block, index->headerLength, index->headerFromHeap);
}

// The block whose data area holds address; none when no block does. Data
// areas never overlap, so the one block that holds the address, found in the
// sorted address table, is the one a walk of the chain would find.
HOT MemBlock* FindBlock(const void* address) {
    if (!address || gPool.rangeCount == 0) return nullptr;
    auto* byte = static_cast<const char*>(address);
    // Halving without a branch on the comparison: addresses given back in
    // random order would make such branches unpredictable.
    const BlockRange* range = gPool.ranges;
    for (int n = gPool.rangeCount; n > 1; n -= n / 2)
        range = range[n / 2].data <= byte ? range + n / 2 : range;
    return range->data <= byte && byte < range->end ? range->block : nullptr;
}

// --- Areas -----------------------------------------------------------------

// Takes units first .. first + count - 1 (all free) as one cleared area.
HOT char* TakeUnits(MemBlock* block, int first, int count) {
    char* address = UnitAddress(block, first);
    Unpoison(address, static_cast<size_t>(count) * MEM_UNIT);
    ClearFreeUnits(block, first, count);
    MarkUsed(block, first, count);
    block->nodes[first] = {static_cast<uint16_t>(count), address};
    CheckBlock(block);
    return address;
}

// A cleared area of rounded bytes (a whole number of units): first fit in the
// pool, or a dedicated block above 65536 bytes.
HOT char* GetRounded(size_t rounded) {
    if (rounded > static_cast<size_t>(MEM_BLOCK_SIZE)) {
        size_t dataSize = (rounded + MEM_BLOCK_SIZE - 1) / MEM_BLOCK_SIZE * MEM_BLOCK_SIZE;
        MemBlock* block = GetNewBlock(dataSize);
        if (!block) return nullptr;
        BlockIndex* index = Index(block);
        std::memset(block->MAT, 'U', MEM_UNITS);
        block->freeUnits = 0;
        block->used = static_cast<int32_t>(rounded);
        std::fill(std::begin(index->freeMap), std::end(index->freeMap), uint64_t{0});
        index->firstFree = MEM_UNITS;
        index->runBound = 0;
        // A fresh data area is already zero-filled, by the device or by
        // MapBlock.
        Unpoison(block->data, rounded);
        CheckBlock(block);
        return block->data;
    }
    int k = static_cast<int>(rounded / MEM_UNIT);
    bool fragmented = false;  // a block had the free units, though not in one run
    for (MemBlock* block = gPool.firstOpen; block; block = block->next) {
        if (block->freeUnits < k) continue;
        fragmented = true;
        if (Index(block)->runBound < k) continue;
        int first = FindRun(block, k);
        if (first >= 0) return TakeUnits(block, first, k);
    }
    // A pool block added because no block has as many free units as the
    // request needs is the pool growing, and it will most likely be filled
    // too: its pages are then faulted in with the mappings, at once, rather
    // than one by one. The first block, and one added beside blocks that have
    // the units but not in one run, fault in only what they use.
    MemBlock* block = GetNewBlock(MEM_BLOCK_SIZE, gPool.poolBlocks > 0 && !fragmented);
    return block ? TakeUnits(block, 0, k) : nullptr;
}

// Unit index of the pool area that starts in the unit of address, -1 when no
// area starts there.
int AreaUnit(const MemBlock* block, const void* address) {
    int unit = static_cast<int>((static_cast<const char*>(address) - block->data) / MEM_UNIT);
    const MemNode& node = block->nodes[unit];
    return node.count && node.address ? unit : -1;
}

// Gives back the pool area starting at unit.
HOT void ReleaseUnits(MemBlock* block, int unit) {
    MemNode& node = block->nodes[unit];
    Poison(node.address, static_cast<size_t>(node.count) * MEM_UNIT);
    MarkFree(block, unit, node.count);
    node = {0, nullptr};
    if (block->freeUnits == MEM_UNITS)
        FreeBlock(block);
    else
        CheckBlock(block);
}

// A dedicated block's one area takes a new size in use (at most its data
// size); bytes beyond the old size in use are zero.
char* ResizeDedicated(MemBlock* block, size_t rounded) {
    size_t used = static_cast<size_t>(block->used);
    if (used > rounded) {
        std::memset(block->data + rounded, 0, used - rounded);
        Poison(block->data + rounded, used - rounded);
    } else if (used < rounded) {
        Unpoison(block->data + used, rounded - used);
        std::memset(block->data + used, 0, rounded - used);
    }
    block->used = static_cast<int32_t>(rounded);
    CheckBlock(block);
    return block->data;
}

// Resizes the pool area at unit of block in place (shrinking, growing into
// the free units after it, or moving down into the free units before it);
// none when none of these fits.
char* ResizeInPlace(MemBlock* block, int unit, int newCount) {
    MemNode& node = block->nodes[unit];
    int oldCount = node.count;
    if (newCount == oldCount) return node.address;
    if (newCount < oldCount) {
        char* tail = UnitAddress(block, unit + newCount);
        size_t length = static_cast<size_t>(oldCount - newCount) * MEM_UNIT;
        std::memset(tail, 0, length);
        Poison(tail, length);
        MarkFree(block, unit + newCount, oldCount - newCount);
        node.count = static_cast<uint16_t>(newCount);
        CheckBlock(block);
        return node.address;
    }
    int more = newCount - oldCount;
    size_t moreLength = static_cast<size_t>(more) * MEM_UNIT;
    if (unit + newCount <= MEM_UNITS && TestMAT(block->MAT + unit + oldCount, more, ' ')) {
        Unpoison(UnitAddress(block, unit + oldCount), moreLength);
        ClearFreeUnits(block, unit + oldCount, more);
        MarkUsed(block, unit + oldCount, more);
        node.count = static_cast<uint16_t>(newCount);
        CheckBlock(block);
        return node.address;
    }
    if (unit >= more && TestMAT(block->MAT + unit - more, more, ' ')) {
        int first = unit - more;
        char* address = UnitAddress(block, first);
        MarkUsed(block, first, more);
        Unpoison(address, moreLength);
        std::memmove(address, node.address, static_cast<size_t>(oldCount) * MEM_UNIT);
        std::memset(UnitAddress(block, first + oldCount), 0, moreLength);
        block->nodes[first] = {static_cast<uint16_t>(newCount), address};
        block->nodes[unit] = {0, nullptr};
        CheckBlock(block);
        return address;
    }
    return nullptr;
}

}  // namespace

void* GetMem(size_t size) {
    if (size == 0) return nullptr;
    size_t rounded;
    if (!RoundSize(size, &rounded)) {
        ReportOutOfMem();
        return nullptr;
    }
    return GetRounded(rounded);
}

void PutMem(void* address) {
    MemBlock* block = FindBlock(address);
    if (!block) return;
    if (IsDedicated(block)) {
        FreeBlock(block);
        return;
    }
    int unit = AreaUnit(block, address);
    if (unit >= 0) ReleaseUnits(block, unit);
}

void* AdjustMem(void* address, size_t size) {
    if (size == 0) {
        PutMem(address);
        return nullptr;
    }
    MemBlock* block = FindBlock(address);
    if (!block) return GetMem(size);
    size_t rounded;
    if (!RoundSize(size, &rounded)) {
        ReportOutOfMem();
        return nullptr;
    }
    if (IsDedicated(block)) {
        if (rounded <= static_cast<size_t>(block->size)) return ResizeDedicated(block, rounded);
        char* moved = GetRounded(rounded);
        if (!moved) return nullptr;
        // Beyond the size in use a dedicated block holds only zeros, which the
        // new area has already.
        std::memcpy(moved, block->data, static_cast<size_t>(block->used));
        FreeBlock(block);
        return moved;
    }
    int unit = AreaUnit(block, address);
    if (unit < 0) return nullptr;
    int oldCount = block->nodes[unit].count;
    if (rounded <= static_cast<size_t>(MEM_BLOCK_SIZE)) {
        char* resized = ResizeInPlace(block, unit, static_cast<int>(rounded / MEM_UNIT));
        if (resized) return resized;
    }
    char* moved = GetRounded(rounded);
    if (!moved) return nullptr;
    std::memcpy(moved, block->nodes[unit].address, static_cast<size_t>(oldCount) * MEM_UNIT);
    ReleaseUnits(block, unit);
    return moved;
}

void DumpMem(void) {
    for (MemBlock* block = pMemB; block; block = block->next) {
        long prev = reinterpret_cast<long>(block->prev);
        long next = reinterpret_cast<long>(block->next);
        if (IsDedicated(block)) {
            std::printf(
                "\n============ Dedicated Block(%li) size(%li) FreeNodeCount(%i) <==(%li) (%li)==>",
                reinterpret_cast<long>(block->data), static_cast<long>(block->size),
                block->freeUnits, prev, next);
            continue;
        }
        int blanks = static_cast<int>(std::count(block->MAT, block->MAT + MEM_UNITS, ' '));
        int nodeUnits = 0;
        for (const MemNode& node : block->nodes) nodeUnits += node.count;
        std::printf(
            "\n============ Block(%li) size(%li) Free(%i) Used(%i) FreeNodeCount(%i) SizeCnt(%i) "
            "<==(%li) (%li)==>\n\tBlock MAT:",
            reinterpret_cast<long>(block), static_cast<long>(block->size), blanks,
            MEM_UNITS - blanks, block->freeUnits, MEM_UNITS - nodeUnits, prev, next);
        for (int row = 0; row < MEM_UNITS / 64; row++) {
            char text[64 + 1];
            for (int column = 0; column < 64; column++)
                text[column] = block->MAT[row * 64 + column] == ' ' ? '_' : 'U';
            text[64] = '\0';
            std::printf("\n\t%s", text);
        }
        std::printf("\n\n\tAllocated Nodes:\n");
        for (int unit = 0; unit < MEM_UNITS; unit++) {
            const MemNode& node = block->nodes[unit];
            if (!node.count || !node.address) continue;
            // The content is printed as text, but never beyond the area.
            int length = node.count * MEM_UNIT;
            std::printf("\tMAT index(%6i) Memory Addr(%6li) nodes(%5i) size(%5i) Memory(%.*s)\n",
                        unit, reinterpret_cast<long>(node.address), node.count, length, length,
                        node.address);
        }
        std::printf("\n");
    }
}
