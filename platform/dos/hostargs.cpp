// Host paths on the command line become DOS names, so that the program, which
// knows only DOS paths, can be given the names of the host's folders.
#include "platform/dos/dirdrive.h"
#include "platform/dos/dos.h"
#include "platform/dos/names.h"
#include "platform/pc/cp437.h"
#include "platform/rtl/system.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace platform::dos {

namespace {

namespace fs = std::filesystem;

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
                   : static_cast<char>(names::upcase(u));
    }
    return out;
}

// The DOS name of a host path, whether or not it exists: a directory ends with a
// backslash; empty when no drive shows where it would be.
std::string dosNameOfHostPath(const std::string& host) {
    std::error_code ec;
    bool slashEnd = !host.empty() && host.back() == '/';
    if (fs::exists(host, ec)) {
        std::string dos = dosNameOf(host);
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
    std::string dos = dosNameOf(p.string());
    if (dos.empty()) return {};
    if (missing.size() == 1 && !slashEnd) rememberTypedName((p / missing[0]).string());
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (dos.back() != '\\') dos += '\\';
        dos += dosFormOfMissing(*it);
    }
    if (slashEnd && dos.back() != '\\') dos += '\\';
    return dos;
}

// How one argument is to be read.
struct ArgumentReading {
    enum class As { Text, Untaken } as;
    std::string text; // what the parser sees
    UntakenArgument::Why why = UntakenArgument::Why::PathOrOptions;
};

ArgumentReading asText(std::string text) {
    return {ArgumentReading::As::Text, std::move(text)};
}

ArgumentReading untaken(const std::string& a, UntakenArgument::Why why) {
    return {ArgumentReading::As::Untaken, a, why};
}

bool namesHostEntry(const std::string& a) {
    std::error_code ec;
    return !a.empty() && fs::exists(a, ec);
}

// The argument as a host path, given its DOS name.
ArgumentReading hostPath(const std::string& a) {
    std::string dos = dosNameOfHostPath(a);
    return dos.empty() ? untaken(a, UntakenArgument::Why::NoDrive) : asText(dos);
}

// "B:" or "C:\TMP" before position end: a DOS path, not a host one.
bool dosPathBefore(std::string_view a, std::size_t end) {
    std::string_view p = a.substr(0, end);
    bool drive = p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
    return drive || p.find('\\') != std::string_view::npos;
}

// A host path could be meant: the first folder or file it goes through is
// there ("/nas" of "/nas/files", "SRC" of "SRC/c3").
bool firstNameExists(std::string_view a) {
    std::size_t from = a.find_first_not_of('/');
    if (from == std::string_view::npos) return false;
    return namesHostEntry(std::string(a.substr(0, a.find('/', from))));
}

// Options written together that would take a file's name out of what may be
// a path: "/nas/files" as /n AS and /f ILES sets two files in silence.
bool takesAName(std::string_view opts, const OptionForms& forms) {
    if (!forms.nameAt) return false;
    for (std::size_t at = 0; at < opts.size();) {
        std::size_t next = opts.find('/', at + 1);
        if (next == std::string_view::npos) next = opts.size();
        std::string_view word = opts.substr(at, next - at);
        std::size_t v = forms.nameAt(word);
        if (v != std::string_view::npos && v < word.size()) return true;
        at = next;
    }
    return false;
}

// "/tmp/release/c3" naming nothing: a folder that is there with options
// written after it, or a path still to be made under it. A name to be made
// ("~/disks/new.img", read as /N) is no option after a folder.
bool optionsAfterAnEntry(const std::string& a, const OptionForms& forms) {
    if (!forms.options) return false;
    for (std::size_t s = a.find('/', 1); s != std::string::npos; s = a.find('/', s + 1)) {
        std::string_view opts = std::string_view(a).substr(s);
        if (opts.size() > 1 && forms.options(opts) && !takesAName(opts, forms) &&
            namesHostEntry(a.substr(0, s)))
            return true;
    }
    return false;
}

