#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "util/SettingsFile.h"

using Lines = std::vector<std::string>;

TEST(SettingsFile, SplitsLinesAtEveryKindOfBreak) {
  struct Case {
    std::string content;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {std::string("a\nb\0c\nd", 7), {"a", "b"}},
      {"\n", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSettingsLines(c.content), c.lines) << c.content;
}

TEST(SettingsFile, ValueLookup) {
  const Lines lines = {"no equals sign",
                       "editdir.text=/lower/case",
                       "EditMask.Text =spaced key",
                       "EditDelDir.Text= a=b = ",
                       "EditDelDir.Text=second",
                       "\xEF\xBB\xBF"
                       "EditBibl.Text=bom"};
  EXPECT_EQ(SettingsValue(lines, "EditDir.Text"), "/lower/case");
  EXPECT_EQ(SettingsValue(lines, "EditMask.Text"), "");
  EXPECT_EQ(SettingsValue(lines, "EditDelDir.Text"), " a=b = ");
  EXPECT_EQ(SettingsValue(lines, "EditBibl.Text"), "");
  EXPECT_EQ(SettingsValue({}, "EditDir.Text"), "");
}

TEST(SettingsFile, WriteReplacesWholeAndReadsBack) {
  TempDir dir;
  const std::string path = dir.Path("ops.txt");
  dir.WriteFile("ops.txt", std::string(10000, 'x'));
  WriteSettingsFile(path, "EditDir.Text=\xCF\r\n");
  EXPECT_EQ(ReadSettingsFile(path), "EditDir.Text=\xCF\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()), {}), 1);
}

TEST(SettingsFile, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string path = dir.Path("ops.txt");
  dir.WriteFile("ops.txt", "old");
  // Half of the text goes out, then the disk is full.
  static int calls;
  calls = 0;
  auto halfThenFull = [](int fd, const char* data, unsigned long size) -> long {
    if (calls++ == 0) return ::write(fd, data, size / 2);
    errno = ENOSPC;
    return -1;
  };
  try {
    WriteSettingsFile(path, "new content that does not fit", halfThenFull);
    FAIL() << "no error reported";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOSPC);
  }
  EXPECT_EQ(ReadSettingsFile(path), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()), {}), 1);
}

TEST(SettingsFile, FullFileSystemLeavesTheOldFileWhole) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A write into /dev/full fails with ENOSPC like a full disk does.
  auto toDevFull = [](int, const char* data, unsigned long size) -> long {
    static const int full = ::open("/dev/full", O_WRONLY);
    return ::write(full, data, size);
  };
  TempDir dir;
  dir.WriteFile("ops.txt", "old");
  EXPECT_THROW(WriteSettingsFile(dir.Path("ops.txt"), "new", toDevFull), std::system_error);
  EXPECT_EQ(ReadSettingsFile(dir.Path("ops.txt")), "old");
}

TEST(SettingsFile, UnreadableAndUnwritablePlacesReportErrors) {
  TempDir dir;
  std::filesystem::permissions(dir.Root(), std::filesystem::perms::all);
  dir.WriteFile("ro/ops.txt", "old");
  dir.WriteFile("secret.txt", "x");
  std::filesystem::permissions(dir.Root() / "ro", std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::others_read |
                                                      std::filesystem::perms::others_exec);
  std::filesystem::permissions(dir.Root() / "ro/ops.txt", std::filesystem::perms::owner_all |
                                                              std::filesystem::perms::others_read);
  std::filesystem::permissions(dir.Root() / "secret.txt", std::filesystem::perms::owner_read);
  const std::string out = RunUnprivileged([&] {
    std::string r;
    try {
      ReadSettingsFile(dir.Path("secret.txt"));
      r += "read ok;";
    } catch (const std::system_error& e) {
      r += std::to_string(e.code().value()) + ";";
    }
    try {
      WriteSettingsFile(dir.Path("ro/ops.txt"), "new");
      r += "write ok;";
    } catch (const std::system_error& e) {
      r += std::to_string(e.code().value()) + ";";
    }
    return r;
  });
  EXPECT_EQ(out, std::to_string(EACCES) + ";" + std::to_string(EACCES) + ";");
  EXPECT_EQ(ReadSettingsFile(dir.Path("ro/ops.txt")), "old");
}

TEST(SettingsFile, LargeGarbageIsReadWithoutHarm) {
  TempDir dir;
  std::string garbage(10 << 20, '\0');
  for (size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
  dir.WriteFile("ops.txt", garbage);
  const auto lines = SplitSettingsLines(ReadSettingsFile(dir.Path("ops.txt")));
  EXPECT_EQ(SettingsValue(lines, "EditDir.Text").size() < garbage.size(), true);
}
