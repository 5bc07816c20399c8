// Serial numbers: the number of each copy, stamped into the serial-number file
// as the copy is written (the image in memory stays as it was read), its
// numbered volume label and the boot sector's volume serial number. Everything
// that numbers a copy asks here, so that the file, the label, the log and the
// summary always agree.
#pragma once

#include "platform/pc/memory.h"
#include "platform/pstring.h"

#include <cstdint>
#include <string>

namespace TORNELIX {

using platform::String;

// --serial-binary: the number goes in as 4 bytes, low byte first, instead of
// replacing the digits at the position.
inline bool FSERIALBINARY = false;
// --label: the volume label of every copy, its run of '#' numbered; empty for
// none.
inline String SLABELTEXT;

// The largest serial number: the setting's own range, and what the binary form
// and the boot sector's 32-bit field can hold.
constexpr std::int64_t CONMAXSERIAL = 2147483647;

// A serial-number file is set: every copy is numbered.
bool FSERIALSON();
// The serial number of copy WCOPYNUM: start + (WCOPYNUM - 1) x increment.
std::int64_t LSERIALOFCOPY(std::uint16_t WCOPYNUM);
// The number a copy's label carries: its serial number, or its copy number
// when serials are off.
std::int64_t LLABELNUMBEROF(std::uint16_t WCOPYNUM);
// The label text of copy WCOPYNUM (empty without --label): the first run of
// '#' replaced by its number, zero-padded to the run's width, upper case.
String SLABELOFCOPY(std::uint16_t WCOPYNUM);
// Why TEXT cannot be the label of copy WCOPYNUM (over 11 characters once
// numbered, a character DOS refuses); empty when it can.
String SLABELPROBLEM(const String& TEXT, std::uint16_t WCOPYNUM);

// Checks, before copy WCOPYNUM touches a diskette, that it can be numbered:
// the file is among the source files, the position lies inside it, digits
// stand there (or 4 bytes for the binary form), the serial is not negative
// and fits them, the numbered label is one DOS takes. False with alert 23
// shown, naming the problem. Also prepares the bytes the stamp writes.
bool FCOPYNUMBERABLE(std::uint16_t WCOPYNUM);

// The record of the serial-number file in the image, as the last check found
// it (nil when serials are off), and the bytes its copy gets at LSERIALNUMPOSN.
inline platform::pc::FarPtr PSERIALREC;
// Lays the stamp over the part of the file that starts at LOFFSET, WSIZE bytes
// in BUF: the bytes of one chunk about to be written or compared.
void STAMPCHUNK(platform::pc::FarPtr REC, std::int32_t LOFFSET, std::uint8_t* BUF,
                std::uint16_t WSIZE);

// Writes copy WCOPYNUM's number onto the diskette in the destination drive,
// after its files and before its sync: the label into the root and the boot
// sector, the serial number into the boot sector's volume serial. A folder
// destination has neither. False with the alert shown and WERROR set.
bool FNUMBERDISKETTE(std::uint16_t WCOPYNUM, std::uint16_t& WERROR);
// Read back after the sync: the boot sector holds what FNUMBERDISKETTE wrote.
bool FNUMBERREADSBACK();

// A finished run asked for again starts at copy 1: the start moves on past the
// serials given, so no number is given twice. False (alert 23 shown) when the
// next serial would be over the largest.
bool FADVANCESERIALSTART();

// The serial number as FAT tools show a volume serial: "0000-03E8".
String SVOLUMESERIAL(std::uint32_t LSERIAL);

} // namespace TORNELIX
