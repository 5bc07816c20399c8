// UTILITY0: trimming and padding for the line editor, and a path's last name.
#pragma once

#include "platform/pstring.h"

namespace UTILITY0 {

using platform::String;
using STR35 = platform::Str<35>;
using CHARSET = platform::CharSet;

String STRIPTRAIL(const String& INSTR);
String STRIPPED(const String& INSTR);
String PADSTR(const String& OUTSTRING, std::uint16_t PADLEN);
// The part of a DOS path after its last backslash or colon, uncut.
String SLASTNAME(const String& PATH);

} // namespace UTILITY0
