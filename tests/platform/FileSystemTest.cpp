/*
 * Checks the wildcard matcher with a table of masks and names, and the file and folder queries
 * against real entries in a temporary directory. Names handed to the platform functions and
 * returned by them are in cp1251, while names on disk are UTF-8, so several tests spell one name
 * in both encodings. Each directory test builds its own TempDir, so none depends on what another
 * left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/FileSystem.h"
#include "tests/support/TempDir.h"

using namespace platform;

// A mask must cover the whole name, and case is ignored for cp1251 Cyrillic as well as for ASCII.
// In "a*b*c" against "aXbYbZc" the stars take "X" and "YbZ"; without the final "c" no split works.
TEST(WildcardMatch, Table) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.avi", "clip.avi", true},
      {"*.avi", "clip.AVI", true},
      {"*.avi", "clip.avi.seg", false},
      {"*.avi", "avi", false},
      {"*wmv", "clip.wmv", true},
      {"*wmv", "clipwmv", true},
      {"*wmv", "clip.wmv2", false},
      {"c?ip.*", "clip.mp3", true},
      {"c?ip.*", "clip", true},  // a final ".*" also takes a name without a dot
      {"c?ip.*", "cliip", false},
      {"*.*", "README", true},
      {"*", "", true},
      {"", "a", false},
      {"?", "", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"\xCF\xE5\xF1\xED\xFF*", "\xEF\xE5\xF1\xED\xFF 1.mp3", true},  // Песня / песня
      {"\xB8*", "\xA8\xEB\xEA\xE0", true},                            // ё / Ёлка
      // A "*" in a name is an ordinary character; the mask's are wildcards.
      {"*", "*a.avi", true},
      {"*.avi", "*a.avi", true},
      {"*b", "*xb", true},
      {"*b", "*x", false},
      {"a*", "a*", true},
      {"?*", "*", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.mask, c.name), c.match) << c.mask << " ~ " << c.name;
}

TEST(FileSystem, ExistenceTests) {
  TempDir dir;
  dir.WriteFile("f.txt", "x");
  dir.MakeDir("sub");
  EXPECT_TRUE(FileExists(dir.Path("f.txt")));
  EXPECT_FALSE(FileExists(dir.Path("sub")));
  EXPECT_FALSE(FileExists(dir.Path("none")));
  EXPECT_TRUE(FolderExists(dir.Path("sub")));
  EXPECT_TRUE(FolderExists(dir.Path("sub/")));
  EXPECT_FALSE(FolderExists(dir.Path("f.txt")));
  EXPECT_FALSE(FolderExists(""));
  // A C string call would stop at the embedded NUL and find the existing f.txt, so the full length
  // has to be looked at.
  EXPECT_FALSE(FileExists(dir.Path("f.txt") + std::string(1, '\0') + "x"));
  EXPECT_FALSE(FolderExists(dir.Path("sub") + std::string(1, '\0')));
}

TEST(FileSystem, ListingMarksAndLeavesOutNamesWithoutCp1251Form) {
  TempDir dir;
  dir.WriteFile("a.avi", "");
  dir.WriteFile(".hidden.avi", "");
  dir.WriteFile("\xD0\x9C.avi", "");     // М (UTF-8 on disk)
  dir.WriteFile("caf\xC3\xA9.avi", "");  // é: no cp1251 form
  dir.WriteFile("bad\xFF.avi", "");      // not UTF-8
  dir.MakeDir("sub");
  // A fifo is neither a regular file nor a folder, so it must be listed with both flags false.
  ASSERT_EQ(::mkfifo(dir.NativePath("pipe.avi").c_str(), 0600), 0);
  std::filesystem::create_symlink("a.avi", dir.NativePath("link.avi"));
  std::filesystem::create_symlink("sub", dir.NativePath("linkdir"));

  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(dir.Path(""), entries));
  auto find = [&](const std::string& n) {
    return std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.name == n; });
  };
  // Nine entries were made; the two names without a cp1251 form drop out, and "." and ".." are not
  // listed, which leaves seven.
  EXPECT_EQ(entries.size(), 7u);
  ASSERT_NE(find("\xCC.avi"), entries.end());
  EXPECT_TRUE(find("\xCC.avi")->regularFile);
  EXPECT_TRUE(find(".hidden.avi")->hidden);
  EXPECT_FALSE(find("a.avi")->hidden);
  EXPECT_TRUE(find("sub")->folder);
  EXPECT_FALSE(find("pipe.avi")->regularFile);
  EXPECT_FALSE(find("pipe.avi")->folder);
  // Symbolic links are classed by what they point to.
  EXPECT_TRUE(find("link.avi")->regularFile);
  EXPECT_TRUE(find("linkdir")->folder);

  std::vector<FolderEntry> none;
  EXPECT_FALSE(ListFolder(dir.Path("missing"), none));
  EXPECT_FALSE(ListFolder("", none));
}

TEST(FileSystem, CreateFolderOneLevel) {
  TempDir dir;
  EXPECT_TRUE(CreateFolder(dir.Path("\xCD\xEE\xE2\xE0\xFF")));  // Новая
  EXPECT_TRUE(std::filesystem::is_directory(dir.NativePath("Новая")));
  EXPECT_FALSE(CreateFolder(dir.Path("\xCD\xEE\xE2\xE0\xFF")));
  // The parent "a" does not exist, and only the last level may be created.
  EXPECT_FALSE(CreateFolder(dir.Path("a/b")));
}

TEST(FileSystem, ExecutableFolderEndsWithSeparator) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // Holds only while the test binary is named platform_tests.
  EXPECT_TRUE(FileExists(folder + "platform_tests"));
}
