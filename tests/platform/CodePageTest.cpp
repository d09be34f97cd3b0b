/*
 * Checks the conversion between UTF-8 and cp1251 in both directions, and upper case on cp1251
 * bytes. The lossy conversion puts a question mark for what it cannot express, while the exact one
 * returns no value, so a caller can tell that a name would change.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"

using namespace platform;

TEST(CodePage, EveryByteRoundTripsThroughUtf8) {
  // This includes 0x98, to which cp1251 assigns no character: it must survive the round trip too.
  for (int b = 0; b < 256; ++b) {
    // Built with a length, so that byte 0 gives a string of one NUL and not an empty one.
    const std::string one(1, static_cast<char>(b));
    const auto back = ExactCp1251FromUtf8(Utf8FromCp1251(one));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, one) << b;
  }
}

TEST(CodePage, KnownLetters) {
  struct Case {
    const char* utf8;
    const char* cp1251;
  } cases[] = {
      {"Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {"Ёё", "\xA8\xB8"},
      {"№€", "\xB9\x88"},
      {"Ґґ Її Єє Ўў", "\xA5\xB4 \xAF\xBF \xAA\xBA \xA1\xA2"},
      {"«—»", "\xAB\x97\xBB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromCp1251(c.cp1251), c.utf8);
    EXPECT_EQ(Cp1251FromUtf8(c.utf8), c.cp1251);
  }
}

TEST(CodePage, LossyConversionGivesOneQuestionMarkPerCharacter) {
  EXPECT_EQ(Cp1251FromUtf8("a\u00E9b"), "a?b");      // 2-byte sequence
  EXPECT_EQ(Cp1251FromUtf8("\u4E2D\u6587"), "??");   // 3-byte sequences
  EXPECT_EQ(Cp1251FromUtf8("x\U0001F600y"), "x?y");  // 4-byte sequence
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  EXPECT_EQ(Cp1251FromUtf8("a\xFF"
                           "b"),
            "a?b");                                  // malformed byte
  // Malformed input counts by the byte, not by the sequence: two bytes here, three in the next
  // line.
  EXPECT_EQ(Cp1251FromUtf8("\xC0\xAF"), "??");       // overlong "/"
  EXPECT_EQ(Cp1251FromUtf8("\xED\xA0\x80"), "???");  // surrogate half
}

TEST(CodePage, ExactConversionRefusesWhatCp1251Lacks) {
  EXPECT_FALSE(ExactCp1251FromUtf8("caf\u00E9").has_value());
  EXPECT_FALSE(ExactCp1251FromUtf8("a\xFF").has_value());
  EXPECT_FALSE(ExactCp1251FromUtf8("\xD0").has_value());  // cut sequence
  EXPECT_EQ(ExactCp1251FromUtf8("Мама.avi"), std::string("\xCC\xE0\xEC\xE0.avi"));
}

TEST(CodePage, UpperCaseFollowsTheLocale) {
  // No single offset gives the capital: 0xE0 goes down by 0x20, 0xB8 by 0x10 and 0xA2 by 1.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"abc xyz 09", "ABC XYZ 09"},
      {"\xE0\xFF", "\xC0\xDF"},  // а я
      {"\xB8", "\xA8"},          // ё
      {"\x90\x83\x9A\x9C\x9D\x9E\x9F", "\x80\x81\x8A\x8C\x8D\x8E\x8F"},
      {"\xA2\xBC\xB4\xBA\xBF\xB3\xBE", "\xA1\xA3\xA5\xAA\xAF\xB2\xBD"},
      {"\xB5\xB9\xAB", "\xB5\xB9\xAB"},  // micro sign, numero, quote stay
      {"\xC0\xA8", "\xC0\xA8"},          // capitals stay
  };
  for (const auto& c : cases) EXPECT_EQ(Cp1251Upper(c.in), c.out) << c.in;
}
