// HeapInit: owns the program's DOS memory block. At start-up it gives the heap
// all free conventional memory; around a program run it shrinks the block to
// the program's code, data and stack and grows it again.
#pragma once

#include "platform/pc/memory.h"
#include "platform/rtl/system.h"

#include <cstdint>

namespace HEAPINIT {

// The unit's own state, kept visible for the tests.
inline platform::pc::FarPtr FREEPTRORG;
inline platform::rtl::Proc SAVEEXIT = nullptr;
inline std::uint16_t ORGSIZE = 0;

// The unit's start-up; runs right after the platform's own.
void INIT();
void INITFREEPTR();
void FREEPTRPROC();

void ADJUSTMEMUP();
void ADJUSTMEMDOWN();

} // namespace HEAPINIT
