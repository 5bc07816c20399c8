/*
 * Turns BIOS keyboard words into a character, a set of flags and the key code IKBDCHAR, and tracks
 * the lock keys. FKEYREADY polls without taking the key, and READKBD then removes it, builds the
 * code and lets REASSIGNKEYS replace it. Both work on the shared keyboard variables through the
 * FKEYREADY0 and READKBD0 forms, which take them as parameters. Two further functions deal with
 * keys typed ahead, keeping or reporting a stop among them.
 */
#include "sysio/keyassgn.h"

#include "platform/pc/bios.h"
#include "platform/pc/keys.h"
#include "platform/rtl/console.h"

namespace SYSIO {

namespace {

constexpr std::uint16_t INSERTKEYWORD = 0x5200;

// Holds a pointer, not the replacement itself, so a code stored by the application takes effect
// with the next key read.
struct KEYENTRY {
    std::uint16_t WCODE;
    std::uint16_t* PKEY;
};

// Every assignable key except + and -, which are left as typed.
const KEYENTRY AKEYTABLE[] = {
    {WF1, &WF1KEY},
    {WF2, &WF2KEY},
    {WF3, &WF3KEY},
    {WF4, &WF4KEY},
    {WF5, &WF5KEY},
    {WF6, &WF6KEY},
    {WF7, &WF7KEY},
    {WF8, &WF8KEY},
    {WF9, &WF9KEY},
    {WF10, &WF10KEY},
    {WSHFTF1, &WSHFTF1KEY},
    {WSHFTF2, &WSHFTF2KEY},
    {WSHFTF3, &WSHFTF3KEY},
    {WSHFTF4, &WSHFTF4KEY},
    {WSHFTF5, &WSHFTF5KEY},
    {WSHFTF6, &WSHFTF6KEY},
    {WSHFTF7, &WSHFTF7KEY},
    {WSHFTF8, &WSHFTF8KEY},
    {WSHFTF9, &WSHFTF9KEY},
    {WSHFTF10, &WSHFTF10KEY},
    {WCTRLF1, &WCTRLF1KEY},
    {WCTRLF2, &WCTRLF2KEY},
    {WCTRLF3, &WCTRLF3KEY},
    {WCTRLF4, &WCTRLF4KEY},
    {WCTRLF5, &WCTRLF5KEY},
    {WCTRLF6, &WCTRLF6KEY},
    {WCTRLF7, &WCTRLF7KEY},
    {WCTRLF8, &WCTRLF8KEY},
    {WCTRLF9, &WCTRLF9KEY},
    {WCTRLF10, &WCTRLF10KEY},
    {WALTF1, &WALTF1KEY},
    {WALTF2, &WALTF2KEY},
    {WALTF3, &WALTF3KEY},
    {WALTF4, &WALTF4KEY},
    {WALTF5, &WALTF5KEY},
    {WALTF6, &WALTF6KEY},
    {WALTF7, &WALTF7KEY},
    {WALTF8, &WALTF8KEY},
    {WALTF9, &WALTF9KEY},
    {WALTF10, &WALTF10KEY},
    {WALTQ, &WALTQKEY},
    {WALTW, &WALTWKEY},
    {WALTE, &WALTEKEY},
    {WALTR, &WALTRKEY},
    {WALTT, &WALTTKEY},
    {WALTY, &WALTYKEY},
    {WALTU, &WALTUKEY},
    {WALTI, &WALTIKEY},
    {WALTO, &WALTOKEY},
    {WALTP, &WALTPKEY},
    {WALTA, &WALTAKEY},
    {WALTS, &WALTSKEY},
    {WALTD, &WALTDKEY},
    {WALTF, &WALTFKEY},
    {WALTG, &WALTGKEY},
    {WALTH, &WALTHKEY},
    {WALTJ, &WALTJKEY},
    {WALTK, &WALTKKEY},
    {WALTL, &WALTLKEY},
    {WALTZ, &WALTZKEY},
    {WALTX, &WALTXKEY},
    {WALTC, &WALTCKEY},
    {WALTV, &WALTVKEY},
    {WALTB, &WALTBKEY},
    {WALTN, &WALTNKEY},
    {WALTM, &WALTMKEY},
    {WALT1, &WALT1KEY},
    {WALT2, &WALT2KEY},
    {WALT3, &WALT3KEY},
    {WALT4, &WALT4KEY},
    {WALT5, &WALT5KEY},
    {WALT6, &WALT6KEY},
    {WALT7, &WALT7KEY},
    {WALT8, &WALT8KEY},
    {WALT9, &WALT9KEY},
    {WALT0, &WALT0KEY},
    {WALTHYPHEN, &WALTHYPHENKEY},
    {WALTEQUAL, &WALTEQUALKEY},
    {WHOME, &WHOMEKEY},
    {WUP, &WUPKEY},
    {WPGUP, &WPGUPKEY},
    {WLEFT, &WLEFTKEY},
    {WRIGHT, &WRIGHTKEY},
    {WEND, &WENDKEY},
    {WDOWN, &WDOWNKEY},
    {WPGDN, &WPGDNKEY},
    {WDEL, &WDELKEY},
    {WCTRLPRTSCR, &WCTRLPRTSCRKEY},
    {WCTRLLEFT, &WCTRLLEFTKEY},
    {WCTRLRIGHT, &WCTRLRIGHTKEY},
    {WCTRLEND, &WCTRLENDKEY},
    {WCTRLPGDN, &WCTRLPGDNKEY},
    {WCTRLHOME, &WCTRLHOMEKEY},
    {WCTRLPGUP, &WCTRLPGUPKEY},
    {WSHIFTTAB, &WSHIFTTABKEY},
    {WBACKSPACE, &WBACKSPACEKEY},
    {WTAB, &WTABKEY},
    {WCR, &WCRKEY},
    {WESCAPE, &WESCAPEKEY},
    {WCTRLBS, &WCTRLBSKEY},
};
// A new assignable key needs its own row above and a higher count here.
static_assert(sizeof AKEYTABLE / sizeof AKEYTABLE[0] == 100);

// The change mark lasts for one poll: the next one clears it if the state is the same. A caller
// has to redraw between two polls or it misses the change.
void UPDATELOCK(RECACTIVEKEY& REC, bool FBIT) {
    if (FBIT != REC.FKEYACTIVE) {
        REC.FKEYACTIVE = FBIT;
        REC.FKEYCHANGED = true;
    } else {
        REC.FKEYCHANGED = false;
    }
}

} // namespace

bool FKEYREADY0(std::uint16_t& WPOLLWORD, std::uint16_t& WCURKBDSTATE, std::uint16_t& WPREVKBDSTATE,
                RECACTIVEKEY& RECSCRACTIVE, RECACTIVEKEY& RECNUMACTIVE, RECACTIVEKEY& RECCAPACTIVE,
                RECACTIVEKEY& RECINSACTIVE) {
    // Keeps the runtime's own break handling off, so that Ctrl+C and Ctrl+Break arrive as keys.
    platform::rtl::console::CheckBreak = false;
    bool FREADY = false;
    std::uint16_t WWORD = 0;
    if (platform::bios::kbdPeek(WWORD)) {
        if (WWORD == INSERTKEYWORD) {
            // Insert only toggles the BIOS bit, which the flags below pick up
            platform::bios::kbdRead();
        } else {
            WPOLLWORD = WWORD;
            FREADY = true;
        }
    }
    // The old state is moved on before the new one is read; the other way round both would be
    // equal.
    WPREVKBDSTATE = WCURKBDSTATE;
    WCURKBDSTATE = platform::bios::kbdShiftFlags();
    UPDATELOCK(RECSCRACTIVE, (WCURKBDSTATE & FSCROLLLOCKBITFLAG) != 0);
    UPDATELOCK(RECNUMACTIVE, (WCURKBDSTATE & FNUMLOCKBITFLAG) != 0);
    UPDATELOCK(RECCAPACTIVE, (WCURKBDSTATE & FCAPSLOCKBITFLAG) != 0);
    UPDATELOCK(RECINSACTIVE, (WCURKBDSTATE & FINSSTATEBITFLAG) != 0);
    return FREADY;
}

// The low byte is the character and the high byte the scan code. F1 arrives as 0x3B00 and gives CH
// 59 with FEXTENDED; Alt+65 on the numeric pad arrives as 0x0041 and gives CH 65 with FALTNUMFLAG.
// A word of 0 sets both flags, which WAITFORKEY takes as Ctrl+Break.
void READKBD0(std::uint8_t& CH, std::uint16_t& WSCANCODE, bool& FEXTENDED, bool& FALTNUMFLAG) {
    platform::rtl::console::CheckBreak = false;
    std::uint16_t WWORD = platform::bios::kbdRead();
    CH = static_cast<std::uint8_t>(WWORD & 0xFF);
    WSCANCODE = static_cast<std::uint16_t>(WWORD >> 8);
    FEXTENDED = CH == 0;
    if (FEXTENDED) CH = static_cast<std::uint8_t>(WSCANCODE);
    FALTNUMFLAG = WSCANCODE == 0;
}

bool FKEYREADY() {
    return FKEYREADY0(WPOLLWORD, WACTIVEKBDSTATE, WLASTKBDSTATE, RECSCRSTATE, RECNUMSTATE,
                      RECCAPSTATE, RECINSSTATE);
}

std::uint8_t READKBD() {
    std::uint8_t CH = 0;
    READKBD0(CH, WLASTSCANCODE, FEXTENDED, FALTNUM);
    // F1 gives 256 + 59 = 315, Alt+65 gives 512 + 65 = 577. Reassignment changes this code alone;
    // the returned character stays as typed.
    IKBDCHAR = static_cast<std::int16_t>((2 * FALTNUM + FEXTENDED) * 256 + CH);
    REASSIGNKEYS();
    return CH;
}

bool FSTOPKEYTYPED() {
    // What the terminal has brought in while the work went on; no poll, which
    // the keyboard would take for a key wait and wait on.
    platform::bios::kbdTakeTyped();
    bool FSTOP = false;
    // The read stands left of the || so that it runs on each pass; behind FSTOP it would be
    // skipped after the first stop and the count would not fall.
    while (platform::bios::kbdCount() > 0)
        FSTOP = platform::keys::isStopWord(platform::bios::kbdRead()) || FSTOP;
    return FSTOP;
}

bool DISCARDTYPEAHEAD() {
    // The predicate names the keys to keep, so a count above 0 afterwards means that a stop is
    // waiting.
    platform::bios::kbdDiscard(platform::keys::isStopWord);
    return platform::bios::kbdCount() > 0;
}

// Leaves at the first match, so a replacement is not looked up again and two keys can be swapped:
// with WF1KEY = 316 and WF2KEY = 315, F1 becomes 316 and stays so. Codes from 512 up match no row.
void REASSIGNKEYS() {
    for (const auto& E : AKEYTABLE) {
        if (IKBDCHAR == static_cast<std::int16_t>(E.WCODE)) {
            IKBDCHAR = static_cast<std::int16_t>(*E.PKEY);
            return;
        }
    }
}

} // namespace SYSIO
