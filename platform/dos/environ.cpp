/*
 * Carries the environment both ways between the host and the DOS program. buildEnvironment keeps a
 * snapshot of the host's variables, turns PATH into DOS folder names and hands the entries on to
 * be written as the program's block. From then on lookups walk the block in emulated memory, so
 * they see what the program has changed there. childEnvironment goes the other way and lays the
 * block over the snapshot. Both PATH forms are kept from the start, so an unchanged PATH can be
 * recognised and given back exactly; buildEnvironment must therefore run before the PATH
 * conversions and childEnvironment.
 */
#include "platform/dos/dirdrive.h"
#include "platform/dos/dos.h"
#include "platform/dos/names.h"
#include "platform/pc/cp437.h"
#include "platform/pc/layout.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <unordered_map>

extern char** environ;

namespace platform::dos {

namespace {

// Refilled by each buildEnvironment. dosToHostDir leads from a folder's DOS name to the PATH
// element as the host spelled it.
struct EnvState {
    std::vector<std::string> host; // as the program started with it
    std::string hostPath, dosPath; // PATH both ways at start
    std::string dosPathWhole;      // every folder of the host's PATH, DOS names
    std::unordered_map<std::string, std::string> dosToHostDir;
};

EnvState& env() {
    static EnvState e;
    return e;
}

std::string nameOf(std::string_view entry) {
    std::size_t eq = entry.find('=');
    return std::string(entry.substr(0, eq == std::string_view::npos ? entry.size() : eq));
}

bool sameName(std::string_view a, std::string_view b) {
    return names::upcase(a) == names::upcase(b);
}

// Walks the strings of the environment block at the PSP's word 2Ch.
template <class F> void eachEntry(F f) {
    auto& m = pc::mem();
    std::uint16_t seg = m.word(pc::FarPtr(getPSP(), 0x2C));
    std::uint32_t base = static_cast<std::uint32_t>(seg) * 16;
    // Bounds the walk, so a block whose end mark was overwritten cannot keep it going.
    constexpr std::uint32_t LIMIT = 32768;
    std::uint32_t at = 0;
    while (at < LIMIT) {
        std::string s;
        while (at < LIMIT && m.byte(base + at) != 0) s += static_cast<char>(m.byte(base + at++));
        // Steps over the closing zero. In "A=1", 0, 0 this moves from 3 to 4, where the next zero
        // gives an empty string: the end of the block.
        ++at;
        if (s.empty()) return;
        if (!f(s)) return;
    }
}

// The directory drive that holds a host path, the one with the longest root.
DirectoryDrive* driveHolding(const std::string& host, char& letter) {
    DirectoryDrive* best = nullptr;
    std::size_t bestLen = 0;
    for (char l = 'A'; l <= 'Z'; ++l) {
        Drive* d = drive(l);
        if (!d || d->kind() != DriveKind::Directory) continue;
        auto* dd = static_cast<DirectoryDrive*>(d);
        const std::string& root = dd->hostRoot();
        // The character after the root must be a slash, or "/home/a" would claim "/home/ab". The
        // root "/" already ends in one and needs its own test.
        bool under = root == "/" ? !host.empty() && host[0] == '/'
                                 : host.compare(0, root.size(), root) == 0 &&
                                       (host.size() == root.size() || host[root.size()] == '/');
        // Strictly longer, so of two drives with the same root the earlier letter stays. letter is
        // left alone when no drive fits.
        if (under && (!best || root.size() > bestLen)) {
            best = dd;
            bestLen = root.size();
            letter = l;
        }
    }
    return best;
}

// Works on the text alone: "." and ".." stay in the path, and without a current directory p comes
// back as it was.
std::string absolute(const std::string& p) {
    if (!p.empty() && p[0] == '/') return p;
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return p;
    std::string r = buf;
    if (r.back() != '/') r += '/';
    return r + p;
}

// "C:\DIR\SUB" for a host directory, empty when no drive shows it.
std::string dosDirOf(const std::string& hostDir) {
    std::string h = absolute(hostDir);
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    char letter = 0;
    DirectoryDrive* dd = driveHolding(h, letter);
    DosPath p;
    if (!dd || !dd->dosPath(h, p)) return {};
    return joinDos(letter, p);
}

} // namespace

std::string dosNameOf(const std::string& hostPath) {
    return dosDirOf(hostPath);
}

namespace {

// The DOS names of the host PATH's folders, all of them in whole and as many as
// fit in view, each list ending with Z:\.
void dosPathLists(std::string_view hostPath, std::string& view, std::string& whole) {
    // The program reads PATH into a 255-character string: the view stays within
    // that, with Z:\ at its end, so the built-in tools are found whatever the
    // host's PATH. Programs started from the program get the host's PATH whole.
    constexpr std::size_t VIEW = 255;
    const std::string builtin = "Z:\\";
    std::string out;
    whole.clear();
    std::size_t at = 0;
    // With <= an empty PATH makes one pass over an empty element, then at is 1 and the loop ends;
    // the lists hold just Z:\.
    while (at <= hostPath.size()) {
        std::size_t end = hostPath.find(':', at);
        if (end == std::string_view::npos) end = hostPath.size();
        std::string elem(hostPath.substr(at, end - at));
        at = end + 1;
        if (elem.empty()) continue;
        std::string d = dosDirOf(elem);
        if (d.empty()) continue;
        // Recorded before the length test, so folders left out of the view can be mapped back too.
        // The first host spelling of a DOS name is kept.
        env().dosToHostDir.emplace(d, elem);
        whole += d + ';';
        // The 1 is for the semicolon. With 240 characters in out, a folder of 11 just fits (240 +
        // 11 + 1 + 3 = 255); one of 12 is passed over, and a shorter one later may still get in.
        if (out.size() + d.size() + 1 + builtin.size() > VIEW) continue;
        out += d;
        out += ';';
    }
    view = out + builtin;
    whole += builtin;
}

} // namespace

std::string dosPathList(std::string_view hostPath) {
    std::string view, whole;
    dosPathLists(hostPath, view, whole);
    return view;
}

// As long as the block's PATH equals the view made at start, the search covers the folders the
// view had no room for; a PATH the program has set is taken literally.
std::string searchPathList() {
    const auto& e = env();
    String block = getEnv("PATH");
    return block == e.dosPath ? e.dosPathWhole : block.str();
}

std::string hostPathList(std::string_view dosPath) {
    auto& e = env();
    // An unchanged PATH goes back untouched, with the folders that no drive shows.
    if (dosPath == e.dosPath) return e.hostPath;
    std::string out;
    std::size_t at = 0;
    while (at <= dosPath.size()) {
        std::size_t end = dosPath.find(';', at);
        if (end == std::string_view::npos) end = dosPath.size();
        std::string elem(dosPath.substr(at, end - at));
        at = end + 1;
        if (elem.empty()) continue;
        std::string host;
        // Tried first because it returns the host's own spelling; other names go through the
        // drives, and those without a host folder are dropped.
        auto it = e.dosToHostDir.find(names::upcase(elem));
        if (it != e.dosToHostDir.end())
            host = it->second;
        else if (hostPathOf(elem, host) != 0)
            continue;
        if (!out.empty()) out += ':';
        out += host;
    }
    return out;
}

// The first match wins, whatever its case. A missing variable and an empty one both give an empty
// string.
String getEnv(std::string_view name) {
    String r;
    eachEntry([&](const std::string& s) {
        std::size_t eq = s.find('=');
        if (eq != std::string::npos && sameName(s.substr(0, eq), name)) {
            r = std::string_view(s).substr(eq + 1);
            return false;
        }
        return true;
    });
    return r;
}

int envCount() {
    int n = 0;
    eachEntry([&](const std::string&) {
        ++n;
        return true;
    });
    return n;
}

// Counts from 1; an index outside the block gives an empty string.
String envStr(int index) {
    String r;
    int n = 0;
    eachEntry([&](const std::string& s) {
        if (++n == index) {
            r = s;
            return false;
        }
        return true;
    });
    return r;
}

std::vector<std::string> childEnvironment() {
    // Starting from the snapshot keeps variables that could not be put into CP437 and so never
    // entered the block.
    std::vector<std::string> out = env().host;
    std::unordered_map<std::string, std::size_t> where;
    for (std::size_t i = 0; i < out.size(); ++i) where.emplace(nameOf(out[i]), i);
    eachEntry([&](const std::string& s) {
        std::size_t eq = s.find('=');
        if (eq == std::string::npos || eq == 0) return true;
        std::string name = cp437::textToUtf8(s.substr(0, eq));
        std::string value = cp437::textToUtf8(std::string_view(s).substr(eq + 1));
        if (sameName(name, "PATH")) {
            // Converted from the block's own bytes, not the UTF-8 value, since the folder map is
            // keyed by DOS names.
            value = hostPathList(s.substr(eq + 1));
            // the host spells it PATH whatever the block says
            name = "PATH";
        }
        std::string entry = name + "=" + value;
        auto it = where.find(name);
        if (it != where.end()) {
            out[it->second] = entry;
        } else {
            where.emplace(name, out.size());
            out.push_back(entry);
        }
        return true;
    });
    return out;
}

void buildEnvironment(std::string_view programDosPath) {
    auto& e = env();
    e.host.clear();
    e.dosToHostDir.clear();
    for (char** p = environ; p && *p; ++p) {
        std::string s = *p;
        // Every string kept has a non-empty name and an equals sign, which the substr past the
        // name below relies on.
        if (s.find('=') == std::string::npos || s[0] == '=') continue;
        e.host.push_back(std::move(s));
    }
    const char* path = std::getenv("PATH");
    e.hostPath = path ? path : "";
    dosPathLists(e.hostPath, e.dosPath, e.dosPathWhole);

    std::vector<std::string> entries;
    std::vector<std::string> taken;
    auto add = [&](const std::string& name, const std::string& value) {
        auto n = cp437::textFromUtf8(name);
        auto v = cp437::textFromUtf8(value);
        // A name or value without a CP437 form stays out of the block but remains in e.host for
        // children.
        if (!n || !v || n->empty()) return;
        entries.push_back(*n + "=" + *v);
    };
    const char* comspec = std::getenv("COMSPEC");
    add("COMSPEC", comspec ? comspec : "Z:\\COMMAND.COM");
    // Bypasses add because dosPath is already DOS text.
    entries.push_back("PATH=" + e.dosPath);
    taken = {"COMSPEC", "PATH"};
    // the ones the program's own environment copy must keep come first
    for (const char* first : {"PROMPT", "SHELLLEVEL", "TEMP"}) {
        if (const char* v = std::getenv(first)) add(first, v);
        // Marked even when unset; the loop below then skips these names, and repeated ones.
        taken.emplace_back(first);
    }
    for (const auto& s : e.host) {
        std::string name = nameOf(s);
        bool dup = false;
        for (const auto& t : taken) dup = dup || t == name;
        if (dup) continue;
        taken.push_back(name);
        add(name, s.substr(name.size() + 1));
    }
    writeEnvironment(entries, programDosPath);
}

std::string programPathFor(const std::string& hostProgram, const std::string& fallback) {
    if (hostProgram.empty()) return fallback;
    std::string h = absolute(hostProgram);
    std::size_t slash = h.rfind('/');
    // For "/prog" the slash is at 0, and cutting there would leave an empty folder.
    std::string dir = slash == 0 ? "/" : h.substr(0, slash);
    std::string d = dosDirOf(dir);
    if (d.empty()) return fallback;
    char letter = 0;
    DirectoryDrive* dd = driveHolding(h, letter);
    DosPath p;
    // p is empty when the path is the drive's root itself, which leaves no file name to append.
    if (!dd || !dd->dosPath(h, p) || p.empty()) return fallback;
    if (d.back() != '\\') d += '\\';
    return d + p.back();
}

} // namespace platform::dos
