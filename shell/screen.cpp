// The screen around a program run: the child gets a cleared page 0 with the
// cursor as the program found it at start-up; afterwards everything is put back.
#include "shell/shell.h"

#include "platform/rtl/console.h"
#include "sysio/sysio.h"

namespace SHELL {

using namespace DIRVIDEO;
namespace console = platform::rtl::console;

void CLEARFOREXEC() {
    MOVESCREEN0(FROMPAGE, BASEOFSCREEN, ACTIVEPAGE, SHELLSCRBUFF, 2000, console::CheckSnow);
    SHELLACTIVEPAGE = ACTIVEPAGE;
    SHELLSAVEBUFF = SCREENBUFFER;
    SHELLDISPREC = DISPBOXREC;
    SAVEWINDMIN = console::WindMin;
    SAVEWINDMAX = console::WindMax;
    std::uint16_t row = 1, col = 1;
    WHEREXY(row, col);
    LOCATEXY(row, col);
    CURSORLOCATION = CURSOR[ACTIVEPAGE];

    ACTIVEPAGE = 0;
    CLEARPAGE(0);
    DISPLAYPAGE(0);
    LOCATEXY(1, 1);
    SETCURSOR(ORGCURSORSIZE);
    SETBORDER(ORGBORDERCOLOR);
    CURSORON();
}

void RESTOREFROMEXEC() {
    CURSOROFF();
    console::WindMin = SAVEWINDMIN;
    console::WindMax = SAVEWINDMAX;
    ACTIVEPAGE = SHELLACTIVEPAGE;
    SETBORDER(SYSIO::RECMAINSCREEN.BBORDERATTR);
    MOVESCREEN0(TOPAGE, BASEOFSCREEN, ACTIVEPAGE, SHELLSCRBUFF, 2000, console::CheckSnow);
    SCREENBUFFER = SHELLSAVEBUFF;
    DISPBOXREC = SHELLDISPREC;
    CURSOR[ACTIVEPAGE] = CURSORLOCATION;
    LOCATEXY(CURSORLOCATION.ROW, CURSORLOCATION.COL);
    // the shape shows the cursor; it counts as on only when it was on before
    SETCURSOR(PROGRAMCURSORSIZE);
    if (FSAVECURSORON) CURSORON();
    DISPLAYPAGE(ACTIVEPAGE);
    SYSIO::FORCEUPDATE();
}

} // namespace SHELL
