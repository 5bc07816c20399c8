// DOS date and time, version and Ctrl-Break setting.
#pragma once

#include <cstdint>

namespace platform::dos {

void getDate(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
             std::uint16_t& dayOfWeek);
void getTime(std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second,
             std::uint16_t& sec100);

// Function 30h: low byte the major version, high byte the minor (6.22).
std::uint16_t dosVersion();

void setCBreak(bool on);
bool getCBreak();

} // namespace platform::dos
