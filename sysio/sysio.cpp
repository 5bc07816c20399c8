/*
 * Runs the key wait and keeps the lock-key, time and date indicators on the screen current while
 * it lasts. WAITFORKEY alternates UPDATESCREEN with FKEYREADY, handles the memory and help keys
 * itself and returns the next other key, with Ctrl+C and Ctrl+Break turned into Esc. An indicator
 * is redrawn when its lock record is marked changed or the clock differs from the last drawn
 * minute or day; MARKINDICATORS forces this. INIT sets up the state and the main screen's settings
 * and has to run before DRAWMAINSCREEN and the waits.
 */
#include "sysio/sysio.h"

#include "dirvideo/dirvideo.h"
#include "platform/dos/clock.h"
#include "platform/pc/bios.h"
#include "platform/rtl/heap.h"

#include <string>

namespace SYSIO {

using namespace DIRVIDEO;

namespace {

constexpr std::uint8_t CHFRAMELINE = 205;
constexpr std::uint16_t WTIMEMASKLEN = 10;
// The longest date: 9 for the day name, 9 for the month, 2 for the day, 4 for the year and 7 for
// blanks and commas make 31.
constexpr std::uint16_t WDATEMASKLEN = 31;

String SFRAMELINE(std::size_t N) {
    return String(std::string(N, static_cast<char>(CHFRAMELINE)));
}

// Pads on the left only; a number wider than WIDTH is kept whole.
String SRIGHTALIGNED(std::uint32_t L, std::size_t WIDTH) {
    std::string S = std::to_string(L);
    if (S.size() < WIDTH) S.insert(0, WIDTH - S.size(), ' ');
    return String(S);
}

constexpr std::uint8_t CHCTRLC = 3;

// Saves the box slot and the box coordinates, shows the figures until a key comes, and puts all of
// it back. It can be called while an alert is open, whose own box must stay closable.
void SHOWMEMORY() {
    // a box the caller has open keeps its saved page
    const DISPBOXTYPE RECSAVEDBOX = DISPBOXREC;
    const std::uint16_t WSAVEHOMEROW = BOXHOMEROW, WSAVEHOMECOL = BOXHOMECOL;
    const std::uint16_t WSAVEENDROW = BOXENDROW, WSAVEENDCOL = BOXENDCOL;
    static SCRBUFF ASAVEDSCREEN;
    ASAVEDSCREEN = SCREENBUFFER;

    String STOTAL =
        String(" Total available memory = ") + SRIGHTALIGNED(platform::rtl::memAvail(), 7) + " ";
    String SMAX =
        String(" Max available memory   = ") + SRIGHTALIGNED(platform::rtl::maxAvail(), 7) + " ";
    // The box goes onto the page the operator looks at: a colour screen shows
    // its alerts on page 3 while page 0 stays the active one.
    const std::uint16_t WKEPTPAGE = ACTIVEPAGE;
    ACTIVEPAGE = static_cast<std::uint16_t>(platform::bios::displayPage());
    DRAWBOX(10, 1, ACTIVEPAGE, static_cast<std::uint16_t>(STOTAL.length()), 2, SINGLEBOX, 2,
            RECMAINSCREEN.BBOXBORDERATTR, RECMAINSCREEN.BTEXTATTR, true, true);
    DIRECTWRITEAT(" MEMORY ", BOXHOMEROW - 1, 36, RECMAINSCREEN.BTITLEATTR);
    DIRECTWRITENOATTR(STOTAL, BOXHOMEROW, BOXHOMECOL);
    DIRECTWRITENOATTR(SMAX, BOXHOMEROW + 1, BOXHOMECOL);
    // Set back before the wait, so that UPDATESCREEN goes on writing the indicators to the
    // caller's page.
    ACTIVEPAGE = WKEPTPAGE;
    do {
        UPDATESCREEN();
    } while (!FKEYREADY());
    DISPOSEBOX();

    DISPBOXREC = RECSAVEDBOX;
    BOXHOMEROW = WSAVEHOMEROW;
    BOXHOMECOL = WSAVEHOMECOL;
    BOXENDROW = WSAVEENDROW;
    BOXENDCOL = WSAVEENDCOL;
    SCREENBUFFER = ASAVEDSCREEN;
    // The loop above only polled; this read removes the closing key, which would otherwise reach
    // the caller as an answer.
    READKBD();
    MARKINDICATORS();
}

void RUNHELP(std::uint16_t WHELPNUMTYPE) {
    switch (WHELPNUMTYPE) {
    case 0: DOMAINHELP(); break;
    case 1: DOHELPINDEX(); break;
    case 2: DOHELPHOTKEY(); break;
    case 3: DOHELPWITHMORE(); break;
    default: break;
    }
}

} // namespace

void WAITFORKEY(std::uint8_t& CH, std::uint16_t WHELPNUMTYPE) {
    for (;;) {
        do {
            UPDATESCREEN();
        } while (!FKEYREADY());
        CH = READKBD();
        // The memory box and the help page take their closing key with them,
        // and whatever waited beneath goes on waiting: they answer nothing.
        if (IKBDCHAR == ISHOWMEMKEY) {
            SHOWMEMORY();
            continue;
        }
        // the help key is tested unassigned, so reassignment never moves it
        if (FEXTENDED && CH == CHELPHOTKEY) {
            RUNHELP(WHELPNUMTYPE);
            continue;
        }
        break;
    }
    // Ctrl+C and Ctrl+Break are how a terminal user stops: they are Esc to
    // every caller, and nothing where Esc is nothing.
    const bool FCTRLC = !FEXTENDED && !FALTNUM && CH == CHCTRLC;
    const bool FCTRLBREAK = FEXTENDED && FALTNUM;
    // Tells the caller a stop from a typed Esc, as both return the same character.
    FSTOPKEY = FCTRLC || FCTRLBREAK;
    if (FSTOPKEY) {
        CH = static_cast<std::uint8_t>(WESCAPE);
        FEXTENDED = false;
        FALTNUM = false;
        // Takes the assigned code, not WESCAPE, so a reassigned Esc applies to a stop as well.
        IKBDCHAR = static_cast<std::int16_t>(WESCAPEKEY);
    }
}

// Also refreshes the shared clock variables that REDRAWTIMEDATE prints. Only the minute is
// compared, so the seconds cause no redraw.
bool FTIMECHANGED() {
    platform::dos::getTime(WHOUR, WMINUTE, WSECOND, WSEC100);
    return WMINUTE != WLASTMINUTE;
}

bool FDATECHANGED() {
    platform::dos::getDate(WYEAR, WMONTH, WDAY, WDAYOFWEEK);
    return WDAY != WLASTDAY;
}

void UPDATESCREEN() {
    const bool FCHANGED = RECCAPSTATE.FKEYCHANGED || RECNUMSTATE.FKEYCHANGED ||
                          RECINSSTATE.FKEYCHANGED || RECSCRSTATE.FKEYCHANGED || FTIMECHANGED() ||
                          FDATECHANGED();
    // The lock marks are not cleared here; the next poll does that.
    if (!FCHANGED) return;
    if (RECCAPSTATE.FKEYCHANGED) REDRAWKBDSTAT(RECCAPDATA, RECCAPSTATE.FKEYACTIVE);
    if (RECNUMSTATE.FKEYCHANGED) REDRAWKBDSTAT(RECNUMDATA, RECNUMSTATE.FKEYACTIVE);
    if (RECINSSTATE.FKEYCHANGED) REDRAWKBDSTAT(RECINSDATA, RECINSSTATE.FKEYACTIVE);
    if (RECSCRSTATE.FKEYCHANGED) REDRAWKBDSTAT(RECSCRDATA, RECSCRSTATE.FKEYACTIVE);
    // Asked again because the || above stops at the first change and may not have read the clock.
    if (FTIMECHANGED()) REDRAWTIMEDATE(RECTIMEDATA);
    if (FDATECHANGED()) REDRAWTIMEDATE(RECDATEDATA);
}

void FORCEUPDATE() {
    // The poll comes first: after the marking it would clear the marks of unchanged lock keys.
    FKEYREADY();
    MARKINDICATORS();
}

void MARKINDICATORS() {
    RECCAPSTATE.FKEYCHANGED = true;
    RECNUMSTATE.FKEYCHANGED = true;
    RECINSSTATE.FKEYCHANGED = true;
    RECSCRSTATE.FKEYCHANGED = true;
    // One less than the last drawn value no longer matches the clock: 30 becomes 29, and the next
    // comparison with 30 redraws.
    --WLASTDAY;
    --WLASTMINUTE;
}

String SSETTIMESTRING(std::uint16_t WHOUR, std::uint16_t WMINUTE) {
    // Settled before the hour is reduced. 0:05 becomes 12:05 in the first half of the day, 12:05
    // stays 12:05 in the second, and 13:05 becomes 1:05.
    const bool FPM = WHOUR >= 12;
    if (WHOUR > 12) WHOUR -= 12;
    if (WHOUR == 0) WHOUR = 12;
    String SMINUTE(std::to_string(WMINUTE));
    if (WMINUTE < 10) SMINUTE = "0" + SMINUTE;
    return " " + String(std::to_string(WHOUR)) + ":" + SMINUTE + " " + ASPMSTR[FPM] + " ";
}

String SSETDATESTRING(bool FSHORT, std::uint16_t WYEAR, std::uint16_t WMONTH, std::uint16_t WDAY,
                      std::uint16_t WDAYOFWEEK) {
    // a reading outside the tables gets no name rather than a stray one
    const Str<9> SDAYNAME = WDAYOFWEEK <= 6 ? ASDAYOFWEEK[FSHORT][WDAYOFWEEK] : Str<9>();
    const Str<9> SMONTHNAME = WMONTH >= 1 && WMONTH <= 12 ? ASMONTHSTR[FSHORT][WMONTH] : Str<9>();
    return " " + SDAYNAME + ", " + SMONTHNAME + " " + std::to_string(WDAY) + ", " +
           std::to_string(WYEAR) + " ";
}

// Off writes the mask, a piece of frame line as long as the label, so the border looks unbroken.
void REDRAWKBDSTAT(RECKBDSCREEN RECDATA, bool FON) {
    if (FON)
        DIRECTWRITEAT(RECDATA.STEXT, RECDATA.BROW, RECDATA.BCOL, RECDATA.BATTR);
    else
        DIRECTWRITEAT(RECDATA.SMASK, RECDATA.BROW, RECDATA.BCOL, RECDATA.BMASKATTR);
}

void REDRAWTIMEDATE(RECTIMEDATESCREEN RECDATA) {
    if (!RECDATA.FON) return;
    const bool FTIME = RECDATA.BTYPE != 0;
    if (FTIME)
        RECDATA.STEXT = SSETTIMESTRING(WHOUR, WMINUTE);
    else
        RECDATA.STEXT = SSETDATESTRING(RECDATA.FSHORT, WYEAR, WMONTH, WDAY, WDAYOFWEEK);
    // The mask is as long as the longest text and goes first, so that a shorter one leaves no
    // remains: 12:59 is followed by 1:00, one character less.
    DIRECTWRITEAT(SFRAMELINE(FTIME ? WTIMEMASKLEN : WDATEMASKLEN), RECDATA.BROW, RECDATA.BCOL,
                  RECDATA.BMASKATTR);
    DIRECTWRITEAT(RECDATA.STEXT, RECDATA.BROW, RECDATA.BCOL, RECDATA.BATTR);
    // Recorded after drawing, which ends the change until the clock moves on. An indicator that is
    // off returned earlier and records nothing.
    if (FTIME)
        WLASTMINUTE = WMINUTE;
    else
        WLASTDAY = WDAY;
}

void SETMAINSCREEN() {
    // 0xB000 is the segment of monochrome text memory, where the colour attributes are replaced.
    const bool FMONO = BASEOFSCREEN == 0xB000;
    RECMAINSCREEN.BBOXWIDTH = 78;
    RECMAINSCREEN.BBOXHEIGHT = 23;
    RECMAINSCREEN.BBOXALIGNMENT = 0;
    RECMAINSCREEN.BBOXLINETYPE = DOUBLEBOX;
    RECMAINSCREEN.BROW = 1;
    RECMAINSCREEN.BCOL = 1;
    RECMAINSCREEN.BBORDERATTR = 7;
    RECMAINSCREEN.BBOXBORDERATTR = FMONO ? 0x70 : 0x71;
    RECMAINSCREEN.BTEXTATTR = 0x07;
    RECMAINSCREEN.BTITLEATTR = 0xF0;
    RECMAINSCREEN.BMORE = false;
    RECMAINSCREEN.SAPPTITLE = " Application Title ";

    const std::uint8_t BFRAME = RECMAINSCREEN.BBOXBORDERATTR;
    const std::uint8_t BLOCKON = FMONO ? 0x0F : 0x4E;
    // The labels adjoin: 56 + 6 = 62, 62 + 5 = 67, 67 + 5 = 72, and the last ends at column 79.
    // Each mask has to keep the length of its label.
    RECCAPDATA = RECKBDSCREEN{25, 56, BFRAME, BLOCKON, SFRAMELINE(6), " CAPS "};
    RECNUMDATA = RECKBDSCREEN{25, 62, BFRAME, BLOCKON, SFRAMELINE(5), " NUM "};
    RECINSDATA = RECKBDSCREEN{25, 67, BFRAME, BLOCKON, SFRAMELINE(5), " INS "};
    RECSCRDATA = RECKBDSCREEN{25, 72, BFRAME, BLOCKON, SFRAMELINE(8), " SCROLL "};
    RECTIMEDATA = RECTIMEDATESCREEN{true, false, 1, 1, 69, BFRAME, BFRAME, ""};
    RECDATEDATA = RECTIMEDATESCREEN{true, false, 0, 25, 3, BFRAME, BFRAME, ""};

    // attribute bit 7 is a bright background from here on
    CHARBLINKOFF();
}

void DRAWMAINSCREEN() {
    const RECSCREEN R = RECMAINSCREEN;
    DRAWBOX(R.BROW, R.BCOL, 3, R.BBOXWIDTH, R.BBOXHEIGHT, R.BBOXLINETYPE, R.BBOXALIGNMENT,
            R.BBOXBORDERATTR, R.BTEXTATTR, false, false);
    // an 80-character title starts at column 1, not in front of the page
    int ICOL = 40 - static_cast<int>(R.SAPPTITLE.length() / 2);
    if (ICOL < 1) ICOL = 1;
    DIRECTWRITE0(R.SAPPTITLE, 1, static_cast<std::uint16_t>(ICOL), BASEOFSCREEN, 3, R.BTITLEATTR,
                 CHECKSNOW);
    // The indicators are written to the active page, so it is page 3 until they are drawn and the
    // finished screen is copied to page 0.
    ACTIVEPAGE = 3;
    FORCEUPDATE();
    UPDATESCREEN();
    SETBORDER(R.BBORDERATTR);
    if (!R.BMORE) COPYPAGE(3, 0);
    ACTIVEPAGE = 0;
}

void SYSCALLPROC(Proc PADDRESS) {
    // a cleared reference does nothing rather than jump into nowhere
    if (PADDRESS) PADDRESS();
}

// Does nothing on purpose: INIT points the four help references here, so a help key has no effect
// until the application stores its own procedure.
void MAINHELP() {}

void DOMAINHELP() {
    if (PMAINHELP) SYSCALLPROC(PMAINHELP);
}
void DOHELPINDEX() {
    SYSCALLPROC(PHELPINDEX);
}
void DOHELPHOTKEY() {
    SYSCALLPROC(PHELPHOTKEY);
}
void DOHELPWITHMORE() {
    SYSCALLPROC(PHELPWITHMORE);
}

// Fills the current and the last values alike, so no change is seen until the clock moves or
// MARKINDICATORS is called.
void GETSTARTTIMEDATE() {
    platform::dos::getTime(WHOUR, WMINUTE, WSECOND, WSEC100);
    platform::dos::getDate(WYEAR, WMONTH, WDAY, WDAYOFWEEK);
    WLASTHOUR = WHOUR;
    WLASTMINUTE = WMINUTE;
    WLASTYEAR = WYEAR;
    WLASTMONTH = WMONTH;
    WLASTDAY = WDAY;
    WLASTDAYOFWEEK = WDAYOFWEEK;
}

void INIT() {
    platform::dos::setCBreak(false);
    RECSCRSTATE = RECNUMSTATE = RECCAPSTATE = RECINSSTATE = RECACTIVEKEY{};
    PMAINHELP = MAINHELP;
    PHELPINDEX = MAINHELP;
    PHELPHOTKEY = MAINHELP;
    PHELPWITHMORE = MAINHELP;
    // The scan code of F1, tested against CH and not against the key code 315.
    CHELPHOTKEY = 59;
    // Must precede FORCEUPDATE, whose marks in WLASTMINUTE and WLASTDAY it would overwrite.
    GETSTARTTIMEDATE();
    FORCEUPDATE();
    SETMAINSCREEN();
    DOALERTINITIALIZATION();
    ISHOWMEMKEY = static_cast<std::int16_t>(WALTMKEY);
}

} // namespace SYSIO
