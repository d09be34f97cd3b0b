/*
 * Checks the string helpers that trim text, take names and extensions from paths, and turn free
 * text into file names.
 */
#include <gtest/gtest.h>

#include "util/TextUtils.h"
#include "util/UnitFindFiles.h"

TEST(TextUtils, Trim) {
  EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
  // Control bytes are trimmed like blanks.
  EXPECT_EQ(Trim(std::string("\x01\x1F x \x20", 6)), "x");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // no-break space is a character
}

TEST(TextUtils, FileExtension) {
  // The last dot after the last slash starts the extension, and a colon is an ordinary character:
  // /m.d/clip has none, /m/a.b:c has .b:c.
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"/m/clip.avi", ".avi"}, {"/m/clip.tar.gz", ".gz"}, {"/m/clip", ""},
      {"/m.d/clip", ""},       {"/m/clip.", "."},         {"c:clip", ""},
      {"/m/a.b:c", ".b:c"},    {"/m/.hidden", ".hidden"}, {"/m/Song.MP3", ".MP3"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExtension(c.path), c.ext) << c.path;
}

TEST(TextUtils, ExtractFileName) {
  EXPECT_EQ(ExtractFileName("/a/b/c.avi"), "c.avi");
  EXPECT_EQ(ExtractFileName("c.avi"), "c.avi");
  EXPECT_EQ(ExtractFileName("/a/"), "");
}

TEST(CleanFileName, Table) {
  // A replaced character leaves a space, runs of spaces shrink to one and the ends are trimmed: in
  // "Song: Part 1/2?" the colon and the blank after it become one space, and the question mark
  // vanishes at the end.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Song: Part 1/2?", "Song Part 1 2"},
      {"<Live>", "-Live-"},
      {"Rock'n'Roll!", "Rock n Roll"},
      {"a\\b;c\"d", "a b c d"},
      {"x\ty\nz\rw\x1B"
       "v\x07u",
       "x y z w v u"},
      {std::string(" :;!?\"' \x07\x1B\t\r\n"), ""},
      {"a    b  ::  c", "a b c"},
      // Refused by exFAT, FAT and NTFS: "*" and "|" go, control bytes become spaces.
      {"*|.", "."},
      {"Best*Of|Live", "BestOfLive"},
      {"a * b", "a b"},
      {"\x01inner\x02mid\x03", "inner mid"},
      {std::string("nul\0byte", 8), "nul byte"},
      {"x\x1Fy\x7F", "x y\x7F"},
      {"\xCF\xE5\xF1\xED\xFF", "\xCF\xE5\xF1\xED\xFF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanFileName(c.in), c.out) << c.in;
}
