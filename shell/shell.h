// Shell: runs another program (the FORMAT program, the command interpreter)
// from inside the application and brings the application back as it was: the
// private environment copy handed to the child, the heap parked in two files
// while the child has the memory, the screen saved and restored.
#pragma once

#include "dirvideo/dirvideo.h"
#include "platform/pc/memory.h"
#include "platform/pstring.h"
#include "sysio/alert.h"

#include <cstdint>

namespace SHELL {

using platform::Str;
using platform::String;
using platform::pc::FarPtr;

// --- the private environment copy ---
constexpr std::uint16_t CONENVIRSIZE = 1024;
// Room the start-up keeps free when it copies the inherited environment, so
// that SHELLLEVEL and the command interpreter's PROMPT can always be set.
constexpr std::uint16_t CONENVIRRESERVE = 64;

inline FarPtr ACHNEWENVIRONMENT;
inline FarPtr ACHSECONDENVIR;
inline std::uint16_t WNEWENVIRSEG = 0;
inline std::uint16_t WNEWENVIROFS = 0;
inline std::uint16_t WNEWENVIRSIZE = 0;
inline std::uint16_t WNEW2SEG = 0;
inline std::uint16_t WNEW2OFS = 0;
inline std::uint16_t WENVIRERROR = 0;

void SETENVIRSTRING(const String& SSTRINGTOSET);
std::uint16_t WENVIRONMENTSIZELEFT();

// steps of the start-up
void INITNEWENVIRONMENT(); // the private copy: its place, then the inherited entries
void PUTNEWENVIRONPARAGRAPHBOUNDS();
void MOVEORGENVIRONMENTTONEW();
void INITPROGRAMPATH();

// --- shell level ---
inline std::uint16_t WSHELLLEVEL = 0;
void GETSHELLLEVEL();
void SETSHELLLEVEL();

// --- heap parking ---
constexpr std::uint16_t BLOCKSIZE = 4096;

inline FarPtr ORGHEAPORG;
inline FarPtr ORGHEAPPTR;
inline FarPtr ORGFREEPTR;
inline FarPtr HEAP;
inline std::uint16_t HEAPBLOCKCOUNT = 0;
inline std::uint16_t FREEBLOCKSIZE = 0;
inline std::uint16_t HEAPIOERR = 0;
// Both files were written whole: the memory may be given up and read back.
inline bool FHEAPPARKED = false;
// Registers the exit procedure that removes parking files a run left behind
// (the program ended, by a signal say, before they were read back).
void INSTALLPARKINGEXIT();
// Removes the parking files a run that is gone left in the state folder (one
// killed while another program ran); a run parked there now keeps its own.
void REMOVESTALEPARKING();
inline bool FSHOWSHELLALERT = false;
inline SYSIO::RECALERTINTERFACE SAVEHEAPALERT;
inline SYSIO::RECALERTINTERFACE READHEAPALERT;
inline SYSIO::RECALERTINTERFACE LOSTHEAPALERT;
inline String SSAVEHEAPTEXT;
inline String SREADHEAPTEXT;
inline String SLOSTHEAPTEXT;

void INITSHELLALERTS();
// Parks the heap in the state folder (dos::stateDirectory) as HEAPNAME +
// ".H$$" (and ".F$$" for the free list). A failed parking, or no state
// folder, removes what it wrote and leaves FHEAPPARKED false.
void WRITEHEAPTOSYSTEMDIR(const String& HEAPNAME);
// Reads the parked heap back and deletes both files. Files that are missing or
// of the wrong size, or a failed read, end the program with exit code 1 after
// an alert: its menus and source image are gone.
void READHEAPFROMSYSTEMDIR(const String& HEAPNAME);
// Removes the parking files of a run that did not start; the heap never left.
void DISCARDPARKING(const String& HEAPNAME);

// --- running a program ---
// Runs SPROGRAMNAME (drive, directory and extension; not searched along PATH)
// with SCOMMANDLINE as its whole tail; HEAPNAME is the stem of the parking
// files in the program's directory. The result is DOSERROR.
void SHELLTO(const String& SPROGRAMNAME, const String& SCOMMANDLINE, const String& HEAPNAME);
// Runs the command interpreter named by COMSPEC with PROMPT set to SPROMPTSTRING.
void SHELLTODOS(const String& SPROMPTSTRING, const String& HEAPNAME);

inline bool FSAVECURSORON = false;
inline DIRVIDEO::SCRBUFF SHELLSCRBUFF = {};
inline std::uint16_t SHELLACTIVEPAGE = 0;
inline DIRVIDEO::SCRBUFF SHELLSAVEBUFF = {};
inline DIRVIDEO::DISPBOXTYPE SHELLDISPREC = {};
inline std::uint16_t SAVEWINDMIN = 0;
inline std::uint16_t SAVEWINDMAX = 0;
inline DIRVIDEO::CURSDAT CURSORLOCATION = {};

void CLEARFOREXEC();
void RESTOREFROMEXEC();

// The unit's start-up: the private environment copy, the inherited shell
// level, the program's directory, the parking notices.
void INIT();

} // namespace SHELL
