// MENUMGR: the menu bar with its pull-down menus and the application's main loop.
// The whole menu table is one heap block; the application fills it, then calls
// DOMENU, which runs until a command procedure sets APPLICATIONDONE.
#pragma once

#include "dirvideo/dirvideo.h"
#include "platform/pc/memory.h"
#include "platform/pstring.h"
#include "platform/rtl/system.h"

#include <cstddef>
#include <cstdint>

namespace MENUMGR {

using platform::Str;
using platform::pc::FarPtr;
using platform::rtl::CodePtr;

using STR40 = Str<40>;

using DIRVIDEO::ORDBOXSTYLE;
using DIRVIDEO::ORIENTATIONS;

// FONTSTYLE is a set of FONTSTYLEITEM in one byte: bit n for member n.
enum FONTSTYLEITEM : std::uint8_t { BOLD, ITALIC, UNDERLINE, OUTLINE, SHADOW, CONDENSE, EXTEND };
using FONTSTYLE = std::uint8_t;

constexpr std::uint8_t CCHECKMARK = 251;
constexpr std::uint8_t CCMDCHAR = 15;

constexpr int CMAXMENUS = 20;
constexpr int CMAXITEMS = 20;
// Pull-down rows are never wider than an item text plus its mark cell.
constexpr std::int16_t CMAXMENUWIDTH = 41;

#pragma pack(push, 1)
struct MENUCOLORREC {
    std::uint8_t BBOXATTR;
    std::uint8_t BTEXTATTR;
    std::uint8_t BCHECKATTR;
    std::uint8_t BHILITECHECKATTR;
    std::uint8_t BCMDKEYATTR;
    std::uint8_t BHILITECMDKEYATTR;
    std::uint8_t BHILITEATTR;
};

struct ITEMDATAREC {
    STR40 ITEMSTRING;
    std::uint8_t ITEMICON;
    std::uint8_t ITEMCMD;
    bool FITEMMARKABLE;
    bool FITEMMARKED;
    FONTSTYLE ITEMSTYLE;
    MENUCOLORREC ITEMCOLOR;
    std::uint16_t ITEMHELPNUM;
    CodePtr ITEMPROC;
};

struct MENUINFO {
    std::int16_t MENUID;
    std::int16_t MENUWIDTH;
    std::int16_t MENUHEIGHT;
    std::int16_t MENUROW;
    std::int16_t MENUCOL;
    CodePtr MENUPROC;
    std::int32_t ENABLEFLAGS;
    STR40 MENUTITLE;
    std::uint16_t MENUHELPNUM;
    std::uint16_t MENUHELPTYPE;
    ITEMDATAREC ITEMDATA[CMAXITEMS]; // items 1..20 at [0..19]
    ORIENTATIONS MENUORIENT;
    std::uint16_t WCURITEM;
    bool FITEMMENUONSCREEN;
    ORDBOXSTYLE BOXMENU;
    MENUCOLORREC MENUCOLOR;
    std::uint16_t LASTITEM;
};
#pragma pack(pop)

static_assert(sizeof(MENUCOLORREC) == 7);
static_assert(sizeof(ITEMDATAREC) == 59);
static_assert(offsetof(ITEMDATAREC, ITEMPROC) == 55);
static_assert(offsetof(MENUINFO, MENUTITLE) == 18);
static_assert(offsetof(MENUINFO, ITEMDATA) == 63);
static_assert(offsetof(MENUINFO, WCURITEM) == 1244);
static_assert(sizeof(MENUINFO) == 1257);

// AMENUINFO: menus 1..20, one after the other.
constexpr std::uint16_t CMENUTABLESIZE = CMAXMENUS * sizeof(MENUINFO);
static_assert(CMENUTABLESIZE == 25140);

// --- unit state ---
inline FarPtr MENU; // the AMENUINFO on the heap; nil when start-up found no room
inline std::uint16_t MENUERROR = 0;
inline std::uint16_t MAINLASTITEM = 0;
inline std::uint16_t MENUBARROW = 1;
inline std::uint16_t MENUBARCOL = 1;
inline std::uint16_t MENUBARWIDTH = 80;
inline std::uint8_t MENUBARCOLOR = 0x70;
inline std::uint8_t MENUHILITECOLOR = 0x07;
inline std::uint8_t MENUHILITECMDKEYCOLOR = 0x04;
inline std::uint8_t MENUCHECKCOLOR = 0x70;
inline std::uint8_t MENUCMDKEYCOLOR = 0x74;
inline bool MENUSHADOWITEMS = false;
inline std::uint16_t WMAINLEVEL = 1;
inline std::uint16_t WMAINITEM = 1;
inline bool APPLICATIONDONE = false;

// --- access to the table (N 1..20, H 1..20) ---
// The records are packed and their procedure references lie at odd offsets:
// take copies with GETMENU/GETITEM (never default-construct one), change them,
// put them back, and copy a field to a local before binding a reference to it.
FarPtr PMENUINFO(std::uint16_t N);
FarPtr PITEMDATA(std::uint16_t N, std::uint16_t H);
MENUINFO GETMENU(std::uint16_t N);
void PUTMENU(std::uint16_t N, const MENUINFO& M);
ITEMDATAREC GETITEM(std::uint16_t N, std::uint16_t H);
void PUTITEM(std::uint16_t N, std::uint16_t H, const ITEMDATAREC& I);

// --- operations ---
void INIT();
void DRAWMENUBAR();
void DISPOSEMENU();
void DRAWVERTMENU();
void DOMENU();

} // namespace MENUMGR
