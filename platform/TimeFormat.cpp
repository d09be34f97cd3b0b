/*
 * Reduces the locale's strftime time pattern to a few settings and prints times of day by them.
 * LocaleLongTimeFormat fetches the patterns and AM/PM texts, ParseLongTimeFormat expands the
 * shorthands and scans for hours, separator and AM/PM position, and FormatTimeOfDay needs only the
 * resulting LongTimeFormat.
 */
#include "platform/TimeFormat.h"

#include <langinfo.h>

#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"

namespace platform {
namespace {

std::string Expand(std::string_view pattern, std::string_view ampmPattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      const char c = pattern[i + 1];
      if (c == 'r') {
        // The inner call gets an empty pattern, so a "%r" inside ampmPattern becomes the fixed
        // text and the recursion ends.
        out += Expand(ampmPattern.empty() ? "%I:%M:%S %p" : ampmPattern, "");
        ++i;
        continue;
      }
      if (c == 'T') {
        out += "%H:%M:%S";
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

// The locale's own text (UTF-8 in every locale we ship for) as cp1251.
std::string LocaleText(nl_item item) {
  const char* codeset = nl_langinfo(CODESET);
  const std::string text = nl_langinfo(item);
  if (codeset && std::strcmp(codeset, "UTF-8") == 0) return Cp1251FromUtf8(text);
  return text;
}

}  // namespace

LongTimeFormat ParseLongTimeFormat(std::string_view pattern, std::string_view ampmPattern,
                                   std::string amText, std::string pmText) {
  LongTimeFormat f;
  f.amText = std::move(amText);
  f.pmText = std::move(pmText);
  const std::string p = Expand(pattern, ampmPattern);
  bool hoursSeen = false;
  bool ampmSeen = false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%' || i + 1 >= p.size()) continue;
    size_t j = i + 1;
    bool noPad = false;
    while (j < p.size() &&
           (p[j] == '-' || p[j] == '_' || p[j] == '0' || p[j] == 'E' || p[j] == 'O')) {
      // "-" and "_" both drop the leading zero, so "%-I" gives 9 rather than 09; the other flags
      // are merely skipped.
      noPad = noPad || p[j] == '-' || p[j] == '_';
      ++j;
    }
    if (j >= p.size()) break;
    const char c = p[j];
    if (!hoursSeen && (c == 'H' || c == 'k' || c == 'I' || c == 'l')) {
      hoursSeen = true;
      f.twelveHour = c == 'I' || c == 'l';
      f.leadingZeroHours = (c == 'H' || c == 'I') && !noPad;
      // The separator is the text between the hours and the next "%": "%H.%M.%S" gives ".". With
      // nothing there, the default ":" stays.
      const size_t sepEnd = p.find('%', j + 1);
      const std::string sep = p.substr(j + 1, sepEnd == std::string::npos ? 0 : sepEnd - j - 1);
      if (!sep.empty()) f.separator = sep;
    } else if (c == 'p' || c == 'P') {
      ampmSeen = true;
      // True for "%p %I:%M", where no hours have been met yet.
      f.ampmFirst = !hoursSeen;
    }
    i = j;
  }
  if (!ampmSeen) f.ampmFirst = false;
  return f;
}

LongTimeFormat LocaleLongTimeFormat() {
  // Copied at once, since a later nl_langinfo call may overwrite the returned text.
  const std::string pattern = nl_langinfo(T_FMT);
  const std::string ampm = nl_langinfo(T_FMT_AMPM);
  return ParseLongTimeFormat(pattern, ampm, LocaleText(AM_STR), LocaleText(PM_STR));
}

// 45296789 ms gives "12:34:56" in the default format.
std::string FormatTimeOfDay(uint64_t milliseconds, const LongTimeFormat& f) {
  const uint64_t t = milliseconds % 86400000;
  unsigned hours = static_cast<unsigned>(t / 3600000);
  const unsigned minutes = static_cast<unsigned>((t / 60000) % 60);
  const unsigned seconds = static_cast<unsigned>((t / 1000) % 60);
  // Chosen before the hours are reduced to twelve, after which morning and afternoon look alike.
  const std::string& ampm = hours < 12 ? f.amText : f.pmText;
  if (f.twelveHour) {
    hours %= 12;
    // Midnight and noon both leave 0 here and are shown as 12.
    if (hours == 0) hours = 12;
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, f.leadingZeroHours ? "%02u" : "%u", hours);
  std::string out = buf;
  std::snprintf(buf, sizeof buf, "%02u", minutes);
  out += f.separator + buf;
  std::snprintf(buf, sizeof buf, "%02u", seconds);
  out += f.separator + buf;
  if (f.twelveHour && !ampm.empty()) out = f.ampmFirst ? ampm + " " + out : out + " " + ampm;
  return out;
}

}  // namespace platform
