// KEYASSGN, the keyboard layer of SYSIO: polling and reading keys through the
// BIOS keyboard service, the key code, the lock-key states and the table of
// reassignable keys.
#pragma once

#include <cstdint>

namespace SYSIO {

// --- shift-flag bits of the BIOS shift-flag byte ---
constexpr std::uint8_t FRIGHTSHIFTBITFLAG = 1;
constexpr std::uint8_t FLEFTSHIFTBITFLAG = 2;
constexpr std::uint8_t FCTRLBITFLAG = 4;
constexpr std::uint8_t FALTBITFLAG = 8;
constexpr std::uint8_t FSCROLLLOCKBITFLAG = 16;
constexpr std::uint8_t FNUMLOCKBITFLAG = 32;
constexpr std::uint8_t FCAPSLOCKBITFLAG = 64;
constexpr std::uint8_t FINSSTATEBITFLAG = 128;

// --- natural key codes: plain characters as themselves, extended keys 256 + scan code ---
constexpr std::uint16_t WF1 = 315, WF2 = 316, WF3 = 317, WF4 = 318, WF5 = 319, WF6 = 320, WF7 = 321,
                        WF8 = 322, WF9 = 323, WF10 = 324;
constexpr std::uint16_t WSHFTF1 = 340, WSHFTF2 = 341, WSHFTF3 = 342, WSHFTF4 = 343, WSHFTF5 = 344,
                        WSHFTF6 = 345, WSHFTF7 = 346, WSHFTF8 = 347, WSHFTF9 = 348, WSHFTF10 = 349;
constexpr std::uint16_t WCTRLF1 = 350, WCTRLF2 = 351, WCTRLF3 = 352, WCTRLF4 = 353, WCTRLF5 = 354,
                        WCTRLF6 = 355, WCTRLF7 = 356, WCTRLF8 = 357, WCTRLF9 = 358, WCTRLF10 = 359;
constexpr std::uint16_t WALTF1 = 360, WALTF2 = 361, WALTF3 = 362, WALTF4 = 363, WALTF5 = 364,
                        WALTF6 = 365, WALTF7 = 366, WALTF8 = 367, WALTF9 = 368, WALTF10 = 369;
constexpr std::uint16_t WALTQ = 272, WALTW = 273, WALTE = 274, WALTR = 275, WALTT = 276,
                        WALTY = 277, WALTU = 278, WALTI = 279, WALTO = 280, WALTP = 281;
constexpr std::uint16_t WALTA = 286, WALTS = 287, WALTD = 288, WALTF = 289, WALTG = 290,
                        WALTH = 291, WALTJ = 292, WALTK = 293, WALTL = 294;
constexpr std::uint16_t WALTZ = 300, WALTX = 301, WALTC = 302, WALTV = 303, WALTB = 304,
                        WALTN = 305, WALTM = 306;
constexpr std::uint16_t WALT1 = 376, WALT2 = 377, WALT3 = 378, WALT4 = 379, WALT5 = 380,
                        WALT6 = 381, WALT7 = 382, WALT8 = 383, WALT9 = 384, WALT0 = 385,
                        WALTHYPHEN = 386, WALTEQUAL = 387;
constexpr std::uint16_t WHOME = 327, WUP = 328, WPGUP = 329;
constexpr std::uint16_t WLEFT = 331, WRIGHT = 333;
constexpr std::uint16_t WEND = 335, WDOWN = 336, WPGDN = 337, WDEL = 339;
constexpr std::uint16_t WCTRLPRTSCR = 370, WCTRLLEFT = 371, WCTRLRIGHT = 372, WCTRLEND = 373,
                        WCTRLPGDN = 374, WCTRLHOME = 375;
constexpr std::uint16_t WCTRLPGUP = 388;
constexpr std::uint16_t WSHIFTTAB = 271;
constexpr std::uint16_t WBACKSPACE = 8, WTAB = 9, WCR = 13, WESCAPE = 27;
constexpr std::uint16_t WPLUS = 43, WMINUS = 45, WCTRLBS = 127;

// --- the key-assignment table: every key maps to itself until an application stores
// another code in its variable ---
inline std::uint16_t WF1KEY = WF1, WF2KEY = WF2, WF3KEY = WF3, WF4KEY = WF4, WF5KEY = WF5,
                     WF6KEY = WF6, WF7KEY = WF7, WF8KEY = WF8, WF9KEY = WF9, WF10KEY = WF10;
inline std::uint16_t WSHFTF1KEY = WSHFTF1, WSHFTF2KEY = WSHFTF2, WSHFTF3KEY = WSHFTF3,
                     WSHFTF4KEY = WSHFTF4, WSHFTF5KEY = WSHFTF5, WSHFTF6KEY = WSHFTF6,
                     WSHFTF7KEY = WSHFTF7, WSHFTF8KEY = WSHFTF8, WSHFTF9KEY = WSHFTF9,
                     WSHFTF10KEY = WSHFTF10;
inline std::uint16_t WCTRLF1KEY = WCTRLF1, WCTRLF2KEY = WCTRLF2, WCTRLF3KEY = WCTRLF3,
                     WCTRLF4KEY = WCTRLF4, WCTRLF5KEY = WCTRLF5, WCTRLF6KEY = WCTRLF6,
                     WCTRLF7KEY = WCTRLF7, WCTRLF8KEY = WCTRLF8, WCTRLF9KEY = WCTRLF9,
                     WCTRLF10KEY = WCTRLF10;
inline std::uint16_t WALTF1KEY = WALTF1, WALTF2KEY = WALTF2, WALTF3KEY = WALTF3, WALTF4KEY = WALTF4,
                     WALTF5KEY = WALTF5, WALTF6KEY = WALTF6, WALTF7KEY = WALTF7, WALTF8KEY = WALTF8,
                     WALTF9KEY = WALTF9, WALTF10KEY = WALTF10;
inline std::uint16_t WALTQKEY = WALTQ, WALTWKEY = WALTW, WALTEKEY = WALTE, WALTRKEY = WALTR,
                     WALTTKEY = WALTT, WALTYKEY = WALTY, WALTUKEY = WALTU, WALTIKEY = WALTI,
                     WALTOKEY = WALTO, WALTPKEY = WALTP;
inline std::uint16_t WALTAKEY = WALTA, WALTSKEY = WALTS, WALTDKEY = WALTD, WALTFKEY = WALTF,
                     WALTGKEY = WALTG, WALTHKEY = WALTH, WALTJKEY = WALTJ, WALTKKEY = WALTK,
                     WALTLKEY = WALTL;
inline std::uint16_t WALTZKEY = WALTZ, WALTXKEY = WALTX, WALTCKEY = WALTC, WALTVKEY = WALTV,
                     WALTBKEY = WALTB, WALTNKEY = WALTN, WALTMKEY = WALTM;
inline std::uint16_t WALT1KEY = WALT1, WALT2KEY = WALT2, WALT3KEY = WALT3, WALT4KEY = WALT4,
                     WALT5KEY = WALT5, WALT6KEY = WALT6, WALT7KEY = WALT7, WALT8KEY = WALT8,
                     WALT9KEY = WALT9, WALT0KEY = WALT0, WALTHYPHENKEY = WALTHYPHEN,
                     WALTEQUALKEY = WALTEQUAL;
inline std::uint16_t WHOMEKEY = WHOME, WUPKEY = WUP, WPGUPKEY = WPGUP;
inline std::uint16_t WLEFTKEY = WLEFT, WRIGHTKEY = WRIGHT;
inline std::uint16_t WENDKEY = WEND, WDOWNKEY = WDOWN, WPGDNKEY = WPGDN, WDELKEY = WDEL;
inline std::uint16_t WCTRLPRTSCRKEY = WCTRLPRTSCR, WCTRLLEFTKEY = WCTRLLEFT,
                     WCTRLRIGHTKEY = WCTRLRIGHT, WCTRLENDKEY = WCTRLEND, WCTRLPGDNKEY = WCTRLPGDN,
                     WCTRLHOMEKEY = WCTRLHOME;
inline std::uint16_t WCTRLPGUPKEY = WCTRLPGUP;
inline std::uint16_t WSHIFTTABKEY = WSHIFTTAB;
inline std::uint16_t WBACKSPACEKEY = WBACKSPACE, WTABKEY = WTAB, WCRKEY = WCR, WESCAPEKEY = WESCAPE;
inline std::uint16_t WPLUSKEY = WPLUS, WMINUSKEY = WMINUS, WCTRLBSKEY = WCTRLBS;

// --- the last key and the keyboard state ---
struct RECACTIVEKEY {
    bool FKEYACTIVE = false;  // the lock is on
    bool FKEYCHANGED = false; // it differed at the last poll
};

// kind x 256 + code: 0 plain, 1 extended (scan code), 2 Alt + numeric pad, 3 Ctrl-Break
inline std::int16_t IKBDCHAR = 0;
inline bool FEXTENDED = false;
inline bool FALTNUM = false;
inline std::uint16_t WLASTSCANCODE = 0;
inline std::uint16_t WPOLLWORD = 0;
inline std::uint16_t WACTIVEKBDSTATE = 0;
inline std::uint16_t WLASTKBDSTATE = 0;
inline RECACTIVEKEY RECSCRSTATE, RECNUMSTATE, RECCAPSTATE, RECINSSTATE;
inline std::int16_t ISHOWMEMKEY = 0;

// True when a key other than Insert waits; keeps the lock-key records current.
bool FKEYREADY();
// Removes one key (waiting for one), sets the key code and applies REASSIGNKEYS.
std::uint8_t READKBD();

// The poll itself. The shift-state pair is (current, previous); the lock records
// are Scroll, Num, Caps, Insert.
bool FKEYREADY0(std::uint16_t& WPOLLWORD, std::uint16_t& WCURKBDSTATE, std::uint16_t& WPREVKBDSTATE,
                RECACTIVEKEY& RECSCRACTIVE, RECACTIVEKEY& RECNUMACTIVE, RECACTIVEKEY& RECCAPACTIVE,
                RECACTIVEKEY& RECINSACTIVE);
// The read itself.
void READKBD0(std::uint8_t& CH, std::uint16_t& WSCANCODE, bool& FEXTENDED, bool& FALTNUMFLAG);
void REASSIGNKEYS();

// For a question just put on the screen: drops every key typed before it,
// wherever it waits, except Esc, Ctrl+C and Ctrl+Break, which stay to be
// read; true when one of those stays.
bool DISCARDTYPEAHEAD();
// For work that goes on without a question: takes every key typed so far,
// which answers nothing; true when Esc, Ctrl+C or Ctrl+Break was among them.
bool FSTOPKEYTYPED();

} // namespace SYSIO
