// The copy engine: the source image on the heap, preparing a destination
// diskette, writing one copy, the copy cycle of GO and the status line.
//
// For the setting commands: when the source command changes SSOURCEPATH to
// another directory, call DISCARDSOURCE() so that the next GO loads the new
// source. GO also notices a changed path by itself, but releasing at once gives
// the memory back before anything else is allocated.
#pragma once

#include "platform/dos/dos.h"
#include "platform/pc/memory.h"
#include "platform/pstring.h"

#include <cstdint>

namespace TORNELIX {

using platform::String;
using platform::pc::FarPtr;

constexpr std::int32_t CONMAXSOURCEBYTES = 362496; // 354k
constexpr std::uint16_t CONCHUNKSIZE = 1024;

#pragma pack(push, 1)
// A far reference as a field of a packed record: FarPtr's four bytes, offset
// then segment, without its initialisers and with byte alignment, so that it
// may stand at any offset.
struct FARREF {
    std::uint16_t OFS;
    std::uint16_t SEG;
    FarPtr ptr() const { return FarPtr(SEG, OFS); }
    static FARREF of(FarPtr p) { return FARREF{p.ofs, p.seg}; }
};

struct RECMEMARRAY {
    FARREF PNEXTMEM;
    std::uint8_t WBUFFER[CONCHUNKSIZE];
    std::uint16_t WSIZE;
};

struct RECFILEDAT {
    platform::dos::SearchRec S;
    FARREF PMEMREC;
    FARREF PNEXTREC;
    // The host's long name of the file (its UTF-8 bytes, length first, never
    // shown), nil when its 8.3 name is all of it.
    FARREF PLONGNAME;
};
#pragma pack(pop)
static_assert(sizeof(FARREF) == 4 && alignof(FARREF) == 1);
static_assert(sizeof(RECMEMARRAY) == 1030);
static_assert(sizeof(RECFILEDAT) == 55);

// Far addresses of the fields, for the block transfers and the links.
constexpr std::uint16_t OFSWBUFFER = 4;
constexpr std::uint16_t OFSWSIZE = 4 + CONCHUNKSIZE;

// Working references shared by the copy-engine procedures.
inline FarPtr P;        // current file record
inline FarPtr PSUCCREC; // the record being added
inline FarPtr PN;       // the chunk being added, or written
inline FarPtr PSUCCMEM; // the chunk being filled

// The source path the image in memory was read from.
inline String SIMAGEPATH;

// The alert for a DOS error met on the destination: alert 18 for a
// write-protected diskette, otherwise the DOS alert with the number.
void showIoError(std::uint16_t err);
// When drive n refused its device as a fixed disk: alert 21 naming it, and true.
bool REFUSEDASFIXEDDISK(std::uint8_t drive);
// The drive number of a path's drive letter, DOS's 0 (the current drive)
// without one.
std::uint8_t BDRIVEOF(const String& path);

// What the steps of the copy cycle leave in WERROR besides 0 and the DOS error
// they met (platform/dos/errors.h): numbers no DOS error has, one for each
// outcome, its alert shown.
constexpr std::uint16_t CONERRTOOLARGE = 0x100;   // the source is over the limit (alert 1)
constexpr std::uint16_t CONERRNOSOURCE = 0x101;   // no source, or a missing one (alert 14)
constexpr std::uint16_t CONERRREFUSED = 0x102;    // the diskette is refused, or its format failed
constexpr std::uint16_t CONERRNOTWRITTEN = 0x103; // the diskette does not hold the copy (alert 8)

// --- source image ---
void CLEARSOURCEWINDOW();
// WERROR: 0 loaded; CONERRTOOLARGE; ERR_NOT_ENOUGH_MEMORY (alert 2);
// CONERRNOSOURCE; otherwise the DOS error that stopped the scan or the load
// (DOS alert 0). Nothing stays allocated unless 0.
void LOADSOURCE(std::uint16_t& WERROR);
void DOSOURCEDIR(std::uint16_t& WERROR);
// The long name a record carries; empty for none.
String SLONGNAME(const RECFILEDAT& rec);
// Frees every block of the image, so that the heap is as it was before the
// load (at PORG after the start-up), and forgets the image.
void DISCARDSOURCE();

// --- destination preparation ---
void CLEARDESTWINDOW();
// The DOS drive number of SDESTPATH: 1 for A:, 0 (the current drive) when it
// names none, 0FFh when what stands before its colon is no drive letter.
std::uint8_t BDESTDRIVE();
// The directory entries the image takes on a diskette: one per file and
// those of its long name.
std::int32_t LENTRIESNEEDED();
// 0: write the copy now; otherwise the diskette is refused (alert shown):
// CONERRREFUSED, or the DOS error met.
void DODESTDIR(std::uint16_t& WERROR);
// 0: formatted and writable; the DOS error of the run; CONERRREFUSED when
// the format program failed or left the diskette unreadable; 150
// write-protected (alert 18 shown).
void FORMATDISK(std::uint16_t& WERROR);
// 0: erased; otherwise the DOS error that stopped it (alert shown). A diskette
// loses every entry but its label, subfolders with all they hold included; a
// folder destination (a fixed disk) only its plain files, and none of them
// when one is read-only.
void ERASEDEST(std::uint16_t& WERROR);

// --- writing one copy ---
// What the last WRITESOURCE put on the diskette, for the copy log: the files
// written whole and their bytes, and whether reading the copy back found it
// different.
inline std::uint16_t WFILESWRITTEN = 0;
inline std::int32_t LBYTESWRITTEN = 0;
inline bool FVERIFYFAILED = false;
// 0 every file written; 150 write-protected (alert 18); CONERRNOTWRITTEN
// (alert 8); otherwise the DOS error of a creation or of the date stamp.
void WRITESOURCE(std::uint16_t& WERROR);

// --- copy cycle and status line ---
// The diskette the last copy was written to, as it was right after that copy,
// and the number of that copy: the same diskette back in the drive is asked
// about (alert 20) before it is written again.
inline bool FLASTCOPYKNOWN = false;
inline platform::dos::MediumIdentity RECLASTCOPYDISK;
inline std::uint16_t WLASTCOPY = 0;
// Ctrl+C or Ctrl+Break at a question of the copy cycle (DODESTDIR then
// refuses the diskette untouched): the cycle ends.
inline bool FSTOPCOPIES = false;
void GOCOMPANION();
void DRAWSOURCELINE();
void DRAWCOPY();

// --- a numbered series of images as the destination ---
// The destination drive is a series (the platform says so): every copy goes
// into a new image, one after the other without a prompt.
bool FSERIESDEST();
// Set while DODESTDIR prepares the image the series has just made: nothing is
// on it to lose, so it is formatted without the question.
inline bool FNEWIMAGE = false;
// The name of that image, shown in the destination window while it is written.
inline String SIMAGENAME;
// Makes the next image at the size the format parameters give; false when it
// cannot be made (its alert shown: 8 for a full host disk).
bool NEWSERIESIMAGE();
// Removes the image of a copy that did not finish.
void DROPSERIESIMAGE();
// Set from an image's making until its copy counts: a run that ends by a
// signal meanwhile takes the image away too.
inline bool FSERIESIMAGEOPEN = false;
// Between two images: Esc, Ctrl+C or Ctrl+Break typed meanwhile ends the
// copies; every other key typed is dropped.
bool FSTOPBETWEENIMAGES();
// The bytes of the diskette the format parameters ask for (/F:720), 1.44 MB
// without a size.
std::int32_t LFORMATBYTES();

} // namespace TORNELIX
