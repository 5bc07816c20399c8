/*
 * Brings the program up, runs the menu and ends with a summary of the copies. MAIN starts the
 * modules, sets defaults, lets the command line change them, then hands control to the menu. A
 * normal end and an early halt both reach SHOWSUMMARY, which a flag limits to one showing.
 */
#include "program/tornelix.h"

#include "alerts/alerts0.h"
#include "dirvideo/dirvideo.h"
#include "lineinp/lineinp.h"
#include "menumgr/menumgr.h"
#include "platform/rtl/console.h"
#include "platform/rtl/heap.h"
#include "platform/rtl/system.h"
#include "program/copyengine.h"
#include "program/copylog.h"
#include "program/newinit.h"
#include "program/parseparms.h"
#include "program/serialnum.h"
#include "program/settings.h"
#include "shell/envir.h"
#include "shell/heapinit.h"
#include "shell/shell.h"
#include "sysio/sysio.h"
#include "util/fileio.h"

namespace TORNELIX {

using namespace platform;

void INITSETTINGS() {
    SSOURCEPATH = SCURRENTDIR();
    SDESTPATH = "A:";
    WCOPY = 0;
    WNUMCOPIES = 9999;
    SFORMATCOMPATH = FILEIO::SFULLFILENAME("FORMAT");
    SFORMATCOMPARMS = "A:";
    SSERIALNUMFILENAME = "";
    WINCREMENT = 1;
    LSERIALNUMSTART = 0;
    LSERIALNUMPOSN = 0;
    FDOFIRSTALERT = false;
    FFORCEFORMAT = false;
    FOVERWRITEDEST = false;
    FERASEDEST = false;
    FVERIFYCOPY = false;
    FSERIALBINARY = false;
    SLABELTEXT = "";
    INITCOPYLOG();
    FSHORTNAMES = false;
    dos::allowFixedDisks(false);
    PFIRST = pc::FarPtr();
    LTOTALNEEDED = 0;
}

namespace {

platform::rtl::Proc SUMMARYEXITSAVE = nullptr;
bool FSUMMARYSHOWN = false;

void SHOWSUMMARY() {
    if (FSUMMARYSHOWN) return;
    // Set before the output, so the exit procedure that halt triggers after a normal end finds it
    // true and returns.
    FSUMMARYSHOWN = true;
    rtl::console::window(1, 1, 80, 25);
    rtl::console::clrScr();
    rtl::console::endScreen();
    WRITESUMMARY();
}

// A run ended by a signal has written copies too: it says so on its way out.
void SUMMARYEXITPROC() {
    // Relinks the earlier exit procedure first, so the rest of the chain still runs after this
    // one.
    platform::rtl::ExitProc = SUMMARYEXITSAVE;
    if (FSERIESIMAGEOPEN) DROPSERIESIMAGE();
    SHOWSUMMARY();
}

} // namespace

void MAIN() {
    // the run-time's own start-up has run in main()
    HEAPINIT::INIT();
    FILEIO::INIT();
    DIRVIDEO::INIT();
    ENVIR::INIT();
    SYSIO::INIT();
    // Needs ENVIR::INIT done: it copies the environment found there.
    SHELL::INIT();
    MENUMGR::INIT();
    LINEINP::INIT();
    SUMMARYEXITSAVE = platform::rtl::ExitProc;
    // Hooked after SHELL::INIT, so the summary comes before the parking files are removed.
    platform::rtl::ExitProc = SUMMARYEXITPROC;

    // Must precede PARSEPARMS, or the defaults would overwrite the user's switches.
    INITSETTINGS();
    if (rtl::paramCount() >= 1) PARSEPARMS();
    NEWINIT();
    rtl::mark(PORG);
    if (FDOFIRSTALERT) {
        ALERTS0::CUTTOFIT(ALERTS0::SAPPALERTSTR);
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT9_PARAMETERS);
    }
    MENUMGR::DOMENU();

    SHOWSUMMARY();
    rtl::halt(0);
}

} // namespace TORNELIX
