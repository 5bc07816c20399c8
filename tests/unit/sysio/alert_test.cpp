/*
 * Checks the alert and message boxes on the emulated screen, with their geometry, keys, sound,
 * error codes and the restoring of what lay beneath. A test calls startScreen(), builds a request
 * record and passes it to DOALERT inside runScript(), whose steps look at the screen and press
 * keys while the alert waits. The outcome is left in globals such as WALERTERROR and
 * CHALERTKEYTYPED. A request with FEXITNOWAIT returns at once and stays on screen until
 * DISPOSEALERT.
 */
#include "tests/unit/sysio/fixture.h"

#include "platform/rtl/system.h"

#include <string>
#include <vector>

using namespace SYSIO;
using namespace sysiotest;

namespace {

// A request whose text lies in a block of the emulated memory, as the catalogue
// builds it.
RECALERTINTERFACE request(const std::vector<std::string>& lines, std::uint16_t cls = 2,
                          std::uint16_t type = CONNOTEALERT, std::uint16_t num = 1) {
    auto p = platform::rtl::dataBlock("TESTALERTTEXT", 2048, 1);
    std::string text;
    std::size_t width = 0;
    for (const auto& l : lines) {
        // The line break goes into the text and its size but not into the width: "short" and
        // "exactly 10" give 17 bytes, width 10 and 2 lines.
        text += l + '\n';
        width = std::max(width, l.size());
    }
    platform::pc::mem().write(p, text.data(), text.size());
    RECALERTINTERFACE r;
    r.WMESSAGETYPE = cls;
    r.WALERTTYPE = type;
    r.WMESSAGENUMBER = num;
    // at least as wide as the title with its number
    std::size_t title = cls <= 2 && type <= 2
                            ? AS15ALERTTXT[type].length() + 2 + AS15MESSAGETXT[cls].length() + 2 +
                                  std::to_string(num).size()
                            : 0;
    // The title sum adds 2 for ": " and 2 for " #": "NOTE: APPLICATION #1" is 4 + 2 + 11 + 2 + 1 =
    // 20. Classes and types above 2 skip it because they would index past the title tables, and
    // some tests pass 3 on purpose.
    r.WALERTBOXWIDTH = static_cast<std::uint16_t>(std::max(width, title));
    r.WALERTNUMLINES = static_cast<std::uint16_t>(lines.size());
    r.WTEXTSIZE = static_cast<std::uint16_t>(text.size());
    r.WTEXTSEG = p.seg;
    r.WTEXTOFS = p.ofs;
    r.FSHOWALERTNUM = true;
    r.FACCEPTANYKEY = true;
    return r;
}

// A request that takes just the letters of the key set, in either case; DEF is what Enter stands
// for.
RECALERTINTERFACE yesNo(std::uint8_t def) {
    auto r = request({"Go on [Y/N]? N"}, 2, CONCAUTIONALERT, 3);
    r.FACCEPTANYKEY = false;
    for (char c : std::string("NYny")) r.CHSETOKKEYS.add(static_cast<std::uint8_t>(c));
    r.CDEFAULTKEY = def;
    return r;
}

// Counts the help calls. Tests that install countHelp set it to zero first, as it outlives a
// single test.
int g_help;
void countHelp() {
    ++g_help;
}

TEST(Alert, TitleOnlyRequestGeometry) {
    startScreen();
    RECALERTINTERFACE r;
    r.WMESSAGETYPE = CONAPPMESSAGE;
    r.WALERTTYPE = CONNOTEALERT;
    r.WMESSAGENUMBER = 100;
    r.FACCEPTANYKEY = true;
    runScript({[] {
                  // NOTE: APPLICATION #100 is 22 wide: frame 24..55 over rows 9..13
                  EXPECT_EQ(platform::bios::displayPage(), 3);
                  // The title takes 4 + 2 + 11 + 2 + 3 = 22 columns. The frame adds 10, giving the
                  // 32 columns 24..55, and the text begins 8 columns into it at 32.
                  EXPECT_EQ(hl::text(11, 32, 22), "NOTE: APPLICATION #100");
                  EXPECT_EQ(hl::attrAt(11, 32), 0x74);
                  EXPECT_EQ(hl::charAt(11, 54), ' ');
                  EXPECT_EQ(hl::charAt(11, 55), 186);
                  EXPECT_EQ(hl::charAt(9, 24), 201);
                  EXPECT_EQ(hl::charAt(9, 55), 187);
                  EXPECT_EQ(hl::charAt(13, 55), 188);
                  EXPECT_EQ(hl::charAt(9, 30), 209);
                  EXPECT_EQ(hl::text(10, 30, 1), "│");
                  EXPECT_EQ(hl::charAt(13, 30), 207);
                  EXPECT_EQ(hl::charAt(11, 27), '*');
                  EXPECT_EQ(hl::attrAt(11, 27), 0x0E);
                  EXPECT_EQ(hl::attrAt(10, 26), 0x70);
                  EXPECT_EQ(hl::attrAt(12, 40), 0x70);
                  EXPECT_EQ(hl::attrAt(14, 40), 8); // shadow
                  // no text lines: the cursor waits at the end of the title
                  EXPECT_EQ(hl::cursorRow(), 11);
                  // Column 54 is 32 + 22, the blank just past the title.
                  EXPECT_EQ(hl::cursorCol(), 54);
                  EXPECT_TRUE(hl::cursorVisible());
                  hl::type("k");
              }},
              [&] { DOALERT(r); });
    EXPECT_EQ(WALERTERROR, 0);
    EXPECT_EQ(CHALERTKEYTYPED, 'k');
    EXPECT_EQ(platform::bios::displayPage(), 0);
    // the box globals describe the text compartment
    EXPECT_EQ(DIRVIDEO::BOXHOMEROW, 10);
    // The compartment lies between the divider in column 30 and the right frame in column 55.
    EXPECT_EQ(DIRVIDEO::BOXHOMECOL, 31);
    EXPECT_EQ(DIRVIDEO::BOXENDCOL, 54);
}

TEST(Alert, LinesAreCutToTheWidthAndCounted) {
    startScreen();
    auto r = request({"short", "exactly 10", "much longer than ten", "not shown"});
    // Ten is narrower than the third line, and a count of 3 leaves out the fourth although its
    // text is in the block. The number is switched off, which shortens the title to "ERROR:" so
    // that it fits.
    r.WALERTBOXWIDTH = 10;
    r.WALERTNUMLINES = 3;
    r.FSHOWALERTNUM = false;
    r.WALERTTYPE = CONSTOPALERT;
    // W 10, N 3: rows 8..15, columns 30..49; title at row 10, column 38
    runScript({[] {
                  EXPECT_EQ(hl::text(9, 38, 10), "          ");
                  EXPECT_EQ(hl::text(10, 38, 10), "ERROR:    ");
                  // The frame is the width plus 10 and the line count plus 5, here 20 columns and
                  // 8 rows. Shorter lines are padded with blanks to the full width.
                  EXPECT_EQ(hl::text(11, 38, 10), "short     ");
                  EXPECT_EQ(hl::text(12, 38, 10), "exactly 10");
                  EXPECT_EQ(hl::text(13, 38, 10), "much longe");
                  EXPECT_EQ(hl::charAt(13, 49), 186);
                  EXPECT_EQ(hl::text(14, 38, 10), "          ");
                  EXPECT_EQ(hl::charAt(15, 38), 205);
                  EXPECT_EQ(hl::charAt(11, 33), '!');
                  EXPECT_EQ(hl::attrAt(11, 38), 0x0F);
                  EXPECT_FALSE(hl::screenContains("not shown"));
                  EXPECT_EQ(hl::cursorRow(), 13);
                  EXPECT_EQ(hl::cursorCol(), 48);
                  hl::press("Enter");
              }},
              [&] { DOALERT(r); });
    EXPECT_EQ(CHALERTKEYTYPED, 0); // Enter stands for the unset default
}

TEST(Alert, YesNoRefusesOtherKeysAndHelpKeepsItUp) {
    startScreen();
    PMAINHELP = countHelp;
    g_help = 0;
    auto r = yesNo('N');
    // Neither x nor Esc is in the key set, so the alert must still be up when the third step
    // looks. F1 calls the help and Enter then answers with the default.
    runScript({[] { hl::type("x"); }, [] { hl::press("Esc"); },
               [] {
                   EXPECT_EQ(platform::bios::displayPage(), 3);
                   hl::press("F1");
               },
               [] {
                   EXPECT_EQ(g_help, 1);
                   EXPECT_EQ(platform::bios::displayPage(), 3);
                   hl::press("Enter");
               }},
              [&] { DOALERT(r); });
    EXPECT_EQ(CHALERTKEYTYPED, 'N');
    EXPECT_EQ(platform::bios::displayPage(), 0);

    runScript({[] { hl::type("y"); }}, [&] { DOALERT(r); });
    // The key comes back as typed and isn't turned into a capital.
    EXPECT_EQ(CHALERTKEYTYPED, 'y');
}

// The help key answers nothing, not even an alert that takes any key.
TEST(Alert, AnyKeyAlertStaysUpThroughTheHelpKey) {
    startScreen();
    PMAINHELP = countHelp;
    g_help = 0;
    auto r = request({"Press any key..."});
    // A leftover answer, so the result below must come from this alert.
    CHALERTKEYTYPED = 'q';
    runScript({[] { hl::press("F1"); },
               [] {
                   EXPECT_EQ(g_help, 1);
                   EXPECT_TRUE(hl::screenContains("Press any key...")) << hl::screenDump();
                   hl::press("F3");
               }},
              [&] { DOALERT(r); });
    // F3 has no character, so its scan code 61 is returned. FALERTEXTENDED tells it apart from the
    // character with the same number, '='.
    EXPECT_EQ(CHALERTKEYTYPED, 61);
    EXPECT_TRUE(FALERTEXTENDED);
    EXPECT_FALSE(FALERTALTNUM);
}

// Each limit is tried on both sides: the last value that passes and the first that is refused. A
// refused alert must change neither the page nor SCREENBUFFER, nor take the waiting key.
TEST(Alert, FailuresLeaveTheScreenAndTheKeyboardAlone) {
    auto lines = [](int n) { return std::vector<std::string>(static_cast<std::size_t>(n), "x"); };
    struct Case {
        const char* what;
        RECALERTINTERFACE r;
        std::uint16_t page;
        bool shadow;
        std::uint16_t error;
        unsigned tones;
    };
    auto wide = request({std::string(69, 'w')});
    auto wide68 = request({std::string(68, 'w')});
    auto badClass = request({"x"}, 3);
    auto badType = request({"x"}, 2, 3);
    auto narrow = request({"x"});
    narrow.WALERTBOXWIDTH = 19; // NOTE: APPLICATION #1 needs 20
    RECALERTINTERFACE bigNumber;
    bigNumber.WMESSAGENUMBER = 1000;
    // The last two columns are the error code and the tones. Errors 1 and 4, for the page and for
    // class or type, come without a sound; the size errors 2 and 3 still give the three tones.
    // With 5 rows around the text, 17 lines make 22 rows and 18 make 23, and leaving out the
    // shadow admits one line more.
    std::vector<Case> cases = {
        {"width 69", wide, 3, true, 2, 3},
        {"width 68", wide68, 3, true, 0, 3},
        {"18 lines with a shadow", request(lines(18)), 3, true, 2, 3},
        {"17 lines with a shadow", request(lines(17)), 3, true, 0, 3},
        {"18 lines without a shadow", request(lines(18)), 3, false, 0, 3},
        {"19 lines without a shadow", request(lines(19)), 3, false, 2, 3},
        {"title wider than the text", narrow, 3, true, 3, 3},
        {"four-digit number without text", bigNumber, 3, true, 3, 3},
        {"alert page 4", request({"x"}), 4, true, 1, 0},
        {"message class 3", badClass, 3, true, 4, 0},
        {"alert type 3", badType, 3, true, 4, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        startScreen();
        // Set after startScreen(), for every class and type, so the case's shadow holds whichever
        // setting its request picks.
        for (auto& cls : ARECALERTSETTING)
            for (auto& s : cls) s.FWINDOWSHADOW = c.shadow;
        WALERTPAGE = c.page;
        fillPattern(0);
        UPDATESCREEN();
        const auto before = pageBytes(0);
        const auto slot = DIRVIDEO::SCREENBUFFER;
        CHALERTKEYTYPED = 'p';
        // Typed ahead. An alert that succeeds takes this key as its answer and replaces 'p'; a
        // refused one leaves it in the buffer, so one key is still counted.
        hl::type("k");
        runScript({}, [&] { DOALERT(c.r); });
        EXPECT_EQ(WALERTERROR, c.error);
        EXPECT_EQ(hl::instance().tones(), c.tones);
        if (c.error != 0) {
            EXPECT_EQ(CHALERTKEYTYPED, 'p');
            EXPECT_EQ(platform::bios::kbdCount(), 1);
        } else {
            EXPECT_EQ(CHALERTKEYTYPED, 'k');
        }
        EXPECT_EQ(firstDiff(pageBytes(0), before), -1);
        EXPECT_EQ(platform::bios::displayPage(), 0);
        EXPECT_FALSE(FALERTONSCREEN);
        EXPECT_EQ(DIRVIDEO::SCREENBUFFER, slot);
    }
}

TEST(Alert, ColourAlertUsesPageThreeAndKeepsTheCallersBox) {
    startScreen();
    fillPattern(0);
    UPDATESCREEN();
    // Indexed by screen row, so entries 0 to 2 stay unused. The rows are taken before the caller's
    // box is drawn over them.
    std::string underBox[9];
    for (int row = 3; row <= 8; ++row) underBox[row] = hl::rowText(row, 0);
    DIRVIDEO::DRAWBOX(3, 5, 0, 10, 3, 1, 0, 0x07, 0x07, true, false);
    const auto before = pageBytes(0);
    // The caller's open box keeps its state in SCREENBUFFER and DISPBOXREC. The alert draws a box
    // of its own and must hand both back, or the DISPOSEBOX() at the end would not restore the
    // rows beneath.
    const auto slot = DIRVIDEO::SCREENBUFFER;
    const auto rec = DIRVIDEO::DISPBOXREC;
    DIRVIDEO::LOCATEXY(4, 7);
    DIRVIDEO::CURSOROFF();
    auto r = request({"Insert diskette..."});
    runScript({[&] {
                   EXPECT_EQ(platform::bios::displayPage(), 3);
                   // The displayed page and the active page differ here: the alert shows on page 3
                   // while page 0 stays the one the caller draws on.
                   EXPECT_EQ(DIRVIDEO::ACTIVEPAGE, 0);
                   EXPECT_EQ(firstDiff(pageBytes(0), before), -1);
                   // the page under the alert is a copy of the caller's
                   EXPECT_EQ(hl::charAt(2, 2, 3), hl::charAt(2, 2, 0));
                   EXPECT_TRUE(hl::screenContains("Insert diskette..."));
                   // This changes the shift state without sending a key, so the alert keeps
                   // waiting and the next step can look at the indicators.
                   hl::setShift(FCAPSLOCKBITFLAG);
               },
               [&] {
                   // the indicators go to the hidden caller's page
                   EXPECT_NE(hl::text(25, 56, 6, 3), " CAPS ");
                   EXPECT_EQ(hl::text(25, 56, 6, 0), " CAPS ");
                   hl::type(" ");
               }},
              [&] { DOALERT(r); });
    EXPECT_EQ(platform::bios::displayPage(), 0);
    EXPECT_EQ(hl::cursorRow(), 4);
    EXPECT_EQ(hl::cursorCol(), 7);
    EXPECT_FALSE(hl::cursorVisible());
    EXPECT_EQ(DIRVIDEO::SCREENBUFFER, slot);
    EXPECT_EQ(DIRVIDEO::DISPBOXREC.BOXROW, rec.BOXROW);
    EXPECT_EQ(DIRVIDEO::DISPBOXREC.BOXWIDTH, rec.BOXWIDTH);
    DIRVIDEO::DISPOSEBOX(); // the caller's box still comes off cleanly
    for (int row = 3; row <= 8; ++row) EXPECT_EQ(hl::rowText(row, 0), underBox[row]);
}

TEST(Alert, MonochromeAlertRestoresItsPage) {
    startScreen(platform::bios::Adapter::Mono);
    // The alert is drawn on the very page the caller is showing, so its cells must be saved and
    // put back instead of switching pages.
    WALERTPAGE = 0;
    fillPattern(0);
    UPDATESCREEN();
    const auto before = pageBytes(0);
    auto r = request({"Disk is write-protected."});
    runScript({[] {
                  EXPECT_EQ(platform::bios::displayPage(), 0);
                  EXPECT_TRUE(hl::screenContains("Disk is write-protected."));
                  hl::type("x");
              }},
              [&] { DOALERT(r); });
    EXPECT_EQ(firstDiff(pageBytes(0), before), -1);
}

TEST(Alert, ProgressNoticeStaysUpWhileKeysWait) {
    for (auto adapter : {platform::bios::Adapter::Color, platform::bios::Adapter::Mono}) {
        SCOPED_TRACE(adapter == platform::bios::Adapter::Mono ? "mono" : "colour");
        startScreen(adapter);
        if (adapter == platform::bios::Adapter::Mono) WALERTPAGE = 0;
        fillPattern(0);
        const auto before = pageBytes(0);
        DIRVIDEO::LOCATEXY(20, 9);
        DIRVIDEO::CURSOROFF();
        // Two keys wait before the notice appears. It must not take them, so the count is still 2
        // after both notices and the removal.
        hl::type("ab");
        auto r = request({"Parking the heap..."});
        r.FEXITNOWAIT = true;
        runScript({}, [&] { DOALERT(r); });
        EXPECT_TRUE(FALERTONSCREEN);
        EXPECT_EQ(platform::bios::kbdCount(), 2);
        EXPECT_TRUE(hl::screenContains("Parking the heap..."));
        EXPECT_TRUE(hl::cursorVisible());
        // a second notice is drawn over the first without saving the page again
        auto r2 = request({"Restoring the heap..."});
        // If this notice saved the page again, the copy would already hold the first box, and in
        // the mono case removing the alert would bring that box back.
        r2.FEXITNOWAIT = true;
        runScript({}, [&] { DOALERT(r2); });
        EXPECT_TRUE(hl::screenContains("Restoring the heap..."));
        DISPOSEALERT();
        EXPECT_FALSE(FALERTONSCREEN);
        EXPECT_EQ(platform::bios::displayPage(), 0);
        EXPECT_EQ(firstDiff(pageBytes(0), before), -1);
        // Position and visibility are those from before the first notice, not the state between
        // the two.
        EXPECT_EQ(hl::cursorRow(), 20);
        EXPECT_EQ(hl::cursorCol(), 9);
        EXPECT_FALSE(hl::cursorVisible());
        EXPECT_EQ(platform::bios::kbdCount(), 2);
    }
}

TEST(Alert, BeepFollowsTheSoundSettings) {
    startScreen();
    auto r = request({"x"});
    r.FEXITNOWAIT = true;
    // No script is needed, as a notice with FEXITNOWAIT returns without reading a key.
    DOALERT(r);
    DISPOSEALERT();
    EXPECT_EQ(hl::instance().tones(), 3u);
    EXPECT_EQ(hl::instance().delayedMs(), 180u);
    FDOALERTSOUND = false;
    DOALERT(r);
    DISPOSEALERT();
    // The counter runs on from the first alert, so a total still at 3 means the second one was
    // silent.
    EXPECT_EQ(hl::instance().tones(), 3u);
}

TEST(Message, OneLineBoxAndItsRemoval) {
    startScreen();
    fillPattern(0);
    const auto before = pageBytes(0);
    // The message opens over a box that is still up, so SCREENBUFFER must be back in place before
    // DISPOSEBOX() can remove that box.
    DIRVIDEO::DRAWBOX(3, 5, 0, 10, 3, 1, 0, 0x07, 0x07, true, false);
    const auto withBox = pageBytes(0);
    const auto slot = DIRVIDEO::SCREENBUFFER;
    DIRVIDEO::CURSOROFF();

    SHOWMESSAGE("Hello");
    // A blank on either side makes 5 letters 7 columns, 37..43. The frame takes columns 36 and 44,
    // and the cursor rests on the closing blank in column 43.
    EXPECT_EQ(hl::text(13, 37, 7, 0), " Hello ");
    EXPECT_EQ(hl::charAt(12, 36, 0), 218);
    EXPECT_EQ(hl::charAt(14, 44, 0), 217);
    EXPECT_EQ(hl::cursorRow(), 13);
    EXPECT_EQ(hl::cursorCol(), 43);
    EXPECT_TRUE(hl::cursorVisible());
    // The argument says whether the cursor is left visible: false hides it here, and true further
    // down turns it on although it was hidden before.
    DISPOSEMESSAGE(false);
    EXPECT_EQ(firstDiff(pageBytes(0), withBox), -1);
    EXPECT_FALSE(hl::cursorVisible());
    EXPECT_EQ(DIRVIDEO::SCREENBUFFER, slot);
    DIRVIDEO::DISPOSEBOX();
    EXPECT_EQ(firstDiff(pageBytes(0), before), -1);

    // a message wider than the screen stays inside its box
    SHOWMESSAGE(std::string(200, 'm'));
    // The 200 letters are cut to what fits inside a frame ending in column 80. Intact edges show
    // that no text ran over the right border or into the next row.
    EXPECT_EQ(hl::charAt(14, 2, 0), 196);
    EXPECT_EQ(hl::charAt(13, 80, 0), 179);
    DISPOSEMESSAGE(true);
    EXPECT_TRUE(hl::cursorVisible());
    EXPECT_EQ(firstDiff(pageBytes(0), before), -1);
}

} // namespace
