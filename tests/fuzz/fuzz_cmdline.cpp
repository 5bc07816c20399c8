// Arbitrary command lines through the parser: it must never crash, never let
// the joined line pass 255 characters, and end the program only for the usage
// screen (code 1) or --version (code 0).
#include "platform/display/headless.h"
#include "platform/pstring.h"
#include "platform/rtl/system.h"
#include "program/parseparms.h"
#include "program/settings.h"
#include "tests/support/harness.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::String;

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // arguments are separated by NUL bytes, as the host hands them over
    std::vector<std::string> args(1);
    for (std::size_t k = 0; k < size && args.size() < 64; ++k) {
        if (data[k] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[k]);
    }
    if (args.size() == 1 && args[0].empty()) args.clear();

    // one machine for all inputs: only the command line and the settings change
    static const bool booted = [] {
        // the diskette images and the state folder go to a folder of our own
        static std::string home;
        char tmpl[] = "/tmp/txfuzzXXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        home = tmpl;
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_STATE_HOME", home.c_str(), 1);
        setenv("TORNELIX_DRIVE_A", (home + "/A.IMG").c_str(), 1);
        setenv("TORNELIX_DRIVE_B", (home + "/B.IMG").c_str(), 1);
        std::atexit([] { std::filesystem::remove_all(home); });
        tx::test::boot();
        TORNELIX::INITSETTINGS();
        return true;
    }();
    (void)booted;
    static const String defaultFormat = TORNELIX::SFORMATCOMPATH;
    platform::rtl::setParams(args);
    platform::dos::mapHostPathParams(TORNELIX::OPTIONFORMS());
    platform::display::headless::instance().script(
        {[] { platform::display::headless::press("Enter"); }});
    auto r = tx::test::run([] {
        using namespace TORNELIX;
        SSOURCEPATH = SCURRENTDIR();
        SDESTPATH = "A:";
        WNUMCOPIES = 9999;
        SFORMATCOMPATH = defaultFormat;
        SFORMATCOMPARMS = "A:";
        SSERIALNUMFILENAME = "";
        WINCREMENT = 1;
        LSERIALNUMSTART = LSERIALNUMPOSN = 0;
        FDOFIRSTALERT = FFORCEFORMAT = FOVERWRITEDEST = FERASEDEST = false;
        PARSEPARMS();
    });
    check(!r.scriptEnded);
    using namespace TORNELIX;
    check(SPARSESTR.length() <= 255);
    if (r.halted) {
        check(r.exitCode == 1 || r.exitCode == 0);
        check(FINFOREQUESTED());
        return 0;
    }
    check(!FINFOREQUESTED());
    if (!FDOFIRSTALERT) {
        // a full parse leaves no option and no trailing blank behind
        check(platform::pos('/', SPARSESTR) == 0);
        check(SPARSESTR.empty() || SPARSESTR.ch(SPARSESTR.length()) != ' ');
        // what is left is the source and the destination, whatever the blanks around them
        String words;
        for (std::size_t k = 1; k <= SPARSESTR.length(); ++k)
            if (SPARSESTR.ch(k) != ' ' || (!words.empty() && words.ch(words.length()) != ' '))
                words.push(SPARSESTR.ch(k));
        if (!words.empty()) {
            // a destination that names more than a drive is taken as a folder
            std::string expected(words.sv());
            const std::size_t blank = expected.find(' ');
            const std::string dest = blank == std::string::npos ? "" : expected.substr(blank + 1);
            if (!dest.empty() && !(dest.size() == 2 && dest[1] == ':') && dest.back() != '\\')
                expected += '\\';
            std::string joined(SSOURCEPATH.sv());
            if (blank != std::string::npos) joined += " " + std::string(SDESTPATH.sv());
            check(joined == expected);
            check(!SSOURCEPATH.empty());
        }
    }
    return 0;
}
