#pragma once
// The seed of a random test: SORTELKA_TEST_SEED when set, else a fresh
// one; printed either way, so that a failure can be run again with it.
// (Where a race's timing decides too, the seed fixes the test's choices.)

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

namespace testsupport {

inline unsigned TestSeed(const std::string& what) {
  const char* v = std::getenv("SORTELKA_TEST_SEED");
  const unsigned seed =
      v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : std::random_device{}();
  std::cout << what << ": SORTELKA_TEST_SEED=" << seed << std::endl;
  return seed;
}

}  // namespace testsupport
