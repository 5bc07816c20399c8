/*
 * Drives WAITFORKEY and the screen drawing around it with scripted input. A script step runs when
 * the code under test waits for a key, so it can check what the previous input did to the screen
 * and then supply the next key or clock change. Tests that need a screen call startScreen first,
 * which boots the machine and starts DIRVIDEO and SYSIO; hooks, attributes and key results are
 * globals shared by the test and the code it calls.
 */
#include "tests/unit/sysio/fixture.h"

#include "platform/dos/clock.h"
#include "platform/rtl/heap.h"

#include <string>

using namespace SYSIO;
using namespace sysiotest;

namespace {

// Takes a string because the frame character is several bytes long in UTF-8, which std::string(n,
// c) cannot repeat.
std::string repeat(const char* s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// 523 in a width of 7 gets four leading blanks. A number wider than the field comes out whole; the
// comparison keeps the unsigned subtraction from wrapping.
std::string rightAligned(std::uint32_t v, std::size_t w) {
    std::string s = std::to_string(v);
    return std::string(w > s.size() ? w - s.size() : 0, ' ') + s;
}

// The hooks take no arguments and return nothing, so they report by counting here. Slots 0 to 3
// match the help type passed to WAITFORKEY.
int g_calls[5];
void hookMain() {
    ++g_calls[0];
}
void hookIndex() {
    ++g_calls[1];
}
void hookHotKey() {
    ++g_calls[2];
}
void hookMore() {
    ++g_calls[3];
}

// The help key never reaches the caller: the chosen hook runs and the wait
// goes on until a key that is no help request.
TEST(WaitForKey, HelpKeyRunsTheChosenHookAndTheWaitGoesOn) {
    startScreen();
    PMAINHELP = hookMain;
    PHELPINDEX = hookIndex;
    PHELPHOTKEY = hookHotKey;
    PHELPWITHMORE = hookMore;
    // Type 4 lies past the last hook: F1 is still swallowed, but no counter may move.
    for (std::uint16_t type = 0; type <= 4; ++type) {
        SCOPED_TRACE(type);
        for (auto& c : g_calls) c = 0;
        std::uint8_t ch = 'z';
        runScript({[] { hl::press("F1"); }, [] { hl::type("q"); }}, [&] { WAITFORKEY(ch, type); });
        EXPECT_EQ(ch, 'q');
        EXPECT_EQ(IKBDCHAR, 'q');
        EXPECT_FALSE(FEXTENDED);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g_calls[i], i == type ? 1 : 0);
        EXPECT_EQ(platform::bios::kbdCount(), 0);
    }
}

// Help is recognised by the key really pressed, before any assignment. F2 carrying the F1 code is
// therefore delivered, and F1 carrying the F5 code still calls for help.
TEST(WaitForKey, HelpKeyIsTheUnassignedScanCode) {
    startScreen();
    PMAINHELP = hookMain;
    g_calls[0] = 0;
    WF1KEY = WF5;
    WF2KEY = WF1;
    std::uint8_t ch = 0;
    // One script serves both waits: the first ends with F2, the second swallows F1 and ends with
    // F3.
    runScript({[] { hl::press("F2"); }, [] { hl::press("F1"); }, [] { hl::press("F3"); }}, [&] {
        WAITFORKEY(ch, 0);
        EXPECT_EQ(ch, 60); // F2 arrives as the F1 code but is no help request
        EXPECT_EQ(IKBDCHAR, WF1);
        EXPECT_EQ(g_calls[0], 0);
        WAITFORKEY(ch, 0);
        EXPECT_EQ(ch, 61);
        EXPECT_EQ(g_calls[0], 1);
    });
    WF1KEY = WF1;
    WF2KEY = WF2;
}

TEST(WaitForKey, ClearedMainHelpStillSwallowsF1) {
    startScreen();
    PMAINHELP = nullptr;
    std::uint8_t ch = 'z';
    runScript({[] { hl::press("F1"); }, [] { hl::type("x"); }}, [&] { WAITFORKEY(ch, 0); });
    EXPECT_EQ(ch, 'x');
    EXPECT_EQ(platform::bios::kbdCount(), 0);
}

std::uint8_t g_nestedKey;
void hookThatWaits() {
    WAITFORKEY(g_nestedKey, 0);
}

// The key after F1 goes to the wait inside the hook, and the outer wait then needs one of its own.
TEST(WaitForKey, HelpHookMayWaitForKeysItself) {
    startScreen();
    PMAINHELP = hookThatWaits;
    g_nestedKey = 0;
    std::uint8_t ch = 'z';
    runScript({[] { hl::press("F1"); }, [] { hl::type("q"); }, [] { hl::type("r"); }},
              [&] { WAITFORKEY(ch, 0); });
    EXPECT_EQ(g_nestedKey, 'q');
    EXPECT_EQ(ch, 'r');
}

// A terminal user stops with Ctrl+C: it and Ctrl+Break are Esc to every caller.
TEST(WaitForKey, CtrlCAndCtrlBreakComeBackAsEsc) {
    for (const char* name : {"Ctrl+C", "Ctrl+Break"}) {
        SCOPED_TRACE(name);
        startScreen();
        std::uint8_t ch = 0;
        runScript({[name] { hl::press(name); }}, [&] { WAITFORKEY(ch, 0); });
        EXPECT_EQ(ch, 27);
        EXPECT_EQ(IKBDCHAR, WESCAPE);
        // The raw Ctrl+Break word reads as both extended and Alt-number, so both flags have to be
        // cleared along with the code.
        EXPECT_FALSE(FEXTENDED);
        EXPECT_FALSE(FALTNUM);
    }
}

TEST(WaitForKey, AltMShowsTheMemoryBoxAndKeepsTheCallersBox) {
    startScreen();
    // a heap with a hole, so the total and the largest block differ
    platform::rtl::FreePtr = platform::pc::FarPtr(0x9000, 0);
    // The 100 bytes stay allocated, so the freed 4000 cannot join the rest of the free heap: they
    // count in the total but not in the largest block.
    auto a = platform::rtl::getMem(4000);
    platform::rtl::getMem(100);
    platform::rtl::freeMem(a, 4000);
    const std::uint32_t total = platform::rtl::memAvail(), largest = platform::rtl::maxAvail();
    ASSERT_NE(total, largest);

    fillPattern(0);
    // Updating before the images are taken makes whatever it draws part of both, so it cannot pass
    // for damage done by the memory box.
    UPDATESCREEN();
    const auto before = pageBytes(0);
    DIRVIDEO::DRAWBOX(3, 5, 0, 10, 3, 1, 0, 0x07, 0x07, true, false);
    const auto withBox = pageBytes(0);
    // The memory box is drawn while the caller's box is open, so the caller's record, saved screen
    // and window limits must all be the same afterwards.
    const auto rec = DIRVIDEO::DISPBOXREC;
    const auto buf = DIRVIDEO::SCREENBUFFER;
    const std::uint16_t home[4] = {DIRVIDEO::BOXHOMEROW, DIRVIDEO::BOXHOMECOL, DIRVIDEO::BOXENDROW,
                                   DIRVIDEO::BOXENDCOL};

    std::uint8_t ch = 'z';
    runScript({[] { hl::press("Alt+M"); },
               [&] {
                   EXPECT_EQ(hl::text(10, 36, 8), " MEMORY ");
                   EXPECT_EQ(hl::attrAt(10, 36), RECMAINSCREEN.BTITLEATTR);
                   // The 34 cells between the frame columns 22 and 57 hold a label of 26, a number
                   // of 7 and a closing blank.
                   EXPECT_EQ(hl::text(11, 23, 34),
                             " Total available memory = " + rightAligned(total, 7) + " ");
                   EXPECT_EQ(hl::text(12, 23, 34),
                             " Max available memory   = " + rightAligned(largest, 7) + " ");
                   EXPECT_EQ(hl::charAt(10, 22), 218); // single frame, centred
                   EXPECT_EQ(hl::charAt(13, 57), 217);
                   hl::type("x");
               },
               [&] {
                   // the closing key was consumed, and the wait goes on
                   EXPECT_EQ(platform::bios::kbdCount(), 0);
                   // Checked before the next key is typed: the box must be gone while the wait is
                   // still running.
                   EXPECT_EQ(firstDiff(pageBytes(0), withBox), -1);
                   hl::type("k");
               }},
              [&] { WAITFORKEY(ch, 0); });
    EXPECT_EQ(ch, 'k');
    EXPECT_EQ(firstDiff(pageBytes(0), withBox), -1);
    EXPECT_EQ(DIRVIDEO::DISPBOXREC.BOXROW, rec.BOXROW);
    EXPECT_EQ(DIRVIDEO::DISPBOXREC.BOXCOL, rec.BOXCOL);
    EXPECT_EQ(DIRVIDEO::DISPBOXREC.BOXWIDTH, rec.BOXWIDTH);
    EXPECT_EQ(DIRVIDEO::SCREENBUFFER, buf);
    const std::uint16_t after[4] = {DIRVIDEO::BOXHOMEROW, DIRVIDEO::BOXHOMECOL, DIRVIDEO::BOXENDROW,
                                    DIRVIDEO::BOXENDCOL};
    EXPECT_TRUE(std::equal(home, home + 4, after));
    // An equal SCREENBUFFER does not prove that the saved cells survived; closing the caller's box
    // and finding the first page again does.
    DIRVIDEO::DISPOSEBOX();
    EXPECT_EQ(firstDiff(pageBytes(0), before), -1);
}

TEST(StatusIndicators, FirstWaitDrawsEveryIndicator) {
    startScreen();
    hl::setShift(FNUMLOCKBITFLAG);
    settle(FORCEUPDATE);
    std::uint8_t ch = 0;
    // Queued ahead of the wait, so the script needs no steps.
    hl::type("k");
    runScript({}, [&] { WAITFORKEY(ch, 0); });
    EXPECT_EQ(ch, 'k');
    // An indicator that is off shows as plain frame in the border attribute, so its whole field
    // must be overwritten.
    EXPECT_EQ(hl::text(25, 56, 6), repeat("═", 6));
    EXPECT_EQ(hl::attrAt(25, 56), 0x71);
    EXPECT_EQ(hl::text(25, 62, 5), " NUM ");
    EXPECT_EQ(hl::attrAt(25, 62), 0x4E);
    EXPECT_EQ(hl::text(25, 67, 5), repeat("═", 5));
    EXPECT_EQ(hl::text(25, 72, 8), repeat("═", 8));
    // This time is 9 characters long, and a frame character fills the tenth cell of the field.
    EXPECT_EQ(hl::text(1, 69, 10), " 9:05 AM ═");
    EXPECT_EQ(hl::text(25, 3, 31), " Wednesday, September 30, 1992 ");
}

// Each step checks the effect of the step before and then makes the next change, all within a
// single WAITFORKEY call.
TEST(StatusIndicators, LocksClockAndDateFollowTheirChanges) {
    startScreen();
    hl::instance().setClock(hl::makeDate(1992, 9, 30, 11, 59));
    // The clock was moved after start-up, so time and date are taken again before the screen is
    // drawn.
    GETSTARTTIMEDATE();
    settle(DRAWMAINSCREEN);
    EXPECT_EQ(hl::text(1, 69, 10), " 11:59 AM ");
    const std::uint8_t on = RECINSDATA.BATTR, off = RECINSDATA.BMASKATTR;

    std::uint8_t ch = 0;
    runScript({[] { hl::toggleInsert(); },
               [&] {
                   EXPECT_EQ(hl::text(25, 67, 5), " INS ");
                   EXPECT_EQ(hl::attrAt(25, 67), on);
                   // The current flags are kept in, since setting Caps alone would switch Insert
                   // off again.
                   hl::setShift(platform::bios::kbdShiftFlags() | FCAPSLOCKBITFLAG);
               },
               [&] {
                   EXPECT_EQ(hl::text(25, 56, 6), " CAPS ");
                   EXPECT_EQ(hl::text(25, 67, 5), " INS ");
                   hl::instance().setClock(hl::makeDate(1992, 9, 30, 12, 0));
               },
               [&] {
                   EXPECT_EQ(hl::text(1, 69, 10), " 12:00 PM ");
                   hl::instance().setClock(hl::makeDate(1992, 10, 1, 0, 5));
               },
               [&] {
                   EXPECT_EQ(hl::text(1, 69, 10), " 12:05 AM ");
                   // The new date has 27 characters against 31 before; four frame characters must
                   // cover the rest of the old one.
                   EXPECT_EQ(hl::text(25, 3, 31), " Thursday, October 1, 1992 " + repeat("═", 4));
                   // Clears Insert along with Caps, this time without any key press.
                   hl::setShift(0);
               },
               [&] {
                   EXPECT_EQ(hl::text(25, 56, 6), repeat("═", 6));
                   EXPECT_EQ(hl::attrAt(25, 56), off);
                   EXPECT_EQ(hl::text(25, 67, 5), repeat("═", 5));
                   hl::type("a");
               }},
              [&] { WAITFORKEY(ch, 0); });
    EXPECT_EQ(ch, 'a'); // Insert and the lock keys delivered nothing
    EXPECT_FALSE(RECINSSTATE.FKEYACTIVE);
}

// Hours 0 and 12 both read 12, and 13 reads 1. Day of the week 0 is Sunday, so 3 is Wednesday.
TEST(StatusIndicators, TimeAndDateTexts) {
    struct TimeCase {
        std::uint16_t h, m;
        const char* text;
    } times[] = {{0, 5, " 12:05 AM "},  {9, 5, " 9:05 AM "},    {11, 59, " 11:59 AM "},
                 {12, 0, " 12:00 PM "}, {12, 30, " 12:30 PM "}, {13, 1, " 1:01 PM "},
                 {23, 59, " 11:59 PM "}};
    for (const auto& t : times) EXPECT_EQ(SSETTIMESTRING(t.h, t.m), t.text);

    EXPECT_EQ(SSETDATESTRING(false, 1992, 9, 30, 3), " Wednesday, September 30, 1992 ");
    // The longest day and month names with a two-digit day: 31 is the most a long date of this
    // form needs.
    EXPECT_EQ(SSETDATESTRING(false, 1992, 9, 30, 3).length(), 31u);
    EXPECT_EQ(SSETDATESTRING(true, 1992, 9, 30, 3), " Wed, Sep 30, 1992 ");
    EXPECT_EQ(SSETDATESTRING(false, 1992, 5, 1, 5), " Friday, May 1, 1992 ");
    EXPECT_EQ(SSETDATESTRING(true, 2024, 12, 25, 0), " Sun, Dec 25, 2024 ");
}

TEST(MainScreen, FrameOnPageThreeCopiedToPageZero) {
    startScreen();
    // With blinking off, the top bit of an attribute gives a bright background, which the title's
    // 0xF0 depends on.
    EXPECT_FALSE(platform::bios::blinkEnabled());
    // The pattern makes any cell that the copy from page 3 misses stand out.
    fillPattern(0);
    settle(DRAWMAINSCREEN);
    EXPECT_EQ(firstDiff(pageBytes(0), pageBytes(3)), -1);
    EXPECT_EQ(DIRVIDEO::ACTIVEPAGE, 0);
    EXPECT_EQ(hl::charAt(1, 1, 0), 201);
    EXPECT_EQ(hl::charAt(25, 80, 0), 188);
    EXPECT_EQ(hl::attrAt(12, 80, 0), 0x71);
    EXPECT_EQ(hl::charAt(12, 40, 0), ' ');
    EXPECT_EQ(hl::attrAt(12, 40, 0), 0x07);
    EXPECT_EQ(hl::text(1, 31, 19, 0), " Application Title ");
    EXPECT_EQ(hl::attrAt(1, 31, 0), 0xF0);
    EXPECT_EQ(hl::text(25, 3, 31, 0), " Wednesday, September 30, 1992 ");
    EXPECT_EQ(platform::bios::borderColor(), 7);

    fillPattern(0);
    const auto before = pageBytes(0);
    // With BMORE set, the screen is built on page 3 but not copied, so page 0 must keep its
    // pattern.
    RECMAINSCREEN.BMORE = true;
    RECMAINSCREEN.SAPPTITLE = std::string(80, 'T');
    settle(DRAWMAINSCREEN);
    EXPECT_EQ(firstDiff(pageBytes(0), before), -1);
    // the title starts at column 1; the clock is drawn over it from column 69
    EXPECT_EQ(hl::text(1, 1, 68, 3), std::string(68, 'T'));
    // The clock covers columns 69 to 78 only, so the last title character is still visible.
    EXPECT_EQ(hl::charAt(1, 80, 3), 'T');
}

TEST(SysIOStartUp, ValuesForMonoAndColour) {
    for (auto adapter : {platform::bios::Adapter::Color, platform::bios::Adapter::Mono}) {
        const bool mono = adapter == platform::bios::Adapter::Mono;
        // Switched on first, so that the false below has to come from starting up.
        platform::dos::setCBreak(true);
        startScreen(adapter);
        EXPECT_FALSE(platform::dos::getCBreak());
        EXPECT_EQ(RECMAINSCREEN.BBOXBORDERATTR, mono ? 0x70 : 0x71);
        EXPECT_EQ(RECCAPDATA.BATTR, mono ? 0x0F : 0x4E);
        EXPECT_EQ(RECSCRDATA.BMASKATTR, RECMAINSCREEN.BBOXBORDERATTR);
        // Alt+M as an extended code, 50 + 256; the help key below is the bare scan code of F1.
        EXPECT_EQ(ISHOWMEMKEY, 306);
        EXPECT_EQ(CHELPHOTKEY, 59);
        EXPECT_EQ(PMAINHELP, &MAINHELP);
        EXPECT_EQ(WALERTPAGE, 3);
        // every indicator is due at the first update
        EXPECT_TRUE(RECCAPSTATE.FKEYCHANGED && RECSCRSTATE.FKEYCHANGED);
        EXPECT_TRUE(FTIMECHANGED());
        EXPECT_TRUE(FDATECHANGED());
    }
}

} // namespace
