// The run-time's console window: a rectangle of page 0 with clear, 1-based
// cursor positioning inside it, colours, and writes that scroll inside it.
// Before the screen is set up (the display back end has not started), console
// output is plain standard output.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform::rtl::console {

// As the run-time keeps them: low byte column, high byte row, both 0-based.
inline std::uint16_t WindMin = 0;
inline std::uint16_t WindMax = (24 << 8) | 79;
inline std::uint8_t TextAttr = 0x07;
inline bool CheckSnow = false;
inline bool CheckBreak = true;

void reset();                                // whole screen, light grey on black
void window(int x1, int y1, int x2, int y2); // columns and rows, 1-based; ignored when invalid
void clrScr();
void clrEol();
void gotoXY(int x, int y); // inside the window, 1-based
int whereX();
int whereY();
void textColor(int c);
void textBackground(int c);

void write(std::string_view cp437);
void writeLn(std::string_view cp437 = {});

// Reads one key as the run-time does: an extended key gives 0, then its scan code.
std::uint8_t readKey();
bool keyPressed();

// Standard input is a terminal a key can be read from (on the headless back
// end: a step of its script is left to type one).
bool inputIsTerminal();
// Standard input and standard output are both terminals on the host.
bool hostIsTerminal();
// One key, as readKey reads it; before the screen is set up it is read from the
// terminal directly, so that what was written to standard output stays in view.
void waitAnyKey();
// Back to column 1 of the current row; on plain standard output the line is
// cleared on a terminal and ended elsewhere.
void lineStart();

// The program is done with the screen: the back end puts the terminal back now,
// and what the console writes from here on is plain standard output, left on
// the terminal after the program.
void endScreen();

// Where plain standard output goes (tests capture it); text is UTF-8.
void setStdoutSink(std::function<void(std::string_view)> sink);
void flushStdout();

} // namespace platform::rtl::console
