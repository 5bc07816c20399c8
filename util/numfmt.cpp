/*
 * Builds wide hexadecimal from narrow: LHEX joins two DHEX halves and DHEX two HEX bytes, high
 * part first, so leading zeros stay.
 */
#include "util/numfmt.h"

#include <string>

namespace NUMFMT {

namespace {
String zeroPad(String s, std::uint16_t len) {
    // A String holds at most 255 characters; with a larger len the loop below would never end.
    if (len > 255) len = 255;
    while (s.length() < len) platform::insert("0", s, 1);
    return s;
}
} // namespace

String SSTRING(std::int32_t LTEMP) {
    return String(std::to_string(LTEMP));
}

String HEX(std::uint8_t SI1) {
    String s;
    s.push(static_cast<std::uint8_t>(HD[SI1 / 16]));
    s.push(static_cast<std::uint8_t>(HD[SI1 % 16]));
    return s;
}

String DHEX(std::uint16_t SI1) {
    return HEX(static_cast<std::uint8_t>(SI1 >> 8)) + HEX(static_cast<std::uint8_t>(SI1));
}

String LHEX(std::int32_t SI1) {
    // Unsigned, so a negative value shows its two's complement: -1 gives FFFFFFFF.
    auto u = static_cast<std::uint32_t>(SI1);
    return DHEX(static_cast<std::uint16_t>(u >> 16)) + DHEX(static_cast<std::uint16_t>(u));
}

String WZEROPAD(std::uint16_t WINVAL, std::uint16_t WLEN) {
    return zeroPad(String(std::to_string(WINVAL)), WLEN);
}

String LZEROPAD(std::int32_t LINVAL, std::uint16_t WLEN) {
    return zeroPad(String(std::to_string(LINVAL)), WLEN);
}

} // namespace NUMFMT
