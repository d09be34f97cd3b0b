#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "util/UnitFindFiles.h"

namespace fs = std::filesystem;

namespace {

// Rows relative to the tree's root, as the file list shows them.
StringList Relative(const TempDir& dir, const StringList& rows) {
  StringList out;
  const size_t n = dir.Path("").size() - 1;
  for (const auto& r : rows) out.push_back(r.substr(n));
  return out;
}

StringList Search(const TempDir& dir, const std::vector<std::string>& masks, bool subDirs) {
  StringList rows;
  FindFilesForMasks(dir.Path(""), masks, subDirs, rows);
  return Relative(dir, rows);
}

const std::vector<std::string> kDesignMasks = {"*.avi", "*.mpg", "*wmv"};

}  // namespace

TEST(FindFiles, WorkedExampleOrder) {
  TempDir dir;
  for (auto f : {"a.avi", "b.mpg", "x/c.avi", "x/y/d.avi", "x/e.mpg", "z/f.avi", "gwmv", "h.wmv"})
    dir.WriteFile(f, "");
  EXPECT_EQ(Search(dir, kDesignMasks, true),
            (StringList{"/a.avi", "/x/c.avi", "/x/y/d.avi", "/z/f.avi", "/b.mpg", "/x/e.mpg",
                        "/gwmv", "/h.wmv"}));
  EXPECT_EQ(Search(dir, kDesignMasks, false), (StringList{"/a.avi", "/b.mpg", "/gwmv", "/h.wmv"}));
}

TEST(FindFiles, SortsByNameWithinAFolderWithoutRegardToCase) {
  TempDir dir;
  for (auto f : {"b.avi", "A.avi", "c.avi", "\xD0\xB1.avi", "\xD0\x90.avi"}) dir.WriteFile(f, "");
  EXPECT_EQ(Search(dir, {"*.avi"}, false),
            (StringList{"/A.avi", "/b.avi", "/c.avi", "/\xC0.avi", "/\xE1.avi"}));
}

TEST(FindFiles, OneWalkGivesTheRowsOfSeparateSearches) {
  TempDir dir;
  for (auto f : {"1.avi", "2.AVI", "p/3.avi", "p/q/4.mpg", "p/q/r/5.avi", "s/6.wmv", "s/t/7.avi"})
    dir.WriteFile(f, "");
  const std::vector<std::string> masks = {"*.avi", "", "*.*", "*.avi"};
  StringList plain;
  for (const auto& m : masks) {
    FindFiles(dir.Path(""), m, plain);
    FindFilesInSubDirs(dir.Path(""), m, plain);
  }
  EXPECT_EQ(Search(dir, masks, true), Relative(dir, plain));
  EXPECT_EQ(plain.size(), 2 * 5 + 7u);  // "*.avi" (any case) twice, "*.*" once, "" nothing
}

TEST(FindFiles, SkipsHiddenEntriesFoldersAndNonRegularFiles) {
  TempDir dir;
  dir.WriteFile("ok.avi", "");
  dir.WriteFile(".hidden.avi", "");
  dir.WriteFile(".cache/in.avi", "");
  dir.WriteFile("sub.avi/in.avi", "");  // a folder named like a file is entered, not listed
  ASSERT_EQ(::mkfifo(dir.NativePath("pipe.avi").c_str(), 0600), 0);
  fs::create_symlink("ok.avi", dir.NativePath("link.avi"));
  fs::create_symlink("gone", dir.NativePath("dangling.avi"));
  fs::create_symlink("/dev/null", dir.NativePath("device.avi"));  // opening it would never end
  EXPECT_EQ(Search(dir, {"*.avi"}, true), (StringList{"/link.avi", "/ok.avi", "/sub.avi/in.avi"}));
}

TEST(FindFiles, SubfolderSearchLeavesTheFolderItselfToTheCaller) {
  TempDir dir;
  dir.WriteFile("a.avi", "");
  StringList rows;
  FindFilesInSubDirs(dir.Path(""), "*.avi", rows);
  EXPECT_TRUE(rows.empty());
}

