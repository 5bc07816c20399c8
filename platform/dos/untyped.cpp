/*
 * Implements untyped files on top of DOS handle calls, with InOutRes as the shared error status.
 * assign ties a name to a record, openWith gives it a handle and a record size, and the transfers
 * turn record counts into bytes through blocks and transfer. Apart from assign, the file
 * operations test the pending status before they call DOS. The two time stamp functions at the end
 * stand apart: they ignore InOutRes and report in DosError.
 */
#include "platform/dos/untyped.h"

#include "platform/dos/dos.h"
#include "platform/rtl/system.h"

#include <vector>

namespace platform::rtl {

namespace {

bool isOpen(const FileRec& f) {
    return f.mode == fmInput || f.mode == fmOutput || f.mode == fmInOut;
}

// A pending status stops every call, as it did in the run-time.
bool blocked() {
    return InOutRes != 0;
}

bool ready(FileRec& f) {
    if (blocked()) return false;
    if (!isOpen(f)) {
        InOutRes = dos::ERR_FILE_NOT_OPEN;
        return false;
    }
    return true;
}

// A DOS call's error becomes the pending status; true when there was one.
bool failed(std::uint16_t e) {
    // A success writes nothing, so it cannot wipe out a status that is already pending.
    if (e) InOutRes = e;
    return e != 0;
}

// A size of 0 must not reach the record, because blocks, filePos and fileSize divide by it.
std::uint16_t recSizeOf(std::uint16_t r) {
    return r == 0 ? 128 : r;
}

// Moves up to n bytes in pieces a DOS call can take; the count actually moved.
template <class Op> std::uint32_t transfer(std::uint32_t n, Op op) {
    std::uint32_t moved = 0;
    while (moved < n) {
        // A DOS call counts in 16 bits, so 300 records of 128 bytes, 38400 in all, go as 32768 and
        // then 5632.
        auto piece = static_cast<std::uint16_t>(std::min<std::uint32_t>(n - moved, 0x8000));
        std::uint16_t done = 0;
        std::uint16_t e = op(moved, piece, done);
        // Added before the error test, so bytes moved by a failing call still count.
        moved += done;
        if (e) {
            InOutRes = e;
            break;
        }
        // A short piece without an error ends the transfer, for example at the end of the file.
        if (done < piece) break;
    }
    return moved;
}

void openWith(FileRec& f, std::uint16_t recSize, bool create, std::string_view longName = {}) {
    if (blocked()) return;
    // Reopening an open file closes it first. That close can itself leave an error, which is why
    // the status is tested again.
    if (isOpen(f)) close(f);
    if (blocked()) return;
    // Here any mode other than fmClosed is one that isOpen does not know, so the record was not
    // set up by assign.
    if (f.mode != fmClosed) {
        InOutRes = dos::ERR_FILE_NOT_ASSIGNED;
        return;
    }
    std::uint16_t h = 0;
    std::uint16_t e = create ? dos::createFileLong(f.name.sv(), longName, 0, h)
                             : dos::openFile(f.name.sv(), FileMode & 7, h);
    if (e) {
        InOutRes = e;
        return;
    }
    f.handle = h;
    // Set whatever FileMode asked for, and only after a successful open. ready therefore lets a
    // write through on a file opened for reading, and the refusal is up to the DOS call.
    f.mode = fmInOut;
    f.recSize = recSizeOf(recSize);
}

} // namespace

// Overwrites the handle without closing it, so an open file has to be closed before its record is
// assigned again.
void assign(FileRec& f, std::string_view name) {
    f.name = name;
    f.handle = 0;
    f.mode = fmClosed;
    f.recSize = 128;
}

void reset(FileRec& f, std::uint16_t recSize) {
    openWith(f, recSize, false);
}

void rewrite(FileRec& f, std::uint16_t recSize) {
    openWith(f, recSize, true);
}

void rewriteLong(FileRec& f, std::string_view longName, std::uint16_t recSize) {
    openWith(f, recSize, true, longName);
}

namespace {
// count records moved piece by piece through op(offset, piece, done); the
// count of whole records moved comes back in result
template <class Op> void blocks(FileRec& f, std::uint16_t count, std::uint16_t& result, Op op) {
    result = 0;
    if (!ready(f)) return;
    // The largest product, 65535 * 65535, still fits in 32 bits. A count of 0 makes no DOS call.
    std::uint32_t n = static_cast<std::uint32_t>(count) * f.recSize;
    std::uint32_t moved = transfer(n, op);
    // With 1000 bytes moved in records of 128, the result is 7; the last 104 bytes are in the
    // buffer but not counted.
    result = static_cast<std::uint16_t>(moved / f.recSize);
}
} // namespace

void blockRead(FileRec& f, void* buf, std::uint16_t count, std::uint16_t& result) {
    auto* p = static_cast<std::uint8_t*>(buf);
    blocks(f, count, result, [&](std::uint32_t at, std::uint16_t piece, std::uint16_t& done) {
        return dos::readFile(f.handle, p + at, piece, done);
    });
}

void blockRead(FileRec& f, pc::FarPtr buf, std::uint16_t count, std::uint16_t& result) {
    blocks(f, count, result, [&](std::uint32_t at, std::uint16_t piece, std::uint16_t& done) {
        return dos::readFile(f.handle, buf.plus(at), piece, done);
    });
}

void blockWrite(FileRec& f, const void* buf, std::uint16_t count, std::uint16_t& result) {
    const auto* p = static_cast<const std::uint8_t*>(buf);
    blocks(f, count, result, [&](std::uint32_t at, std::uint16_t piece, std::uint16_t& done) {
        return dos::writeFile(f.handle, static_cast<const void*>(p + at), piece, done);
    });
}

void blockWrite(FileRec& f, pc::FarPtr buf, std::uint16_t count, std::uint16_t& result) {
    blocks(f, count, result, [&](std::uint32_t at, std::uint16_t piece, std::uint16_t& done) {
        return dos::writeFile(f.handle, buf.plus(at), piece, done);
    });
}

void close(FileRec& f) {
    if (!ready(f)) return;
    std::uint16_t e = dos::closeFile(f.handle);
    // Done before the error is noted, so the record counts as closed even when DOS reports a
    // failure.
    f.mode = fmClosed;
    failed(e);
}

void erase(FileRec& f) {
    if (blocked()) return;
    if (isOpen(f)) {
        InOutRes = dos::ERR_ACCESS_DENIED;
        return;
    }
    failed(dos::eraseFile(f.name.sv()));
}

bool eof(FileRec& f) {
    if (!ready(f)) return false;
    std::uint32_t pos = 0, size = 0;
    if (failed(dos::filePosition(f.handle, pos)) || failed(dos::fileLength(f.handle, size)))
        return false;
    // Compares bytes, not records, and a position beyond the end also counts. In a file of 1000
    // bytes with records of 128, filePos and fileSize are both 7 at byte 896, yet this is still
    // false.
    return pos >= size;
}

std::int32_t filePos(FileRec& f) {
    if (!ready(f)) return 0;
    std::uint32_t pos = 0;
    if (failed(dos::filePosition(f.handle, pos))) return 0;
    return static_cast<std::int32_t>(pos / f.recSize);
}

std::int32_t fileSize(FileRec& f) {
    if (!ready(f)) return 0;
    std::uint32_t size = 0;
    if (failed(dos::fileLength(f.handle, size))) return 0;
    return static_cast<std::int32_t>(size / f.recSize);
}

void seek(FileRec& f, std::int32_t record) {
    if (!ready(f)) return;
    // A negative number would turn into a huge offset in the unsigned product below.
    if (record < 0) {
        InOutRes = dos::ERR_SEEK;
        return;
    }
    failed(dos::seekFile(f.handle, static_cast<std::uint32_t>(record) * f.recSize));
}

} // namespace platform::rtl

namespace platform::dos {

void getFTime(rtl::FileRec& f, std::int32_t& time) {
    std::uint32_t s = 0;
    if (f.mode == rtl::fmClosed) {
        DosError = ERR_INVALID_HANDLE;
        return;
    }
    DosError = getFileStamp(f.handle, s);
    // On failure time keeps the value the caller had in it.
    if (!DosError) time = static_cast<std::int32_t>(s);
}

void setFTime(rtl::FileRec& f, std::int32_t time) {
    DosError = f.mode == rtl::fmClosed ? Status(ERR_INVALID_HANDLE)
                                       : setFileStamp(f.handle, static_cast<std::uint32_t>(time));
}

} // namespace platform::dos
