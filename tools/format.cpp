// FORMAT.COM of the built-in drive Z:: writes a fresh FAT12 file system onto
// the diskette of the drive named in the command tail. It asks nothing; it
// reports in a few lines and exits 0 on success, else 1 with one line saying
// why, which on a terminal stays in view until a key is pressed.
//
//   tornelix-format [--drive=X:/host/path | --directory=X ... --] X: [/F:size] [/V:label] [/Q] [/U]
//
// A diskette formatted already at the size being made gets a new system area
// only (boot sector, FATs, root), as DOS FORMAT does, and so does an image
// that reads as zeros (made blank), its rest left blank; /U writes every track.
//
// The --drive and --directory arguments come from the program that runs it
// (its drive table); without them the drive is found as at that program's
// start, from TORNELIX_DRIVE_<letter> and the default images.
#include "platform/dos/drive.h"
#include "platform/dos/fat/blockdev.h"
#include "platform/dos/fat/format.h"
#include "platform/dos/fat/layout.h"
#include "platform/pc/cp437.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace fat = platform::dos::fat;

namespace {

enum class Kind { None, Directory, Diskette, Builtin };
struct Mapping {
    Kind kind = Kind::None;
    std::string path;
    bool defaultImage = false;
};

// The program that ran us takes the screen back as soon as we end: on a
// terminal, the reason stays until the operator has read it.
void waitForKey() {
    termios saved{};
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO) ||
        ::tcgetattr(STDIN_FILENO, &saved) != 0)
        return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // keys typed before the message was there do not answer it; one typed
    // once it shows does
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    std::printf("Press any key to continue . . .");
    std::fflush(stdout);
    char buf[64];
    ssize_t n;
    do n = ::read(STDIN_FILENO, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    // the rest of a key's escape sequence goes with it
    pollfd pf{STDIN_FILENO, POLLIN, 0};
    while (n > 0 && ::poll(&pf, 1, 30) > 0 && (pf.revents & POLLIN))
        n = ::read(STDIN_FILENO, buf, sizeof buf);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::printf("\n");
    std::fflush(stdout);
}

int fail(const std::string& why) {
    std::printf("%s\n", why.c_str());
    std::fflush(stdout);
    waitForKey();
    return 1;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

Mapping fromEnvironment(char letter) {
    Mapping m;
    std::string var = std::string("TORNELIX_DRIVE_") + letter;
    const char* v = std::getenv(var.c_str());
    if (v) {
        if (!*v) return m;
        struct stat st {};
        m.kind = ::stat(v, &st) == 0 && S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Diskette;
        m.path = v;
    } else if (letter == 'A' || letter == 'B') {
        m.kind = Kind::Diskette;
        std::string dir = platform::dos::imageDirectory();
        m.defaultImage = !dir.empty(); // without a folder: a drive with no diskette
        if (m.defaultImage) m.path = dir + "/" + letter + ".IMG";
    } else if (letter == 'C') {
        m.kind = Kind::Directory;
    } else if (letter == 'Z') {
        m.kind = Kind::Builtin;
    }
    return m;
}

bool parseSize(const std::string& s, std::uint32_t& kb) {
    kb = fat::kbOfSizeName(upper(s));
    return kb != 0;
}

std::string grouped(std::uint64_t v) {
    std::string s = std::to_string(v);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<std::size_t>(i), ",");
    return s;
}

std::string reason(std::uint16_t err, char letter) {
    switch (err) {
    case platform::dos::ERR_WRITE_PROTECTED:
        return "Write protect error: the diskette in drive " + std::string(1, letter) +
               ": is write-protected";
    case platform::dos::ERR_NOT_READY: return "Drive " + std::string(1, letter) + ": not ready";
    case platform::dos::ERR_UNKNOWN_MEDIA:
        return "The diskette in drive " + std::string(1, letter) + ": is too small for this format";
    default:
        return "Format failed: disk error " + std::to_string(err) + " on drive " + letter + ":";
    }
}

// Each step below gives why the format cannot go on, or nothing.

struct Request {
    std::map<char, Mapping> table; // the drives of the program that ran us
    bool mapped = false;
    char letter = 0;
    std::uint32_t kb = 0; // the size asked for with /F:, else 0
    bool quick = false, unconditional = false, hasLabel = false;
    std::uint8_t label[11] = {};
};

