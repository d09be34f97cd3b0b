#pragma once
// Windows-1251 text: every string of the program is held in this code page.
// Conversions to and from Unicode happen only through this module.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The Unicode code point of a cp1251 byte (0x98, unassigned, maps to U+0098).
char32_t UnicodeFromCp1251(unsigned char byte);

/// The cp1251 byte of a code point, or nothing when cp1251 lacks it.
std::optional<unsigned char> Cp1251FromUnicode(char32_t codePoint);

/// cp1251 text as UTF-8.
std::string Utf8FromCp1251(std::string_view text);

/// UTF-8 as cp1251, one "?" per character that cp1251 lacks and per byte of
/// a malformed sequence.
std::string Cp1251FromUtf8(std::string_view utf8);

/// UTF-8 as cp1251 only when every character has a cp1251 form and the
/// input is well-formed (the round trip gives the same bytes back).
std::optional<std::string> ExactCp1251FromUtf8(std::string_view utf8);

/// Upper-cases one cp1251 byte as a Russian or English locale would:
/// Latin, Cyrillic, and the other letters of the code page.
char Cp1251Upper(char c);
std::string Cp1251Upper(std::string_view text);

/// Orders names as a listing does: without regard to case (cp1251), and
/// byte for byte between names that differ only in case.
bool LessNoCase(std::string_view a, std::string_view b);

/// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace platform
