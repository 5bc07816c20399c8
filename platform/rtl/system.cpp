/*
 * Serves the program's ending, its parameters, and its fixed places in emulated memory for data
 * blocks and procedure references. halt runs the chain in ExitProc and then throws Halt.
 * Parameters are split when they are set and read by index later. dataBlock and codeAddr hand out
 * addresses that stay the same for the rest of the run.
 */
#include "platform/rtl/system.h"

#include "platform/pc/layout.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::rtl {

namespace {
std::vector<std::string> g_params;
std::vector<std::string> g_args; // as the host passed them
std::string g_programPath;

struct DataArena {
    std::uint32_t next = 0;
    std::map<std::string, pc::FarPtr> blocks;
};
// Made on first use and never destroyed, so it works whatever the order of static construction and
// destruction.
DataArena& arena() {
    static DataArena* a = new DataArena();
    return *a;
}

std::vector<Proc>& procs() {
    static std::vector<Proc>* v = new std::vector<Proc>();
    return *v;
}
} // namespace

void runExitProcs() {
    while (ExitProc) {
        Proc p = ExitProc;
        // Cleared before the call: the procedure may install the next one, and the loop ends when
        // it leaves none. A halt inside it does not run it again.
        ExitProc = nullptr;
        p();
    }
}

void halt(int code) {
    ExitCode = code;
    runExitProcs();
    // ExitCode is read again because an exit procedure may have changed it: after halt(3), one
    // that sets 0 makes this Halt{0}.
    throw Halt{ExitCode};
}

namespace {

void splitParams(const std::vector<std::string>& args) {
    g_params.clear();
    for (const auto& a : args) {
        std::size_t i = 0;
        while (i < a.size()) {
            while (i < a.size() && (a[i] == ' ' || a[i] == '\t')) ++i;
            std::size_t j = i;
            while (j < a.size() && a[j] != ' ' && a[j] != '\t') ++j;
            // Trailing blanks leave an empty piece, dropped here; the single argument "A: B: "
            // gives two parameters.
            if (j > i) g_params.push_back(a.substr(i, j - i));
            i = j;
        }
    }
}

} // namespace

void setParams(const std::vector<std::string>& args) {
    g_args = args;
    splitParams(args);
}

const std::vector<std::string>& hostArgs() {
    return g_args;
}

void setMappedParams(const std::vector<std::string>& args) {
    splitParams(args);
}

int paramCount() {
    return static_cast<int>(g_params.size());
}

String paramStr(int i) {
    if (i == 0) return String(g_programPath);
    if (i < 1 || i > paramCount()) return String();
    return String(g_params[static_cast<std::size_t>(i - 1)]);
}

std::string paramText(int i) {
    if (i == 0) return g_programPath;
    if (i < 1 || i > paramCount()) return {};
    return g_params[static_cast<std::size_t>(i - 1)];
}

void setProgramPath(std::string_view dosPath) {
    g_programPath = std::string(dosPath);
}

void fsplit(std::string_view path, Str<67>& dir, Str<8>& name, Str<4>& ext) {
    std::size_t cut = 0;
    // Dots before the cut belong to directory names. C:\DOS\FORMAT.COM cuts at 7 and gives FORMAT
    // and .COM.
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] == '\\' || path[i] == ':') cut = i + 1;
    dir = path.substr(0, cut);
    std::string_view rest = path.substr(cut);
    std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) {
        name = rest;
        ext = "";
    } else {
        name = rest.substr(0, dot);
        ext = rest.substr(dot);
    }
}

std::uint16_t ioResult() {
    std::uint16_t r = InOutRes;
    InOutRes = 0;
    return r;
}

void clearIoStatus() {
    InOutRes = 0;
}

pc::FarPtr dataBlock(const char* name, std::uint16_t size, std::uint16_t align) {
    auto& a = arena();
    auto it = a.blocks.find(name);
    // A known name returns its block with the contents left as they are; size and align count only
    // the first time.
    if (it != a.blocks.end()) return it->second;
    if (align == 0) align = 1;
    // Rounds up: with next at 5 and align 4 the block starts at 8.
    std::uint32_t at = (a.next + align - 1) / align * align;
    constexpr std::uint32_t limit = static_cast<std::uint32_t>(pc::DATA_PARAGRAPHS) * 16;
    if (at + size > limit) throw std::length_error("the program's data segment is full");
    a.next = at + size;
    pc::FarPtr p(pc::DATA_SEG, static_cast<std::uint16_t>(at));
    pc::mem().fill(p, 0, size);
    a.blocks.emplace(name, p);
    return p;
}

CodePtr codeAddr(Proc p) {
    if (!p) return CodePtr{};
    auto& v = procs();
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] == p) return CodePtr{static_cast<std::uint16_t>(0x10 + i * 4), pc::CODE_SEG};
    v.push_back(p);
    return CodePtr{static_cast<std::uint16_t>(0x10 + (v.size() - 1) * 4), pc::CODE_SEG};
}

Proc procAt(CodePtr c) {
    // Accepts only the slots codeAddr can give: 0x18 is the third procedure, while 0x1A falls
    // between two slots.
    if (c.isNil() || c.seg != pc::CODE_SEG || c.ofs < 0x10 || (c.ofs - 0x10) % 4) return nullptr;
    std::size_t i = (c.ofs - 0x10u) / 4;
    auto& v = procs();
    return i < v.size() ? v[i] : nullptr;
}

} // namespace platform::rtl
