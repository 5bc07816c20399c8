// DIRVIDEO: direct access to the text screen. The procedures ending in 0 take
// the video segment, the page and the snow flag; the ones without it use the
// unit's own state. Boxes, lines and the implode animation sit on top, then the
// window boxes that keep the rectangle under them on the heap, and the fuel gauge.
// Rows and columns are 1-based; the cell at ROW, COL of page p lies at
// p * 4096 + (ROW - 1) * 160 + (COL - 1) * 2 in segment BASEOFSCREEN.
#pragma once

#include "platform/pc/memory.h"
#include "platform/pstring.h"
#include "platform/rtl/system.h"

#include <array>
#include <cstdint>

namespace DIRVIDEO {

using platform::String;
using platform::pc::FarPtr;

// --- colours ---
constexpr std::int16_t BLACK = 0;
constexpr std::int16_t BLUE = 1;
constexpr std::int16_t GREEN = 2;
constexpr std::int16_t CYAN = 3;
constexpr std::int16_t RED = 4;
constexpr std::int16_t MAGENTA = 5;
constexpr std::int16_t BROWN = 6;
constexpr std::int16_t LIGHTGRAY = 7;
constexpr std::int16_t DARKGRAY = 8;
constexpr std::int16_t LIGHTBLUE = 9;
constexpr std::int16_t LIGHTGREEN = 10;
constexpr std::int16_t LIGHTCYAN = 11;
constexpr std::int16_t LIGHTRED = 12;
constexpr std::int16_t LIGHTMAGENTA = 13;
constexpr std::int16_t YELLOW = 14;
constexpr std::int16_t WHITE = 15;
constexpr std::int16_t BLINK = 128;

// --- screen access types ---

// One page image as video memory holds it: low byte character, high byte attribute.
// Cell n (1..2000) of the page is element n - 1.
using SCRBUFF = std::array<std::uint16_t, 2000>;

struct CURSDAT {
    std::uint16_t ROW;
    std::uint16_t COL;
};

enum PAGEDIRECTION : std::uint8_t { FROMPAGE = 0, TOPAGE = 1 };

// --- boxes and lines ---

enum ORDBOXSTYLE : std::uint8_t {
    NOBOX = 0,
    SINGLEBOX = 1,
    DOUBLEBOX = 2,
    SINGLENOTOP = 3,
    DOUBLENOTOP = 4
};

enum ORIENTATIONS : std::uint8_t { VERTICAL = 0, HORIZONTAL = 1 };

enum LINEDESCRIPTIONS : std::uint8_t {
    VS = 0,
    VD,
    HS,
    HD,
    CVSHS,
    CVSHD,
    CVDHS,
    CVDHD,
    LVSHS,
    LVSHD,
    LVDHS,
    LVDHD,
    RVSHS,
    RVSHD,
    RVDHS,
    RVDHD,
    TVSHS,
    TVSHD,
    TVDHS,
    TVDHD,
    BVSHS,
    BVSHD,
    BVDHS,
    BVDHD
};

// Double set then single set: top-left, top, top-right, side, bottom-left,
// bottom, bottom-right.
inline constexpr char FRAMECHARS[] = "\xC9\xCD\xBB\xBA\xC8\xCD\xBC\xDA\xC4\xBF\xB3\xC0\xC4\xD9";
// Indexed by LINEDESCRIPTIONS.
inline constexpr char LINECHARS[] = "\xB3\xBA\xC4\xCD\xC5\xD8\xD7\xCE\xC3\xC6\xC7\xCC"
                                    "\xB4\xB5\xB6\xB9\xC2\xD1\xD2\xCB\xC1\xCF\xD0\xCA";

constexpr std::uint8_t SHADOWATTR = 8;

struct DISPBOXTYPE {
    std::uint16_t BOXPAGE;
    std::uint16_t BOXROW; // 0: restore the whole page
    std::uint16_t BOXCOL; // 0: restore the whole page
    std::uint16_t BOXWIDTH;
    std::uint16_t BOXHEIGHT;
    bool SHADOWED;
};

struct WINDOWREC {
    std::uint16_t UPPERROW;
    std::uint16_t UPPERCOL;
    std::uint16_t LOWERROW;
    std::uint16_t LOWERCOL;
    std::uint16_t NUMLINES;
    std::uint16_t ATTR;
};

// --- window boxes and the fuel gauge ---

// A byte array on the heap, indexed beyond its declared element.
using ARRBYTETYPE = std::uint8_t[1];
using PBYTE = FarPtr;

struct RECBOXTYPE {
    platform::Str<50> S50TITLE;
    std::uint16_t BUPPERROW;
    std::uint16_t BUPPERCOL;
    std::uint16_t BLOWERROW;
    std::uint16_t BLOWERCOL;
    std::uint16_t BLINETYPE;
    std::uint16_t BTEXTATTR;
    std::uint16_t BBOXATTR;
    std::uint16_t BTITLEATTR;
    bool FSHADOWED;
    ORDBOXSTYLE ORDBOXTYPE;
    bool FCURSORWASON;
    CURSDAT RECCURSORLOC;
    std::uint16_t WSCREENSIZE;
    PBYTE PSAVESCREEN;
};

struct RECFUELGAUGETYPE {
    RECBOXTYPE RECBOX;
    std::uint8_t BBARROW;
    std::uint8_t BBARCOL;
    std::uint8_t BBARSIZE;
    std::uint8_t BBARADDEND;
    std::uint8_t BBARNEXTCOL;
    std::uint8_t BPERCENTROW;
    std::uint8_t BPERCENTCOL;
    std::int32_t LMAX;
    std::int32_t LNEXTUPDATE;
    std::int32_t LADDEND;
    std::int32_t LCURRENT;
    std::int32_t LNEXTPERCENT;
    std::uint8_t BSAVEUR;
    std::uint8_t BSAVEUC;
    std::uint8_t BSAVELR;
    std::uint8_t BSAVELC;
    std::uint8_t BBLANKBARCOLOR;
    std::uint8_t BFILLEDBARCOLOR;
};

// Title brackets, [odd line type][before, after].
inline constexpr std::uint8_t ATITLELINE[2][2] = {{181, 198}, {180, 195}};

constexpr std::uint8_t EMPTYBARCHAR = 176;
constexpr std::uint8_t FULLBARCHAR = 219;

// --- unit state ---

inline std::uint16_t BASEOFSCREEN = 0xB800;
inline std::uint16_t PORTBASE = 0x3D8;
inline std::uint16_t BOXHOMEROW = 1;
inline std::uint16_t BOXHOMECOL = 1;
inline std::uint16_t BOXENDROW = 25;
inline std::uint16_t BOXENDCOL = 80;
inline std::uint16_t ACTIVEPAGE = 0;
inline std::uint16_t PAGEATTRIBUTE[4] = {7, 7, 7, 7};
inline CURSDAT CURSOR[4] = {};
inline SCRBUFF SCREENBUFFER = {};
inline bool CHECKSNOW = false;
inline bool EGAINSTALLED = false;
inline WINDOWREC LASTWINDOW = {};
inline platform::rtl::Proc DIRVIDEOEXITSAVE = nullptr;
inline std::int16_t PROGRAMCURSORSIZE = 0;
inline std::int16_t ORGCURSORSIZE = 0;
inline std::uint8_t ORGBORDERCOLOR = 0;
inline DISPBOXTYPE DISPBOXREC = {};
inline std::uint16_t DISPBOXDELAY = 0;
inline FarPtr PAGE0;
inline FarPtr PAGE1;
inline FarPtr PAGE2;
inline FarPtr PAGE3;
inline bool CURSORISON = true;

// --- explicit-geometry procedures ---

std::int16_t ATTRIBUTE(std::int16_t FOREGROUND, std::int16_t BACKGROUND);
void CLEARPAGE0(std::uint16_t& PAGEATTR, std::uint16_t BASEOFSCREEN, std::uint16_t PAGE,
                std::uint16_t ATTR, bool CHECKSNOW);
void DISPLAYPAGE0(std::uint16_t& ACTIVEPAGE, std::uint16_t PAGE);
void LOCATEXY0(std::uint16_t& NEWROW, std::uint16_t& NEWCOL, std::uint16_t ROW, std::uint16_t COL,
               std::uint16_t PAGE);
void WHEREXY0(std::uint16_t& ROW, std::uint16_t& COL, std::uint16_t PAGE);
void DIRECTWRITE0(const String& OUTSTRING, std::uint16_t ROW, std::uint16_t COL,
                  std::uint16_t BASEOFSCREEN, std::uint16_t PAGE, std::uint16_t ATTR,
                  bool CHECKSNOW);
void DIRECTWRITENOATTR0(const String& OUTSTRING, std::uint16_t ROW, std::uint16_t COL,
                        std::uint16_t BASEOFSCREEN, std::uint16_t PAGE, bool CHECKSNOW);
void DIRECTCHANGEATTR0(std::uint16_t COUNT, std::uint16_t ROW, std::uint16_t COL,
                       std::uint16_t BASEOFSCREEN, std::uint16_t PAGE, std::uint16_t ATTR,
                       bool CHECKSNOW);
// NUMBYTES counts cells (words) from the page's first cell; at most the 2000 of STORAGE.
void MOVESCREEN0(PAGEDIRECTION DIRECTION, std::uint16_t BASEOFSCREEN, std::uint16_t PAGE,
                 SCRBUFF& STORAGE, std::uint16_t NUMBYTES, bool CHECKSNOW);
void COPYPAGE0(std::uint16_t BASEOFSCREEN, std::uint16_t SOURCEPAGE, std::uint16_t DESTPAGE,
               bool CHECKSNOW);
bool SETEGAINSTALLED();
void SETCURSOR(std::int16_t CURSVAL);
void SETBORDER(std::int16_t BORDCOLOR);
void CHARBLINKONA(std::uint16_t PORTBASE, bool EGAINSTALLED);
void CHARBLINKOFFA(std::uint16_t PORTBASE, bool EGAINSTALLED);
void SETBASE(std::uint16_t& BASEOFSCREEN, std::uint16_t& PORTBASE, bool& CHECKSNOW,
             bool EGAINSTALLED);

// --- wrappers on the unit's state ---

void CLEARPAGE(std::uint16_t PAGE);
void DISPLAYPAGE(std::uint16_t PAGE);
void LOCATEXY(std::uint16_t ROW, std::uint16_t COL);
void WHEREXY(std::uint16_t& ROW, std::uint16_t& COL);
void DIRECTWRITEAT(const String& OUTSTRING, std::uint16_t ROW, std::uint16_t COL,
                   std::uint16_t ATTR);
void DIRECTWRITENOATTR(const String& OUTSTRING, std::uint16_t ROW, std::uint16_t COL);
void DIRECTCHANGEATTR(std::uint16_t COUNT, std::uint16_t ROW, std::uint16_t COL,
                      std::uint16_t ATTR);
void MOVESCREEN(PAGEDIRECTION DIRECTION, std::uint16_t PAGE);
void COPYPAGE(std::uint16_t SOURCEPAGE, std::uint16_t DESTPAGE);
void CURSORON();
void CURSOROFF();
void CHARBLINKON();
void CHARBLINKOFF();
void DIRVIDEOEXITPROC();

// Unit start-up: adapter detection, exit procedure, cursor and box state.
void INIT();

// --- boxes, lines, saved screen areas ---

void DRAWBOX0(const String& LINEDATA, std::uint16_t ROW, std::uint16_t COL,
              std::uint16_t BASEOFSCREEN, std::uint16_t PAGE, std::uint16_t BORDATTR,
              std::uint16_t WIDTH, std::uint16_t HEIGHT, std::uint16_t LINETYPE,
              std::uint16_t ALIGNMENT, std::uint16_t TEXTATTR, bool SAVESCREEN, bool CHECKSNOW,
              SCRBUFF& SCREENBUFFER, std::uint16_t& BOXHOMEROW, std::uint16_t& BOXHOMECOL,
              std::uint16_t& BOXENDROW, std::uint16_t& BOXENDCOL);
void DRAWBOX(std::uint16_t ROW, std::uint16_t COL, std::uint16_t PAGE, std::uint16_t WIDTH,
             std::uint16_t HEIGHT, std::uint16_t LINETYPE, std::uint16_t ALIGNMENT,
             std::uint16_t BORDATTR, std::uint16_t TEXTATTR, bool SAVESCREEN, bool SHADOW);
void DRAWLINE0(const String& LINEDATA, std::uint16_t ROW, std::uint16_t COL,
               std::uint16_t BASEOFSCREEN, std::uint16_t PAGE, std::uint16_t LINESIZE,
               std::uint16_t BORDATTR, ORIENTATIONS ORIENTATION, LINEDESCRIPTIONS LDESCRIP,
               LINEDESCRIPTIONS MDESCRIP, LINEDESCRIPTIONS RDESCRIP, bool CHECKSNOW);
void DRAWLINE(std::uint16_t ROW, std::uint16_t COL, std::uint16_t PAGE, std::uint16_t LINESIZE,
              std::uint16_t BORDATTR, ORIENTATIONS ORIENTATION, LINEDESCRIPTIONS LDESCRIP,
              LINEDESCRIPTIONS MDESCRIP, LINEDESCRIPTIONS RDESCRIP);
// Restores the box (and its shadow) in the page image at DEST from SOURCE.
void DISPOSEBOX0(std::uint16_t TIMEDELAY, SCRBUFF& SOURCE, FarPtr DEST, std::uint16_t BOXROW,
                 std::uint16_t BOXCOL, std::uint16_t BOXWIDTH, std::uint16_t BOXHEIGHT,
                 bool CHECKSNOW, bool SHADOWED);
void DISPOSEBOX();

// --- window boxes and fuel gauge ---

String LINECOPY(std::uint16_t ROW, std::uint16_t COL, std::uint16_t LEN);
void LINERESTORE(const String& ATTRLINE, std::uint16_t ROW, std::uint16_t COL);
void SAVEWINDOWBOX(RECBOXTYPE& RECBOX);
void DISPOSEWINDOWBOX(RECBOXTYPE& RECBOX);
void INITFUELGAUGE(RECFUELGAUGETYPE& RECFUELGAUGE, const String& STITLE, std::int16_t ITITLE,
                   std::int32_t LMAXVAL, std::int16_t IFORE, std::int16_t IBOX,
                   std::int16_t IBARBLANK, std::int16_t IBARFULL, std::uint16_t WROW,
                   std::uint16_t WCOL);
void DRAWFUELGAUGE(RECFUELGAUGETYPE& RECFUELGAUGE);
void UPDATEFUELGAUGE(RECFUELGAUGETYPE& RECFUELGAUGE, std::int32_t LADDVAL);
void DISPOSEFUELGAUGE(RECFUELGAUGETYPE& RECFUELGAUGE);

} // namespace DIRVIDEO
