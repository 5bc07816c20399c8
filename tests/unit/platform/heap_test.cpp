/*
 * Checks the heap in emulated memory: rounding of block sizes, reuse and merging of free areas,
 * and mark and release. Most of the behaviour needs openHeap first, which gives the heap room up
 * to the free list; results are compared as linear addresses.
 */
#include "platform/pc/layout.h"
#include "platform/rtl/heap.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

using namespace platform;
using pc::FarPtr;

namespace {

// the heap as HeapInit leaves it: free list in the top 64 KB
void openHeap() {
    tx::test::boot();
    // 640 KB are 40960 paragraphs; less 4096, which are 64 KB, this gives segment 0x9000.
    rtl::FreePtr = FarPtr(static_cast<std::uint16_t>(640 * 64 - 4096), 0);
}

TEST(Heap, NothingCanBeAllocatedBeforeTheFreePointerMoves) {
    tx::test::boot();
    EXPECT_EQ(rtl::maxAvail(), 0u);
    EXPECT_TRUE(rtl::getMem(16).isNil());
}

TEST(Heap, AllocatesUpwardInEightByteSteps) {
    openHeap();
    std::uint32_t org = rtl::HeapOrg.linear();
    EXPECT_EQ(org, static_cast<std::uint32_t>(pc::HEAP_ORG_SEG) * 16);
    // The sizes 3 and 9 are rounded up to 8 and 16, so b starts at 8 and the top stands at 24.
    FarPtr a = rtl::getMem(3), b = rtl::getMem(9);
    EXPECT_EQ(a.linear(), org);
    EXPECT_EQ(b.linear(), org + 8);
    EXPECT_EQ(rtl::HeapPtr.linear(), org + 24);
    EXPECT_EQ(rtl::maxAvail(), 0x90000u - (org + 24));
}

TEST(Heap, FreedBlocksMergeAndTheTopComesDown) {
    openHeap();
    std::uint32_t org = rtl::HeapOrg.linear();
    // Each 100 takes 104 bytes. The small block d keeps the top in place while the others are
    // freed.
    FarPtr a = rtl::getMem(100), b = rtl::getMem(100), c = rtl::getMem(100), d = rtl::getMem(8);
    rtl::freeMem(a, 100);
    rtl::freeMem(c, 100);
    EXPECT_EQ(rtl::freeListCount(), 2);
    rtl::freeMem(b, 100); // joins a and c into one area
    ASSERT_EQ(rtl::freeListCount(), 1);
    auto e = rtl::freeListEntry(0);
    EXPECT_EQ(e.orgPtr.linear(), org);
    EXPECT_EQ(e.endPtr.linear(), org + 3 * 104);
    rtl::freeMem(d, 8); // the top block: the heap top falls through the free area
    EXPECT_EQ(rtl::freeListCount(), 0);
    EXPECT_EQ(rtl::HeapPtr.linear(), org);
}

TEST(Heap, FirstFitReusesAFreeArea) {
    openHeap();
    FarPtr a = rtl::getMem(64);
    // Without this block on top, freeing a would lower the heap top instead of leaving a free
    // area.
    rtl::getMem(8);
    rtl::freeMem(a, 64);
    FarPtr b = rtl::getMem(24);
    EXPECT_EQ(b, a);
    EXPECT_EQ(rtl::freeListEntry(0).orgPtr.linear(), a.linear() + 24);
    std::uint32_t before = rtl::memAvail();
    FarPtr c = rtl::getMem(40); // exactly the rest
    EXPECT_EQ(c.linear(), a.linear() + 24);
    EXPECT_EQ(rtl::freeListCount(), 0);
    EXPECT_EQ(rtl::memAvail(), before - 40);
}

TEST(Heap, LargestFreeBlockAndTotalFree) {
    openHeap();
    FarPtr a = rtl::getMem(1000);
    rtl::getMem(8);
    rtl::freeMem(a, 1000);
    std::uint32_t top = 0x90000u - rtl::HeapPtr.linear();
    EXPECT_EQ(rtl::memAvail(), top + 1000);
    EXPECT_EQ(rtl::maxAvail(), top);
    // The free 1000 bytes do not adjoin the top, so no single block can be larger than top.
    EXPECT_TRUE(rtl::getMem(top + 1).isNil());
    EXPECT_FALSE(rtl::getMem(1000).isNil());
}

TEST(Heap, MarkAndRelease) {
    openHeap();
    rtl::getMem(32);
    FarPtr m;
    rtl::mark(m);
    FarPtr a = rtl::getMem(500);
    rtl::getMem(500);
    rtl::freeMem(a, 500);
    // Drops everything above the mark, the free area left by a included.
    rtl::release(m);
    EXPECT_EQ(rtl::HeapPtr, m);
    EXPECT_EQ(rtl::freeListCount(), 0);
}

TEST(Heap, ReleaseKeepsFreeAreasBelowTheMark) {
    openHeap();
    FarPtr a = rtl::getMem(64);
    rtl::getMem(8);
    FarPtr m;
    rtl::mark(m);
    rtl::getMem(64);
    rtl::freeMem(a, 64);
    rtl::release(m);
    ASSERT_EQ(rtl::freeListCount(), 1);
    EXPECT_EQ(rtl::freeListEntry(0).orgPtr, a);
}

TEST(Heap, FreeListLivesInEmulatedMemoryAtFreePtr) {
    openHeap();
    FarPtr a = rtl::getMem(16);
    rtl::getMem(8);
    rtl::freeMem(a, 16);
    // The list grows downward: one entry of 8 bytes below offset 0 wraps to 0xFFF8 in the same
    // segment.
    EXPECT_EQ(rtl::FreePtr.ofs, 0xFFF8);
    auto rec = pc::mem().get<rtl::FreeRec>(rtl::FreePtr);
    EXPECT_EQ(rec.orgPtr, a);
}

} // namespace
