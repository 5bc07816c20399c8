// Host paths on the command line become DOS names, so that the program, which
// knows only DOS paths, can be given the names of the host's folders.
#include "platform/dos/dos.h"
#include "platform/dos/names.h"
#include "platform/pc/cp437.h"
#include "platform/rtl/system.h"

#include <algorithm>
#include <filesystem>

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
std::string mappedArgument(const std::string& a, const OptionForms& forms) {
    if (forms.options && forms.options(a)) return a;
    if (std::size_t v = forms.nameAt ? forms.nameAt(a) : std::string::npos;
        v != std::string::npos) {
        // the value of an option that takes a name, written as a host path
        if (v >= a.size()) return a;
        std::string value = a.substr(v);
        if (value.find('/') == std::string::npos) return a;
        std::string dos = dosNameOfHostPath(value);
        return dos.empty() ? a : a.substr(0, v) + dos;
    }
    std::string dos = hostPathArgument(a);
    return dos.empty() ? a : dos;
}

} // namespace

void mapHostPathParams(const OptionForms& forms) {
    std::vector<std::string> args;
    bool quoted = false; // inside the format parameters' double quotes
    for (const auto& a : rtl::hostArgs()) {
        std::size_t quotes = static_cast<std::size_t>(std::count(a.begin(), a.end(), '"'));
        args.push_back(quoted || quotes ? a : mappedArgument(a, forms));
        if (quotes % 2) quoted = !quoted;
    }
    rtl::setMappedParams(args);
}

} // namespace platform::dos
