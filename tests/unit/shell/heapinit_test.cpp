/*
 * Checks how HEAPINIT stretches the program's DOS memory block to the top of memory, shrinks it to
 * the program's own size and grows it again, and what its exit procedure leaves behind. The tests
 * compare the heap pointers of the run-time library with the memory control blocks in emulated
 * memory. Each boots a machine first, since INIT changes both.
 */
#include "platform/dos/process.h"
#include "platform/pc/layout.h"
#include "platform/rtl/heap.h"
#include "platform/rtl/system.h"
#include "shell/heapinit.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

using namespace platform;
using pc::FarPtr;

namespace {

// Returns a copy, so it has to be called again after each resize.
dos::MCB programMcb() {
    return pc::mem().get<dos::MCB>(FarPtr(pc::PROGRAM_MCB_SEG, 0));
}

TEST(HeapInit, GivesTheHeapAllMemoryUpToTheTop64K) {
    for (std::uint16_t kb : {640, 256}) {
        SCOPED_TRACE(kb);
        tx::test::Machine mc;
        mc.memoryKB = kb;
        tx::test::boot(mc);
        HEAPINIT::INIT();
        // Segments count 16-byte paragraphs, 64 to a kilobyte: 640 KB gives 40960 - 4096 = 9000h.
        // Offset 0 stands for an empty free list.
        EXPECT_EQ(rtl::FreePtr, FarPtr(static_cast<std::uint16_t>(kb * 64 - 4096), 0));
        EXPECT_EQ(rtl::freeListCount(), 0);
        EXPECT_EQ(HEAPINIT::ORGSIZE, pc::PROGRAM_PARAGRAPHS);
        dos::MCB m = programMcb();
        std::uint8_t kind = m.kind;
        std::uint16_t size = m.size;
        // Z marks the last block of the DOS chain, M one that another block follows.
        EXPECT_EQ(kind, 'Z');
        EXPECT_EQ(size, dos::topOfMemory() - pc::PSP_SEG);
        EXPECT_EQ(rtl::maxAvail(), kb * 1024u - 65536u - rtl::HeapOrg.linear());
    }
}

TEST(HeapInit, ShrinksToTheProgramAndGrowsAgain) {
    tx::test::boot();
    HEAPINIT::INIT();
    dos::MCB before = programMcb();
    std::uint16_t grown = before.size;
    HEAPINIT::ADJUSTMEMDOWN();
    dos::MCB own = programMcb();
    std::uint16_t ownSize = own.size;
    std::uint8_t ownKind = own.kind;
    EXPECT_EQ(ownSize, pc::PROGRAM_PARAGRAPHS);
    EXPECT_EQ(ownKind, 'M');
    auto rest = pc::mem().get<dos::MCB>(FarPtr(pc::PSP_SEG + pc::PROGRAM_PARAGRAPHS, 0));
    std::uint16_t restOwner = rest.owner, restSize = rest.size;
    EXPECT_EQ(restOwner, 0);
    // The freed rest begins with its own control block, which takes one paragraph.
    EXPECT_EQ(restSize, grown - pc::PROGRAM_PARAGRAPHS - 1);
    HEAPINIT::ADJUSTMEMUP();
    EXPECT_EQ(HEAPINIT::ORGSIZE, pc::PROGRAM_PARAGRAPHS);
    dos::MCB after = programMcb();
    std::uint16_t afterSize = after.size;
    EXPECT_EQ(afterSize, grown);
}

bool g_earlierExitRan = false;
void earlierExit() {
    g_earlierExitRan = true;
}

TEST(HeapInit, ExitProcedureEmptiesTheHeapAndChainsOn) {
    tx::test::boot();
    g_earlierExitRan = false;
    // Set before INIT, so that INIT finds a procedure to chain to; org is likewise the value from
    // before INIT.
    rtl::ExitProc = earlierExit;
    FarPtr org = rtl::FreePtr;
    HEAPINIT::INIT();
    FarPtr a = rtl::getMem(1000);
    // This block stays in use above the first one, so freeing the first leaves a hole on the free
    // list instead of lowering HeapPtr.
    rtl::getMem(100);
    rtl::freeMem(a, 1000);
    ASSERT_EQ(rtl::freeListCount(), 1);
    auto r = tx::test::run([] { rtl::halt(0); });
    EXPECT_TRUE(r.halted);
    EXPECT_TRUE(g_earlierExitRan);
    EXPECT_EQ(rtl::FreePtr, org);
    EXPECT_EQ(rtl::HeapPtr, rtl::HeapOrg);
    EXPECT_EQ(rtl::freeListCount(), 0);
}

} // namespace
