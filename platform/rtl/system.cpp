#include "platform/rtl/system.h"

#include "platform/dos/dos.h"
#include "platform/dos/names.h"
#include "platform/pc/cp437.h"
#include "platform/pc/layout.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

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
        ExitProc = nullptr;
        p();
    }
}

void halt(int code) {
    ExitCode = code;
    runExitProcs();
    throw Halt{ExitCode};
}

namespace {

namespace fs = std::filesystem;

// The option forms of the program's command line, written as one argument:
// /H /? /O /E, /C /# /P /I with [=]digits, /N and /F with a name (no further slash).
bool isProgramOption(const std::string& a) {
    if (a.size() < 2 || a[0] != '/' || a.find('/', 1) != std::string::npos) return false;
    char opt = static_cast<char>(std::toupper(static_cast<unsigned char>(a[1])));
    std::string rest = a.substr(2);
    switch (opt) {
    case 'H':
    case '?':
    case 'O':
    case 'E': return rest.empty();
    case 'C':
    case '#':
    case 'P':
    case 'I':
        if (!rest.empty() && rest[0] == '=') rest.erase(0, 1);
        for (char c : rest)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        return true;
    case 'N':
    case 'F': return true;
    default: return false;
    }
}

// Options written together ("/E/O", "/C3/O"): every piece is one of the forms.
bool isProgramOptions(const std::string& a) {
    if (a.size() < 2 || a[0] != '/') return false;
    for (std::size_t at = 0; at < a.size();) {
        std::size_t next = a.find('/', at + 1);
        if (next == std::string::npos) next = a.size();
        if (!isProgramOption(a.substr(at, next - at))) return false;
        at = next;
    }
    return true;
}

// A name the drives do not show yet, as typed: capitals, and a '+' (which DOS
// refuses in a name) for what would split or end the parameter, so the lookup
// can only report it missing.
std::string dosFormOfMissing(const std::string& component) {
    std::string out;
    auto cp = cp437::textFromUtf8(component);
    for (char c : cp ? *cp : component) {
        auto u = static_cast<unsigned char>(c);
        bool odd = !cp && u >= 0x80;
        out += u <= ' ' || c == '"' || c == '=' || c == '/' || odd
                   ? '+'
                   : static_cast<char>(dos::names::upcase(u));
    }
    return out;
}

// The DOS name of a host path, whether or not it exists: a directory ends with a
// backslash; empty when no drive shows where it would be.
std::string dosNameOfHostPath(const std::string& host) {
    std::error_code ec;
    bool slashEnd = !host.empty() && host.back() == '/';
    if (fs::exists(host, ec)) {
        std::string dos = dos::dosNameOf(host);
        if (!dos.empty() && fs::is_directory(host, ec) && dos.back() != '\\') dos += '\\';
        return dos;
    }
    fs::path p = fs::absolute(host, ec).lexically_normal();
    if (ec) return {};
    std::vector<std::string> missing;
    while (!p.empty() && !fs::exists(p, ec)) {
        if (p.has_filename()) missing.push_back(p.filename().string());
        fs::path up = p.parent_path();
        if (up == p) return {};
        p = up;
    }
    std::string dos = dos::dosNameOf(p.string());
    if (dos.empty()) return {};
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (dos.back() != '\\') dos += '\\';
        dos += dosFormOfMissing(*it);
    }
    if (slashEnd && dos.back() != '\\') dos += '\\';
    return dos;
}

// An argument written as a host path: a "/" after its first character, the name
// of an existing host entry, or a name with a blank that has nothing of a DOS
// path (split on its blank it would become a source and a destination). Empty
// when it is none.
std::string hostPathArgument(const std::string& a) {
    std::error_code ec;
    const std::size_t first = a.find_first_not_of(' '), last = a.find_last_not_of(' ');
    if (first == std::string::npos) return {};
    const std::string word = a.substr(first, last - first + 1);
    if (word.find(' ') != std::string::npos && word.find_first_of("\\:/") == std::string::npos)
        return dosNameOfHostPath(word);
    if (a.find('/', 1) == std::string::npos && !fs::exists(a, ec)) return {};
    return dosNameOfHostPath(a);
}

// The argument as the parser is to see it.
std::string mappedArgument(const std::string& a) {
    if (a.rfind("--", 0) == 0 || isProgramOptions(a)) return a;
    char opt = a.size() > 1 && a[0] == '/'
                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(a[1])))
                   : 0;
    if (opt == 'F' || opt == 'N') {
        // the value of /F or /N written as a host path
        std::size_t v = a.find_first_not_of("+=", 2);
        if (v == std::string::npos) return a;
        std::string value = a.substr(v);
        if (value.find('/') == std::string::npos) return a;
        std::string dos = dosNameOfHostPath(value);
        return dos.empty() ? a : a.substr(0, v) + dos;
    }
    std::string dos = hostPathArgument(a);
    return dos.empty() ? a : dos;
}

void splitParams(const std::vector<std::string>& args) {
    g_params.clear();
    for (const auto& a : args) {
        std::size_t i = 0;
        while (i < a.size()) {
            while (i < a.size() && (a[i] == ' ' || a[i] == '\t')) ++i;
            std::size_t j = i;
            while (j < a.size() && a[j] != ' ' && a[j] != '\t') ++j;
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

void mapHostPathParams() {
    std::vector<std::string> args;
    bool quoted = false; // inside the format parameters' double quotes
    for (const auto& a : g_args) {
        std::size_t quotes = static_cast<std::size_t>(std::count(a.begin(), a.end(), '"'));
        args.push_back(quoted || quotes ? a : mappedArgument(a));
        if (quotes % 2) quoted = !quoted;
    }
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

void setProgramPath(std::string_view dosPath) {
    g_programPath = std::string(dosPath);
}

void fsplit(std::string_view path, Str<67>& dir, Str<8>& name, Str<4>& ext) {
    std::size_t cut = 0;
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

pc::FarPtr dataBlock(const char* name, std::uint16_t size, std::uint16_t align) {
    auto& a = arena();
    auto it = a.blocks.find(name);
    if (it != a.blocks.end()) return it->second;
    if (align == 0) align = 1;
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
    if (c.isNil() || c.seg != pc::CODE_SEG || c.ofs < 0x10 || (c.ofs - 0x10) % 4) return nullptr;
    std::size_t i = (c.ofs - 0x10u) / 4;
    auto& v = procs();
    return i < v.size() ? v[i] : nullptr;
}

} // namespace platform::rtl
