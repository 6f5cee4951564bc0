// Tests of the block memory pool: rounding and first fit, dedicated blocks,
// block release, every AdjustMem path, the fallback without "/dev/zero",
// DumpMem's output, and the MAT invariants after random operation sequences
// checked against a plain model and a plain substring search of the MAT.
#include "memory/pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

int BlockCount() {
    int n = 0;
    for (MemBlock* b = pMemB; b; b = b->next) n++;
    return n;
}

MemBlock* LastBlock() {
    MemBlock* last = pMemB;
    while (last && last->next) last = last->next;
    return last;
}

MemBlock* BlockOf(const void* p) {
    auto* c = static_cast<const char*>(p);
    for (MemBlock* b = pMemB; b; b = b->next)
        if (b->data <= c && c < b->data + b->size) return b;
    return nullptr;
}

int UnitOf(const void* p) {
    MemBlock* b = BlockOf(p);
    return static_cast<int>((static_cast<const char*>(p) - b->data) / MEM_UNIT);
}

bool AllZero(const char* p, size_t n) {
    return std::all_of(p, p + n, [](char c) { return c == 0; });
}

std::string Mat(const MemBlock* b) {
    return std::string(b->MAT, MEM_UNITS);
}

bool Repeats(const char* p, int n, char c) {
    return std::all_of(p, p + n, [c](char x) { return x == c; });
}

// Checks the documented invariants of every block of the chain and the links
// of the chain itself.
void ExpectPoolConsistent() {
    MemBlock* prev = nullptr;
    for (MemBlock* b = pMemB; b; prev = b, b = b->next) {
        ASSERT_EQ(b->prev, prev);
        ASSERT_EQ(b->MAT[MEM_UNITS], '\0');
        ASSERT_EQ(b->size % MEM_BLOCK_SIZE, 0);
        if (b->size > MEM_BLOCK_SIZE) {
            ASSERT_TRUE(Repeats(b->MAT, MEM_UNITS, 'U'));
            ASSERT_EQ(b->freeUnits, 0);
            ASSERT_GT(b->used, 0);
            ASSERT_LE(b->used, b->size);
            continue;
        }
        ASSERT_EQ(b->used, 0);
        int blanks = static_cast<int>(std::count(b->MAT, b->MAT + MEM_UNITS, ' '));
        ASSERT_EQ(blanks, b->freeUnits);
        ASSERT_LT(blanks, MEM_UNITS) << "an empty block stayed in the chain";
        int counted = 0;
        for (const MemNode& n : b->nodes) counted += n.count;
        ASSERT_EQ(counted, MEM_UNITS - b->freeUnits);
        for (int i = 0; i < MEM_UNITS;) {
            const MemNode& n = b->nodes[i];
            if (b->MAT[i] == ' ') {
                ASSERT_EQ(n.count, 0) << "node set on free unit " << i;
                i++;
                continue;
            }
            ASSERT_EQ(b->MAT[i], 'U');
            ASSERT_GT(n.count, 0) << "used unit " << i << " not covered by a node";
            ASSERT_EQ(n.address, b->data + MEM_UNIT * i);
            ASSERT_LE(i + n.count, MEM_UNITS);
            ASSERT_TRUE(Repeats(b->MAT + i, n.count, 'U')) << "area at " << i;
            for (int j = i + 1; j < i + n.count; j++) ASSERT_EQ(b->nodes[j].count, 0) << j;
            i += n.count;
        }
    }
}

// The address a request of k units must get by the plain rule: the first
// block with enough free units whose MAT holds a text of k blanks, at the
// lowest such index; none means a new block.
char* ReferenceFirstFit(int k) {
    std::string blanks(static_cast<size_t>(k), ' ');
    for (MemBlock* b = pMemB; b; b = b->next) {
        if (b->freeUnits < k) continue;
        const char* run = std::strstr(b->MAT, blanks.c_str());
        if (run) return b->data + MEM_UNIT * (run - b->MAT);
    }
    return nullptr;
}

size_t Rounded(size_t size) {
    return (size + MEM_UNIT) / MEM_UNIT * MEM_UNIT;
}

