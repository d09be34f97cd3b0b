/*
 * Checks the text form of the remembered window state and its file on disk. Parsing fills optional
 * fields and collects the lines it could not use; writing gives text that parsing reads back. The
 * file test points XDG_STATE_HOME at a temporary folder before its first save, so that saving and
 * loading both work there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/TempDir.h"
#include "util/WindowState.h"

namespace fs = std::filesystem;

TEST(WindowState, ReadsGoodLinesAndNamesTheOthers) {
  std::vector<std::string> skipped;
  const WindowState s = ParseWindowState(
      "size=800x500\r\n"
      "maximised=1\n"
      "\n"
      "position=-20,30\n"
      "subfolders=0\n"
      "opennext=1\n"
      "size=0x10\n"      // no window is 0 wide: the first size stands
      "position=5\n"     // one number
      "maximised=yes\n"  // 0 or 1 only
      "colour=blue\n"    // no such key
      "no equals sign\n"
      "size=9999999x10\n"  // beyond any screen
      "subfolders=1 \n"    // a trailing space is no value of ours
      "opennext=2\n",
      skipped);
  EXPECT_EQ(s.Width, 800);
  // The first line ends in CR LF, and the height still reads as 500.
  EXPECT_EQ(s.Height, 500);
  EXPECT_EQ(s.Maximised, true);
  EXPECT_EQ(s.X, -20);
  EXPECT_EQ(s.Y, 30);
  EXPECT_EQ(s.SubFolders, false);
  EXPECT_EQ(s.OpenNext, true);
  EXPECT_EQ(skipped,
            (std::vector<std::string>{"line 7: size=0x10", "line 8: position=5",
                                      "line 9: maximised=yes", "line 10: colour=blue",
                                      "line 11: no equals sign", "line 12: size=9999999x10",
                                      "line 13: subfolders=1 ", "line 14: opennext=2"}));
}

TEST(WindowState, WritesWhatIsSetAndReadsItBack) {
  WindowState s;
  EXPECT_EQ(WindowStateText(s), "");
  s.Width = 1024, s.Height = 600, s.Maximised = false, s.SubFolders = true, s.OpenNext = false;
  // X and Y are still unset, so there is no position line.
  EXPECT_EQ(WindowStateText(s), "size=1024x600\nmaximised=0\nsubfolders=1\nopennext=0\n");
  s.X = 3, s.Y = -4;
  std::vector<std::string> skipped;
  const WindowState back = ParseWindowState(WindowStateText(s), skipped);
  EXPECT_TRUE(skipped.empty());
  EXPECT_EQ(back.Width, 1024);
  EXPECT_EQ(back.X, 3);
  EXPECT_EQ(back.Y, -4);
  EXPECT_EQ(back.SubFolders, true);
  EXPECT_EQ(back.OpenNext, false);
  s.OpenNext = true;
  EXPECT_EQ(ParseWindowState(WindowStateText(s), skipped).OpenNext, true);
  EXPECT_TRUE(skipped.empty());
}

// The file lives in the state folder, through the private-file rules: a
// refused folder or file gives the described defaults, and nothing is
// written through a link.
TEST(WindowState, SavedAndLoadedInThePrivateStateFolder) {
  TempDir dir;
  // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
  ::setenv("XDG_STATE_HOME", dir.NativePath("state").c_str(), 1);
  WindowState s;
  s.Width = 700, s.Height = 450, s.SubFolders = true;
  ASSERT_TRUE(SaveWindowState(s));
  EXPECT_EQ(testsupport::ReadFile(dir.NativePath("state/sortelka/window")),
            "size=700x450\nsubfolders=1\n");
  EXPECT_EQ(LoadWindowState().Width, 700);

  struct Case {
    const char* what;
    void (*spoil)(const std::string& folder);
  } cases[] = {
      {"the file a link",
       [](const std::string& f) {
         // The link leads to the intact file just saved, so only its being a link can make the
         // load fail.
         fs::rename(f + "/window", f + "/elsewhere");
         fs::create_symlink(f + "/elsewhere", f + "/window");
       }},
      {"the file a FIFO",
       [](const std::string& f) {
         // A plain open of a FIFO for reading waits for a writer, and none ever comes here: the
         // load has to return all the same.
         fs::remove(f + "/window");
         ::mkfifo((f + "/window").c_str(), 0600);
       }},
      {"the file writable by others",
       [](const std::string& f) { ::chmod((f + "/window").c_str(), 0666); }},
      {"the folder writable by others", [](const std::string& f) { ::chmod(f.c_str(), 0777); }},
      {"the file too large",
       [](const std::string& f) {
         testsupport::WriteFile(f + "/window", "size=1x1\n" + std::string(10000, '\n'));
       }},
  };
  for (const auto& c : cases) {
    const std::string folder = dir.NativePath("state/sortelka");
    // Each case starts from a fresh folder, else a link or a 0777 mode left by the case before
    // could cause the refusal.
    fs::remove_all(folder);
    ASSERT_TRUE(SaveWindowState(s));
    c.spoil(folder);
    // The saved state has a width of 700, so an empty Width shows that nothing was taken from the
    // file.
    EXPECT_FALSE(LoadWindowState().Width.has_value()) << c.what;
  }
  // A refused file is not replaced either: the link and its target stay.
  const std::string folder = dir.NativePath("state/sortelka");
  // The last case changed only the file's content, so the folder's mode is still the one that
  // saving gave it. A case added after it must leave that so.
  fs::rename(folder + "/window", folder + "/elsewhere");
  fs::create_symlink(folder + "/elsewhere", folder + "/window");
  EXPECT_FALSE(SaveWindowState(s));
  EXPECT_TRUE(fs::is_symlink(folder + "/window"));
  fs::remove_all(dir.NativePath("state/sortelka"));
  ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
}
