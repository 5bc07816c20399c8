// Shared set-up for the screen layer tests: a booted machine with the unit
// started, and page images to compare against.
#pragma once

#include "dirvideo/dirvideo.h"
#include "platform/display/headless.h"
#include "platform/pc/memory.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace dvtest {

namespace hl = platform::display::headless;
using platform::pc::mem;

inline void start(platform::bios::Adapter adapter = platform::bios::Adapter::Color) {
    tx::test::Machine m;
    m.adapter = adapter;
    tx::test::boot(m);
    DIRVIDEO::INIT();
}

inline std::uint32_t pageBase(int page) {
    return static_cast<std::uint32_t>(DIRVIDEO::BASEOFSCREEN) * 16 + page * 4096u;
}

inline std::uint16_t cell(int row, int col, int page = 0) {
    return mem().word(pageBase(page) + (row - 1) * 160 + (col - 1) * 2);
}

// Every cell different in character and attribute, so a cell restored from the
// wrong place shows.
inline void fillPattern(int page, int salt = 0) {
    for (int i = 0; i < 2000; ++i) {
        auto ch = static_cast<std::uint8_t>('!' + (i + salt) % 90);
        auto at = static_cast<std::uint8_t>(0x10 + (i / 80 + i + salt) % 0x60);
        mem().setWord(pageBase(page) + i * 2, static_cast<std::uint16_t>(ch | (at << 8)));
    }
}

// The whole 4096-byte page slot, the 96 unused bytes included.
inline std::vector<std::uint8_t> slot(int page) {
    std::vector<std::uint8_t> v(4096);
    mem().read(pageBase(page), v.data(), v.size());
    return v;
}

// Cells that differ between two page slots, as "row,col" texts for a readable failure.
inline std::vector<std::string> differences(const std::vector<std::uint8_t>& a,
                                            const std::vector<std::uint8_t>& b) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < a.size(); i += 2)
        if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
            std::size_t c = i / 2;
            out.push_back(c < 2000 ? std::to_string(c / 80 + 1) + "," + std::to_string(c % 80 + 1)
                                   : "tail+" + std::to_string(i - 4000));
        }
    return out;
}

} // namespace dvtest
