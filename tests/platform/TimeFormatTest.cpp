#include <gtest/gtest.h>

#include <clocale>

#include "platform/TimeFormat.h"

using namespace platform;

TEST(TimeFormat, PatternsOfTheLocales) {
  struct Case {
    const char* pattern;
    uint64_t ms;
    const char* text;
  } cases[] = {
      {"%H:%M:%S", 83456, "00:01:23"},
      {"%k:%M:%S", 83456, "0:01:23"},
      {"%-H:%M:%S", 3600000, "1:00:00"},
      {"%r", 83456, "12:01:23 AM"},  // en_US: %I:%M:%S %p
      {"%r", 13 * 3600000, "01:00:00 PM"},
      {"%p %l.%M.%S", 83456, "AM 12.01.23"},   // text first, own separator
      {"%T", 25 * 3600000 + 999, "01:00:00"},  // wraps at 24 h, ms dropped
  };
  for (const auto& c : cases) {
    const auto f = ParseLongTimeFormat(c.pattern, "%I:%M:%S %p", "AM", "PM");
    EXPECT_EQ(FormatTimeOfDay(c.ms, f), c.text) << c.pattern;
  }
}

TEST(TimeFormat, InstalledLocales) {
  struct Case {
    const char* locale;
    const char* text;
  } cases[] = {
      {"C", "00:01:23"},
      {"en_US.UTF-8", "12:01:23 AM"},
      {"ru_RU.UTF-8", "00:01:23"},
  };
  for (const auto& c : cases) {
    if (!std::setlocale(LC_TIME, c.locale)) {
      ADD_FAILURE() << c.locale << " is not generated (the test set-up runs locale-gen)";
      continue;
    }
    EXPECT_EQ(FormatTimeOfDay(83456, LocaleLongTimeFormat()), c.text) << c.locale;
  }
  std::setlocale(LC_TIME, "C");
}
