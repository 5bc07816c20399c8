// The application's screen kind, frame, menus and start-up screen.
#pragma once

namespace TORNELIX {

// Builds the menus and draws the start-up screen; ends the program (exit code
// 0) when there was no memory for the menu table.
void NEWINIT();

} // namespace TORNELIX
