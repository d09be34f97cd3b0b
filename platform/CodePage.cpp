/*
 * Translates between Windows-1251 bytes, Unicode code points and UTF-8, and compares cp1251 text
 * without regard to case. One table gives the code point of each byte from 0x80 up; the way back
 * computes the main Cyrillic range and searches the table for the rest. The two conversions from
 * UTF-8 share one strict decoder and differ only in what they do when it or the lookup fails: one
 * writes a question mark, the other gives up. Upper-casing reads a second table built at compile
 * time, and the ordering rests on it. Nothing here changes shared state.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {
namespace {

// Code points of 0x80..0xFF. 0x98 has no character; U+0098 keeps it
// round-tripping like the other control codes.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// Lower-case letters of 0x80..0xBF and their capitals; 0xE0..0xFF and a..z
// follow by offset.
constexpr std::pair<unsigned char, unsigned char> kUpperPairs[] = {
    {0x90, 0x80}, {0x83, 0x81}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D},
    {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xBC, 0xA3}, {0xB4, 0xA5},
    {0xB8, 0xA8}, {0xBA, 0xAA}, {0xBF, 0xAF}, {0xB3, 0xB2}, {0xBE, 0xBD},
};

struct UpperTable {
  std::array<unsigned char, 256> map{};
  constexpr UpperTable() {
    // Every byte starts as its own capital, so digits, signs and capitals pass through unchanged.
    // The steps below overwrite only the lower-case letters and must come after this one.
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c) map[c] = static_cast<unsigned char>(c - 32);
    // The last 32 bytes sit exactly 32 above their capitals: 0xE6 becomes 0xC6.
    for (int c = 0xE0; c <= 0xFF; ++c) map[c] = static_cast<unsigned char>(c - 32);
    for (auto [lower, upper] : kUpperPairs) map[lower] = upper;
  }
};
constexpr UpperTable kUpper;

// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when
// it is malformed (overlong forms and surrogates included).
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    // min is the smallest code point that needs this length. The bytes C0 80 decode to 0, which is
    // below 0x80, so the check at the end rejects them as overlong.
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // A continuation byte (0x80..0xBF) or 0xF8 and above cannot begin a sequence.
    return 0;
  }
  if (len > text.size() - pos) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: D0 96 starts as 0x10 and becomes 0x416.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

char32_t UnicodeFromCp1251(unsigned char byte) {
  return byte < 0x80 ? byte : kHighHalf[byte - 0x80];
}

std::optional<unsigned char> Cp1251FromUnicode(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
  // These 64 letters lie in the same order in both sets, so an offset is enough: 0x416 gives 0xC6.
  if (codePoint >= 0x410 && codePoint <= 0x44F)
    return static_cast<unsigned char>(codePoint - 0x410 + 0xC0);
  // Only the first 64 entries need a search, as the other half is the range handled above. U+20AC
  // is found at index 8 and gives 0x88.
  const auto it = std::find(kHighHalf.begin(), kHighHalf.begin() + 64, codePoint);
  if (it == kHighHalf.begin() + 64) return std::nullopt;
  return static_cast<unsigned char>(0x80 + (it - kHighHalf.begin()));
}

// The code point is not checked: the caller must keep it at or below 0x10FFFF and out of the
// surrogates.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf8FromCp1251(std::string_view text) {
  // ASCII is the same bytes in both, and most of every path: the run of it
  // up to the first other byte is copied as a block.
  const size_t ascii = static_cast<size_t>(
      std::find_if(text.begin(), text.end(), [](char c) { return c & 0x80; }) - text.begin());
  std::string out(text.substr(0, ascii));
  if (ascii == text.size()) return out;
  // Two bytes per character is an estimate, not a bound: 0x88 becomes U+20AC, which takes three,
  // and the string then grows by itself.
  out.reserve(text.size() * 2);
  for (char c : text.substr(ascii)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      out += c;
    else
      AppendUtf8(out, UnicodeFromCp1251(byte));
  }
  return out;
}

std::string Cp1251FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp;
    const size_t len = DecodeUtf8(utf8, pos, cp);
    if (len == 0) {
      out += '?';
      // Only one byte is skipped, so decoding picks up again at the next valid lead byte. A
      // cut-off E2 82 at the end gives two question marks.
      ++pos;
      continue;
    }
    const auto byte = Cp1251FromUnicode(cp);
    out += byte ? static_cast<char>(*byte) : '?';
    pos += len;
  }
  return out;
}

// Empty input gives an empty string, not nullopt, so callers must test the optional and not its
// length.
std::optional<std::string> ExactCp1251FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp;
    const size_t len = DecodeUtf8(utf8, pos, cp);
    if (len == 0) return std::nullopt;
    const auto byte = Cp1251FromUnicode(cp);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    pos += len;
  }
  return out;
}

char Cp1251Upper(char c) {
  // The cast comes first because char may be signed, and a byte such as 0xE6 would then be a
  // negative index.
  return static_cast<char>(kUpper.map[static_cast<unsigned char>(c)]);
}

std::string Cp1251Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Cp1251Upper(c);
  return out;
}

bool LessNoCase(std::string_view a, std::string_view b) {
  auto upperLess = [](char l, char r) {
    return static_cast<unsigned char>(Cp1251Upper(l)) < static_cast<unsigned char>(Cp1251Upper(r));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upperLess)) return true;
  // Neither text being less means they are equal apart from case, and only then do the raw bytes
  // decide. For 0xC1 and 0xE1, a letter in both cases, the capital comes first. Only identical
  // texts compare as equivalent.
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upperLess)) return false;
  return a < b;  // string_view compares bytes as unsigned
}

}  // namespace platform
