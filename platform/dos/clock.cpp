/*
 * Answers DOS questions about date, time, version and the Ctrl-Break flag. Date and time come from
 * the current display backend's clock, read afresh on each call, so midnight can pass between
 * getDate and getTime.
 */
#include "platform/dos/clock.h"

#include "platform/display/backend.h"

namespace platform::dos {

namespace {
// Checking starts switched on.
bool g_break = true;
}

void getDate(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day, std::uint16_t& dow) {
    auto t = display::current().now();
    year = static_cast<std::uint16_t>(t.year);
    month = static_cast<std::uint16_t>(t.month);
    day = static_cast<std::uint16_t>(t.day);
    dow = static_cast<std::uint16_t>(t.dayOfWeek);
}

void getTime(std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second,
             std::uint16_t& sec100) {
    auto t = display::current().now();
    hour = static_cast<std::uint16_t>(t.hour);
    minute = static_cast<std::uint16_t>(t.minute);
    second = static_cast<std::uint16_t>(t.second);
    sec100 = static_cast<std::uint16_t>(t.hundredths);
}

// 22 is 0x16, so the result is 0x1606.
std::uint16_t dosVersion() {
    return static_cast<std::uint16_t>(6 | (22 << 8));
}

void setCBreak(bool on) {
    g_break = on;
}
bool getCBreak() {
    return g_break;
}

} // namespace platform::dos
