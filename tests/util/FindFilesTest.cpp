#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "platform/FileMove.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"
#include "util/FolderGraph.h"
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

// The rows of separate searches per mask, folder by folder and mask by
// mask: the order that one walk of the tree by several threads must give.
StringList SequentialSearch(const TempDir& dir, const std::vector<std::string>& masks) {
  StringList rows;
  for (const auto& m : masks) {
    FindFiles(dir.Path(""), m, rows);
    FindFilesInSubDirs(dir.Path(""), m, rows);
  }
  return Relative(dir, rows);
}

void Link(const TempDir& dir, const std::string& target, const std::string& link) {
  fs::create_directory_symlink(target, dir.NativePath(link));
}

// Trees whose folders the threads list in any order, where the first way
// into a folder in the walk's order is not the first one a thread finds.
const std::vector<std::pair<const char*, std::function<void(const TempDir&)>>> kOddTrees = {
    {"wide",
     [](const TempDir& dir) {
       for (int i = 0; i < 400; ++i)
         dir.WriteFile("w" + std::to_string(i % 20) + "/f" + std::to_string(i) + "/a.avi", "");
     }},
    {"deep",
     [](const TempDir& dir) {
       std::string path;
       for (int i = 0; i < 80; ++i) {
         path += "d" + std::to_string(i % 3) + "/";
         dir.WriteFile(path + "x" + std::to_string(i) + ".avi", "");
         dir.WriteFile(path + "side/y.mpg", "");
       }
     }},
    {"links ahead and back",
     [](const TempDir& dir) {
       for (auto f : {"a/1.avi", "b/c/2.avi", "b/c/d/3.mpg", "e/4.avi", "e/f/5.avi", "z/6.avi"})
         dir.WriteFile(f, "");
       Link(dir, "../e/f", "a/0first");  // f is first reached through a, before e
       Link(dir, "../b", "e/back");      // b is already entered by then
       Link(dir, "../../..", "b/c/d/root");
       Link(dir, "../z", "a/z1");  // two ways into z from one folder
       Link(dir, "../z", "a/z2");
       Link(dir, "/proc", "e/proc");
       Link(dir, "missing", "e/dangling");
     }},
    {"hidden and foreign names",
     [](const TempDir& dir) {
       for (auto f : {"v/.h/1.avi", "v/ok/2.avi", "\xE4\xB8\xAD/3.avi", ".top/4.avi", "v/5.avi"})
         dir.WriteFile(f, "");
       Link(dir, "v/.h", "seen");  // a hidden folder under a name that is not
       Link(dir, "../\xE4\xB8\xAD", "v/foreign");
     }},
    {"many ways, many levels",
     [](const TempDir& dir) {
       for (int level = 0; level < 12; ++level) {
         const std::string name = "l" + std::to_string(level);
         dir.WriteFile(name + "/f.avi", "");
         dir.WriteFile(name + "/own/g.mpg", "");
         if (level + 1 == 12) continue;
         for (auto way : {"a", "b", "c"})
           Link(dir, "../l" + std::to_string(level + 1), name + "/" + way);
       }
     }},
};

TEST(FindFiles, ParallelWalkGivesTheRowsOfTheSequentialSearch) {
  const std::vector<std::string> masks = {"*.avi", "", "*.*", "*.mpg", "*.avi"};
  for (const auto& [name, make] : kOddTrees) {
    SCOPED_TRACE(name);
    TempDir dir;
    make(dir);
    const StringList expected = SequentialSearch(dir, masks);
    ASSERT_FALSE(expected.empty());
    for (int run = 0; run < 20; ++run) ASSERT_EQ(Search(dir, masks, true), expected) << run;
  }
}

// However many threads list, and however many ways lead to a folder, each
// folder is listed once, and every node is reached by some way.
TEST(FindFiles, FolderGraphListsEachFolderOnce) {
  for (const auto& [name, make] : kOddTrees) {
    TempDir dir;
    make(dir);
    for (unsigned threads : {1u, 3u, 16u}) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(threads) + " threads");
      const std::vector<FolderNode> graph = ListFolderGraph(dir.Path(""), threads);
      ASSERT_FALSE(graph.empty());
      // A node is made by a way from a node made before it: one pass names all.
      std::vector<std::string> paths(graph.size());
      paths[0] = dir.Path("");
      for (uint32_t i = 0; i < graph.size(); ++i)
        for (const auto& way : graph[i].subfolders)
          if (!paths[i].empty() && way.node != FolderNode::kNone && paths[way.node].empty())
            paths[way.node] = paths[i] + way.name + "/";
      std::set<std::pair<uint64_t, uint64_t>> ids;
      for (const auto& path : paths) {
        ASSERT_FALSE(path.empty());
        struct stat st;
        ASSERT_EQ(::stat(platform::NativePath(path).value().c_str(), &st), 0) << path;
        EXPECT_TRUE(ids.insert({st.st_dev, st.st_ino}).second) << path << " listed twice";
      }
    }
  }
}

