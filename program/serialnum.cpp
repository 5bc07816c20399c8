/*
 * Works out the number of each copy and puts it into the serial-number file's bytes, the volume
 * label and the boot sector. FCOPYNUMBERABLE must run first for each copy, with the source image
 * loaded: it finds the file's record and builds the stamp, which STAMPCHUNK then lays over
 * outgoing chunks, leaving the image untouched. FNUMBERDISKETTE writes the label and volume serial
 * and keeps what it wrote for FNUMBERREADSBACK to compare. Every number comes from LSERIALOFCOPY,
 * and FADVANCESERIALSTART moves its start on between runs.
 */
#include "program/serialnum.h"

#include "alerts/alerts0.h"
#include "platform/dos/dos.h"
#include "program/copyengine.h"
#include "program/settings.h"
#include "util/numfmt.h"
#include "util/utility0.h"

#include <cstring>
#include <string>
#include <vector>

namespace TORNELIX {

using namespace platform;

namespace {

// The bytes the serial-number file gets at LSERIALNUMPOSN, as the last check
// made them.
std::vector<std::uint8_t> ASTAMP;

String SNUMBER(std::int64_t n) {
    return String(std::to_string(n));
}

String SOVERMAX(std::int64_t serial) {
    return "Serial number " + SNUMBER(serial) + " is over " + SNUMBER(CONMAXSERIAL) + ".";
}

// The name part of the serial-number setting as DOS writes it in a directory
// ("serial.dat" and "C:\X\SERIAL.DAT" both give "SERIAL.DAT"); empty when DOS
// would take no file of that name.
String SSERIALNAME() {
    const String name = UTILITY0::SLASTNAME(SSERIALNUMFILENAME);
    String full;
    // A wildcard could match several files, so it counts as no name here; fullPath brings the rest
    // to DOS form, because FINDSERIALREC compares names exactly.
    if (name.empty() || pos('*', name) || pos('?', name) || dos::fullPath(name.sv(), full) != 0)
        return "";
    return UTILITY0::SLASTNAME(full);
}

FarPtr FINDSERIALREC(const String& name) {
    for (FarPtr p = PFIRST; !p.isNil();) {
        RECFILEDAT rec = pc::mem().get<RECFILEDAT>(p);
        if (rec.S.name == name.sv()) return p;
        p = rec.PNEXTREC.ptr();
    }
    return pc::NIL;
}

// How many decimal digits stand in the file from LFROM on, as the image holds it.
std::size_t WDIGITRUN(FarPtr REC, std::int32_t LFROM) {
    // The count carries on across chunk borders: at is the offset in the whole file, not in the
    // chunk, so digits split between two chunks form one run. The first non-digit or the end of
    // the chain ends it.
    std::size_t run = 0;
    std::int64_t at = 0;
    for (FarPtr c = pc::mem().get<RECFILEDAT>(REC).PMEMREC.ptr(); !c.isNil();
         c = pc::mem().get<FarPtr>(c)) {
        std::uint16_t size = pc::mem().word(c.plus(OFSWSIZE));
        for (std::uint16_t i = 0; i < size; ++i, ++at) {
            if (at < LFROM) continue;
            std::uint8_t ch = pc::mem().byte(c.plus(OFSWBUFFER + i));
            if (ch < '0' || ch > '9') return run;
            ++run;
        }
    }
    return run;
}

// The result is false in every case, so a check can show its alert and give up in one return
// statement.
bool FREFUSED(const String& why) {
    ALERTS0::SAPPALERTSTR = why;
    ALERTS0::CUTTOFIT(ALERTS0::SAPPALERTSTR);
    ALERTS0::SHOWALERT(2, ALERTS0::ALERT23_NOTNUMBERED);
    return false;
}

// The stamp of copy WCOPYNUM into ASTAMP; false with the reason in why.
bool FMAKESTAMP(std::uint16_t WCOPYNUM, String& why) {
    const String name = SSERIALNAME();
    // The pointer leads into the loaded image, so it has to be looked up again after the image is
    // replaced.
    PSERIALREC = name.empty() ? pc::NIL : FINDSERIALREC(name);
    if (PSERIALREC.isNil()) {
        why = "No source file " + (name.empty() ? SSERIALNUMFILENAME : name) + ".";
        return false;
    }
    const std::int32_t size = pc::mem().get<RECFILEDAT>(PSERIALREC).S.size;
    const std::int32_t at = LSERIALNUMPOSN;
    const String where = "position " + NUMFMT::SSTRING(at) + " of " + name;
    if (at < 0 || at >= size) {
        why = "Position " + NUMFMT::SSTRING(at) + " lies outside " + name + " (" +
              NUMFMT::SSTRING(size) + " bytes).";
        return false;
    }
    // The position is already known to lie inside the file, so the subtraction gives at least 1
    // and cannot overflow.
    if (FSERIALBINARY && size - at < 4) {
        why = "Position " + NUMFMT::SSTRING(at) + " leaves fewer than 4 bytes in " + name + ".";
        return false;
    }
    const std::int64_t serial = LSERIALOFCOPY(WCOPYNUM);
    if (serial < 0) {
        why = "Serial number " + SNUMBER(serial) + " is negative.";
        return false;
    }
    // This bound comes before any narrowing: up to it, the four stamp bytes and the 32-bit volume
    // serial hold the whole number.
    if (serial > CONMAXSERIAL) {
        why = SOVERMAX(serial);
        return false;
    }
    ASTAMP.clear();
    if (FSERIALBINARY) {
        // Low byte first: serial 1000 (hex 3E8) gives the bytes E8 03 00 00.
        for (int k = 0; k < 4; ++k) ASTAMP.push_back(static_cast<std::uint8_t>(serial >> (8 * k)));
        return true;
    }
    const std::size_t width = WDIGITRUN(PSERIALREC, at);
    if (width == 0) {
        why = "No digit at " + where + ".";
        return false;
    }
    std::string digits = std::to_string(serial);
    if (digits.size() > width) {
        why = "Serial " + SNUMBER(serial) + " has more digits than the " +
              NUMFMT::SSTRING(static_cast<std::int32_t>(width)) + " in " + name + ".";
        return false;
    }
    // Leading zeros fill the whole run, so no old digit survives and the file keeps its size:
    // serial 42 over a run of six digits becomes 000042.
    ASTAMP.assign(width - digits.size(), '0');
    ASTAMP.insert(ASTAMP.end(), digits.begin(), digits.end());
    return true;
}

} // namespace

bool FSERIALSON() {
    return !SSERIALNUMFILENAME.empty();
}

std::int64_t LSERIALOFCOPY(std::uint16_t WCOPYNUM) {
    // Widened to 64 bits before multiplying, so a serial past the limit arrives here intact and
    // the callers can refuse it.
    return std::int64_t{LSERIALNUMSTART} + (std::int64_t{WCOPYNUM} - 1) * WINCREMENT;
}

std::int64_t LLABELNUMBEROF(std::uint16_t WCOPYNUM) {
    return FSERIALSON() ? LSERIALOFCOPY(WCOPYNUM) : WCOPYNUM;
}

String SLABELOFCOPY(std::uint16_t WCOPYNUM) {
    String label = upper(SLABELTEXT);
    // Positions count from 1 and 0 means no '#'. With "DISK##" and number 7, from is 5 and to is
    // 6, giving "DISK07"; number 123 is not cut but widens the label to "DISK123", which is why
    // the length is checked after numbering.
    std::size_t from = pos('#', label);
    if (from == 0) return label;
    std::size_t to = from;
    while (to < label.length() && label.ch(to + 1) == '#') ++to;
    std::string number = std::to_string(LLABELNUMBEROF(WCOPYNUM));
    if (number.size() < to - from + 1) number.insert(0, to - from + 1 - number.size(), '0');
    del(label, from, to - from + 1);
    insert(number, label, from);
    return label;
}

String SLABELPROBLEM(const String& TEXT, std::uint16_t WCOPYNUM) {
    // SLABELOFCOPY reads the global setting, so TEXT stands in for it during the call and the
    // former text is put back before any return.
    const String kept = SLABELTEXT;
    SLABELTEXT = TEXT;
    const String label = SLABELOFCOPY(WCOPYNUM);
    SLABELTEXT = kept;
    if (label.length() > 11) return "Label " + label + " is over 11 characters.";
    if (!dos::validLabel(label.sv())) return "Label " + label + " is no DOS volume label.";
    return "";
}

bool FCOPYNUMBERABLE(std::uint16_t WCOPYNUM) {
    // With serials off the record stays nil, and STAMPCHUNK then ignores any stamp left from an
    // earlier check.
    PSERIALREC = pc::NIL;
    String why;
    if (FSERIALSON() && !FMAKESTAMP(WCOPYNUM, why)) return FREFUSED(why);
    if (!SLABELTEXT.empty()) {
        // a negative number is no label either
        if (LLABELNUMBEROF(WCOPYNUM) < 0)
            return FREFUSED("Serial number " + SNUMBER(LLABELNUMBEROF(WCOPYNUM)) + " is negative.");
        why = SLABELPROBLEM(SLABELTEXT, WCOPYNUM);
        if (!why.empty()) return FREFUSED(why);
    }
    return true;
}

void STAMPCHUNK(FarPtr REC, std::int32_t LOFFSET, std::uint8_t* BUF, std::uint16_t WSIZE) {
    if (REC.isNil() || !(REC == PSERIALREC)) return;
    for (std::size_t k = 0; k < ASTAMP.size(); ++k) {
        // The stamp byte's place relative to this chunk; bytes outside it are left to the
        // neighbouring call. A 4-byte stamp at position 1022 puts two bytes at 1022 and 1023 of
        // the chunk at offset 0, and the other two at 0 and 1 of the chunk at offset 1024.
        std::int64_t at = std::int64_t{LSERIALNUMPOSN} + static_cast<std::int64_t>(k) - LOFFSET;
        if (at >= 0 && at < WSIZE) BUF[at] = ASTAMP[k];
    }
}

namespace {
// What the last numbering wrote into the boot sector.
bool FMEDIAIDSET = false;
dos::MediaId RECMEDIAID;

bool FNUMBERED(std::uint16_t err, std::uint16_t& WERROR) {
    if (err == 0) return true;
    showIoError(err);
    WERROR = err;
    return false;
}
} // namespace

bool FNUMBERDISKETTE(std::uint16_t WCOPYNUM, std::uint16_t& WERROR) {
    // Cleared first, so that an early return cannot leave the read-back comparing against the
    // previous diskette.
    FMEDIAIDSET = false;
    const String label = SLABELOFCOPY(WCOPYNUM);
    if (label.empty() && !FSERIALSON()) return true;
    const std::uint8_t drive = BDESTDRIVE();
    bool removable = false;
    if (dos::isRemovable(drive, removable) != 0 || !removable) return true;
    if (!label.empty() && !FNUMBERED(dos::setVolumeLabel(drive, label.sv()), WERROR)) return false;
    dos::MediaId id;
    std::uint16_t err = dos::getMediaId(drive, id);
    // a diskette of DOS before 4 keeps its label in the root only
    if (err == dos::ERR_INVALID_DATA) return true;
    if (!FNUMBERED(err, WERROR)) return false;
    // The boot sector's label field has a fixed size and is filled up with blanks. Without a label
    // or without serials, the matching field goes back as it was read.
    if (!label.empty())
        for (std::size_t k = 0; k < sizeof id.label; ++k)
            id.label[k] = k < label.length() ? label.ch(k + 1) : ' ';
    if (FSERIALSON()) id.serial = static_cast<std::uint32_t>(LSERIALOFCOPY(WCOPYNUM));
    if (!FNUMBERED(dos::setMediaId(drive, id), WERROR)) return false;
    // Remembered only after the write succeeded; the flag tells FNUMBERREADSBACK that there is
    // something to compare.
    RECMEDIAID = id;
    FMEDIAIDSET = true;
    return true;
}

// True as well when no boot sector was written. Only the serial and the label are compared, the
// two fields that numbering changes.
bool FNUMBERREADSBACK() {
    if (!FMEDIAIDSET) return true;
    dos::MediaId now;
    return dos::getMediaId(BDESTDRIVE(), now) == 0 && now.serial == RECMEDIAID.serial &&
           std::memcmp(now.label, RECMEDIAID.label, sizeof now.label) == 0;
}

bool FADVANCESERIALSTART() {
    if (!FSERIALSON()) return true;
    // The serial that the copy after WCOPY would have had: start 1000, increment 1 and 5 copies
    // give 1005. A refusal leaves the start as it was.
    const std::int64_t next = std::int64_t{LSERIALNUMSTART} + std::int64_t{WCOPY} * WINCREMENT;
    if (next > CONMAXSERIAL) return FREFUSED(SOVERMAX(next));
    LSERIALNUMSTART = static_cast<std::int32_t>(next);
    return true;
}

String SVOLUMESERIAL(std::uint32_t LSERIAL) {
    String hex = NUMFMT::LHEX(static_cast<std::int32_t>(LSERIAL));
    return copy(hex, 1, 4) + "-" + copy(hex, 5, 4);
}

} // namespace TORNELIX
