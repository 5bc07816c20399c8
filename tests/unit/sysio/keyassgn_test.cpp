/*
 * Queues key words in the headless BIOS buffer and checks what the poll, FKEYREADY, and the read,
 * READKBD, make of them. The poll shows the waiting word and handles Insert and the lock states;
 * the read takes the word, returns its character byte and leaves kind and code in globals. Since
 * results and key assignments are globals, the fixture clears the lock states before each test,
 * and a test that reassigns keys puts them back.
 */
#include "sysio/keyassgn.h"

#include "platform/pc/bios.h"
#include "platform/pc/keys.h"
#include "platform/rtl/console.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

using namespace SYSIO;
namespace hl = platform::display::headless;

namespace {

class KeyAssgn : public ::testing::Test {
  protected:
    void SetUp() override {
        tx::test::boot();
        // Left over from an earlier test, an active state would hide the change that the next test
        // expects to see.
        RECSCRSTATE = RECNUMSTATE = RECCAPSTATE = RECINSSTATE = RECACTIVEKEY{};
        WACTIVEKBDSTATE = WLASTKBDSTATE = 0;
    }
};

// IKBDCHAR is the character byte plus 256 for an extended key and 512 for an Alt-number key: F1
// gives 59 + 256 = 315, Alt-number 'A' gives 65 + 512 = 577, and Ctrl+Break, which is both, gives
// 0 + 768.
TEST_F(KeyAssgn, KeyKindsAndCodes) {
    struct Case {
        std::uint16_t word;
        std::uint8_t ch;
        bool extended, altNum;
        int code;
    } cases[] = {
        {*platform::keys::word("F1"), 59, true, false, 315},
        {*platform::keys::word("Shift+Tab"), 15, true, false, 271},
        {*platform::keys::word("Ctrl+PgUp"), 132, true, false, 388},
        {*platform::keys::word("Alt+M"), 50, true, false, 306},
        {*platform::keys::word("Ctrl+Break"), 0, true, true, 768},
        {platform::keys::altNumWord('A'), 'A', false, true, 577},
        {platform::keys::charWord('a'), 'a', false, false, 'a'},
        {*platform::keys::word("Enter"), 13, false, false, 13},
        {*platform::keys::word("Esc"), 27, false, false, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        hl::key(c.word);
        ASSERT_TRUE(FKEYREADY());
        EXPECT_EQ(WPOLLWORD, c.word);
        EXPECT_EQ(READKBD(), c.ch);
        EXPECT_EQ(FEXTENDED, c.extended);
        EXPECT_EQ(FALTNUM, c.altNum);
        EXPECT_EQ(IKBDCHAR, c.code);
        EXPECT_EQ(WLASTSCANCODE, c.word >> 8);
        // The read has to take the key out, or the next case would start with this one still
        // queued.
        EXPECT_EQ(platform::bios::kbdCount(), 0);
    }
}

TEST_F(KeyAssgn, ReassignedKeyKeepsItsCharacter) {
    WF2KEY = WF1;
    WPLUSKEY = WF3; // + and - are never consulted
    hl::press("F2");
    hl::type("+a");
    // Only IKBDCHAR follows the assignment: the returned byte stays F2's own 60, while the code
    // becomes F1's 315.
    EXPECT_EQ(READKBD(), 60);
    EXPECT_EQ(IKBDCHAR, 315);
    EXPECT_TRUE(FEXTENDED);
    EXPECT_EQ(READKBD(), '+');
    EXPECT_EQ(IKBDCHAR, '+');
    EXPECT_EQ(READKBD(), 'a');
    EXPECT_EQ(IKBDCHAR, 'a');
    WF2KEY = WF2;
    WPLUSKEY = WPLUS;
    hl::press("F2");
    READKBD();
    EXPECT_EQ(IKBDCHAR, 316);
}

// The poll itself removes Insert from the buffer and flips the state, so it reports no key;
// FKEYCHANGED lasts until the next poll.
TEST_F(KeyAssgn, InsertIsSwallowedAndTogglesItsState) {
    hl::toggleInsert();
    EXPECT_FALSE(FKEYREADY());
    EXPECT_EQ(platform::bios::kbdCount(), 0);
    EXPECT_TRUE(RECINSSTATE.FKEYACTIVE);
    EXPECT_TRUE(RECINSSTATE.FKEYCHANGED);
    hl::type("x");
    EXPECT_TRUE(FKEYREADY());
    EXPECT_TRUE(RECINSSTATE.FKEYACTIVE);
    EXPECT_FALSE(RECINSSTATE.FKEYCHANGED);
    hl::toggleInsert(); // behind the x: the x comes first, untouched
    EXPECT_EQ(READKBD(), 'x');
    EXPECT_FALSE(FKEYREADY());
    EXPECT_FALSE(RECINSSTATE.FKEYACTIVE);
    EXPECT_TRUE(RECINSSTATE.FKEYCHANGED);
}

TEST_F(KeyAssgn, LockChangeIsSeenByOnePollOnly) {
    auto r = tx::test::run([] {
        // Empty steps keep the polls below from counting as a wait with nothing scripted.
        hl::instance().script({[] {}, [] {}, [] {}, [] {}});
        hl::setShift(FCAPSLOCKBITFLAG | FSCROLLLOCKBITFLAG);
        FKEYREADY();
        EXPECT_TRUE(RECCAPSTATE.FKEYACTIVE && RECCAPSTATE.FKEYCHANGED);
        EXPECT_TRUE(RECSCRSTATE.FKEYACTIVE && RECSCRSTATE.FKEYCHANGED);
        EXPECT_FALSE(RECNUMSTATE.FKEYACTIVE || RECNUMSTATE.FKEYCHANGED);
        EXPECT_EQ(WACTIVEKBDSTATE, FCAPSLOCKBITFLAG | FSCROLLLOCKBITFLAG);
        FKEYREADY();
        EXPECT_TRUE(RECCAPSTATE.FKEYACTIVE);
        EXPECT_FALSE(RECCAPSTATE.FKEYCHANGED);
        hl::setShift(FSCROLLLOCKBITFLAG);
        FKEYREADY();
        EXPECT_FALSE(RECCAPSTATE.FKEYACTIVE);
        EXPECT_TRUE(RECCAPSTATE.FKEYCHANGED);
        EXPECT_FALSE(RECSCRSTATE.FKEYCHANGED);
        // The last state is the one the previous poll saw, Caps and Scroll; only the active state
        // has lost Caps.
        EXPECT_EQ(WLASTKBDSTATE, FCAPSLOCKBITFLAG | FSCROLLLOCKBITFLAG);
        EXPECT_EQ(WACTIVEKBDSTATE, FSCROLLLOCKBITFLAG);
    });
    EXPECT_FALSE(r.scriptEnded);
}

TEST_F(KeyAssgn, PollAndReadSwitchTheConsoleBreakCheckOff) {
    platform::rtl::console::CheckBreak = true;
    hl::type("q");
    FKEYREADY();
    EXPECT_FALSE(platform::rtl::console::CheckBreak);
    // Set again so that the read has to clear it by itself.
    platform::rtl::console::CheckBreak = true;
    READKBD();
    EXPECT_FALSE(platform::rtl::console::CheckBreak);
}

} // namespace
