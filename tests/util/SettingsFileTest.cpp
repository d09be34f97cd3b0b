/*
 * Tests the path of a settings text from disk to value and back. ReadSettingsFile returns the raw
 * bytes, SplitSettingsLines cuts them into lines, and SettingsValue looks a name up in those
 * lines. WriteSettingsFile goes the other way and accepts a replacement for the write call,
 * through which a full disk is simulated. Tests that touch the disk work in a TempDir of their
 * own; several count its entries afterwards to catch a stray file left beside the settings.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "util/SettingsFile.h"

using Lines = std::vector<std::string>;

// "\r\n" is one break, but "\n\r" is two and leaves an empty line between them. A final break adds
// no further line, so "a\nb\n" gives two. Text ends at the first NUL; that case passes its length,
// 7, because a string built from the bare literal would already stop there.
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

// Names match without regard to case but must touch the equals sign. The value is all that follows
// the first "=", spaces included, and the first of two equal names wins. A missing name reads as
// empty.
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
  // The mark's bytes count as part of the name here, since removing them is the job of
  // SplitSettingsLines. The literal is split after \xBF because the E of the name would otherwise
  // be read as another hex digit.
  EXPECT_EQ(SettingsValue(lines, "EditBibl.Text"), "");
  EXPECT_EQ(SettingsValue({}, "EditDir.Text"), "");
}

TEST(SettingsFile, WriteReplacesWholeAndReadsBack) {
  TempDir dir;
  const std::string path = dir.Path("ops.txt");
  // Far longer than the new text, so an old tail left behind would show.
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
  // The counter is static so that the lambda needs no capture; it is reset because a repeated run
  // in the same process would find the old count.
  calls = 0;
  // Given all 29 bytes at once, the first call writes 14 and reports 14. That is a short write,
  // not an error, so the writer has to call again for the rest and only then meets ENOSPC.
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
    // Opened once, at the first call. The descriptor passed in is ignored, so no byte reaches the
    // file the writer opened.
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
  // Others may enter and list the folder but not create or rename anything in it, and the file
  // below gives them no write bit. Both ways of saving are closed: replacing the file and
  // rewriting it in place.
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
  // 10 MiB has to stay within kMaxSettingsFileBytes, or the read would throw NotASettingsFile.
  std::string garbage(10 << 20, '\0');
  for (size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
  dir.WriteFile("ops.txt", garbage);
  const auto lines = SplitSettingsLines(ReadSettingsFile(dir.Path("ops.txt")));
  EXPECT_EQ(SettingsValue(lines, "EditDir.Text").size() < garbage.size(), true);
}

TEST(SettingsFile, AByteOrderMarkAtTheStartIsSkipped) {
  EXPECT_EQ(SplitSettingsLines("\xEF\xBB\xBF"
                               "EditDir.Text=/a\r\n"),
            Lines{"EditDir.Text=/a"});
  EXPECT_EQ(SplitSettingsLines("x\r\n\xEF\xBB\xBF"), (Lines{"x", "\xEF\xBB\xBF"}));  // only there
}

// Only a regular file of a sensible size is a settings file; what else lies
// there is refused as such, readable or not.
TEST(SettingsFile, OnlyARegularFileWithinTheBoundIsRead) {
  TempDir dir;
  dir.MakeDir("folder");
  // An ordinary open for reading would wait here for a writer, so the refusal must come without
  // blocking.
  ASSERT_EQ(::mkfifo(dir.NativePath("fifo").c_str(), 0644), 0);
  // Reading this to its end would never finish.
  std::filesystem::create_symlink("/dev/zero", dir.Root() / "zero");
  std::filesystem::create_symlink(dir.Root() / "folder", dir.Root() / "tofolder");
  dir.WriteFile("big", std::string(kMaxSettingsFileBytes + 1, 'x'));
  for (const char* name : {"fifo", "zero", "big"})
    EXPECT_THROW(ReadSettingsFile(dir.Path(name)), NotASettingsFile) << name;
  // Exactly the bound is still accepted; one byte more, as in "big", is refused.
  dir.WriteFile("ok", std::string(kMaxSettingsFileBytes, 'x'));
  EXPECT_EQ(ReadSettingsFile(dir.Path("ok")).size(), kMaxSettingsFileBytes);
}

namespace {
// The word struct is required, as the function stat hides the type of the same name. After a
// failed call the fields stay zero, which the mode checks below would not accept.
struct stat Stat(const std::string& path) {
  struct stat st = {};
  ::stat(path.c_str(), &st);
  return st;
}
}  // namespace

TEST(SettingsFile, ALinkIsWrittenThroughToARegularOrMissingTarget) {
  TempDir dir;
  dir.WriteFile("real/ops.txt", "old");
  dir.MakeDir("app");
  // A relative target counts from the link's own folder, app, not from the working directory.
  std::filesystem::create_symlink("../real/ops.txt", dir.Root() / "app/ops.txt");
  std::filesystem::create_symlink(dir.Root() / "real/new.txt", dir.Root() / "app/dangling");
  WriteSettingsFile(dir.Path("app/ops.txt"), "new");
  WriteSettingsFile(dir.Path("app/dangling"), "fresh");
  // Renaming a new file onto the link's path would have replaced the link itself.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Root() / "app/ops.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Root() / "app/dangling"));
  EXPECT_EQ(ReadSettingsFile(dir.Path("real/ops.txt")), "new");
  EXPECT_EQ(ReadSettingsFile(dir.Path("real/new.txt")), "fresh");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root() / "real"), {}), 2);
}

TEST(SettingsFile, ALinkToAnythingElseIsNeverWrittenThrough) {
  TempDir dir;
  dir.MakeDir("folder");
  std::filesystem::create_symlink(dir.Root() / "folder", dir.Root() / "tofolder");
  std::filesystem::create_symlink("/dev/null", dir.Root() / "tonull");
  for (const char* name : {"tofolder", "tonull", "folder"}) {
    try {
      WriteSettingsFile(dir.Path(name), "new");
      ADD_FAILURE() << name << " written";
    } catch (const NotASettingsFile& e) {
      EXPECT_NE(std::string(e.what()).find("not a settings file"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Root() / "folder"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Root() / "tonull"));
}

TEST(SettingsFile, ModeAndOwnerStayAndANewFileFollowsTheUmask) {
  TempDir dir;
  dir.WriteFile("ops.txt", "old");
  ASSERT_EQ(::chmod(dir.NativePath("ops.txt").c_str(), 0640), 0);
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  // Root writes the file next, so a replacement would belong to root unless the old owner is given
  // back to it.
  ASSERT_EQ(::chown(dir.NativePath("ops.txt").c_str(), 65534, 65534), 0);
  WriteSettingsFile(dir.Path("ops.txt"), "new");
  const struct stat st = Stat(dir.NativePath("ops.txt"));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);

  // A new file asks for 0666; the mask 027 takes away group write and everything for others, which
  // leaves 0640.
  const mode_t old = ::umask(027);
  WriteSettingsFile(dir.Path("fresh.txt"), "x");
  EXPECT_EQ(::umask(old), 027u);  // never changed meanwhile
  EXPECT_EQ(Stat(dir.NativePath("fresh.txt")).st_mode & 07777, 0640u);
}

TEST(SettingsFile, AWritableFileInAReadOnlyFolderIsRewrittenInPlace) {
  TempDir dir;
  std::filesystem::permissions(dir.Root(), std::filesystem::perms::all);
  dir.WriteFile("ro/ops.txt", "a longer old content");
  ASSERT_EQ(::chmod(dir.NativePath("ro/ops.txt").c_str(), 0666), 0);
  // No file can be created or renamed in the folder now, but the file itself is writable by
  // everyone, so overwriting it is the one way left.
  ASSERT_EQ(::chmod(dir.NativePath("ro").c_str(), 0555), 0);
  const std::string out = RunUnprivileged([&] {
    try {
      WriteSettingsFile(dir.Path("ro/ops.txt"), "new");
      return std::string("ok");
    } catch (const std::system_error& e) {
      return std::string(e.what());
    }
  });
  EXPECT_EQ(out, "ok");
  // The old text is 20 bytes long; without cutting the file to length it would read "newonger old
  // content".
  EXPECT_EQ(ReadSettingsFile(dir.Path("ro/ops.txt")), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root() / "ro"), {}), 1);
}
