// What the DOS compiler's run-time gave the program: the exit-procedure chain,
// halt, the command-line parameters, the path splitter, the pending I/O status,
// the program's initialised data in the emulated data segment, and code
// addresses for procedure references kept in emulated memory.
#pragma once

#include "platform/pc/memory.h"
#include "platform/pstring.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::rtl {

using Proc = void (*)();

// The exit chain: each unit saves the current ExitProc, installs its own, and its
// exit procedure puts the saved one back. They run last-registered first.
inline Proc ExitProc = nullptr;
inline int ExitCode = 0;

// Thrown by halt() after the exit procedures have run; main() and the test
// harness catch it. The program's modules never catch it.
struct Halt {
    int code;
};

[[noreturn]] void halt(int code);
void runExitProcs();

// Command-line parameters, split on blanks as DOS splits the command tail.
void setParams(const std::vector<std::string>& args);
int paramCount();
String paramStr(int i);       // 1..paramCount; 0 = the program's DOS path
std::string paramText(int i); // the same, not cut at 255 characters
void setProgramPath(std::string_view dosPath);
// The arguments as setParams was given them, and the parameters split from
// others that stand for them (host paths given their DOS names).
const std::vector<std::string>& hostArgs();
void setMappedParams(const std::vector<std::string>& args);

// DOS path split: directory up to the last backslash or colon (67), name up to
// the first dot after it (8), the rest the extension with its dot (4).
void fsplit(std::string_view path, Str<67>& dir, Str<8>& name, Str<4>& ext);

// Pending I/O status of the last file operation; the query clears it.
inline std::uint16_t InOutRes = 0;
[[nodiscard]] std::uint16_t ioResult();
// Drops a pending status on purpose: one already reported, one whose
// operation does not matter (closing a file that failed), or a stale one
// that would stop the file calls that follow.
void clearIoStatus();

// A block of the program's initialised data in the emulated data segment,
// zero-filled, at the given alignment. Blocks are handed out once per name, so a
// second start-up gets the same address back.
pc::FarPtr dataBlock(const char* name, std::uint16_t size, std::uint16_t align = 2);

// Procedure references that live in emulated memory are 4-byte code addresses.
struct CodePtr {
    std::uint16_t ofs = 0;
    std::uint16_t seg = 0;
    bool isNil() const { return ofs == 0 && seg == 0; }
};
static_assert(sizeof(CodePtr) == 4);
CodePtr codeAddr(Proc p); // nil for nullptr
Proc procAt(CodePtr c);   // nullptr for nil or an unknown address

} // namespace platform::rtl
