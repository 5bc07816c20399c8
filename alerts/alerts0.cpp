/*
 * Builds the numbered alerts and passes each one to the alert engine. SHOWALERT starts from a copy
 * of ORGRECALERT, so INITALERTS has to run first; the chosen entry then fills ALERTSTRING, adjusts
 * the key and close settings in NRECALERT and ends in FINISH, which packs the lines into the
 * ACHTEXT block and records their size, type and number. DOALERT receives the finished request.
 * The entries take no arguments: variable text reaches them through SAPPALERTSTR, which has to be
 * set before the call. Lines, block and request are shared, so one alert overwrites the one before
 * it.
 */
#include "alerts/alerts0.h"

#include "platform/rtl/heap.h"
#include "platform/rtl/system.h"
#include "util/numfmt.h"

#include <string_view>

namespace ALERTS0 {

using namespace SYSIO;

namespace {

constexpr std::uint8_t CHLINEFEED = 10;

// The block is allocated on the first call and reused afterwards, so SETGENERALALERT can rely on
// it whether or not INITALERTS has already asked for it.
platform::pc::FarPtr TEXTBLOCK() {
    if (ACHTEXT.isNil()) ACHTEXT = platform::rtl::dataBlock("ACHTEXT", CONALERTTEXTSIZE, 1);
    return ACHTEXT;
}

// Fills ALERTSTRING from index 1. Entries past the list keep the text of an earlier alert, so the
// line count given to FINISH has to match the number of strings passed here. The views may point
// into temporary Strings, which live only until this call returns; the text is therefore copied
// here.
void SETLINES(std::initializer_list<std::string_view> LINES) {
    std::uint16_t I = 1;
    for (auto L : LINES) ALERTSTRING[I++] = L;
}

// Y/N questions close only on their keys; Enter gives the default.
void SETYESNO(std::string_view KEYS, std::uint8_t DEFAULTKEY) {
    NRECALERT.FACCEPTANYKEY = false;
    NRECALERT.CHSETOKKEYS.clear();
    for (unsigned char C : KEYS) NRECALERT.CHSETOKKEYS.add(C);
    NRECALERT.CDEFAULTKEY = DEFAULTKEY;
}

// The order matters: SETGENERALALERT sets the box width from the text lines, and SETAPPWIDTH then
// only raises it where the heading needs more.
void FINISH(std::uint16_t NUMLINES, std::uint16_t ALERTTYPE, std::uint16_t NUM,
            std::uint16_t MESSAGE = CONAPPMESSAGE) {
    SETGENERALALERT(NUMLINES, ALERTTYPE, NUM);
    SETAPPWIDTH(MESSAGE, ALERTTYPE, NUM);
}

// The questions of the copy cycle: Ctrl+C there stops the copies, and the
// ones that lead to a write, an erase or a format take no key typed before
// they were seen.
void SETCYCLEQUESTION(bool FCONSENT) {
    NRECALERT.FSTOPCLOSES = true;
    NRECALERT.FDROPTYPEAHEAD = FCONSENT;
}

// Counts decimal digits by repeated division: 305 becomes 30, then 3, which gives 3. Zero counts
// as one digit.
std::uint16_t DIGITS(std::uint16_t N) {
    std::uint16_t D = 1;
    while (N >= 10) {
        N /= 10;
        ++D;
    }
    return D;
}

// The number in SAPPALERTSTR; 0 when it is not a decimal number of 16 bits.
std::uint16_t WVALUE(const String& S) {
    if (S.empty()) return 0;
    std::uint32_t V = 0;
    for (std::size_t I = 1; I <= S.length(); ++I) {
        std::uint8_t C = S.ch(I);
        if (C < '0' || C > '9') return 0;
        V = V * 10 + (C - '0');
        // Testing after each digit keeps V within 655359 (65535 * 10 + 9), far inside 32 bits,
        // however long the string is. "65535" passes, while "65536" gives 0.
        if (V > 0xFFFF) return 0;
    }
    return static_cast<std::uint16_t>(V);
}

} // namespace

// A line of exactly 68 characters stays as it is; one of 69 keeps its first 65 and gets the three
// dots, so the result is 68 again.
void CUTTOFIT(String& S) {
    if (S.length() <= CALERTLINEMAX) return;
    S.setLength(CALERTLINEMAX - 3);
    S += "...";
}

// Joins the lines into one text, each ended by a line feed, and measures it on the way. For alert
// 19 the lines are 14, 0 and 16 characters long, so the size is 15 + 1 + 17 = 33 bytes, the width
// 16 and the count 3.
void SETGENERALALERT(std::uint16_t NUMLINES, std::uint16_t ALERTTYPE, std::uint16_t ALERTNUM) {
    auto& M = platform::pc::mem();
    platform::pc::FarPtr P = TEXTBLOCK();
    // Clears the whole block so that nothing of a longer, earlier alert stays behind the new text.
    M.fill(P, 0, CONALERTTEXTSIZE);
    if (NUMLINES > CONMAXALERTLINES) NUMLINES = CONMAXALERTLINES;
    std::uint16_t WSIZE = 0, WWIDTH = 0, WLINES = 0;
    for (std::uint16_t I = 1; I <= NUMLINES; ++I) {
        const auto& L = ALERTSTRING[I];
        // only whole lines go in, and nothing past the block
        if (WSIZE + L.length() + 1 > CONALERTTEXTSIZE) break;
        M.write(P.plus(WSIZE), L.data, L.length());
        WSIZE = static_cast<std::uint16_t>(WSIZE + L.length());
        M.setByte(P.plus(WSIZE), CHLINEFEED);
        ++WSIZE;
        if (L.length() > WWIDTH) WWIDTH = static_cast<std::uint16_t>(L.length());
        ++WLINES;
    }
    // These are the lines actually stored, not the number asked for, so count, width and size
    // still agree when the loop stopped early.
    NRECALERT.WALERTNUMLINES = WLINES;
    NRECALERT.WALERTBOXWIDTH = WWIDTH;
    NRECALERT.WTEXTSIZE = WSIZE;
    NRECALERT.WTEXTSEG = P.seg;
    NRECALERT.WTEXTOFS = P.ofs;
    NRECALERT.WALERTTYPE = ALERTTYPE;
    NRECALERT.WMESSAGENUMBER = ALERTNUM;
}

// Widens the box where its heading is longer than the text lines: both heading strings, the digits
// of the number and 4 further columns have to fit. It never narrows the box. Both indexes are
// checked before the tables are read.
void SETAPPWIDTH(std::uint16_t MESSAGE, std::uint16_t ALERTTYPE, std::uint16_t NUM) {
    if (MESSAGE > 2 || ALERTTYPE > 2) return;
    std::uint16_t WLEN = static_cast<std::uint16_t>(
        AS15ALERTTXT[ALERTTYPE].length() + AS15MESSAGETXT[MESSAGE].length() + DIGITS(NUM) + 4);
    if (WLEN > NRECALERT.WALERTBOXWIDTH) NRECALERT.WALERTBOXWIDTH = WLEN;
}

void SETAPPALERT1() {
    SETLINES(
        {"The source path contains more than", "354k of files.  Choose another", "source path."});
    FINISH(3, CONSTOPALERT, 1);
}

void SETAPPALERT2() {
    // The memory figure is taken at the moment the alert is built, so it shows what is free then
    // and not what was free when the shortage was found.
    SETLINES({"There is not enough memory for",
              (String("the source files.  Mem=") +
               NUMFMT::LZEROPAD(static_cast<std::int32_t>(platform::rtl::maxAvail()), 6))
                  .sv(),
              "", "Press any key..."});
    FINISH(4, CONSTOPALERT, 2);
}

// Question text and default key come from the same constant, so the letter shown is the one Enter
// gives. Any value of CHERASEDEFAULT other than 'N' counts as 'Y'.
void SETAPPALERT3() {
    // A folder's own files are kept unless the operator asks: its Enter is N.
    const std::uint8_t CHDEFAULT = CHERASEDEFAULT == 'N' ? 'N' : 'Y';
    SETLINES({"Disk is not empty...", CHDEFAULT == 'N' ? "Erase [Y/N]? N" : "Erase [Y/N]? Y"});
    SETYESNO("\x1bNYny", CHDEFAULT);
    SETCYCLEQUESTION(true);
    FINISH(2, CONCAUTIONALERT, 3);
}

void SETAPPALERT4() {
    SETLINES({"Source files found on destination...", "Overwrite [Y/N]? Y"});
    SETYESNO("NYny", 'Y');
    SETCYCLEQUESTION(true);
    FINISH(2, CONCAUTIONALERT, 4);
}

// An empty SAPPALERTSTR selects the four-line form; otherwise its text becomes the third line.
// Nothing here clears the string, so a caller that wants the short form has to empty it first.
void SETAPPALERT5() {
    if (SAPPALERTSTR.empty()) {
        SETLINES({"Not enough space on destination", "diskette for source files.", "",
                  "Press any key..."});
        FINISH(4, CONSTOPALERT, 5);
        return;
    }
    SETLINES({"Not enough space on destination", "diskette for source files.", SAPPALERTSTR.sv(),
              "", "Press any key..."});
    FINISH(5, CONSTOPALERT, 5);
}

void SETAPPALERT6() {
    SETLINES({"Disk not formatted or", "unknown media.", "", "Proceed with Format [Y/N]? Y"});
    // Escape is not among the keys here or at alert 4, unlike alerts 3, 17 and 20, so those two
    // are answered with Y, N or Enter.
    SETYESNO("NYny", 'Y');
    SETCYCLEQUESTION(true);
    FINISH(4, CONCAUTIONALERT, 6);
}

void SETAPPALERT8() {
    SETLINES({"All of source bytes not written - ", "may be bad diskette.", "", "Press any key,"});
    FINISH(4, CONNOTEALERT, 8);
}

void SETAPPALERT9() {
    SETLINES({"Not all parameters processed.", SAPPALERTSTR.sv(), "", "Press any key..."});
    FINISH(4, CONSTOPALERT, 9);
}

void SETAPPALERT10() {
    SETLINES({"Drive not ready... please close", "the drive door.", "",
              "Press any key... <Esc>=abort..."});
    // No consent is involved, so keys typed ahead are not dropped; any key still closes the alert,
    // as INITALERTS set it.
    SETCYCLEQUESTION(false);
    FINISH(4, CONSTOPALERT, 10);
}

void SETAPPALERT11() {
    SETLINES({"Insert diskette in destination drive...", "", "Press any key... <Esc>=abort..."});
    // Any key closes this one too, but typed-ahead keys are dropped, because going on leads to a
    // write on the inserted diskette.
    SETCYCLEQUESTION(true);
    FINISH(3, CONNOTEALERT, 11);
}

void SETAPPALERT12() {
    SETLINES({"Value conversion error.", "", "Press any key..."});
    FINISH(3, CONNOTEALERT, 12);
}

void SETAPPALERT13() {
    SETLINES({"NUMBER OUT OF RANGE:", "The number entered must be in",
              (String("the range of [") + SAPPALERTSTR + "].").sv(), "", "Press any key..."});
    FINISH(5, CONSTOPALERT, 13);
}

void SETAPPALERT14() {
    SETLINES({"Source not specified or", "doesn't exist.", "", "Press any key..."});
    FINISH(4, CONSTOPALERT, 14);
}

void SETAPPALERT15() {
    SETLINES({"Only drives A: or B: are supported.", "", "Press any key..."});
    FINISH(3, CONSTOPALERT, 15);
}

void SETAPPALERT16() {
    SETLINES({"Format not specified or", "doesn't exist.", "", "Press any key..."});
    FINISH(4, CONSTOPALERT, 16);
}

// The one yes/no question that does not call SETCYCLEQUESTION, so FSTOPCLOSES keeps its initial
// value here.
void SETAPPALERT17() {
    SETLINES({"SHELL TO DOS:", "Are you sure [Y/N]? N"});
    SETYESNO("\x1bNYny", 'N');
    FINISH(2, CONCAUTIONALERT, 17);
}

void SETAPPALERT18() {
    SETLINES({"Disk is write-protected.", "", "Press any key..."});
    FINISH(3, CONSTOPALERT, 18);
}

void SETAPPALERT19() {
    SETLINES({"Format failed!", "", "Press any key..."});
    FINISH(3, CONSTOPALERT, 19);
}

void SETAPPALERT20() {
    SETLINES({(String("This diskette already holds copy ") + SAPPALERTSTR + ".").sv(),
              "Write it again [Y/N]? N"});
    SETYESNO("\x1bNYny", 'N');
    SETCYCLEQUESTION(true);
    FINISH(2, CONCAUTIONALERT, 20);
}

void SETAPPALERT21() {
    SETLINES({(String("Not a removable drive: ") + SAPPALERTSTR).sv(),
              "A fixed disk is not written as a", "diskette (--allow-fixed-disks).", "",
              "Press any key..."});
    FINISH(5, CONSTOPALERT, 21);
}

void SETAPPALERT22() {
    SETLINES({(String("The source ") + SAPPALERTSTR + " is damaged:").sv(),
              "files share clusters, chains break off", "or two have one name.  Repair it first.",
              "", "Press any key..."});
    FINISH(5, CONSTOPALERT, 22);
}

void SETAPPALERT23() {
    SETLINES({"This copy cannot be numbered:", SAPPALERTSTR.sv(), "", "Press any key..."});
    FINISH(4, CONSTOPALERT, 23);
}

void SETAPPALERT24() {
    SETLINES({"The copy log cannot be written:", SAPPALERTSTR.sv(), "The copies go on without it.",
              "", "Press any key..."});
    FINISH(5, CONNOTEALERT, 24);
}

void SETAPPALERT25() {
    SETLINES({"No number is left for a new image:", (String("every ") + SAPPALERTSTR).sv(),
              "of the series is there.", "", "Press any key..."});
    FINISH(5, CONSTOPALERT, 25);
}

void SETAPPALERT26() {
    // The cut is made on a copy, so SAPPALERTSTR still holds the full path afterwards.
    String SPATH = SAPPALERTSTR;
    CUTTOFIT(SPATH);
    SETLINES({"The destination folder is not there:", SPATH.sv(), "", "Press any key..."});
    FINISH(4, CONSTOPALERT, 26);
}

// The number displayed comes from SAPPALERTSTR: "21" gives 21, and text that is not a number gives
// 0. CONDOSMESSAGE makes FINISH measure the heading of the DOS class instead of the application
// one.
void SETDOSALERT0() {
    SETLINES({"Unknown I/O error found.", "", "Press any key..."});
    FINISH(3, CONSTOPALERT, WVALUE(SAPPALERTSTR), CONDOSMESSAGE);
}

void SHOWALERT(std::uint16_t ALERTTYPE, std::uint16_t ALERTNUM) {
    using ENTRY = void (*)();
    // The position in the table is the alert number. The null entries at 0 and 7 hold the places
    // of unused numbers; removing one would shift every later alert.
    static constexpr ENTRY AAPPENTRY[] = {
        nullptr,       SETAPPALERT1,  SETAPPALERT2,  SETAPPALERT3,  SETAPPALERT4,  SETAPPALERT5,
        SETAPPALERT6,  nullptr,       SETAPPALERT8,  SETAPPALERT9,  SETAPPALERT10, SETAPPALERT11,
        SETAPPALERT12, SETAPPALERT13, SETAPPALERT14, SETAPPALERT15, SETAPPALERT16, SETAPPALERT17,
        SETAPPALERT18, SETAPPALERT19, SETAPPALERT20, SETAPPALERT21, SETAPPALERT22, SETAPPALERT23,
        SETAPPALERT24, SETAPPALERT25, SETAPPALERT26};
    constexpr std::uint16_t WENTRIES = sizeof AAPPENTRY / sizeof AAPPENTRY[0];
    // Starting from the initial request drops the keys, default and flags that the previous alert
    // set.
    NRECALERT = ORGRECALERT;
    switch (ALERTTYPE) {
    case 0: NRECALERT.WMESSAGETYPE = CONSYSMESSAGE; break;
    case 1:
        if (ALERTNUM == 0) SETDOSALERT0();
        NRECALERT.WMESSAGETYPE = CONDOSMESSAGE;
        break;
    case 2:
        if (ALERTNUM < WENTRIES && AAPPENTRY[ALERTNUM]) AAPPENTRY[ALERTNUM]();
        NRECALERT.WMESSAGETYPE = CONAPPMESSAGE;
        break;
    default: break;
    }
    // Must follow the switch, since the entry itself sets FSTOPCLOSES through SETCYCLEQUESTION. A
    // copy-cycle question therefore does not report work even while FCOPYCYCLE is set.
    NRECALERT.FREPORTSWORK = FCOPYCYCLE && !NRECALERT.FSTOPCLOSES;
    DOALERT(NRECALERT);
}

void INITALERTS(bool MONO) {
    ORGRECALERT = RECALERTINTERFACE{};
    if (MONO) {
        WALERTPAGE = 0;
        // The colours are overwritten in the shared table for all classes and types; a later call
        // with MONO false does not bring the former ones back.
        for (auto& CLASS : ARECALERTSETTING) {
            for (auto& S : CLASS) {
                S.BBOXBORDERCOLOR = 0x70;
                S.BNUMMESSAGECOLOR = 0x0F;
                S.BICONCOLOR = 0x0F;
                S.BICONBACKGROUND = 0x70;
                S.BTEXTCOLOR = 0x07;
            }
        }
    }
    platform::pc::FarPtr P = TEXTBLOCK();
    ORGRECALERT.WMESSAGETYPE = CONAPPMESSAGE;
    ORGRECALERT.WALERTTYPE = CONNOTEALERT;
    ORGRECALERT.WTEXTSEG = P.seg;
    ORGRECALERT.WTEXTOFS = P.ofs;
    ORGRECALERT.FSHOWALERTNUM = true;
    ORGRECALERT.FEXITNOWAIT = false;
    // Any key closes an alert unless its entry calls SETYESNO, which switches to a fixed key set.
    ORGRECALERT.FACCEPTANYKEY = true;
    ORGRECALERT.CHSETOKKEYS.clear();
    ORGRECALERT.CDEFAULTKEY = 0;
}

} // namespace ALERTS0
