/*
 * Checks how folder paths are joined and normalised, how the rows for a folder are built, and
 * which file names a folder yields. The row tests make real trees in a TempDir and take the
 * expected path rows from PathParts, so they hold at whatever depth the temporary folder lies.
 * Expected names are written in UTF-8 and converted to cp1251 before comparing, while direct
 * system calls take NativePath.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/CodePage.h"
#include "tests/support/PathParts.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "util/FolderPaths.h"

namespace {

std::string Cp(const char* utf8) {
  return platform::Cp1251FromUtf8(utf8);
}

std::vector<std::string> Texts(const std::vector<FolderRow>& rows) {
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.text);
  return texts;
}

}  // namespace

TEST(FolderPathTest, JoinAndNormalise) {
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/", "/"), "/");
  EXPECT_EQ(JoinPath("/a", "b/c"), "/a/b/c");
  // A ".." at the root stays there: in /a/../../b the first drops a, the second finds nothing to
  // drop, and b gives /b.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"/", "/"},        {"//a///b/", "/a/b"}, {"/a/./b/.", "/a/b"},
               {"/a/b/..", "/a"}, {"/..", "/"},         {"/a/../../b", "/b"}};
  for (const auto& c : cases) EXPECT_EQ(NormalFolderPath(c.in), c.out) << c.in;
}

TEST(FolderRowsTest, PathRowsThenVisibleSubfoldersSortedWithoutCase) {
  TempDir dir;
  const std::string cur = dir.Path("cur");
  // cp1251 cannot hold 日本, so that folder gets no row, like .hidden and the plain file a.txt; the
  // link to b does get one.
  for (auto d : {"cur/b", "cur/A", "cur/c", "cur/.hidden", "cur/Яблоко", "cur/ёлка", "cur/日本"})
    dir.MakeDir(d);
  dir.WriteFile("cur/a.txt", "");
  std::filesystem::create_directory_symlink(dir.NativePath("cur/b"), dir.NativePath("cur/link"));

  int current = -1;
  const auto rows = BuildFolderRows(cur + "/", &current);
  auto expected = PathParts(cur);
  EXPECT_EQ(current, static_cast<int>(expected.size()) - 1);
  // Ё (0xA8) stands before the other Cyrillic letters in cp1251.
  for (auto n : {"A", "b", "c", "link", "ёлка", "Яблоко"}) expected.push_back(Cp(n));
  EXPECT_EQ(Texts(rows), expected);
  EXPECT_EQ(rows[current].path, cur);
  EXPECT_EQ(rows[current + 1].path, cur + "/A");
  EXPECT_EQ(rows[1].path, "/" + expected[1]);
}

TEST(FolderRowsTest, FileListHoldsVisibleRegularFilesOnly) {
  TempDir dir;
  dir.WriteFile("f/one.avi", "");
  dir.WriteFile("f/.hidden.avi", "");
  dir.WriteFile("f/Песня.mp3", "");
  dir.MakeDir("f/sub.avi");
  // A fifo with a video's name shows that the file type decides, not the extension.
  ASSERT_EQ(::mkfifo(dir.NativePath("f/pipe.avi").c_str(), 0644), 0);
  auto names = FileNames(dir.Path("f"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one.avi", Cp("Песня.mp3")}));
}

TEST(FolderRowsTest, UnreadableFolderShowsItsPathAndNothingBelow) {
  TempDir dir;
  dir.MakeDir("locked/sub");
  dir.WriteFile("locked/file.avi", "");
  // The other user must be able to pass through the temporary root, so that only the mode of
  // locked limits it.
  std::filesystem::permissions(dir.Root(), std::filesystem::perms::all);
  const std::string locked = dir.Path("locked");
  ASSERT_EQ(::chmod(dir.NativePath("locked").c_str(), 0311), 0);  // enter, not list
  const std::string out = RunUnprivileged([&] {
    int current = -1;
    const auto rows = BuildFolderRows(locked, &current);
    return std::to_string(rows.size()) + " " + std::to_string(current) + " " +
           std::to_string(FileNames(locked).size()) + " " + rows.back().path;
  });
  const size_t depth = PathParts(locked).size();
  EXPECT_EQ(out, std::to_string(depth) + " " + std::to_string(depth - 1) + " 0 " + locked);
}
