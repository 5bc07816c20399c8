#include "shell/heapinit.h"

#include "platform/dos/process.h"
#include "platform/pc/bios.h"
#include "platform/rtl/heap.h"

namespace HEAPINIT {

using namespace platform;
using pc::FarPtr;

void FREEPTRPROC() {
    rtl::FreePtr = FREEPTRORG;
    rtl::ExitProc = SAVEEXIT;
    rtl::release(rtl::HeapOrg);
}

void INITFREEPTR() {
    FREEPTRORG = rtl::FreePtr;
    SAVEEXIT = rtl::ExitProc;
    rtl::ExitProc = FREEPTRPROC;
    std::uint16_t kb = bios::memorySizeKB();
    // an empty free list in the top 64 KB: the heap may grow up to it
    rtl::FreePtr = FarPtr(static_cast<std::uint16_t>(kb * 64u - 4096u), 0);
    ADJUSTMEMUP();
}

void INIT() {
    INITFREEPTR();
}

void ADJUSTMEMUP() {
    std::uint16_t psp = dos::getPSP();
    ORGSIZE = pc::mem().word(FarPtr(static_cast<std::uint16_t>(psp - 1), 3));
    std::uint16_t largest = 0, unused = 0;
    // A request for all of memory fails and tells the largest size there is.
    (void)dos::resizeBlock(psp, 0xFFFF, largest);
    (void)dos::resizeBlock(psp, largest, unused);
}

void ADJUSTMEMDOWN() {
    std::uint16_t unused = 0;
    (void)dos::resizeBlock(dos::getPSP(), ORGSIZE, unused); // a shrink DOS always grants
}

} // namespace HEAPINIT
