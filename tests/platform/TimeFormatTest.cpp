/*
 * Checks how long time patterns are parsed and how a time of day in milliseconds is printed with
 * them. Fixed patterns go through ParseLongTimeFormat, those of installed locales through
 * LocaleLongTimeFormat, and FormatTimeOfDay prints both. setlocale acts on the whole process, so
 * the tests that use it end by going back to "C".
 */
#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>

#include "platform/TimeFormat.h"

using namespace platform;

TEST(TimeFormat, PatternsOfTheLocales) {
  struct Case {
    const char* pattern;
    // 83456 ms is 83 whole seconds, thus 0 h 1 min 23 s; the remaining 456 ms are not shown.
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
    // The second argument is what "%r" expands to. Passing it and the AM and PM texts in keeps
    // these cases independent of the current locale.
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
    // A missing locale counts as a failure, not a skip, and the loop still tries the others.
    if (!std::setlocale(LC_TIME, c.locale)) {
      ADD_FAILURE() << c.locale << " is not generated (the test set-up runs locale-gen)";
      continue;
    }
    EXPECT_EQ(FormatTimeOfDay(83456, LocaleLongTimeFormat()), c.text) << c.locale;
  }
  std::setlocale(LC_TIME, "C");
}

// ctest runs every case in one locale, whatever the machine's, so that a
// case that depends on it means the same everywhere.
TEST(TimeFormat, TestsRunInThePinnedLocale) {
  const char* given = std::getenv("LC_ALL");
  ASSERT_NE(given, nullptr) << "LC_ALL is not set (ctest sets it to " SORTELKA_TEST_LOCALE ")";
  EXPECT_STREQ(given, SORTELKA_TEST_LOCALE);
  ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << given << " is not installed";
  // A null locale only queries the current setting, while the "" above adopted the one from the
  // environment.
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), SORTELKA_TEST_LOCALE);
  EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
  EXPECT_STREQ(nl_langinfo(T_FMT), "%H:%M:%S");
  EXPECT_EQ(FormatTimeOfDay(83456, LocaleLongTimeFormat()), "00:01:23");
  std::setlocale(LC_ALL, "C");
}