// One argument, outside the quoted format parameters. Extend the rules here:
// each argument is read by this function alone.
ArgumentReading readArgument(const std::string& a, const OptionForms& forms, bool pathsOnly) {
    if (pathsOnly) {
        // after "--": a DOS path stays one; everything else is a host path
        if (!namesHostEntry(a) && dosPathBefore(a, a.size()) &&
            a.find_first_of("/\"=") == std::string::npos)
            return asText(a);
        return hostPath(a);
    }
    if (a.size() >= 2 && a[0] == '-') {
        // the file a long option names ("--log=~/runs.tsv"), written as a host path
        const std::size_t v = forms.nameAt ? forms.nameAt(a) : std::string::npos;
        if (v == std::string::npos || v >= a.size() ||
            (a.find('/', v) == std::string::npos && !namesHostEntry(a.substr(v))))
            return asText(a);
        ArgumentReading value = hostPath(a.substr(v));
        if (value.as == ArgumentReading::As::Untaken) return untaken(a, value.why);
        return asText(a.substr(0, v) + value.text);
    }
    if (namesHostEntry(a) || a.rfind("./", 0) == 0 || a.rfind("../", 0) == 0) return hostPath(a);
    // a folder's path written with its closing "/" is one, there or not
    if (a.size() > 1 && a.back() == '/' && a.find('/') < a.size() - 1 &&
        !dosPathBefore(a, a.find('/')))
        return hostPath(a);

    const std::size_t first = a.find_first_not_of(' '), last = a.find_last_not_of(' ');
    if (first == std::string::npos) return asText(a);
    const std::string word = a.substr(first, last - first + 1);
    const std::size_t slash = a.find('/');
    if (slash == std::string::npos) {
        // a name with a blank and nothing of a DOS path: split on its blank it
        // would become a source and a destination
        if (word.find(' ') != std::string::npos && word.find_first_of("\\:") == std::string::npos)
            return hostPath(word);
        return asText(a);
    }
    // a DOS path with options written straight after it
    if (slash > 0 && dosPathBefore(a, slash)) return asText(a);

    const bool asOptions = forms.options && forms.options(std::string_view(a).substr(slash));
    const std::size_t v = forms.nameAt ? forms.nameAt(a) : std::string::npos;
    const bool valueIsPath =
        v != std::string::npos && v < a.size() && a.find('/', v) != std::string::npos;
    if (asOptions) {
        const bool pathToo = slash > 0 || a.find('/', 1) != std::string::npos;
        if (firstNameExists(a) || (valueIsPath && firstNameExists(std::string_view(a).substr(v))) ||
            (pathToo && takesAName(std::string_view(a).substr(slash), forms)))
            return untaken(a, UntakenArgument::Why::PathOrOptions);
        return asText(a);
    }
    if (valueIsPath) {
        const bool wholePath = firstNameExists(a);
        if (wholePath && firstNameExists(std::string_view(a).substr(v)))
            return untaken(a, UntakenArgument::Why::PathOrOptions);
        if (wholePath) return hostPath(a);
        // the value of an option that takes a name, written as a host path
        ArgumentReading value = hostPath(a.substr(v));
        if (value.as == ArgumentReading::As::Untaken) return untaken(a, value.why);
        return asText(a.substr(0, v) + value.text);
    }
    if (v != std::string::npos || a.find('/', 1) == std::string::npos) return asText(a);
    if (optionsAfterAnEntry(a, forms)) return untaken(a, UntakenArgument::Why::PathOrOptions);
    return hostPath(a);
}

// A destination that is a diskette image rather than a folder: a file, or a
// name that can only mean an image (by its extension, or a run of # for a
// series of them).
bool namesImage(const std::string& a) {
    std::error_code ec;
    const fs::path p(a);
    if (fs::is_regular_file(p, ec)) return true;
    if (fs::exists(p, ec) || !p.has_filename()) return false;
    // "/#-5" or "/c1#" is an option mistyped, not a new image in the root
    if (a[0] == '/' && a.find('/', 1) == std::string::npos) return false;
    const std::string name = p.filename().string();
    if (name.find('#') != std::string::npos) return true;
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".img" || ext == ".ima" || ext == ".vfd" || ext == ".dsk";
}

// Words of the line that are no options: the first is the source.
bool positional(const std::string& a, const OptionForms& forms, bool pathsOnly) {
    if (pathsOnly) return true;
    if (a.empty() || a[0] == '-') return false;
    return !(forms.options && forms.options(a));
}

std::vector<UntakenArgument>& untakenList() {
    static std::vector<UntakenArgument> list;
    return list;
}

// The drive a named image took the place of, for a line that is not taken.
struct Replaced {
    char letter = 0;
    std::unique_ptr<Drive> before;
};
Replaced& replaced() {
    static Replaced r;
    return r;
}

} // namespace

const std::vector<UntakenArgument>& untakenArguments() {
    return untakenList();
}

void forgetNamedImage() {
    Replaced& r = replaced();
    if (r.letter) replaceDrive(r.letter, std::move(r.before));
    r = Replaced{};
}

void mapHostPathParams(const OptionForms& forms) {
    std::vector<std::string> args;
    untakenList().clear();
    replaced() = Replaced{};
    bool quoted = false; // inside the format parameters' double quotes
    bool pathsOnly = false;
    int words = 0;
    bool value = false; // the argument is the value of the option before it
    for (const auto& a : rtl::hostArgs()) {
        const bool isValue = std::exchange(value, false);
        if (!quoted && !pathsOnly && !isValue && a == "--") {
            pathsOnly = true;
            continue;
        }
        std::size_t quotes = static_cast<std::size_t>(std::count(a.begin(), a.end(), '"'));
        if (!pathsOnly && (quoted || quotes)) {
            args.push_back(a);
            if (quotes % 2) quoted = !quoted;
            continue;
        }
        // the file "--log" names is never a destination as well
        const bool word = !isValue && positional(a, forms, pathsOnly);
        value = !pathsOnly && forms.valueFollows && forms.valueFollows(a);
        // An image named as the destination is a diskette drive for this
        // run: A:, or B: where the environment maps A: already.
        if (word && words++ > 0 && !replaced().letter && namesImage(a)) {
            const char* a0 = std::getenv("TORNELIX_DRIVE_A");
            const char letter = a0 && *a0 ? 'B' : 'A';
            replaced() = {letter, replaceDrive(letter, makeNamedImageDrive(a))};
            args.push_back(std::string(1, letter) + ":");
            continue;
        }
        ArgumentReading r = readArgument(a, forms, pathsOnly);
        if (r.as == ArgumentReading::As::Untaken) untakenList().push_back({r.why, r.text});
        // an untaken argument stays as written, so the line keeps its place
        args.push_back(r.text);
    }
    rtl::setMappedParams(args);
}

} // namespace platform::dos
