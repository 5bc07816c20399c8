// The two notices shown while the heap is written and read back, and the alert
// for a heap that could not be read back; and the unit's start-up.
#include "shell/shell.h"

#include "platform/rtl/system.h"

namespace SHELL {

using namespace platform;

namespace {

constexpr std::uint8_t CHLINEFEED = 10;

// A request whose text lies in the program's data, where the engine reads it.
void BUILDNOTICE(SYSIO::RECALERTINTERFACE& REC, String& STEXT, const char* BLOCKNAME,
                 std::string_view TEXT, std::uint16_t NUMBER, std::uint16_t TYPE) {
    STEXT = TEXT;
    pc::FarPtr at = rtl::dataBlock(BLOCKNAME, 256);
    pc::mem().write(at, STEXT.data, STEXT.length());
    REC = SYSIO::RECALERTINTERFACE{};
    REC.WMESSAGENUMBER = NUMBER;
    REC.WMESSAGETYPE = SYSIO::CONSYSMESSAGE;
    REC.WALERTTYPE = TYPE;
    std::uint16_t lines = 0, width = 0, run = 0;
    for (std::size_t i = 0; i < STEXT.length(); ++i) {
        if (STEXT[i] == CHLINEFEED) {
            ++lines;
            if (run > width) width = run;
            run = 0;
        } else {
            ++run;
        }
    }
    REC.WALERTBOXWIDTH = width;
    REC.WALERTNUMLINES = lines;
    REC.WTEXTSIZE = static_cast<std::uint16_t>(STEXT.length());
    REC.WTEXTSEG = at.seg;
    REC.WTEXTOFS = at.ofs;
    REC.FSHOWALERTNUM = false;
    REC.FEXITNOWAIT = true;
    REC.FACCEPTANYKEY = true;
}

} // namespace

void INITSHELLALERTS() {
    BUILDNOTICE(SAVEHEAPALERT, SSAVEHEAPTEXT, "SHELL.SSAVEHEAPTEXT",
                "Please wait... writing heap...\n", 3, SYSIO::CONNOTEALERT);
    BUILDNOTICE(READHEAPALERT, SREADHEAPTEXT, "SHELL.SREADHEAPTEXT",
                "Please wait... restoring heap...\n", 4, SYSIO::CONNOTEALERT);
    BUILDNOTICE(LOSTHEAPALERT, SLOSTHEAPTEXT, "SHELL.SLOSTHEAPTEXT",
                "The program's memory could not be restored\n"
                "from its parking files. Tornelix must end.\n",
                5, SYSIO::CONSTOPALERT);
    LOSTHEAPALERT.FEXITNOWAIT = false;
}

void INIT() {
    INITNEWENVIRONMENT();
    GETSHELLLEVEL();
    INITPROGRAMPATH();
    FSHOWSHELLALERT = true;
    INITSHELLALERTS();
    INSTALLPARKINGEXIT();
    REMOVESTALEPARKING();
}

} // namespace SHELL
