// The way from the terminal's bytes to the program's key reads: every key the
// terminal delivers arrives, in order, however fast it comes.
#include "platform/display/terminal_keys.h"
#include "platform/pc/bios.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform::display::term;
namespace bios = platform::bios;

namespace {

// Reads what the BIOS buffer holds, at most max keys, as characters.
std::string readKeys(std::size_t max) {
    std::string got;
    while (got.size() < max && bios::kbdCount() > 0)
        got += static_cast<char>(bios::kbdRead() & 0xFF);
    return got;
}

TEST(KeyFeed, AFourKilobyteBurstArrivesWhole) {
    tx::test::boot();
    std::string burst;
    for (int k = 0; burst.size() < 4096; ++k)
        burst += "C:\\WORK\\RELEASE\\DRIVERS\\" + std::to_string(k) + " ";
    burst.resize(4096);
    Decoder d;
    KeyFeed keys;
    // the terminal hands it over in one read, far more than the BIOS buffer holds
    for (const auto& e : d.feed(burst, 0)) ASSERT_TRUE(keys.add(e));
    keys.feed();
    EXPECT_EQ(bios::kbdCount(), 15);
    // the program reads a few keys between polls, the queue follows
    std::string got;
    for (std::size_t step = 1; got.size() < burst.size(); step = step % 15 + 1) {
        got += readKeys(step);
        keys.feed();
        ASSERT_LE(bios::kbdCount(), 15);
        if (bios::kbdCount() == 0) break;
    }
    EXPECT_EQ(got.size(), burst.size());
    EXPECT_EQ(got, burst);
    EXPECT_EQ(keys.pending(), 0u);
}

TEST(KeyFeed, KeysTypedDuringABurstFollowIt) {
    tx::test::boot();
    Decoder d;
    KeyFeed keys;
    for (const auto& e : d.feed(std::string(40, 'a'), 0)) keys.add(e);
    keys.feed();
    for (const auto& e : d.feed("\r", 1)) keys.add(e);
    keys.feed();
    std::string got;
    while (got.size() < 41) {
        got += readKeys(15);
        keys.feed();
    }
    EXPECT_EQ(got, std::string(40, 'a') + "\r");
}

TEST(KeyFeed, OnlyAProgramThatStopsReadingLosesKeys) {
    tx::test::boot();
    KeyFeed keys;
    InputEvent e;
    e.word = 'x';
    std::size_t taken = 0;
    while (keys.add(e)) ++taken;
    EXPECT_EQ(taken, KeyFeed::CAPACITY);
    keys.feed();
    EXPECT_EQ(bios::kbdCount(), 15);
    EXPECT_EQ(keys.pending(), KeyFeed::CAPACITY - 15);
    // once the program reads again there is room for more
    readKeys(15);
    keys.feed();
    EXPECT_TRUE(keys.add(e));
}

TEST(KeyFeed, InsertTogglesWhenItReachesTheBuffer) {
    tx::test::boot();
    KeyFeed keys;
    InputEvent ch;
    ch.word = 'a';
    InputEvent ins;
    ins.word = 0x5200;
    for (int k = 0; k < 15; ++k) keys.add(ch);
    keys.add(ins);
    keys.feed();
    // still waiting behind fifteen keys: the Insert state is as it was
    EXPECT_EQ(bios::kbdShiftFlags() & BIOS_INSERT, 0);
    readKeys(1);
    keys.feed();
    EXPECT_EQ(bios::kbdShiftFlags() & BIOS_INSERT, BIOS_INSERT);
}

} // namespace
