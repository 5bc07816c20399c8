// UTILITY0: trimming and padding for the line editor.
#pragma once

#include "platform/pstring.h"

namespace UTILITY0 {

using platform::String;
using STR35 = platform::Str<35>;
using CHARSET = platform::CharSet;

String STRIPTRAIL(const String& INSTR);
String STRIPPED(const String& INSTR);
String PADSTR(const String& OUTSTRING, std::uint16_t PADLEN);

} // namespace UTILITY0
