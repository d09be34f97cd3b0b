#pragma once
// The user's long time format, as the locale gives it.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct LongTimeFormat {
  bool twelveHour = false;
  bool leadingZeroHours = true;
  std::string separator = ":";  // cp1251
  std::string amText = "AM";    // cp1251
  std::string pmText = "PM";
  bool ampmFirst = false;  // the AM/PM text before the hours
};

/// Builds the format from a strftime pattern of nl_langinfo(T_FMT); "%r"
/// is expanded through ampmPattern (T_FMT_AMPM), "%T" to "%H:%M:%S".
LongTimeFormat ParseLongTimeFormat(std::string_view pattern, std::string_view ampmPattern,
                                   std::string amText, std::string pmText);

/// The format of the current LC_TIME locale.
LongTimeFormat LocaleLongTimeFormat();

/// A count of milliseconds as a time of day (hours wrap at 24, the
/// milliseconds dropped).
std::string FormatTimeOfDay(uint64_t milliseconds, const LongTimeFormat& format);

}  // namespace platform