// A stopped walk enters no subfolder: the kernel's word on which folders
// were opened, since the rows alone cannot tell a walk that ran to its end.
TEST(FindFiles, StoppedWalkEntersNoSubfolderAndAddsNothing) {
  TempDir dir;
  for (const char* f : {"a/x.avi", "b/c/y.avi", "d/z.avi"}) dir.WriteFile(f, "");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const char* sub : {"a", "b", "b/c", "d"})
    ASSERT_GE(::inotify_add_watch(watch, dir.NativePath(sub).c_str(), IN_OPEN), 0) << sub;
  auto opened = [&] {
    int events = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        ++events;
    return events;
  };
  for (bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped" : "not stopped");
    std::stop_source stop;
    if (stopped) stop.request_stop();
    StringList rows = {"kept"};
    int counted = 0, made = 0;
    ForEachRowForMasks(
        dir.Path(""), {"*.avi"}, true, [&](size_t) { ++counted; },
        [&](size_t, std::string_view, std::string_view) { ++made; }, stop.get_token());
    FindFilesForMasks(dir.Path(""), {"*.avi"}, true, rows, stop.get_token());
    if (stopped) {
      EXPECT_EQ(opened(), 0);
      EXPECT_EQ(counted + made, 0);
      EXPECT_EQ(rows, StringList{"kept"});
    } else {
      EXPECT_GE(opened(), 4);  // the watch sees what a walk opens
      EXPECT_EQ(made, 3);
      EXPECT_EQ(rows.size(), 4u);
    }
  }
  ::close(watch);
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

// What the rows leave out for names without a cp1251 form is named, so
// that the window can say how much is not shown.
TEST(FindFiles, NamesLeftOutForTheirNamesAreCounted) {
  TempDir dir;
  for (const char* f : {"ok.avi", "\xC4\x81.avi",  // ā
                        "\xE6\x97\xA5\xE6\x9C\xAC.avi", "\xF0\x9F\x98\x80.txt", ".\xC4\x81.avi",
                        "sub/\xC4\x81\xC4\x81.avi", "\xC4\x81-folder/inner.avi"})
    dir.WriteFile(f, "x");
  ASSERT_EQ(::mkfifo(dir.NativePath("\xC4\x81-pipe.avi").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> masks;
    bool subDirs;
    std::vector<std::string> leftOut;  // relative to the folder, sorted
  } cases[] = {
      // A hidden name, a FIFO, and a name that no mask matches do not count.
      {{"*.avi"}, false, {"\xC4\x81.avi", "\xE6\x97\xA5\xE6\x9C\xAC.avi"}},
      {{"*.txt"}, false, {"\xF0\x9F\x98\x80.txt"}},
      {{"*.mkv"}, false, {}},
      // With subfolders: a folder of such a name is one entry, not walked.
      {{"*.avi"},
       true,
       {"sub/\xC4\x81\xC4\x81.avi", "\xC4\x81-folder", "\xC4\x81.avi",
        "\xE6\x97\xA5\xE6\x9C\xAC.avi"}},
  };
  for (const auto& c : cases) {
    StringList rows, leftOut;
    ForEachRowForMasks(
        dir.Path(""), c.masks, c.subDirs, [&](size_t n) { rows.resize(n); },
        [&](size_t, std::string_view, std::string_view) {}, {}, &leftOut);
    for (auto& path : leftOut) path = path.substr(dir.NativePath("").size());
    std::sort(leftOut.begin(), leftOut.end());
    EXPECT_EQ(leftOut, c.leftOut) << c.masks[0] << (c.subDirs ? " with subfolders" : "");
  }
}

// Files that moves left before the journal came first are seen by name as
// their folder is listed; a file taken from its name goes back under it,
// anything else stays as it is, and nothing is ever removed.
TEST(FindFiles, LeftoversOfTheOldMovesAreSeenAndPutBackNeverRemoved) {
  TempDir dir;
  const std::string token = "0123456789abcdef";
  dir.WriteFile("a/.sortelka-c-" + token + "-clip.avi", "taken away");
  dir.WriteFile("a/.sortelka-p-" + token, "partial");
  dir.WriteFile("a/.sortelka-c-" + token + "-taken.avi", "taken too");
  dir.WriteFile("a/taken.avi", "the name is held again");
  dir.WriteFile("a/.sortelka-notours", "someone's");
  for (const bool subDirs : {false, true}) {
    std::set<std::pair<std::string, std::string>> seen;
    StringList rows;
    ForEachRowForMasks(
        dir.Path(subDirs ? "" : "a/"), {"*.avi"}, subDirs, [](size_t) {},
        [](size_t, std::string_view, std::string_view) {}, {}, nullptr,
        [&](const std::string& folder, const std::string& name) { seen.insert({folder, name}); });
    const std::string a = dir.Path("a/");
    EXPECT_EQ(seen, (std::set<std::pair<std::string, std::string>>{
                        {a, ".sortelka-c-" + token + "-clip.avi"},
                        {a, ".sortelka-c-" + token + "-taken.avi"},
                        {a, ".sortelka-p-" + token}}));
  }
  EXPECT_EQ(platform::SettleLegacyLeftover(dir.Path("a"), ".sortelka-c-" + token + "-clip.avi"), "");
  EXPECT_EQ(testsupport::ReadFile(dir.Path("a/clip.avi")), "taken away");
  const std::string kept = dir.Path("a/.sortelka-c-" + token + "-taken.avi");
  EXPECT_EQ(platform::SettleLegacyLeftover(dir.Path("a"), ".sortelka-c-" + token + "-taken.avi"),
            kept);
  EXPECT_EQ(testsupport::ReadFile(dir.Path("a/taken.avi")), "the name is held again");
  EXPECT_EQ(testsupport::ReadFile(dir.Path("a/.sortelka-c-" + token + "-taken.avi")), "taken too");
  EXPECT_EQ(platform::SettleLegacyLeftover(dir.Path("a"), ".sortelka-p-" + token),
            dir.Path("a/.sortelka-p-" + token));
  EXPECT_EQ(testsupport::ReadFile(dir.Path("a/.sortelka-p-" + token)), "partial");
}
