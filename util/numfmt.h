// The number formatting unit: decimal, fixed-width hexadecimal and zero-padded
// decimal text.
#pragma once

#include "platform/pstring.h"

#include <cstdint>

namespace NUMFMT {

using platform::String;

inline constexpr char HD[17] = "0123456789ABCDEF";

String SSTRING(std::int32_t LTEMP);
String HEX(std::uint8_t SI1);
String DHEX(std::uint16_t SI1);
String LHEX(std::int32_t SI1);
String WZEROPAD(std::uint16_t WINVAL, std::uint16_t WLEN);
String LZEROPAD(std::int32_t LINVAL, std::uint16_t WLEN);

} // namespace NUMFMT
