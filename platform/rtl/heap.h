// The heap as the DOS compiler's run-time keeps it inside the emulated memory:
// allocation grows upward from HeapOrg to HeapPtr; freed areas below HeapPtr are
// kept in a free list of 8-byte entries (start and end far references) that
// grows downward from FreePtr to the end of FreePtr's 64 KB segment. The heap
// may grow up to the segment FreePtr lies in. Blocks are rounded to 8 bytes.
#pragma once

#include "platform/pc/memory.h"

#include <cstdint>

namespace platform::rtl {

inline pc::FarPtr HeapOrg;
inline pc::FarPtr HeapPtr;
inline pc::FarPtr FreePtr;

struct FreeRec {
    pc::FarPtr orgPtr;
    pc::FarPtr endPtr;
};
static_assert(sizeof(FreeRec) == 8);

constexpr std::uint32_t MAX_BLOCK = 65528;
// What a block is rounded up to, and the room getMem takes for one of size bytes.
constexpr std::uint32_t BLOCK_GRAIN = 8;
constexpr std::uint32_t blockSize(std::uint32_t size) {
    return (size + BLOCK_GRAIN - 1) / BLOCK_GRAIN * BLOCK_GRAIN;
}

// The program's own heap: empty, with the free-list pointer at the origin.
void heapReset(pc::FarPtr org);

// A new block, or nil when there is no room (the program checks for it).
pc::FarPtr getMem(std::uint32_t size);
void freeMem(pc::FarPtr p, std::uint32_t size);
std::uint32_t maxAvail();
std::uint32_t memAvail();
void mark(pc::FarPtr& p);
// Heap top back to p; free-list entries at or above p are dropped.
void release(pc::FarPtr p);

int freeListCount();
FreeRec freeListEntry(int i);
std::uint32_t heapLimit(); // linear address the heap may not pass

} // namespace platform::rtl
