// Where things live in the emulated PC. A realistic DOS layout: the interrupt
// table and BIOS data area at the bottom, DOS and the environment, the program's
// PSP with its code, data and stack, then the heap up to the top 64 KB.
#pragma once

#include <cstdint>

namespace platform::pc {

// BIOS data area, segment 0040h
constexpr std::uint16_t BDA_SEG = 0x0040;
constexpr std::uint32_t BDA = 0x400;
constexpr std::uint32_t BDA_EQUIPMENT = BDA + 0x10;    // word
constexpr std::uint32_t BDA_MEMORY_KB = BDA + 0x13;    // word
constexpr std::uint32_t BDA_SHIFT_FLAGS = BDA + 0x17;  // byte
constexpr std::uint32_t BDA_SHIFT_FLAGS2 = BDA + 0x18; // byte
constexpr std::uint32_t BDA_KBD_HEAD = BDA + 0x1A;     // word, offset in segment 40h
constexpr std::uint32_t BDA_KBD_TAIL = BDA + 0x1C;     // word
constexpr std::uint16_t KBD_BUFFER_START = 0x1E;       // offsets in segment 40h
constexpr std::uint16_t KBD_BUFFER_END = 0x3E;
constexpr std::uint32_t BDA_VIDEO_MODE = BDA + 0x49;    // byte
constexpr std::uint32_t BDA_COLUMNS = BDA + 0x4A;       // word
constexpr std::uint32_t BDA_PAGE_SIZE = BDA + 0x4C;     // word
constexpr std::uint32_t BDA_PAGE_START = BDA + 0x4E;    // word
constexpr std::uint32_t BDA_CURSOR_POS = BDA + 0x50;    // 8 words: column low byte, row high byte
constexpr std::uint32_t BDA_CURSOR_TYPE = BDA + 0x60;   // word: start line high, end line low
constexpr std::uint32_t BDA_ACTIVE_PAGE = BDA + 0x62;   // byte
constexpr std::uint32_t BDA_CRTC_PORT = BDA + 0x63;     // word
constexpr std::uint32_t BDA_MODE_SELECT = BDA + 0x65;   // byte, mode control register value
constexpr std::uint32_t BDA_PALETTE = BDA + 0x66;       // byte, colour-select register value
constexpr std::uint32_t BDA_TIMER = BDA + 0x6C;         // dword ticks since midnight
constexpr std::uint32_t BDA_ROWS = BDA + 0x84;          // byte, rows - 1
constexpr std::uint32_t BDA_KBD_BUF_START = BDA + 0x80; // word
constexpr std::uint32_t BDA_KBD_BUF_END = BDA + 0x82;   // word

constexpr std::uint8_t MODE_SELECT_BLINK = 0x20; // mode control register bit 5

// Video memory
constexpr std::uint16_t COLOR_VIDEO_SEG = 0xB800;
constexpr std::uint16_t MONO_VIDEO_SEG = 0xB000;
constexpr std::uint32_t PAGE_STRIDE = 4096;
constexpr std::uint32_t PAGE_BYTES = 4000;
constexpr int VIDEO_PAGES = 4;

// DOS memory arena
constexpr std::uint16_t ENV_MCB_SEG = 0x0600;
constexpr std::uint16_t ENV_SEG = ENV_MCB_SEG + 1;
constexpr std::uint16_t ENV_PARAGRAPHS = 0x0400; // 16 KB for the inherited environment
constexpr std::uint16_t PROGRAM_MCB_SEG = ENV_SEG + ENV_PARAGRAPHS;
constexpr std::uint16_t PSP_SEG = PROGRAM_MCB_SEG + 1;
constexpr std::uint16_t CODE_SEG = PSP_SEG + 0x10;
constexpr std::uint16_t CODE_PARAGRAPHS = 0x0A00; // 40 KB of code
constexpr std::uint16_t DATA_SEG = CODE_SEG + CODE_PARAGRAPHS;
constexpr std::uint16_t DATA_PARAGRAPHS = 0x0600; // 24 KB of initialised data
constexpr std::uint16_t STACK_SEG = DATA_SEG + DATA_PARAGRAPHS;
constexpr std::uint16_t STACK_PARAGRAPHS = 0x0400; // 16 KB of stack
// The program is built with no heap of its own: the heap starts right above it.
constexpr std::uint16_t HEAP_ORG_SEG = STACK_SEG + STACK_PARAGRAPHS;
constexpr std::uint16_t PROGRAM_PARAGRAPHS = HEAP_ORG_SEG - PSP_SEG;

constexpr std::uint16_t DEFAULT_MEMORY_KB = 640;

} // namespace platform::pc
