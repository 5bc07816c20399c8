// The program's PSP, its memory control block and the DOS memory arena.
#pragma once

#include "platform/dos/errors.h"
#include "platform/pc/memory.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

// The run-time's DOS error variable, as program execution leaves it.
inline std::uint16_t DosError = 0;

// Memory control block, one paragraph below the block it describes.
#pragma pack(push, 1)
struct MCB {
    std::uint8_t kind;   // 'M', or 'Z' for the last block
    std::uint16_t owner; // PSP segment, 0 = free
    std::uint16_t size;  // paragraphs
    std::uint8_t reserved[3];
    char name[8];
};
#pragma pack(pop)
static_assert(sizeof(MCB) == 16);

// Lays out the arena: the environment block, the program's block (PSP, code,
// data and stack, no heap), and one free block up to the top of memory.
void buildArena(std::uint16_t memoryKB);

std::uint16_t getPSP();      // function 62h
std::uint16_t topOfMemory(); // first paragraph above conventional memory

// Function 4Ah: 0 on success, else ERR_NOT_ENOUGH_MEMORY with the largest
// size possible in maxParagraphs, or ERR_INVALID_BLOCK for a segment that is
// not a block.
Status resizeBlock(std::uint16_t seg, std::uint16_t paragraphs, std::uint16_t& maxParagraphs);

// The environment block at the PSP's word 2Ch, as strings NAME=value, the
// closing NUL, the count word and the program's DOS path.
void writeEnvironment(const std::vector<std::string>& entries, std::string_view programPath);

} // namespace platform::dos