// The mapping comes before "--"; what follows is the DOS command tail, which
// can never name a host path itself.
std::string parse(int argc, char** argv, Request& r) {
    bool inTail = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!inTail && a == "--") {
            inTail = r.mapped = true;
        } else if (inTail && a.rfind("--", 0) == 0) {
            return "Invalid parameter - " + a;
        } else if (a.rfind("--drive=", 0) == 0 && a.size() > 10 && a[9] == ':') {
            r.mapped = true;
            char l = upper(a.substr(8, 1))[0];
            r.table[l] = Mapping{Kind::Diskette, a.substr(10), false};
        } else if (a.rfind("--directory=", 0) == 0 && a.size() == 13) {
            r.mapped = true;
            r.table[upper(a.substr(12, 1))[0]] = Mapping{Kind::Directory, {}, false};
        } else if (a.size() >= 2 && a[0] == '/') {
            std::string sw = upper(a.substr(1, 2));
            if (sw == "Q" && a.size() == 2) {
                r.quick = true;
            } else if (sw == "U" && a.size() == 2) {
                r.unconditional = true;
            } else if (sw == "F:") {
                if (!parseSize(a.substr(3), r.kb)) return "Invalid format size - " + a.substr(3);
            } else if (sw == "V:" || (sw == "V" && a.size() == 2)) {
                if (a.size() <= 3) continue; // no label given: none is written
                std::string text = platform::cp437::fromUtf8(a.substr(3));
                if (!fat::makeLabel(text, r.label)) return "Invalid volume label - " + a.substr(3);
                r.hasLabel = true;
            } else {
                return "Invalid switch - " + a;
            }
        } else if (!r.letter && a.size() == 2 && a[1] == ':' &&
                   std::isalpha(static_cast<unsigned char>(a[0]))) {
            r.letter = upper(a.substr(0, 1))[0];
        } else {
            return "Invalid parameter - " + a;
        }
    }
    if (!r.letter) return "Required parameter missing - give the drive to format, for example A:";
    return {};
}

// The medium the drive letter stands for, and the diskette it is to become.
struct Target {
    std::string path;
    bool isDevice = false;
    const fat::Geometry* geometry = nullptr;
};

std::string resolve(const Request& r, Target& t) {
    Mapping m;
    if (r.mapped) {
        if (auto it = r.table.find(r.letter); it != r.table.end())
            m = it->second;
        else if (r.letter == 'Z')
            m.kind = Kind::Builtin;
    } else {
        m = fromEnvironment(r.letter);
    }
    std::string drv = std::string(1, r.letter) + ":";
    switch (m.kind) {
    case Kind::None: return "Invalid drive name - " + drv;
    case Kind::Directory: return "Drive " + drv + " is a directory drive and is not formatted";
    case Kind::Builtin: return "Drive " + drv + " is not a diskette drive";
    case Kind::Diskette: break;
    }
    if (m.defaultImage && ::access(m.path.c_str(), F_OK) != 0)
        if (std::uint16_t e = fat::createBlankImage(m.path)) return reason(e, r.letter);

    std::uint64_t size = 0;
    if (std::uint16_t e = fat::probeSize(m.path, size, t.isDevice)) return reason(e, r.letter);
    // What is not a diskette (a larger image, a file named by mistake, a
    // stick, a fixed disk) is formatted only at a size the operator gives,
    // and never one larger than that: an image is never cut short, a disk
    // never given a diskette's file system over the rest of what it holds.
    // An empty file becomes a blank diskette.
    const char* what = t.isDevice ? "its medium" : "its image";
    // a size with /F: helps only what a diskette's file system could fill
    if (!r.kb && size != 0 && !fat::geometryForSize(size))
        return "Cannot format " + drv + " - " + what + " is " + grouped(size) +
               (size > fat::LARGEST_DISKETTE
                    ? " bytes, larger than any diskette"
                    : " bytes, not the size of a diskette (give one with /F:)");
    const fat::Geometry* g = r.kb ? fat::geometryForKB(r.kb) : fat::geometryForSize(size);
    if (!g) g = &fat::defaultGeometry();
    if (size > g->bytes())
        return "Cannot format " + drv + " - " + what + " is " + grouped(size) +
               " bytes, larger than a " + g->name + " diskette";
    t.path = m.path;
    t.geometry = g;
    return {};
}