// Every test starts and ends with an empty pool.
class PoolTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(pMemB, nullptr) << "a test left areas in the pool"; }
    void TearDown() override {
        while (pMemB) {
            MemBlock* b = pMemB;
            if (b->size > MEM_BLOCK_SIZE) {
                PutMem(b->data);
                continue;
            }
            for (int i = 0; i < MEM_UNITS && pMemB == b; i++)
                if (b->nodes[i].count) PutMem(b->nodes[i].address);
        }
    }
};

TEST_F(PoolTest, ZeroSizeGivesNone) {
    EXPECT_EQ(GetMem(0), nullptr);
    EXPECT_EQ(pMemB, nullptr);
}

TEST_F(PoolTest, RequestsAreRoundedToUnitsWithRoomForAnEndMark) {
    struct Case {
        size_t size;
        int units;
    };
    const Case cases[] = {{1, 1}, {31, 1}, {32, 2}, {63, 2}, {64, 3}, {1000, 32}, {65535, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char* p = static_cast<char*>(GetMem(c.size));
        ASSERT_NE(p, nullptr);
        MemBlock* b = BlockOf(p);
        ASSERT_EQ(b, pMemB);
        EXPECT_EQ(p, b->data);
        EXPECT_EQ(b->nodes[0].count, c.units);
        EXPECT_EQ(b->freeUnits, MEM_UNITS - c.units);
        EXPECT_EQ(Mat(b), std::string(c.units, 'U') + std::string(MEM_UNITS - c.units, ' '));
        EXPECT_TRUE(AllZero(p, static_cast<size_t>(c.units) * MEM_UNIT));
        ExpectPoolConsistent();
        PutMem(p);
        EXPECT_EQ(pMemB, nullptr);
    }
}

TEST_F(PoolTest, FreshBlockHandsOutAdjacentZeroedUnits) {
    char* a = static_cast<char*>(GetMem(10));
    char* b = static_cast<char*>(GetMem(10));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b - a, 32);
    EXPECT_TRUE(AllZero(a, 32));
    EXPECT_TRUE(AllZero(b, 32));
    MemBlock* block = pMemB;
    EXPECT_EQ(block->size, 65536);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block->data) % sysconf(_SC_PAGESIZE), 0u);
    // The header is a mapping of its own, not part of the data area.
    auto* header = reinterpret_cast<char*>(block);
    EXPECT_TRUE(header + sizeof(MemBlock) <= block->data || header >= block->data + block->size);
    EXPECT_GE(MemId, 0);
    // The device stays open for the run, but no command the program starts
    // inherits it.
    EXPECT_TRUE(fcntl(MemId, F_GETFD) & FD_CLOEXEC);
    PutMem(a);
    PutMem(b);
}

TEST_F(PoolTest, FullBlockRequestNeedsAnEmptyBlock) {
    void* small = GetMem(1);
    void* whole = GetMem(65535);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(BlockCount(), 2);
    EXPECT_EQ(whole, LastBlock()->data);
    EXPECT_EQ(LastBlock()->freeUnits, 0);
    ExpectPoolConsistent();
    PutMem(whole);
    EXPECT_EQ(BlockCount(), 1);
    PutMem(small);
}

TEST_F(PoolTest, LargeRequestsGetDedicatedBlocks) {
    struct Case {
        size_t size;
        int32_t blockSize;
        int32_t used;
    };
    const Case cases[] = {{65536, 131072, 65568},
                          {131071, 131072, 131072},
                          {131072, 196608, 131104},
                          {300000, 327680, 300032}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* keep = GetMem(5);  // the pool block stays in front
        char* p = static_cast<char*>(GetMem(c.size));
        ASSERT_NE(p, nullptr);
        MemBlock* b = LastBlock();
        ASSERT_EQ(BlockCount(), 2);
        EXPECT_EQ(b->data, p);
        EXPECT_EQ(b->size, c.blockSize);
        EXPECT_EQ(b->used, c.used);
        EXPECT_EQ(b->freeUnits, 0);
        EXPECT_TRUE(AllZero(p, static_cast<size_t>(c.used)));
        std::memset(p, 'x', c.size + 1);
        ExpectPoolConsistent();
        // A dedicated block never serves pool requests.
        char* q = static_cast<char*>(GetMem(40));
        EXPECT_EQ(BlockOf(q), pMemB);
        PutMem(q);
        // Any address inside gives the whole block back.
        PutMem(p + 1000);
        EXPECT_EQ(BlockCount(), 1);
        PutMem(keep);
        EXPECT_EQ(pMemB, nullptr);
    }
}

