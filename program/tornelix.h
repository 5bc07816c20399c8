// TORNELIX, the main program: the settings, the start-up of every module in
// its order, the menu loop and the end.
#pragma once

namespace TORNELIX {

// The program itself: start-up, the interactive phase, shut-down. Ends by halt.
[[noreturn]] void MAIN();

} // namespace TORNELIX
