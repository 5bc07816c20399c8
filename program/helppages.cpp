/*
 * Fills one numbered help page and shows it in a box over the current screen until a key is
 * pressed. SHOWHELP takes the number from SYSIO::CURRENTHELPNUM, and FILLHELP runs the filler
 * listed for it. The fillers hand their text over in SHELP, WHELPLASTLINE and SHELPTITLE, which
 * hold one page at a time, with lines counted from 1. SHOWHELP then adds its key prompt, draws,
 * waits, and puts back the video state it found, because help may open on top of an alert's box.
 */
#include "program/helppages.h"

#include "dirvideo/dirvideo.h"
#include "platform/pc/bios.h"
#include "program/settings.h"
#include "sysio/sysio.h"
#include "util/numfmt.h"

#include <algorithm>
#include <initializer_list>

namespace TORNELIX {

using namespace platform;

namespace {

// The increment comes before the store, so the first string lands in SHELP[1] and n ends as the
// number of the last line. Nothing here limits the count: SHELP must have room for the page and
// the two lines SHOWHELP appends.
void fill(const char* title, std::initializer_list<const char*> lines) {
    std::uint16_t n = 0;
    for (const char* l : lines) SHELP[++n] = l;
    WHELPLASTLINE = n;
    SHELPTITLE = title;
}

} // namespace

// An empty string is a blank row and counts as a line, so this page has 8.
void INITGOHELP() {
    fill(" HELP: GO ", {"GO will start the copying process.  If the source",
                        "files have not been read into memory yet, it will",
                        "be done the first time GO is called.", "",
                        "The copy process will then start, formatting the",
                        "destination disk if it is not formatted; otherwise",
                        "erasing/overwriting of the destination diskette",
                        "is performed based upon the flag settings."});
}

void INITABOUTHELP() {
    fill(" HELP: ABOUT ", {"ABOUT will display all of the current settings"});
}

void INITCOPIESHELP() {
    fill(" HELP: COPIES ", {"COPIES is used to set the total number of", "copies desired."});
}

void INITPATHHELP() {
    fill(" HELP: PATHS ", {"PATHS is used to set the paths and filenames",
                           "for the source, destination, FORMAT and the", "format parameters."});
}

void INITSOURCEHELP() {
    fill(" HELP: SOURCE ",
         {"SOURCE is used to set the path from which", "to read files into memory."});
}

void INITDESTHELP() {
    fill(" HELP: DESTINATION ", {"DESTINATION is the drive receiving the copied files.",
                                 "With this version, only drives A and B are allowed."});
}

void INITFORMATHELP() {
    fill(" HELP: FORMAT ",
         {"FORMAT is the path and filename of the formatting", "program which you desire to use."});
}

void INITPARMHELP() {
    fill(" HELP: FORMAT PARMS ",
         {"FORMAT PARAMETERS is the parameters to pass to the",
          "format program when it is called.  The destination", "is always added."});
}

void INITFLAGHELP() {
    fill(" HELP: FLAGS ", {"FLAGS is for setting various flags to control:",
                           "   1)  Always format destination drive",
                           "   2)  Always overwrite the destination drive files",
                           "   3)  Always erase all destination drive files"});
}

// The promise of no prompt rests on formatDest, which skips alert 6 when FFORCEFORMAT is set.
// prepareDest does not apply the flag to a fixed disk.
void INITFORMATALWAYSHELP() {
    fill(" HELP: FORCE FORMAT ",
         {"FORCE FORMAT will always format the destination",
          "diskette, regardless of whether or not it has",
          "previously been formatted.  You are not prompted", "before the program proceeds."});
}

void INITOVERWRITEHELP() {
    fill(" HELP: OVERWRITE ", {"OVERWRITE will overwrite any files on the destination",
                               "diskette which are also in the source path without", "prompting."});
}

// How much goes depends on the destination: eraseTree also takes subfolders and hidden files off a
// diskette, while eraseFolderFiles leaves both in a folder on a fixed disk.
void INITERASEHELP() {
    fill(" HELP: ERASE ",
         {"ERASE will erase ALL files on the destination", "diskette without first prompting."});
}

void INITSERNUMHELP() {
    fill(" HELP: SERIAL NUMBERS ",
         {"The Serial Number functions change/increment", "serial numbers in the destination files",
          "\"on the fly\": every copy gets a number of its",
          "own, the source files stay as they are.", "",
          "Copy 1 gets the starting number, each copy",
          "after it the increment more.  The number goes",
          "into the SN Filename at the SN Position,",
          "and into the diskette's volume serial number.",
          "Every copy is written to the copy log."});
}

void INITFILENAMEHELP() {
    fill(" HELP: SN FILENAME",
         {"The filename containing the serial number", "must be specified to know which file to",
          "modify.  It is one of the source files; an",
          "empty filename makes copies without serial", "numbers."});
}

void INITSTARTINGNUMHELP() {
    fill(" HELP: START SN ",
         {"The desired starting number for the serial", "must be specified to know what number to",
          "drop into the SN Filename.  The first copy", "gets this number."});
}

// By this text, a start of 100 and an increment of 5 give 100, 105 and 110 for the first three
// copies.
void INITINCREMENTNUMHELP() {
    fill(" HELP: SN INCREMENT ",
         {"The increment for each serial number", "in between copies must be specified.",
          "Copy 2 gets the starting number plus the", "increment, copy 3 twice the increment."});
}

void INITPOSNHELP() {
    fill(" HELP: SN POSITION ",
         {"The byte position of the serial number within",
          "the SN Filename must be specified, 0 for", "the first byte.  The digits found there are",
          "replaced by the number, with leading zeros;",
          "with --serial-binary it is written there as", "4 bytes, lowest byte first."});
}

void INITDOSHELP() {
    fill(" HELP: DOS ", {"DOS will write the current heap to disk,",
                         "free all heap memory, then shell out to", "DOS."});
}

void INITQUITHELP() {
    fill(" HELP: QUIT ", {"QUIT will exit this application."});
}

// Built anew from the settings at each call, so the page shows their present values.
void INITHELP20() {
    using NUMFMT::WZEROPAD;
    SHELP[1] = "Source: " + SSOURCEPATH;
    SHELP[2] = "Dest  : " + SDESTPATH;
    SHELP[3] = "Format: " + SFORMATCOMPATH;
    SHELP[4] = "  Parm: " + SFORMATCOMPARMS;
    SHELP[5] = "";
    SHELP[6] = String("Format all: ") + CBOOLFLAG[FFORCEFORMAT] +
               "  Overwrite: " + CBOOLFLAG[FOVERWRITEDEST] + "  Erase: " + CBOOLFLAG[FERASEDEST];
    SHELP[7] = "";
    SHELP[8] = "Num Copies: " + WZEROPAD(WNUMCOPIES, 4) + "  Current Copy: " + WZEROPAD(WCOPY, 4);
    SHELP[9] = "Serial Number filename: " + SSERIALNUMFILENAME;
    SHELP[10] = "  Posn: " + NUMFMT::LHEX(LSERIALNUMPOSN) +
                "  Start #: " + NUMFMT::SSTRING(LSERIALNUMSTART) +
                "  Inc by: " + NUMFMT::SSTRING(WINCREMENT);
    // Set by hand, and must equal the highest line filled above. A new SHELP[11] without a change
    // here would be overwritten by the blank line SHOWHELP appends.
    WHELPLASTLINE = 10;
    SHELPTITLE = " ABOUT ";
}

// askWriteAgain selects this page while alert 20 is up. The keys described must agree with
// prepareDest, where an answer other than Y sets CONERRREFUSED.
void INITWRITEAGAINHELP() {
    fill(" HELP: WRITE AGAIN ",
         {"The diskette in the destination drive is the one",
          "the last copy was written to, and it has not been",
          "changed since.  Most likely it was not swapped.", "",
          "Y writes the copy onto it once more and counts it",
          "again.  N, Esc or Enter leave it as it is and ask", "for the next diskette."});
}

// WNUM counts from 1. A number outside the table runs no filler and leaves no lines, so SHOWHELP's
// box then holds just its blank line and the prompt.
void FILLHELP(std::uint16_t WNUM) {
    // fill writes just the lines it is given: without this, the 2 lines of COPIES after the 8 of
    // GO would leave old text in SHELP[3] to SHELP[8].
    for (auto& l : SHELP) l = "";
    WHELPLASTLINE = 0;
    using Fill = void (*)();
    // The place in this table is the page number: 1 runs INITGOHELP, 21 INITWRITEAGAINHELP.
    // Inserting or moving an entry shifts the pages that callers select by number.
    static constexpr Fill pages[] = {INITGOHELP,           INITABOUTHELP,     INITCOPIESHELP,
                                     INITPATHHELP,         INITSOURCEHELP,    INITDESTHELP,
                                     INITFORMATHELP,       INITPARMHELP,      INITFLAGHELP,
                                     INITFORMATALWAYSHELP, INITOVERWRITEHELP, INITERASEHELP,
                                     INITSERNUMHELP,       INITFILENAMEHELP,  INITSTARTINGNUMHELP,
                                     INITINCREMENTNUMHELP, INITPOSNHELP,      INITDOSHELP,
                                     INITQUITHELP,         INITHELP20,        INITWRITEAGAINHELP};
    constexpr std::uint16_t WPAGES = sizeof pages / sizeof pages[0];
    if (WNUM >= 1 && WNUM <= WPAGES) pages[WNUM - 1]();
}

void SHOWHELP() {
    using namespace DIRVIDEO;
    // The page goes onto the page the user is looking at: an alert of a colour
    // screen is shown on page 3, and help drawn on page 0 would be out of sight.
    const std::uint16_t keptActive = ACTIVEPAGE;
    const auto page = static_cast<std::uint16_t>(bios::displayPage());
    ACTIVEPAGE = page;

    const bool FCURSORWASON = CURSORISON;
    CURSDAT SAVECURSOR{};
    WHEREXY(SAVECURSOR.ROW, SAVECURSOR.COL);
    // DIRVIDEO keeps one current box in these globals. They are saved before DRAWBOX so that the
    // box of an alert underneath can still be handled by its owner afterwards.
    const DISPBOXTYPE DISPBOX2 = DISPBOXREC;
    const std::uint16_t ORGBOXHOMEROW = BOXHOMEROW, ORGBOXHOMECOL = BOXHOMECOL;
    const std::uint16_t ORGBOXENDROW = BOXENDROW, ORGBOXENDCOL = BOXENDCOL;
    const SCRBUFF SAVESCREEN = SCREENBUFFER;

    FILLHELP(SYSIO::CURRENTHELPNUM);
    // The 8 lines of GO become 10, with the prompt on the last. The raised count also sizes the
    // box and places the cursor below.
    SHELP[++WHELPLASTLINE] = "";
    SHELP[++WHELPLASTLINE] = "Press any key...";
    std::uint16_t WMAXWIDTH = 0;
    for (std::uint16_t i = 1; i <= WHELPLASTLINE; ++i)
        WMAXWIDTH =
            std::max<std::uint16_t>(WMAXWIDTH, static_cast<std::uint16_t>(SHELP[i].length()));
    // Text starts one column in from BOXHOMECOL, hence the two extra columns. The longest QUIT
    // line has 32 characters, giving 34; the 16 of the prompt make 18 the least width. The title
    // is not measured.
    WMAXWIDTH += 2;

    DRAWBOX(6, 1, page, WMAXWIDTH, WHELPLASTLINE, 2, 2, ATTRIBUTE(WHITE, BLUE),
            ATTRIBUTE(BLACK, LIGHTGRAY), true, true);
    // Centred on column 40, one row above the text: the 12 characters of " HELP: QUIT " start at
    // column 34.
    DIRECTWRITEAT(SHELPTITLE, BOXHOMEROW - 1,
                  static_cast<std::uint16_t>(40 - SHELPTITLE.length() / 2), ATTRIBUTE(YELLOW, RED));
    for (std::uint16_t i = 1; i <= WHELPLASTLINE; ++i)
        DIRECTWRITENOATTR(SHELP[i], BOXHOMEROW + i - 1, BOXHOMECOL + 1);
    // Leaves the cursor just behind the prompt on the last line.
    LOCATEXY(BOXHOMEROW + WHELPLASTLINE - 1,
             static_cast<std::uint16_t>(BOXHOMECOL + 1 + SHELP[WHELPLASTLINE].length()));
    CURSORON();

    while (!SYSIO::FKEYREADY()) SYSIO::UPDATESCREEN();
    (void)SYSIO::READKBD();

    CURSOROFF();
    DISPOSEBOX();
    LOCATEXY(SAVECURSOR.ROW, SAVECURSOR.COL);
    if (FCURSORWASON)
        CURSORON();
    else
        CURSOROFF();
    // Restored only after DISPOSEBOX, which takes no arguments and needs the globals still
    // describing the help box.
    DISPBOXREC = DISPBOX2;
    BOXHOMEROW = ORGBOXHOMEROW;
    BOXHOMECOL = ORGBOXHOMECOL;
    BOXENDROW = ORGBOXENDROW;
    BOXENDCOL = ORGBOXENDCOL;
    SCREENBUFFER = SAVESCREEN;
    // Comes after the last drawing and cursor call, so that those still work with the displayed
    // page.
    ACTIVEPAGE = keptActive;
    // what the page covered shows the indicators as they were when it opened
    SYSIO::MARKINDICATORS();
}

} // namespace TORNELIX