TEST_F(PoolTest, EmptyBlockIsGivenBackAtOnce) {
    void* a = GetMem(100);
    void* b = GetMem(65535);  // a second block
    ASSERT_EQ(BlockCount(), 2);
    MemBlock* second = LastBlock();
    PutMem(a);  // the head goes; the second block becomes the head
    ASSERT_EQ(BlockCount(), 1);
    EXPECT_EQ(pMemB, second);
    EXPECT_EQ(pMemB->prev, nullptr);
    PutMem(b);
    EXPECT_EQ(pMemB, nullptr);
    char* c = static_cast<char*>(GetMem(1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(BlockCount(), 1);
    EXPECT_EQ(c, pMemB->data);
    PutMem(c);
}

TEST_F(PoolTest, MiddleBlockUnlinksCleanly) {
    void* first = GetMem(65535);
    void* middle = GetMem(65535);
    void* last = GetMem(65535);
    ASSERT_EQ(BlockCount(), 3);
    MemBlock* head = pMemB;
    MemBlock* tail = LastBlock();
    PutMem(middle);
    ASSERT_EQ(BlockCount(), 2);
    EXPECT_EQ(head->next, tail);
    EXPECT_EQ(tail->prev, head);
    PutMem(last);
    EXPECT_EQ(pMemB->next, nullptr);
    // New blocks still go at the end of the chain.
    void* again = GetMem(65535);
    EXPECT_EQ(BlockCount(), 2);
    EXPECT_EQ(BlockOf(again), LastBlock());
    PutMem(again);
    PutMem(first);
}

TEST_F(PoolTest, FirstFitReusesTheLowestFreeRun) {
    char* p[6];
    for (char*& q : p) q = static_cast<char*>(GetMem(20));
    std::memset(p[1], 'z', 32);
    PutMem(p[1]);
    char* again = static_cast<char*>(GetMem(20));
    EXPECT_EQ(again, p[1]);
    EXPECT_TRUE(AllZero(again, 32));  // cleared on hand-out
    // Two free units apart do not make a run of two.
    PutMem(p[1]);
    PutMem(p[3]);
    char* two = static_cast<char*>(GetMem(40));
    EXPECT_EQ(two, p[5] + 32);
    PutMem(p[4]);
    char* two2 = static_cast<char*>(GetMem(40));
    EXPECT_EQ(two2, p[3]);
    ExpectPoolConsistent();
    for (char* q : {p[0], p[2], p[5], two, two2}) PutMem(q);
}

TEST_F(PoolTest, EarlierBlocksAreSearchedFirst) {
    void* a = GetMem(65000);
    void* filler = GetMem(1000);  // second block
    void* b = GetMem(65535);      // third block
    ASSERT_EQ(BlockCount(), 3);
    PutMem(filler);  // second block goes
    void* c = GetMem(20);
    EXPECT_EQ(BlockOf(c), pMemB);  // the head still has free units at its end
    PutMem(a);                     // the head keeps c
    void* d = GetMem(20);
    EXPECT_EQ(d, pMemB->data);  // lowest unit of the first block
    ExpectPoolConsistent();
    PutMem(b);
    PutMem(c);
    PutMem(d);
}

// Units that held an area are cleared when they are handed out again, also
// when the new area runs on into units that no area has used yet.
TEST_F(PoolTest, ReusedUnitsComeBackClearedNextToUnusedOnes) {
    char* keep = static_cast<char*>(GetMem(1));  // unit 0
    char* a = static_cast<char*>(GetMem(100));   // units 1 to 4
    std::memset(a, 'x', 128);
    PutMem(a);
    char* b = static_cast<char*>(GetMem(200));  // units 1 to 7
    ASSERT_EQ(b, a);
    EXPECT_TRUE(AllZero(b, 224));
    // Growing in place over units that held an area.
    char* c = static_cast<char*>(GetMem(100));  // units 8 to 11
    std::memset(c, 'y', 128);
    PutMem(c);
    std::memset(b, 'b', 224);
    EXPECT_EQ(AdjustMem(b, 400), b);  // units 1 to 13
    EXPECT_EQ(std::string(b, 224), std::string(224, 'b'));
    EXPECT_TRUE(AllZero(b + 224, 416 - 224));
    // Moving down onto units that held an area.
    char* d = static_cast<char*>(GetMem(1));  // unit 14
    char* e = static_cast<char*>(GetMem(1));  // unit 15
    char* f = static_cast<char*>(GetMem(1));  // unit 16: e cannot grow in place
    std::memset(d, 'd', 32);
    std::memset(e, 'e', 32);
    PutMem(d);
    char* moved = static_cast<char*>(AdjustMem(e, 40));
    EXPECT_EQ(moved, d);
    EXPECT_EQ(std::string(moved, 32), std::string(32, 'e'));
    EXPECT_TRUE(AllZero(moved + 32, 32));
    ExpectPoolConsistent();
    for (char* p : {keep, b, moved, f}) PutMem(p);
}

TEST_F(PoolTest, PutMemIgnoresWhatItDoesNotOwn) {
    char* a = static_cast<char*>(GetMem(100));  // four units
    char* b = static_cast<char*>(GetMem(10));
    PutMem(b);
    char* c = static_cast<char*>(GetMem(10));
    std::string before = Mat(pMemB);
    int local = 0;
    char* heap = new char[16];
    void* ignored[] = {nullptr, &local, heap, a + 32, a + 127, c + 32, c + 100, pMemB->MAT};
    for (void* p : ignored) {
        PutMem(p);
        EXPECT_EQ(Mat(pMemB), before);
    }
    delete[] heap;
    // An address inside the first unit of an area releases it.
    PutMem(a + 31);
    EXPECT_EQ(Mat(pMemB).substr(0, 5), "    U");
    PutMem(a);  // twice: nothing more happens
    EXPECT_EQ(Mat(pMemB).substr(0, 5), "    U");
    ExpectPoolConsistent();
    PutMem(c);
}

// Sets up units of one block: 'U' areas of one unit each, '.' free units
// that are allocated first and released, so the layout is the given one.
std::vector<char*> Layout(const std::string& pattern) {
    std::vector<char*> units;
    for (size_t i = 0; i < pattern.size(); i++) units.push_back(static_cast<char*>(GetMem(1)));
    for (size_t i = 0; i < pattern.size(); i++)
        if (pattern[i] == '.') PutMem(units[i]);
    return units;
}

TEST_F(PoolTest, AdjustMemGrowsInPlaceMovesDownOrMoves) {
    // One-unit area at index 2 grown to 40 bytes (two units), per layout.
    struct Case {
        const char* layout;  // '*' is the area to grow, 'U' used, '.' free
        int expectedUnit;
        const char* matAfter;
    };
    const Case cases[] = {
        {"UU*.U", 2, "UUUUU"},    // the next unit is free: grows in place
        {"U.*UU", 1, "UUUUU"},    // the previous one is free: moves down with its content
        {"UU*UU", 5, "UU UUUU"},  // neither: moves to the first free run of two
        {"...*U", 2, "  UUU"},    // next used, previous free: moves down by one unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        std::string pattern = c.layout;
        int area = static_cast<int>(pattern.find('*'));
        pattern[area] = 'U';
        std::vector<char*> units = Layout(pattern);
        char* p = units[area];
        std::memcpy(p, "0123456789abcdefghijklmnopqrstu", 32);
        char* q = static_cast<char*>(AdjustMem(p, 40));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(UnitOf(q), c.expectedUnit);
        EXPECT_EQ(std::memcmp(q, "0123456789abcdefghijklmnopqrstu", 32), 0);
        EXPECT_TRUE(AllZero(q + 32, 32));
        EXPECT_EQ(pMemB->nodes[c.expectedUnit].count, 2);
        std::string mat = Mat(pMemB);
        std::string want = c.matAfter;
        EXPECT_EQ(mat.substr(0, want.size()), want);
        ExpectPoolConsistent();
        TearDown();
    }
}

TEST_F(PoolTest, AdjustMemShrinksAndKeepsEqualSizes) {
    char* p = static_cast<char*>(GetMem(200));  // seven units
    char* after = static_cast<char*>(GetMem(1));
    std::memset(p, 'a', 200);
    EXPECT_EQ(AdjustMem(p, 220), p);  // still seven units
    EXPECT_EQ(pMemB->nodes[0].count, 7);
    char* q = static_cast<char*>(AdjustMem(p, 40));
    EXPECT_EQ(q, p);
    EXPECT_EQ(pMemB->nodes[0].count, 2);
    EXPECT_EQ(Mat(pMemB).substr(0, 8), "UU     U");
    EXPECT_EQ(std::string(p, 64), std::string(64, 'a'));
    // The freed units were cleared and are handed out again.
    char* r = static_cast<char*>(GetMem(100));
    EXPECT_EQ(r, p + 64);
    EXPECT_TRUE(AllZero(r, 128));
    ExpectPoolConsistent();
    for (char* x : {q, r, after}) PutMem(x);
}

TEST_F(PoolTest, AdjustMemOfSizeZeroOrNoneAddress) {
    char* p = static_cast<char*>(AdjustMem(nullptr, 10));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, pMemB->data);
    EXPECT_EQ(pMemB->nodes[0].count, 1);
    EXPECT_EQ(AdjustMem(p, 0), nullptr);
    EXPECT_EQ(pMemB, nullptr);
    EXPECT_EQ(AdjustMem(nullptr, 0), nullptr);
    // An address outside every block gets a new area; nothing is copied.
    char outside[8] = "abcdefg";
    char* q = static_cast<char*>(AdjustMem(outside, 10));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(AllZero(q, 32));
    PutMem(q);
}

TEST_F(PoolTest, AdjustMemBetweenPoolAndDedicatedBlocks) {
    void* keep = GetMem(1);
    char* p = static_cast<char*>(GetMem(50));
    std::memcpy(p, "pool text", 10);
    char* big = static_cast<char*>(AdjustMem(p, 100000));
    ASSERT_NE(big, nullptr);
    MemBlock* d = LastBlock();
    EXPECT_EQ(big, d->data);
    EXPECT_EQ(d->size, 131072);
    EXPECT_EQ(d->used, 100032);
    EXPECT_STREQ(big, "pool text");
    EXPECT_TRUE(AllZero(big + 10, 100032 - 10));
    EXPECT_EQ(Mat(pMemB).substr(0, 3), "U  ");  // the pool area was released
    std::memset(big + 50000, 'b', 50000);
    // Shrinking keeps the area in its dedicated block and clears what is cut.
    EXPECT_EQ(AdjustMem(big, 60000), big);
    EXPECT_EQ(d->used, 60032);
    EXPECT_EQ(big[59999], 'b');
    // Growing again inside the block: the bytes beyond the old content are zero.
    EXPECT_EQ(AdjustMem(big, 131071), big);
    EXPECT_EQ(d->used, 131072);
    EXPECT_TRUE(AllZero(big + 60032, 131072 - 60032));
    // Beyond the block: a new dedicated block with the whole old content.
    std::memset(big, 'c', 131072);
    char* bigger = static_cast<char*>(AdjustMem(big, 200000));
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(BlockCount(), 2);
    EXPECT_EQ(LastBlock()->size, 262144);
    EXPECT_EQ(std::string(bigger, 131072), std::string(131072, 'c'));
    EXPECT_TRUE(AllZero(bigger + 131072, 200032 - 131072));
    ExpectPoolConsistent();
    PutMem(bigger);
    PutMem(keep);
}

// A dedicated block resized to exactly its data size takes that size in use,
// so a later shrink clears only what is cut off, never the caller's data.
TEST_F(PoolTest, DedicatedAreaResizedToItsBlockSizeKeepsItsData) {
    char* p = static_cast<char*>(GetMem(70000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(AdjustMem(p, 131071), p);
    EXPECT_EQ(pMemB->used, 131072);
    std::memset(p + 100000, 'k', 10);
    EXPECT_EQ(AdjustMem(p, 120000), p);
    EXPECT_EQ(std::string(p + 100000, 10), "kkkkkkkkkk");
    EXPECT_EQ(pMemB->used, 120032);
    EXPECT_EQ(AdjustMem(p, 131071), p);  // what was cut off comes back cleared
    EXPECT_TRUE(AllZero(p + 120032, 131072 - 120032));
    EXPECT_EQ(std::string(p + 100000, 10), "kkkkkkkkkk");
    PutMem(p);
}

TEST_F(PoolTest, FailedRequestReportsAndLeavesTheOldAreaAlone) {
    char* p = static_cast<char*>(GetMem(40));
    std::memcpy(p, "keep me", 8);
    std::string before = Mat(pMemB);
    for (size_t size : {size_t{0x7fffffff}, SIZE_MAX / 2, SIZE_MAX}) {
        SCOPED_TRACE(size);
        testing::internal::CaptureStderr();
        void* q = GetMem(size);
        void* r = AdjustMem(p, size);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(q, nullptr);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(err, "ERROR: Unable to allocate memory\nERROR: Unable to allocate memory\n");
        EXPECT_STREQ(p, "keep me");
        EXPECT_EQ(Mat(pMemB), before);
        EXPECT_EQ(BlockCount(), 1);
    }
    // An address inside a pool block that starts no area is refused, untouched.
    EXPECT_EQ(AdjustMem(p + 32, 100), nullptr);
    EXPECT_EQ(AdjustMem(pMemB->data + 1000, 100), nullptr);
    EXPECT_EQ(Mat(pMemB), before);
    PutMem(p);
}

// Without a usable "/dev/zero" the pool takes its blocks from the C library
// and goes back to the device as soon as it can be opened again.
TEST_F(PoolTest, FallsBackToTheGeneralAllocatorWithoutTheDevice) {
    if (MemId >= 0) close(MemId);
    MemId = -1;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> spent;  // every free descriptor, so the device cannot be opened
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) spent.push_back(fd);

    char* a = static_cast<char*>(GetMem(10));
    char* big = static_cast<char*>(GetMem(100000));
    EXPECT_EQ(MemId, -1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(AllZero(a, 32));
    EXPECT_TRUE(AllZero(big, 100032));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pMemB->data) % sysconf(_SC_PAGESIZE), 0u);
    std::memset(big, 1, 100032);
    PutMem(big);
    ExpectPoolConsistent();

    for (int fd : spent) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    char* b = static_cast<char*>(GetMem(65535));  // a new block, from the device again
    EXPECT_GE(MemId, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(BlockCount(), 2);
    PutMem(a);  // a heap block goes back to the heap
    PutMem(b);
    EXPECT_EQ(pMemB, nullptr);
}

TEST_F(PoolTest, DumpMemPrintsTheWholeState) {
    char* p = static_cast<char*>(GetMem(64));  // three units
    std::strcpy(p, "hello pool");
    char* big = static_cast<char*>(GetMem(70000));
    MemBlock* b = pMemB;
    MemBlock* d = b->next;
    char line[256];
    std::string want;
    std::snprintf(line, sizeof line,
                  "\n============ Block(%li) size(65536) Free(2045) Used(3) FreeNodeCount(2045) "
                  "SizeCnt(2045) <==(0) (%li)==>\n\tBlock MAT:",
                  reinterpret_cast<long>(b), reinterpret_cast<long>(d));
    want += line;
    want += "\n\tUUU" + std::string(61, '_');
    for (int row = 1; row < 32; row++) want += "\n\t" + std::string(64, '_');
    want += "\n\n\tAllocated Nodes:\n";
    std::snprintf(line, sizeof line,
                  "\tMAT index(     0) Memory Addr(%6li) nodes(    3) size(   96) Memory(hello "
                  "pool)\n",
                  reinterpret_cast<long>(p));
    want += line;
    want += "\n";
    std::snprintf(line, sizeof line,
                  "\n============ Dedicated Block(%li) size(131072) FreeNodeCount(0) <==(%li) "
                  "(0)==>",
                  reinterpret_cast<long>(big), reinterpret_cast<long>(b));
    want += line;

    fflush(stdout);
    testing::internal::CaptureStdout();
    DumpMem();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
    PutMem(big);
    PutMem(p);
}

TEST_F(PoolTest, DumpMemNeverPrintsBeyondAnArea) {
    char* p = static_cast<char*>(GetMem(31));
    char* q = static_cast<char*>(GetMem(31));
    std::memset(p, 'a', 32);  // no end mark inside the area
    std::strcpy(q, "next");
    testing::internal::CaptureStdout();
    DumpMem();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Memory(" + std::string(32, 'a') + ")\n"), std::string::npos);
    PutMem(p);
    PutMem(q);
}

// Fragments one block into runs of free units of the given lengths and checks
// that every request size finds the run the plain substring search finds.
TEST_F(PoolTest, FirstFitMatchesThePlainSearchOfTheMat) {
    const std::vector<std::vector<int>> fragmentations = {
        {1, 2, 3, 4, 5, 6, 7, 8},
        {5, 1, 1, 70, 3, 64, 65, 2},
        {63, 64, 1, 128, 200},
        {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 9},
    };
    for (const auto& runs : fragmentations) {
        std::vector<char*> holes;
        for (int run : runs) {
            holes.push_back(static_cast<char*>(GetMem(static_cast<size_t>(run) * 32 - 1)));
            (void)GetMem(1);  // a used unit between the runs
        }
        for (char* h : holes) PutMem(h);
        for (int k = 1; k <= 260; k++) {
            SCOPED_TRACE(k);
            char* expected = ReferenceFirstFit(k);
            int blocks = BlockCount();
            char* got = static_cast<char*>(GetMem(static_cast<size_t>(k) * 32 - 1));
            ASSERT_NE(got, nullptr);
            if (expected)
                ASSERT_EQ(got, expected);
            else
                ASSERT_EQ(BlockCount(), blocks + 1);
            PutMem(got);
        }
        ExpectPoolConsistent();
        TearDown();
    }
}

// The model of one live area: its requested size and the byte it was filled
// with (up to the requested size; the rest of the area stays zero).
struct Live {
    size_t size;
    unsigned char fill;
};

void ExpectContent(const char* p, const Live& live) {
    size_t rounded = Rounded(live.size);
    for (size_t i = 0; i < live.size; i++)
        ASSERT_EQ(static_cast<unsigned char>(p[i]), live.fill) << "byte " << i;
    ASSERT_TRUE(AllZero(p + live.size, rounded - live.size));
}

// The address AdjustMem must give a pool area of old units grown or shrunk to
// size, by the MAT before the call.
char* ReferenceAdjust(char* p, size_t size) {
    MemBlock* b = BlockOf(p);
    size_t rounded = Rounded(size);
    if (b->size > MEM_BLOCK_SIZE) return rounded <= static_cast<size_t>(b->size) ? p : nullptr;
    int unit = UnitOf(p), old = b->nodes[unit].count;
    if (rounded > static_cast<size_t>(MEM_BLOCK_SIZE)) return nullptr;  // a new dedicated block
    int want = static_cast<int>(rounded / MEM_UNIT);
    if (want <= old) return p;
    int d = want - old;
    if (unit + want <= MEM_UNITS && Repeats(b->MAT + unit + old, d, ' ')) return p;
    if (unit >= d && Repeats(b->MAT + unit - d, d, ' ')) return p - d * MEM_UNIT;
    return ReferenceFirstFit(want);
}

size_t RandomSize(std::mt19937& rng) {
    int kind = std::uniform_int_distribution<int>(0, 99)(rng);
    if (kind < 70) return std::uniform_int_distribution<size_t>(1, 100)(rng);
    if (kind < 95) return std::uniform_int_distribution<size_t>(101, 4000)(rng);
    if (kind < 98) return std::uniform_int_distribution<size_t>(4001, 65535)(rng);
    return std::uniform_int_distribution<size_t>(65536, 200000)(rng);
}

TEST_F(PoolTest, RandomSequencesKeepTheInvariantsAndTheContent) {
    // How often each AdjustMem outcome came up: kept in place, moved down
    // within its block, moved elsewhere.
    int inPlace = 0, movedDown = 0, moved = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::map<char*, Live> live;
        unsigned char nextFill = 1;
        auto pick = [&]() {
            auto it = live.begin();
            std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
            return it;
        };
        for (int step = 0; step < 3000; step++) {
            int op = std::uniform_int_distribution<int>(0, 9)(rng);
            if (live.empty() || (op < 4 && live.size() < 300)) {
                size_t size = RandomSize(rng);
                char* expected = Rounded(size) <= MEM_BLOCK_SIZE
                                     ? ReferenceFirstFit(static_cast<int>(Rounded(size) / 32))
                                     : nullptr;
                int blocks = BlockCount();
                char* p = static_cast<char*>(GetMem(size));
                ASSERT_NE(p, nullptr);
                if (expected)
                    ASSERT_EQ(p, expected);
                else
                    ASSERT_EQ(BlockCount(), blocks + 1);
                ASSERT_TRUE(AllZero(p, Rounded(size)));
                Live l{size, nextFill++};
                if (!nextFill) nextFill = 1;
                std::memset(p, l.fill, size);
                live[p] = l;
            } else if (op < 7) {
                auto it = pick();
                ExpectContent(it->first, it->second);
                PutMem(it->first);
                live.erase(it);
            } else {
                auto it = pick();
                char* p = it->first;
                Live l = it->second;
                size_t size = RandomSize(rng);
                char* expected = ReferenceAdjust(p, size);
                int blocks = BlockCount();
                char* q = static_cast<char*>(AdjustMem(p, size));
                ASSERT_NE(q, nullptr);
                if (expected)
                    ASSERT_EQ(q, expected);
                else
                    ASSERT_GE(BlockCount(), blocks);
                if (q == p)
                    inPlace++;
                else if (q < p && BlockOf(q) == BlockOf(p))
                    movedDown++;
                else
                    moved++;
                live.erase(it);
                // The old content up to the smaller size, zeros beyond it.
                size_t kept = std::min(l.size, Rounded(size));
                for (size_t i = 0; i < kept; i++)
                    ASSERT_EQ(static_cast<unsigned char>(q[i]), l.fill) << "byte " << i;
                ASSERT_TRUE(AllZero(q + kept, Rounded(size) - kept));
                std::memset(q, l.fill, size);
                std::memset(q + size, 0, Rounded(size) - size);
                l.size = size;
                live[q] = l;
            }
            ASSERT_NO_FATAL_FAILURE(ExpectPoolConsistent());
            if (step % 100 == 0) {
                for (auto& [p, l] : live) ASSERT_NO_FATAL_FAILURE(ExpectContent(p, l));
            }
        }
        for (auto& [p, l] : live) {
            ExpectContent(p, l);
            PutMem(p);
        }
        EXPECT_EQ(pMemB, nullptr);
    }
    EXPECT_GT(inPlace, 0);
    EXPECT_GT(movedDown, 0);
    EXPECT_GT(moved, 0);
}

#if !defined(NDEBUG) || defined(VELKO_SANITIZE)
// Debug and sanitizer builds check a block's bookkeeping after every change.
TEST_F(PoolTest, DamagedBookkeepingIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        void (*damage)(MemBlock*);
    };
    const Case cases[] = {
        {"used run not covered by a node", [](MemBlock* b) { b->MAT[100] = 'U'; }},
        {"free units disagree with the MAT", [](MemBlock* b) { b->freeUnits--; }},
        {"node set on a free unit",
         [](MemBlock* b) {
             b->nodes[50] = {1, b->data + 50 * 32};
         }},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                void* p = GetMem(10);
                c.damage(pMemB);
                PutMem(GetMem(10));
                PutMem(p);
            },
            c.what);
    }
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// In sanitizer builds a returned area is poisoned, so a use after PutMem, or
// a read past an area into a free unit, is reported.
TEST_F(PoolTest, UseAfterPutMemIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char* keep = static_cast<char*>(GetMem(10));
    char* p = static_cast<char*>(GetMem(10));
    PutMem(p);
    EXPECT_DEATH(
        {
            volatile char c = p[0];
            (void)c;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            volatile char c = keep[40];
            (void)c;
        },
        "use-after-poison");
    char* again = static_cast<char*>(GetMem(10));
    EXPECT_EQ(again, p);
    again[31] = 1;  // handed out again: usable
    PutMem(again);
    PutMem(keep);
}
#endif

}  // namespace
