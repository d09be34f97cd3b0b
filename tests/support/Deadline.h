#pragma once
// Deadlines of the tests' waits, scaled by one factor: a machine under load
// (or a slow one) raises SORTELKA_TEST_TIME_FACTOR, the test command's and
// CI's one knob, instead of each test guessing its own margin.

#include <cstdlib>

namespace testsupport {

/// SORTELKA_TEST_TIME_FACTOR (at least 1; 1 when unset or unreadable).
inline double TimeFactor() {
  static const double factor = [] {
    const char* v = std::getenv("SORTELKA_TEST_TIME_FACTOR");
    const double f = v ? std::atof(v) : 1.0;
    return f >= 1.0 ? f : 1.0;
  }();
  return factor;
}

/// A deadline of `ms` milliseconds on an idle machine.
inline int Scaled(int ms) { return static_cast<int>(ms * TimeFactor()); }

}  // namespace testsupport
