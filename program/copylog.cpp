#include "program/copylog.h"

#include "alerts/alerts0.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos.h"
#include "platform/pc/bios.h"
#include "platform/pc/cp437.h"
#include "platform/rtl/console.h"
#include "program/copyengine.h"
#include "program/serialnum.h"
#include "program/settings.h"
#include "util/fileio.h"
#include "util/utility0.h"

#include <string>

namespace TORNELIX {

using namespace platform;

namespace {

constexpr std::string_view LOGHEADER = "date\ttime\tcopy\tserial\tlabel\tvolume serial\t"
                                       "destination\thost path\tfiles\tbytes\tverified\tresult\n";
// Another Tornelix appending to the same log holds it for a moment only.
constexpr unsigned LOCKTRIES = 100;
constexpr unsigned LOCKWAITMS = 20;
constexpr std::uint32_t WHOLEFILE = 0xFFFFFFFF;

bool FLOGSAID = false;
// Lines of this run that did not reach the log, and why the last one did not.
std::uint16_t WLOGMISSED = 0;
String SLOGWHY;

// The log by its DOS name; empty when the state folder cannot be had, or the
// name given would be cut.
String SLOGFILE() {
    if (!SLOGPATH.empty()) return SLOGNAMEPROBLEM(SLOGPATH).empty() ? SLOGPATH : String();
    String dir;
    if (dos::stateDirectory(dir) != 0) return "";
    return dir + SLOGNAME;
}

// A field of the line: UTF-8, with nothing in it that would end a field.
std::string field(std::string_view text, bool cp437) {
    std::string s = cp437 ? cp437::toUtf8(text) : std::string(text);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return s;
}

std::string two(unsigned n) {
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

String SFAILURE(std::uint16_t WERR) {
    if (FVERIFYFAILED) return "read back different";
    if (WERR == CONERRNOTWRITTEN) return "not all bytes written";
    if (WERR == dos::ERR_WRITE_PROTECTED) return "disk is write-protected";
    return String("DOS error ") + std::to_string(WERR);
}

std::string SLINE(std::uint16_t WCOPYNUM, std::uint16_t WERR) {
    std::uint16_t y, mo, d, dow, h, mi, s, hs;
    dos::getDate(y, mo, d, dow);
    dos::getTime(h, mi, s, hs);
    std::string line = std::to_string(y) + "-" + two(mo) + "-" + two(d) + "\t" + two(h) + ":" +
                       two(mi) + ":" + two(s) + "\t" + std::to_string(WCOPYNUM) + "\t";
    if (FSERIALSON()) line += std::to_string(LSERIALOFCOPY(WCOPYNUM));
    line += "\t";
    // a folder destination has no label
    bool removable = false;
    if (dos::isRemovable(BDESTDRIVE(), removable) == 0 && removable)
        line += field(SLABELOFCOPY(WCOPYNUM).sv(), true);
    line += "\t";
    dos::MediaId id;
    if (dos::getMediaId(BDESTDRIVE(), id) == 0) line += SVOLUMESERIAL(id.serial).sv();
    std::string host;
    if (dos::hostLocation(SDESTPATH.sv(), host) != 0) host.clear();
    line += "\t" + field(SDESTPATH.sv(), true) + "\t" + field(host, false) + "\t" +
            std::to_string(WFILESWRITTEN) + "\t" + std::to_string(LBYTESWRITTEN) + "\t" +
            (WERR == 0 && FVERIFYCOPY ? "yes" : "no") + "\t" +
            (WERR == 0 ? std::string("ok") : "failed: " + std::string(SFAILURE(WERR).sv())) + "\n";
    return line;
}

// Every byte of the text at the end of the open file; false when it did not fit.
std::uint16_t WWRITEALL(std::uint16_t handle, std::string_view text) {
    std::uint16_t done = 0;
    if (std::uint16_t e =
            dos::writeFile(handle, text.data(), static_cast<std::uint16_t>(text.size()), done))
        return e;
    // a full disk moves fewer bytes and says nothing
    return done == text.size() ? 0 : dos::ERR_ACCESS_DENIED;
}

// The line at the end of the log, under a lock so that another Tornelix
// appending to the same log cannot mix its line in, then synced. The header
// goes first into an empty log.
std::uint16_t WAPPEND(const String& path, const std::string& line) {
    std::uint16_t handle = 0;
    std::uint16_t e = dos::openFile(path.sv(), dos::OPEN_READ_WRITE, handle);
    if (e == dos::ERR_FILE_NOT_FOUND) {
        e = dos::createNewFile(path.sv(), 0, handle);
        if (e == dos::ERR_FILE_EXISTS) e = dos::openFile(path.sv(), dos::OPEN_READ_WRITE, handle);
    }
    if (e) return e;
    std::uint16_t locked = dos::ERR_LOCK_VIOLATION;
    for (unsigned k = 0; k < LOCKTRIES && locked == dos::ERR_LOCK_VIOLATION; ++k) {
        locked = dos::lockFile(handle, 0, WHOLEFILE);
        if (locked == dos::ERR_LOCK_VIOLATION) bios::delay(LOCKWAITMS);
    }
    // where files cannot be locked, as without SHARE, the line goes on unlocked
    e = locked == dos::ERR_INVALID_FUNCTION ? 0 : locked;
    std::uint32_t size = 0;
    if (!e) e = dos::fileLength(handle, size);
    if (!e) e = dos::seekFile(handle, size);
    if (!e && size == 0) e = WWRITEALL(handle, LOGHEADER);
    if (!e) e = WWRITEALL(handle, line);
    if (!e) e = dos::commitFile(handle);
    if (locked == 0) (void)dos::unlockFile(handle, 0, WHOLEFILE);
    std::uint16_t c = dos::closeFile(handle);
    return e ? e : c;
}

} // namespace

String SLOGNAMEPROBLEM(const String& SPATH) {
    String full;
    if (dos::fullPath(SPATH.sv(), full) != 0) return "";
    const String given = upper(UTILITY0::SLASTNAME(SPATH));
    if (given.empty()) return SPATH + " is a folder, not a file";
    const String folder = full.sv().substr(0, full.length() - UTILITY0::SLASTNAME(full).length());
    if (FILEIO::FVALIDPATH(folder).empty()) return "the folder of " + SPATH + " is not there";
    if (UTILITY0::SLASTNAME(full) == given) return "";
    return given + " is no DOS name (8.3): make the file first";
}

void INITCOPYLOG() {
    SLOGPATH = "";
    WRUNCOUNTED = WRUNVERIFIED = WRUNFAILED = 0;
    LRUNFIRSTSERIAL = LRUNLASTSERIAL = -1;
    FLOGSAID = false;
    WLOGMISSED = 0;
    SLOGWHY = "";
}

void LOGCOPY(std::uint16_t WCOPYNUM, std::uint16_t WERR) {
    if (WERR == 0) {
        ++WRUNCOUNTED;
        if (FVERIFYCOPY) ++WRUNVERIFIED;
        if (FSERIALSON()) {
            if (LRUNFIRSTSERIAL < 0) LRUNFIRSTSERIAL = LSERIALOFCOPY(WCOPYNUM);
            LRUNLASTSERIAL = LSERIALOFCOPY(WCOPYNUM);
        }
    } else {
        ++WRUNFAILED;
    }
    const String path = SLOGFILE();
    std::uint16_t e = path.empty() ? dos::ERR_PATH_NOT_FOUND : WAPPEND(path, SLINE(WCOPYNUM, WERR));
    if (e == 0) return;
    ++WLOGMISSED;
    SLOGWHY = String("DOS error ") + std::to_string(e) + " on " +
              (path.empty() ? "the state folder" : path);
    if (FLOGSAID) return;
    FLOGSAID = true;
    ALERTS0::SAPPALERTSTR = SLOGWHY;
    ALERTS0::CUTTOFIT(ALERTS0::SAPPALERTSTR);
    ALERTS0::SHOWALERT(2, ALERTS0::ALERT24_NOLOG);
}

void WRITESUMMARY() {
    if (WRUNCOUNTED == 0 && WRUNFAILED == 0) return;
    using rtl::console::writeLn;
    std::string line = "Tornelix: " + std::to_string(WRUNCOUNTED) +
                       (WRUNCOUNTED == 1 ? " copy written" : " copies written");
    if (WRUNCOUNTED > 0 && WRUNVERIFIED == WRUNCOUNTED) line += " and verified";
    if (WRUNFAILED > 0) line += " (" + std::to_string(WRUNFAILED) + " failed)";
    if (LRUNFIRSTSERIAL >= 0)
        line += LRUNFIRSTSERIAL == LRUNLASTSERIAL
                    ? ", serial number " + std::to_string(LRUNFIRSTSERIAL)
                    : ", serial numbers " + std::to_string(LRUNFIRSTSERIAL) + " to " +
                          std::to_string(LRUNLASTSERIAL);
    writeLn(line + ".");
    // the console writes code page 437: the host's name where it has one there
    const String path = SLOGFILE();
    std::string where(path.sv()), host;
    if (!path.empty() && dos::hostLocation(path.sv(), host) == 0)
        if (auto cp = cp437::textFromUtf8(host)) where = *cp;
    if (WLOGMISSED == 0)
        writeLn("Tornelix: copy log " + where);
    else
        writeLn("Tornelix: " + std::to_string(WLOGMISSED) + (WLOGMISSED == 1 ? " line" : " lines") +
                " could not be added to the copy log " + where + " (" + std::string(SLOGWHY.sv()) +
                ")");
}

} // namespace TORNELIX
