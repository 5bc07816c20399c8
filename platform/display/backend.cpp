/*
 * Keeps the display back end in force and the routine that ends the program; if none was
 * installed, the first use installs the headless one.
 */
#include "platform/display/backend.h"

#include "platform/display/headless.h"

#include <cstdlib>

namespace platform::display {

namespace {
Backend* g_backend = nullptr;
void (*g_end)(int) = nullptr;
} // namespace

Backend& current() {
    if (!g_backend) install(&headless::instance());
    return *g_backend;
}

void install(Backend* b) {
    g_backend = b;
    bios::attachDevices(b);
}
bool started() {
    return current().started();
}
void tick() {
    current().tick();
}

void setEndProgram(void (*end)(int code)) {
    g_end = end;
}

void endProgram(int code) {
    // Should the handed-in routine return, the process still exits below.
    if (g_end) g_end(code);
    std::exit(code);
}

} // namespace platform::display
