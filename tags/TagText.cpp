/*
 * Turns the text of tag fields into numbers and cp1251 bytes. A track number is cut at its slash
 * first and then goes through the general integer parser, so both follow the same strict rules.
 */
#include "tags/TagText.h"

#include "platform/CodePage.h"

namespace tags {
namespace {

int DigitValue(char c, int base) {
  int v = 99;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

}  // namespace

int32_t IntegerOrZero(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16, ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  if (i == text.size()) return 0;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) return 0;
    value = value * base + d;
    // Checked after each digit, so the 64-bit value cannot overflow; "-2147483648" passes while
    // "2147483648" gives 0.
    if (value > limit) return 0;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t TrackNumber(std::string_view text) {
  // Without a slash find gives npos and the whole text is kept. "3/12" gives 3, but "3 /12" gives
  // 0, since a trailing space is no digit.
  return IntegerOrZero(text.substr(0, text.find('/')));
}

char Cp1251Char(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<char>(codePoint);  // cp1251 keeps ASCII as it is
  const auto byte = platform::Cp1251FromUnicode(codePoint);
  return byte ? static_cast<char>(*byte) : '?';
}

}  // namespace tags
