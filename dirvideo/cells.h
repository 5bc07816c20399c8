// The unit's own cell access: addresses inside the video segment and the single
// cell stores that wait for retrace on a CGA.
#pragma once

#include "platform/pc/memory.h"

#include <cstdint>

namespace DIRVIDEO {

constexpr std::uint16_t STATUSPORT = 0x3DA;
constexpr std::uint16_t ROWBYTES = 160;
constexpr std::uint16_t PAGEBYTES = 4096;
constexpr std::uint16_t PAGECELLS = 2000;

// Offset of ROW, COL of PAGE in the video segment; the row product uses the low
// byte of ROW - 1 as the original register arithmetic did.
inline std::uint16_t CELLOFS(std::uint16_t PAGE, std::uint16_t ROW, std::uint16_t COL) {
    return static_cast<std::uint16_t>(PAGE * PAGEBYTES + ((ROW - 1) & 0xFF) * ROWBYTES +
                                      (COL - 1) * 2);
}

// Waits for a moment in which a store does not disturb the CGA's display.
void WAITRETRACE();

inline void PUTCELL(std::uint16_t SEG, std::uint16_t OFS, std::uint16_t W, bool CHECKSNOW) {
    if (CHECKSNOW) WAITRETRACE();
    platform::pc::mem().setWord(platform::pc::FarPtr(SEG, OFS), W);
}

inline void PUTBYTE(std::uint16_t SEG, std::uint16_t OFS, std::uint8_t B, bool CHECKSNOW) {
    if (CHECKSNOW) WAITRETRACE();
    platform::pc::mem().setByte(platform::pc::FarPtr(SEG, OFS), B);
}

} // namespace DIRVIDEO
