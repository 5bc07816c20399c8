// Running another program: the heap parked, the private environment with the
// shell level handed to the child, the screen saved and cleared, the memory
// block shrunk; afterwards every step undone in reverse order.
#include "shell/envir.h"
#include "shell/heapinit.h"
#include "shell/shell.h"

#include "platform/dos/dos.h"
#include "platform/pc/memory.h"

namespace SHELL {

using namespace platform;

void SHELLTO(const String& SPROGRAMNAME, const String& SCOMMANDLINE, const String& HEAPNAME) {
    FSAVECURSORON = DIRVIDEO::CURSORISON;
    // The built-in formatter (run for every image of a series) takes none of
    // the memory: the heap stays in it, with no parking files and no notices.
    const bool FPARK = !dos::needsNoMemory(SPROGRAMNAME.sv());
    if (FPARK) WRITEHEAPTOSYSTEMDIR(HEAPNAME);
    // The run-time's interrupt vectors are the terminal here: the platform's exec
    // hands it to the child and takes it back around the run itself.
    SETSHELLLEVEL();
    if (WENVIRERROR != 0) {
        // nothing runs, so nothing may stay parked either
        DISCARDPARKING(HEAPNAME);
        return;
    }
    pc::FarPtr envWord(ENVIR::WCURPSP, 0x2C);
    pc::mem().setWord(envWord, WNEWENVIRSEG);
    CLEARFOREXEC();
    // without a whole parking the heap must stay where it is, in memory
    bool parked = FPARK && FHEAPPARKED;
    if (parked) HEAPINIT::ADJUSTMEMDOWN();
    dos::exec(SPROGRAMNAME.sv(), SCOMMANDLINE.sv());
    if (parked) HEAPINIT::ADJUSTMEMUP();
    pc::mem().setWord(envWord, ENVIR::WENVIRSEG);
    RESTOREFROMEXEC();
    if (FPARK) READHEAPFROMSYSTEMDIR(HEAPNAME);
}

void SHELLTODOS(const String& SPROMPTSTRING, const String& HEAPNAME) {
    String comspec = ENVIR::SENVIRSTRING("COMSPEC");
    std::size_t eq = platform::pos('=', comspec);
    String program = eq == 0 ? String() : copy(comspec, eq + 1, 255);
    SETENVIRSTRING("PROMPT=" + SPROMPTSTRING);
    if (WENVIRERROR != 0) return;
    SHELLTO(program, "", HEAPNAME);
}

} // namespace SHELL
