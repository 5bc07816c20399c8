/*
 * Draws a framed alert on the alert page, waits for an accepted key and puts the caller's screen
 * back, or leaves a notice up until DISPOSEALERT. DOALERT passes a request through SETALERTTEXT,
 * DRAWALERTBOX and MOVETEXTTOBOX, which report through shared variables such as WALERTERROR and
 * WLASTALERTROW. The caller's box, page and cursor are saved in single variables, so alerts do not
 * stack. DOALERTINITIALIZATION has to fill the colours and sounds first. SHOWMESSAGE and
 * DISPOSEMESSAGE are a separate pair with their own save.
 */
#include "sysio/alert.h"

#include "platform/pc/bios.h"
#include "platform/pc/keys.h"
#include "platform/pc/memory.h"
#include "sysio/sysio.h"

namespace SYSIO {

using namespace DIRVIDEO;

namespace {

constexpr std::uint8_t CHLINEFEED = 10;
constexpr std::uint8_t CHENTER = 13;

void RESTORESLOT() {
    SCREENBUFFER = ASAVEBUFF;
    DISPBOXREC = RECSAVEDISP;
}

// Show a page without making it the one the wrappers write to: the indicators
// keep going to the caller's page while the alert is up.
void SHOWPAGE(std::uint16_t PAGE) {
    std::uint16_t WDUMMY = PAGE;
    DISPLAYPAGE0(WDUMMY, PAGE);
}

} // namespace

// Caution shares the set of stop, so the two differ only by title and icon. Both tables are
// overwritten here, so an application stores its own colours and sounds after this call.
void DOALERTINITIALIZATION() {
    const RECALERTSETTINGS ERRORSET{2, 0x4E, 0x04, 0x04, 0x70, 0x0F, true};
    const RECALERTSETTINGS NOTESET{2, 0x1E, 0x74, 0x0E, 0x70, 0x70, true};
    for (auto& CLASS : ARECALERTSETTING) {
        CLASS[CONSTOPALERT] = ERRORSET;
        CLASS[CONNOTEALERT] = NOTESET;
        CLASS[CONCAUTIONALERT] = ERRORSET;
    }
    for (auto& TYPE : AWALERTSOUND)
        for (auto& F : TYPE) F = 880;
    WALERTDURATION = 30;
    WALERTNUMTIMES = 3;
    FDOALERTSOUND = true;
    WALERTPAGE = 3;
    FALERTONSCREEN = false;
}

// Returns only when the beeping is over: with the start values of 30 and 3 that is 3 x (30 + 30) =
// 180 delay units.
void DOALERTSOUND(std::uint16_t WFREQUENCY, std::uint16_t WDURATION, std::uint16_t WNUMTIMES) {
    for (std::uint16_t I = 0; I < WNUMTIMES; ++I) {
        platform::bios::tone(WFREQUENCY);
        platform::bios::delay(WDURATION);
        platform::bios::noTone();
        platform::bios::delay(WDURATION);
    }
}

// Works on the caller's record because a request without text gets its line count and width here,
// and DRAWALERTBOX needs both.
void SETALERTTEXT(RECALERTINTERFACE& RECALERT) {
    SALERTNUMTEXT = "";
    const auto& SMESSAGE = AS15MESSAGETXT[RECALERT.WMESSAGETYPE];
    const auto& SALERT = AS15ALERTTXT[RECALERT.WALERTTYPE];
    if (RECALERT.WTEXTSIZE == 0) {
        RECALERT.FSHOWALERTNUM = true;
        RECALERT.WALERTNUMLINES = 0;
        std::uint16_t WDIGITS =
            RECALERT.WMESSAGENUMBER >= 100 ? 3 : (RECALERT.WMESSAGENUMBER >= 10 ? 2 : 1);
        // The 2s stand for the colon with its space and the space with the number sign: "ERROR:
        // DOS #5" takes 5 + 2 + 3 + 2 + 1 = 13 columns.
        RECALERT.WALERTBOXWIDTH =
            static_cast<std::uint16_t>(SALERT.length() + 2 + SMESSAGE.length() + 2 + WDIGITS);
    }
    if (RECALERT.FSHOWALERTNUM) {
        SALERTNUMTEXT =
            SALERT + ": " + SMESSAGE + " " + "#" + std::to_string(RECALERT.WMESSAGENUMBER);
    } else {
        SALERTNUMTEXT = SALERT + ":";
    }
    if (SALERTNUMTEXT.length() > RECALERT.WALERTBOXWIDTH) WALERTERROR = 3;
}

void DRAWALERTBOX(RECALERTINTERFACE RECALERT) {
    const RECALERTSETTINGS S = ARECALERTSETTING[RECALERT.WMESSAGETYPE][RECALERT.WALERTTYPE];
    const int N = RECALERT.WALERTNUMLINES;
    const int W = RECALERT.WALERTBOXWIDTH;
    const int H = N + 1;
    // The frame needs H + 4 rows and W + 10 columns, plus a row for the shadow. With a shadow 17
    // lines still fit, (25 - 18 - 4 - 1) / 2 = 1, and 18 give 0; the widest text is 68, (80 - 78)
    // / 2 = 1.
    const int R = (25 - H - 4 - (S.FWINDOWSHADOW ? 1 : 0)) / 2;
    const int C = (80 - (W + 10)) / 2;
    if (R < 1 || C < 1) {
        WALERTERROR = 2;
        return;
    }
    const auto WR = static_cast<std::uint16_t>(R);
    const auto WC = static_cast<std::uint16_t>(C);
    const auto WH = static_cast<std::uint16_t>(H);
    DRAWBOX(WR, WC, WALERTPAGE, 5, WH + 2, S.BALERTBOXTYPE, 0, S.BBOXBORDERCOLOR, S.BICONBACKGROUND,
            false, S.FWINDOWSHADOW);
    String SICON;
    SICON.push(ACHALERTICON[RECALERT.WALERTTYPE]);
    // The middle of the icon compartment: column 3 of 5, and the centre of its N + 3 inner rows.
    DIRECTWRITE0(SICON, static_cast<std::uint16_t>(R + 2 + N / 2), WC + 3, BASEOFSCREEN, WALERTPAGE,
                 S.BICONCOLOR, CHECKSNOW);
    // Shares column WC + 6 with the icon box. It is drawn last because MOVETEXTTOBOX takes
    // BOXHOMEROW and BOXHOMECOL from the latest box.
    DRAWBOX(WR, WC + 6, WALERTPAGE, static_cast<std::uint16_t>(W + 2), WH + 2, S.BALERTBOXTYPE, 0,
            S.BBOXBORDERCOLOR, S.BTEXTCOLOR, false, S.FWINDOWSHADOW);
    const bool FSINGLE = S.BALERTBOXTYPE % 2 == 1;
    DRAWLINE(WR, WC + 6, WALERTPAGE, WH + 4, S.BBOXBORDERCOLOR, VERTICAL, FSINGLE ? TVSHS : TVSHD,
             VS, FSINGLE ? BVSHS : BVSHD);
}

void MOVETEXTTOBOX(RECALERTINTERFACE RECALERT) {
    const RECALERTSETTINGS S = ARECALERTSETTING[RECALERT.WMESSAGETYPE][RECALERT.WALERTTYPE];
    const std::uint16_t WROW = BOXHOMEROW + 1;
    const std::uint16_t WCOL = BOXHOMECOL + 1;
    DIRECTWRITE0(SALERTNUMTEXT, WROW, WCOL, BASEOFSCREEN, WALERTPAGE, S.BNUMMESSAGECOLOR,
                 CHECKSNOW);
    // a request without lines leaves the cursor behind its title
    WLASTALERTROW = WROW;
    WLASTALERTCOL = WCOL;
    WLASTALERTLEN = static_cast<std::uint16_t>(SALERTNUMTEXT.length());
    if (RECALERT.WALERTNUMLINES == 0 || RECALERT.WTEXTSIZE == 0) return;

    const auto& M = platform::pc::mem();
    const platform::pc::FarPtr PTEXT(RECALERT.WTEXTSEG, RECALERT.WTEXTOFS);
    std::uint16_t WWRITTEN = 0;
    std::uint32_t I = 0;
    // Ends at the byte count or the line count, whichever comes first. A last line without a line
    // feed is still written, and an empty line uses up a row.
    while (I < RECALERT.WTEXTSIZE && WWRITTEN < RECALERT.WALERTNUMLINES) {
        String SLINE;
        while (I < RECALERT.WTEXTSIZE) {
            std::uint8_t B = M.byte(PTEXT.plus(I++));
            if (B == CHLINEFEED) break;
            SLINE.push(B);
        }
        if (SLINE.length() > RECALERT.WALERTBOXWIDTH) SLINE.setLength(RECALERT.WALERTBOXWIDTH);
        const auto WLINEROW = static_cast<std::uint16_t>(BOXHOMEROW + 2 + WWRITTEN);
        DIRECTWRITENOATTR0(SLINE, WLINEROW, WCOL, BASEOFSCREEN, WALERTPAGE, CHECKSNOW);
        WLASTALERTROW = WLINEROW;
        WLASTALERTCOL = WCOL;
        WLASTALERTLEN = static_cast<std::uint16_t>(SLINE.length());
        ++WWRITTEN;
    }
}

void DOALERT(RECALERTINTERFACE RECALERT) {
    WALERTERROR = 0;
    FALERTSTOPPED = false;
    if (WALERTPAGE > 3) {
        WALERTERROR = 1;
        return;
    }
    // Both values index tables of three, so they are checked before the first lookup.
    if (RECALERT.WMESSAGETYPE > 2 || RECALERT.WALERTTYPE > 2) {
        WALERTERROR = 4;
        return;
    }
    // With a notice still up, what it covers was noted by the first request: the
    // slot, the page and the cursor are the caller's only then.
    if (!FALERTONSCREEN) {
        ASAVEBUFF = SCREENBUFFER;
        RECSAVEDISP = DISPBOXREC;
        WSAVEACTIVEPAGE = ACTIVEPAGE;
        // On another page the box covers a copy of the caller's screen; on the same page the 80 x
        // 25 = 2000 cells are kept for DISPOSEALERT.
        if (ACTIVEPAGE != WALERTPAGE)
            COPYPAGE(ACTIVEPAGE, WALERTPAGE);
        else
            MOVESCREEN0(FROMPAGE, BASEOFSCREEN, ACTIVEPAGE, AALERTBUFF, 2000, CHECKSNOW);
        WHEREXY0(ACTIVECURSOR.ROW, ACTIVECURSOR.COL, ACTIVEPAGE);
        CURSORWASON = CURSORISON;
    }
    // This table is indexed by alert type first, the reverse of ARECALERTSETTING.
    if (FDOALERTSOUND)
        DOALERTSOUND(AWALERTSOUND[RECALERT.WALERTTYPE][RECALERT.WMESSAGETYPE], WALERTDURATION,
                     WALERTNUMTIMES);
    SETALERTTEXT(RECALERT);
    if (WALERTERROR != 0) {
        RESTORESLOT();
        return;
    }
    DRAWALERTBOX(RECALERT);
    if (WALERTERROR != 0) {
        RESTORESLOT();
        return;
    }
    MOVETEXTTOBOX(RECALERT);
    SHOWPAGE(WALERTPAGE);
    if (RECALERT.FACCEPTANYKEY) RECALERT.CHSETOKKEYS.fill();

    std::uint16_t WCURSORCOL = WLASTALERTCOL + WLASTALERTLEN;
    if (BOXENDCOL < WCURSORCOL) WCURSORCOL = BOXENDCOL;
    std::uint16_t WNEWROW = 0, WNEWCOL = 0;
    LOCATEXY0(WNEWROW, WNEWCOL, WLASTALERTROW, WCURSORCOL, WALERTPAGE);
    CURSORON();

    // The caller now owes a DISPOSEALERT. A further DOALERT before it keeps the first save, so
    // closing that one removes the notice too.
    if (RECALERT.FEXITNOWAIT) {
        FALERTONSCREEN = true;
        return;
    }
    // Only now can the operator see the question: what was typed before it
    // answers nothing, but a stop typed ahead still stops.
    if (RECALERT.FSTOPCLOSES && FSTOPHELD) {
        // The held stop is pushed back before the discard below, which keeps stop keys, so
        // WAITFORKEY can read it like a typed one.
        FSTOPHELD = false;
        platform::bios::kbdPush(platform::keys::CTRL_C_WORD);
    }
    bool FSTOPAHEAD = (RECALERT.FDROPTYPEAHEAD || RECALERT.FREPORTSWORK) && DISCARDTYPEAHEAD();
    if (RECALERT.FREPORTSWORK && !RECALERT.FSTOPCLOSES) {
        // The call stands first so that the keyboard is emptied even when a stop is already held.
        if (FSTOPAHEAD) FSTOPHELD = FSTOPKEYTYPED() || FSTOPHELD;
        FSTOPAHEAD = false;
    }
    // A question is answered only by the plain keys it names: an extended key
    // or an Alt+numeric-pad character whose code happens to be "Y" is no Yes.
    bool FANSWERED = false;
    do {
        WAITFORKEY(CHALERTKEYTYPED, 0);
        // FSTOPAHEAD covers an Esc typed ahead, for which WAITFORKEY does not set FSTOPKEY. It
        // counts for the first key only.
        const bool FSTOP = RECALERT.FSTOPCLOSES && (FSTOPKEY || FSTOPAHEAD);
        FSTOPAHEAD = false;
        const bool FPLAIN = !FEXTENDED && !FALTNUM;
        // Replaced before the test, so Enter is judged as the default key: with Y as default and Y
        // and N accepted, Enter closes and returns Y.
        if (FPLAIN && CHALERTKEYTYPED == CHENTER) CHALERTKEYTYPED = RECALERT.CDEFAULTKEY;
        FALERTEXTENDED = FEXTENDED;
        FALERTALTNUM = FALTNUM;
        FALERTSTOPPED = FSTOP;
        FANSWERED = FSTOP || RECALERT.FACCEPTANYKEY ||
                    (FPLAIN && RECALERT.CHSETOKKEYS.has(CHALERTKEYTYPED));
    } while (!FANSWERED);
    LOCATEXY(ACTIVECURSOR.ROW, ACTIVECURSOR.COL);
    if (!CURSORWASON) CURSOROFF();
    DISPOSEALERT();
}

void DISPOSEALERT() {
    LOCATEXY(ACTIVECURSOR.ROW, ACTIVECURSOR.COL);
    if (!CURSORWASON) CURSOROFF();
    if (WSAVEACTIVEPAGE == WALERTPAGE)
        MOVESCREEN0(TOPAGE, BASEOFSCREEN, ACTIVEPAGE, AALERTBUFF, 2000, CHECKSNOW);
    else
        DISPLAYPAGE(WSAVEACTIVEPAGE);
    FALERTONSCREEN = false;
    RESTORESLOT();
    // a restored page shows the indicators as they were when the alert opened:
    // the next wait draws them anew
    MARKINDICATORS();
}

// There is one save, so a second message before DISPOSEMESSAGE would replace the slot kept for the
// first.
void SHOWMESSAGE(const String& MESSAGESTRING) {
    ORGSAVESCR = SCREENBUFFER;
    PREVDISPBOX = DISPBOXREC;
    String SFRAMED = " " + MESSAGESTRING + " ";
    DRAWBOX(12, 1, ACTIVEPAGE, static_cast<std::uint16_t>(SFRAMED.length()), 1, SINGLEBOX, 2,
            RECMAINSCREEN.BBOXBORDERATTR, RECMAINSCREEN.BTEXTATTR, true, true);
    // a message wider than the screen allows is cut to the box
    const std::uint16_t WINNER = BOXENDCOL - BOXHOMECOL + 1;
    if (SFRAMED.length() > WINNER) SFRAMED.setLength(WINNER);
    DIRECTWRITENOATTR(SFRAMED, BOXHOMEROW, BOXHOMECOL);
    LOCATEXY(BOXHOMEROW, BOXENDCOL);
    CURSORON();
}

void DISPOSEMESSAGE(bool FLEAVECURSORON) {
    // Goes first, while the slot still holds what the message box covered; the caller's slot is
    // put back after it.
    DISPOSEBOX();
    if (!FLEAVECURSORON) CURSOROFF();
    DISPBOXREC = PREVDISPBOX;
    SCREENBUFFER = ORGSAVESCR;
    MARKINDICATORS();
}

} // namespace SYSIO