TEST(FindFiles, LinksBackIntoTheTreeAreNotFollowed) {
  TempDir dir;
  dir.WriteFile("a/x.avi", "");
  dir.WriteFile("b/y.avi", "");
  fs::create_directory_symlink("..", dir.NativePath("a/up"));      // own parent
  fs::create_directory_symlink("../a", dir.NativePath("a/self"));  // itself
  fs::create_directory_symlink("../a", dir.NativePath("b/toa"));   // a second way into a
  fs::create_directory_symlink("loop2", dir.NativePath("loop1"));
  fs::create_directory_symlink("loop1", dir.NativePath("loop2"));
  EXPECT_EQ(Search(dir, {"*.avi"}, true), (StringList{"/a/x.avi", "/b/y.avi"}));
}

// Two links per level to the next level: a walk of every path would double
// the rows with each level and never end. Each folder keeps the rows of its
// first way in (l0/a/a...; the root's own links to l1.. come later).
TEST(FindFiles, FolderReachedManyWaysIsListedOnce) {
  TempDir dir;
  constexpr int kLevels = 24;
  StringList expected;
  std::string firstWay = "/l0";
  for (int level = 0; level < kLevels; ++level) {
    const std::string name = "l" + std::to_string(level);
    dir.WriteFile(name + "/f.avi", "");
    if (level + 1 < kLevels) {
      const std::string next = "../l" + std::to_string(level + 1);
      fs::create_directory_symlink(next, dir.NativePath(name + "/a"));
      fs::create_directory_symlink(next, dir.NativePath(name + "/b"));
    }
    expected.push_back(firstWay + "/f.avi");
    firstWay += "/a";
  }
  EXPECT_EQ(Search(dir, {"*.avi"}, true), expected);
}

TEST(FindFiles, DoesNotEnterKernelPseudoFileSystems) {
  TempDir dir;
  dir.WriteFile("x.avi", "");
  fs::create_directory_symlink("/proc", dir.NativePath("proc"));
  fs::create_directory_symlink("/sys", dir.NativePath("sys"));
  fs::create_directory_symlink("/dev", dir.NativePath("dev"));
  EXPECT_EQ(Search(dir, {"*"}, true), (StringList{"/x.avi"}));
}

TEST(FindFiles, MissingFolderAndEmptyMaskAddNothing) {
  TempDir dir;
  dir.WriteFile("a.avi", "");
  StringList rows{"kept"};
  FindFiles(dir.Path("missing/"), "*.avi", rows);
  FindFilesInSubDirs(dir.Path("missing/"), "*.avi", rows);
  FindFiles(dir.Path(""), "", rows);
  EXPECT_EQ(rows, StringList{"kept"});
}

TEST(FindFiles, NamesOfEveryKindAndLongPaths) {
  TempDir dir;
  dir.WriteFile("with space 'q' \"d\".avi", "");
  dir.WriteFile("new\nline.avi", "");
  dir.WriteFile("\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE.avi", "");  // Кино
  dir.WriteFile("\xE4\xB8\xAD.avi", "");                      // no cp1251 form
  dir.WriteFile("bad\xFF.avi", "");                           // not UTF-8
  std::string deep;
  while (deep.size() < 3900) deep += "dddddddddddddddddddddddddddddddddddddddd/";
  dir.WriteFile(deep + "deep.avi", "");
  const auto rows = Search(dir, {"*.avi"}, true);
  EXPECT_EQ(rows, (StringList{"/new\nline.avi", "/with space 'q' \"d\".avi",
                              "/\xCA\xE8\xED\xEE.avi", "/" + deep + "deep.avi"}));
}

TEST(FindFiles, UnreadableFoldersAreSkippedSilently) {
  TempDir dir;
  fs::permissions(dir.Root(), fs::perms::all);
  dir.WriteFile("open/a.avi", "");
  dir.WriteFile("closed/b.avi", "");
  dir.WriteFile("open/z.avi", "");
  fs::permissions(dir.Root() / "open", fs::perms::all);
  fs::permissions(dir.Root() / "closed", fs::perms::none);
  const std::string out = RunUnprivileged([&] {
    std::string joined;
    for (const auto& r : Search(dir, {"*.avi"}, true)) joined += r + "|";
    return joined;
  });
  fs::permissions(dir.Root() / "closed", fs::perms::owner_all);
  EXPECT_EQ(out, "/open/a.avi|/open/z.avi|");
}
