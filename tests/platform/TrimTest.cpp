#include <gtest/gtest.h>

#include <string>

#include "platform/Trim.h"

using platform::Trim;
using platform::TrimRight;

TEST(Trim, BlanksAreTheBytesUpToSpace) {
  EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
  EXPECT_EQ(Trim(std::string_view("\0\x01\x1F x \x20", 7)), "x");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // no-break space is a character
  EXPECT_EQ(Trim("\x21!\x21"), "!!!");
}

TEST(Trim, RightKeepsTheLeadingBlanks) {
  EXPECT_EQ(TrimRight("  a b \t"), "  a b");
  EXPECT_EQ(TrimRight(" "), "");
}

TEST(Trim, LongRunsOfZeroBytesOfEveryLength) {
  // A fixed-size field: the text, then zero bytes to its end, eight at a
  // time and then one by one.
  for (size_t zeros = 0; zeros <= 40; ++zeros) {
    const std::string field = "Title " + std::string(zeros, '\0');
    EXPECT_EQ(TrimRight(field), "Title") << zeros;
    EXPECT_EQ(Trim(std::string(zeros, '\0') + field), "Title") << zeros;
    // A zero byte inside the text stays.
    const std::string inner = "a" + std::string(zeros, '\0') + "b" + std::string(zeros, '\0');
    EXPECT_EQ(TrimRight(inner), std::string_view(inner).substr(0, zeros + 2)) << zeros;
  }
}

TEST(Trim, GivesAViewOfTheSameText) {
  const std::string text = "  kept  ";
  const std::string_view trimmed = Trim(text);
  EXPECT_EQ(trimmed.data(), text.data() + 2);
  EXPECT_EQ(trimmed.size(), 4u);
}