// The format's settings: a serial number and a date from the clock, as DOS
// gives them.
fat::FormatOptions optionsFor(const Request& r, const fat::Geometry* g) {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm tm{};
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &tm);
    fat::FormatOptions o;
    o.geometry = g;
    o.quick = r.quick;
    o.hasLabel = r.hasLabel;
    if (r.hasLabel) std::copy(r.label, r.label + 11, o.label);
    o.serial = fat::serialFrom(static_cast<unsigned>(tm.tm_year + 1900),
                               static_cast<unsigned>(tm.tm_mon + 1),
                               static_cast<unsigned>(tm.tm_mday), static_cast<unsigned>(tm.tm_hour),
                               static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(tm.tm_sec),
                               static_cast<unsigned>(tv.tv_usec / 10000));
    o.stamp = platform::dos::stampFromUnix(secs);
    return o;
}

// Writes the file system, syncs it and reads it back as the drive layer will:
// l is what it holds.
std::string format(const Request& r, const Target& t, fat::FormatOptions& o, fat::Layout& l) {
    const fat::Geometry* g = t.geometry;
    std::unique_ptr<fat::BlockDevice> dev;
    bool isDevice = t.isDevice;
    if (std::uint16_t e = fat::openForFormat(t.path, isDevice ? 0 : g->bytes(), dev, isDevice))
        return reason(e, r.letter);

    o = optionsFor(r, g);
    const char* how = r.quick ? " (quick)" : "";
    if (!r.quick && !r.unconditional) {
        std::printf("Checking existing disk format.\n");
        // blank first: the host would count what the other look reads as data
        if (!isDevice && dev->readsAsZeros()) {
            // An image made blank has no tracks to lay down: what a full
            // format would add is a fill pattern over sectors nothing uses.
            o.quick = o.blank = true;
            how = " (blank image: system area only)";
        } else if (fat::formattedAs(*dev, *g)) {
            o.quick = true;
            how = " (system area only)";
        }
    }
    bool tty = ::isatty(STDOUT_FILENO);
    if (tty && !o.quick)
        o.progress = [](unsigned pct) {
            std::printf("\r%3u percent completed.", pct);
            std::fflush(stdout);
        };

    std::printf("Formatting %s%s\n", g->name, how);
    std::fflush(stdout);
    // formatMedium ends with a sync: on the medium, not in the host's cache,
    // before the copy that follows
    std::uint16_t e = fat::formatMedium(*dev, o);
    if (tty && !o.quick) std::printf("\n");
    if (e) return reason(e, r.letter);

    std::vector<std::uint8_t> s0(fat::SECTOR), head(3);
    if (dev->read(0, s0.data(), s0.size()) || dev->read(fat::SECTOR, head.data(), head.size()) ||
        fat::classifyMedium(s0, head, dev->size(), l) != 0)
        return "Format failed: the diskette in drive " + std::string(1, r.letter) +
               ": cannot be read back";
    return {};
}

void report(const Request& r, const fat::FormatOptions& o, const fat::Layout& l) {
    std::uint64_t total = static_cast<std::uint64_t>(l.clusterCount) * l.clusterBytes;
    std::printf("Format complete.\n\n");
    if (r.hasLabel) {
        std::string text(r.label, r.label + 11);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty() && text[0] == '\x05') text[0] = '\xE5';
        std::printf("Volume label is %s\n", platform::cp437::toUtf8(text).c_str());
    }
    std::printf("%14s bytes total disk space\n", grouped(total).c_str());
    std::printf("%14s bytes available on disk\n\n", grouped(total).c_str());
    std::printf("%14s bytes in each allocation unit.\n", grouped(l.clusterBytes).c_str());
    std::printf("%14s allocation units available on disk.\n\n", grouped(l.clusterCount).c_str());
    std::printf("Volume Serial Number is %04X-%04X\n", o.serial >> 16, o.serial & 0xFFFF);
}

} // namespace

int main(int argc, char** argv) {
    Request r;
    Target t;
    fat::FormatOptions o;
    fat::Layout l;
    std::string why = parse(argc, argv, r);
    if (why.empty()) why = resolve(r, t);
    if (why.empty()) why = format(r, t, o, l);
    if (!why.empty()) return fail(why);
    report(r, o, l);
    return 0;
}
