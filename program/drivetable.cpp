// The drive table of --drives: which host folder, image or device each drive
// letter is, as it is now, on standard output.
#include "program/parseparms.h"

#include "platform/dos/dos.h"
#include "platform/rtl/console.h"
#include "platform/rtl/system.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace TORNELIX {

namespace {

using platform::dos::HostKind;
using platform::dos::HostView;
using platform::dos::MediumCause;

const char* kindName(HostKind k) {
    switch (k) {
    case HostKind::Folder: return "folder";
    case HostKind::Image: return "image";
    case HostKind::Device: return "device";
    case HostKind::Builtin: return "built-in";
    case HostKind::Missing: return "none";
    case HostKind::Other: return "other";
    }
    return "";
}

// Whole kilobytes as diskette sizes are given (1440K); a size that is no whole
// number of them in bytes, so that an image of no diskette size shows.
std::string sizeText(const HostView& v) {
    if (!v.sizeKnown) return "-";
    std::uint64_t n = v.size;
    if (n % 1024 != 0) return std::to_string(n) + "B";
    n /= 1024;
    if (n < 10000) return std::to_string(n) + "K";
    n /= 1024;
    if (n < 10000) return std::to_string(n) + "M";
    return std::to_string(n / 1024) + "G";
}

const char* yesNo(bool b) {
    return b ? "yes" : "no";
}

// What the operator may need to know beyond the columns.
std::string note(const HostView& v) {
    std::string out;
    auto add = [&](const std::string& s) { out += (out.empty() ? "(" : "; ") + s; };
    if (v.kind == HostKind::Missing && v.fault.cause == MediumCause::None)
        add("nothing there: no diskette");
    if (v.kind == HostKind::Other) add("not a diskette image or drive");
    if (v.kind == HostKind::Builtin) add("FORMAT.COM and COMMAND.COM");
    switch (v.fault.cause) {
    case MediumCause::NoAccess: add("permission denied"); break;
    case MediumCause::NoDiskette: add("no diskette"); break;
    case MediumCause::Mounted: add("mounted at " + v.fault.place); break;
    case MediumCause::FixedDisk: add("not a removable drive: refused"); break;
    default: break;
    }
    if (v.locked && v.lockPid > 0)
        add("locked by " + (v.lockProgram.empty() ? std::string("process") : v.lockProgram) +
            ", pid " + std::to_string(v.lockPid));
    return out.empty() ? out : out + ")";
}

} // namespace

void SHOWDRIVES() {
    using Row = std::array<std::string, 7>;
    std::vector<Row> rows{
        {"Drive", "Kind", "Size", "Removable", "Write-protected", "Locked", "Host path"}};
    for (std::uint8_t n = 1; n <= 26; ++n) {
        HostView v;
        if (platform::dos::driveView(n, v) != 0) continue;
        const bool medium = v.kind == HostKind::Image || v.kind == HostKind::Device;
        // a device that cannot be opened tells nothing of its tab
        const bool tabKnown = v.kind != HostKind::Missing &&
                              (v.fault.cause != MediumCause::NoAccess || v.kind == HostKind::Image);
        std::string where = v.path, more = note(v);
        if (!more.empty()) where += (where.empty() ? "" : " ") + more;
        rows.push_back({std::string(1, static_cast<char>('A' + n - 1)) + ":", kindName(v.kind),
                        sizeText(v), yesNo(v.removable), tabKnown ? yesNo(v.writeProtected) : "-",
                        medium ? yesNo(v.locked) : "-", where});
    }
    std::array<std::size_t, 7> width{};
    for (const auto& r : rows)
        for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
    for (const auto& r : rows) {
        std::string line;
        for (std::size_t c = 0; c + 1 < r.size(); ++c) {
            line += r[c];
            line.resize(line.size() + width[c] - r[c].size() + 2, ' ');
        }
        platform::rtl::console::writeLn(line + r.back());
    }
    platform::rtl::halt(0);
}

} // namespace TORNELIX
