#include "program/tornelix.h"

#include "platform/rtl/console.h"
#include "platform/rtl/system.h"

namespace TORNELIX {

using namespace platform;

void MAIN() {
    // 25: the console window back to the whole screen, cleared
    rtl::console::window(1, 1, 80, 25);
    rtl::console::clrScr();
    // 26: exit code 0; the exit procedures run
    rtl::halt(0);
}

} // namespace TORNELIX
