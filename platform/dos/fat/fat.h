// Diskette drives (FAT12/FAT16 media read and written directly) and the
// built-in drive Z: with its two programs.
#pragma once

#include "platform/dos/drive.h"
#include "platform/dos/fat/blockdev.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::dos::fat {

using Clock = std::uint32_t (*)();

// A diskette drive on whatever medium the source supplies. hostPath is the
// image or device path, handed to the formatter; clock gives the packed DOS
// time of new and written entries (stampNow when null).
std::unique_ptr<Drive> makeFatDrive(std::unique_ptr<MediumSource> source, std::string hostPath = {},
                                    Clock clock = nullptr);

// The host path of a diskette drive's medium; empty for any other drive.
std::string mediumPath(const Drive* d);

// The folder holding tornelix-format and tornelix-command: the running
// executable's own. A test program, which is built elsewhere, sets it.
std::string toolDirectory();
void setToolDirectory(std::string dir);

} // namespace platform::dos::fat
