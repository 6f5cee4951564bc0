// pool.cpp - the block memory pool (see pool.h).
#include "memory/pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

MemBlock* pMemB = nullptr;
int MemId = -1;
const char OutOfMem[] = "Unable to allocate memory";

// Transitional: areas come from the C library until the block pool is in.
void* GetMem(size_t size) {
    return size == 0 ? nullptr : calloc(1, size + 1);
}

void PutMem(void* address) {
    free(address);
}

void* AdjustMem(void* address, size_t size) {
    if (size == 0) {
        PutMem(address);
        return nullptr;
    }
    return realloc(address, size + 1);
}

void DumpMem(void) {}
