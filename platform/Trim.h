#pragma once
// The one rule for the blanks around a text: every byte 0x00 to 0x20 is a
// blank, in cp1251 as in the tags' own encodings; 0xA0 (no-break space) is
// a character.

#include <string_view>

namespace platform {

/// Without the leading and trailing blanks.
std::string_view Trim(std::string_view text);
/// Without the trailing blanks.
std::string_view TrimRight(std::string_view text);

}  // namespace platform
