#include "platform/platform.h"
#include "platform/rtl/console.h"
#include "platform/rtl/system.h"
#include "program/tornelix.h"

int main(int argc, char** argv) {
    auto cfg = platform::configFromEnvironment(argc, argv);
    platform::boot(cfg);
    try {
        TORNELIX::MAIN();
    } catch (const platform::rtl::Halt& h) {
        platform::rtl::console::flushStdout();
        return h.code;
    }
    return 0;
}
