#include "platform/display/backend.h"

#include "platform/display/headless.h"

namespace platform::display {

namespace {
Backend* g_backend = nullptr;
}

Backend& current() {
    if (!g_backend) g_backend = &headless::instance();
    return *g_backend;
}

void install(Backend* b) {
    g_backend = b;
}
bool started() {
    return current().started();
}
void tick() {
    current().tick();
}

} // namespace platform::display
