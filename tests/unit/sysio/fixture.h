// A booted headless machine with the screen layer and SYSIO started, and a few
// helpers to look at whole pages.
#pragma once

#include "dirvideo/dirvideo.h"
#include "platform/pc/bios.h"
#include "platform/pc/memory.h"
#include "sysio/sysio.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace sysiotest {

namespace hl = platform::display::headless;

using hl::pageBytes;

// The first cell (0-based) where two page images differ, or -1.
inline int firstDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return static_cast<int>(i / 2);
    return a.size() == b.size() ? -1 : static_cast<int>(std::min(a.size(), b.size()) / 2);
}

// Every cell of the page gets a character and attribute of its own, so a
// restore that misses a cell shows.
inline void fillPattern(int page) {
    for (int i = 0; i < 2000; ++i) {
        std::uint32_t a = static_cast<std::uint32_t>(DIRVIDEO::BASEOFSCREEN) * 16 +
                          static_cast<std::uint32_t>(page) * 4096 +
                          static_cast<std::uint32_t>(i) * 2;
        platform::pc::mem().setByte(a, static_cast<std::uint8_t>('a' + i % 26));
        platform::pc::mem().setByte(a + 1, static_cast<std::uint8_t>(1 + i % 7));
    }
}

inline void startScreen(platform::bios::Adapter adapter = platform::bios::Adapter::Color) {
    tx::test::Machine m;
    m.adapter = adapter;
    tx::test::boot(m);
    DIRVIDEO::INIT();
    SYSIO::INIT();
}

// Runs code that polls the keyboard but never waits for a key: two empty polls in
// a row count as a wait, and here nothing is scripted for it.
inline void settle(const std::function<void()>& code) {
    hl::instance().script(std::vector<hl::Step>(16, [] {}));
    code();
    hl::instance().script({});
}

using tx::test::runScript;

} // namespace sysiotest
