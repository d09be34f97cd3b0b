#pragma once
// Small text helpers shared by the whole program (cp1251 byte strings).

#include <string>
#include <string_view>

/// platform::Trim as a string of its own, for texts that outlive their source.
std::string Trim(std::string_view text);

/// The text from the last "." to the end, dot included, when no separator
/// and no ":" follows that dot; empty otherwise.
std::string FileExtension(std::string_view path);

/// The text after the last separator (the whole text when there is none).
std::string ExtractFileName(std::string_view path);
