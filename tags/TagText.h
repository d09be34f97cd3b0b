#pragma once
// Text rules that more than one tag reader follows.

#include <cstdint>
#include <string>
#include <string_view>

namespace tags {

/// The text as a 32-bit integer by the rules of Delphi's StrToIntDef(text, 0):
/// leading spaces, an optional sign, then decimal digits, or hexadecimal
/// digits after "$", "x" or "0x"; anything else, an empty text or a number
/// beyond 32 bits gives 0.
int32_t IntegerOrZero(std::string_view text);

/// The track number rule of ID3v2 and Vorbis: the part before the first "/"
/// read by IntegerOrZero.
int32_t TrackNumber(std::string_view text);

/// The cp1251 byte of a code point, or "?" when cp1251 lacks it.
char Cp1251Char(char32_t codePoint);

}  // namespace tags
