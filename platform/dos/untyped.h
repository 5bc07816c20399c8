// The run-time's untyped files (Pascal's "file"): assign, reset, rewrite, block
// transfers counted in records, close, erase. A failure leaves its DOS error
// in InOutRes; while a status is pending, every further call here does nothing
// until ioResult() takes it, as the DOS compiler's run-time behaved.
#pragma once

#include "platform/dos/errors.h"

#include "platform/pc/memory.h"
#include "platform/pstring.h"

#include <cstdint>
#include <string_view>

namespace platform::rtl {

constexpr std::uint16_t fmClosed = 0xD7B0;
constexpr std::uint16_t fmInput = 0xD7B1;
constexpr std::uint16_t fmOutput = 0xD7B2;
constexpr std::uint16_t fmInOut = 0xD7B3;

struct FileRec {
    std::uint16_t handle = 0;
    std::uint16_t mode = fmClosed;
    std::uint16_t recSize = 128;
    String name;
};

// The access reset opens with: 0 read, 1 write, 2 read and write.
inline std::uint8_t FileMode = 2;

void assign(FileRec& f, std::string_view name);
void reset(FileRec& f, std::uint16_t recSize = 128);
void rewrite(FileRec& f, std::uint16_t recSize = 128);
// rewrite, the file carrying a long name (UTF-8) where the drive keeps them.
void rewriteLong(FileRec& f, std::string_view longName, std::uint16_t recSize = 128);
// result: whole records moved; a short transfer is not an error.
void blockRead(FileRec& f, pc::FarPtr buf, std::uint16_t count, std::uint16_t& result);
void blockRead(FileRec& f, void* buf, std::uint16_t count, std::uint16_t& result);
void blockWrite(FileRec& f, pc::FarPtr buf, std::uint16_t count, std::uint16_t& result);
void blockWrite(FileRec& f, const void* buf, std::uint16_t count, std::uint16_t& result);
void close(FileRec& f);
void erase(FileRec& f);
// False, with the status pending, for a file that is not open (103) or whose
// position or size DOS cannot tell; filePos and fileSize then give 0.
bool eof(FileRec& f);
std::int32_t filePos(FileRec& f);
std::int32_t fileSize(FileRec& f);
void seek(FileRec& f, std::int32_t record);

} // namespace platform::rtl

namespace platform::dos {
// The DOS unit's file date and time on an open file; DosError gets the status.
void getFTime(rtl::FileRec& f, std::int32_t& time);
void setFTime(rtl::FileRec& f, std::int32_t time);
} // namespace platform::dos
