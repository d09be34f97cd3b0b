/*
 * Exercises PrivateFolder, PrivateRefusal and PrivateBase on real directories: what is refused,
 * with which kind or text, and which modes new folders and files get. The folder tests build a
 * tree under a TempDir, open a folder on a base path and look at the refusal left in the
 * out-parameter. Refusal texts come in CP1251 and are turned into UTF-8 before they are compared.
 * The ownership test only judges its result when run as root, and the last test works on the
 * process environment.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/CodePage.h"
#include "platform/PrivateFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// lstat describes a link itself, not its target. The mask 07777 keeps the setuid, setgid and
// sticky bits too, so a stray one fails a comparison with 0700. A path that cannot be examined
// gives 0, which no test here expects.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The refusal of reading `name` from the folder, in words ("" when read).
std::string ReadRefusal(const PrivateFolder& folder, const char* name, std::size_t cap) {
  // A fresh refusal for each call: its default text is empty, so "" stands for success and the
  // result of Read can be dropped.
  PrivateRefusal refusal;
  std::string data;
  folder.Read(name, cap, data, refusal);
  return Utf8FromCp1251(refusal.Text());
}

std::string OpenRefusal(const std::string& base) {
  PrivateRefusal refusal;
  // With `true` a missing "sortelka" is made instead of being refused, so the text tells only
  // about what already stood there. The opened folder itself is dropped at once.
  PrivateFolder::Open(base, true, refusal);
  return Utf8FromCp1251(refusal.Text());
}

}  // namespace

TEST(PrivateFile, MakesPrivateFoldersAndReplacesFilesWhole) {
  TempDir dir;
  const std::string base = dir.NativePath("home/.local/state");
  PrivateRefusal refusal;
  PrivateFolder folder = PrivateFolder::Open(base, false, refusal);
  // Without leave to create, a missing folder is an ordinary system error that carries errno, not
  // a refusal kind of its own.
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_EQ(refusal.kind, PrivateRefusal::kSystem);
  EXPECT_EQ(refusal.error, ENOENT);

  folder = PrivateFolder::Open(base, true, refusal);
  ASSERT_TRUE(folder.IsOpen()) << Utf8FromCp1251(refusal.Text());
  EXPECT_EQ(folder.Path(), base + "/sortelka");
  EXPECT_EQ(ModeOf(base), 0700u);
  EXPECT_EQ(ModeOf(folder.Path()), 0700u);

  ASSERT_TRUE(folder.WriteAtomically("window", "size=1x2\n", refusal));
  // The second write goes over an existing file. Both texts are 9 bytes long, the number that the
  // cap checks below rely on.
  ASSERT_TRUE(folder.WriteAtomically("window", "size=3x4\n", refusal));
  EXPECT_EQ(ModeOf(folder.Path() + "/window"), 0600u);
  std::string data;
  ASSERT_TRUE(folder.Read("window", 100, data, refusal));
  EXPECT_EQ(data, "size=3x4\n");
  // The distance from the first entry to the end iterator counts the entries: "window" alone makes
  // 1, and a leftover temporary file would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1)
      << "no temporary file is left";

  // A file exactly at the cap is read; one byte more is refused.
  ASSERT_TRUE(folder.Read("window", 9, data, refusal));
  // `data` still holds the 9 bytes of the read before, so finding it empty afterwards shows that a
  // refused read clears it.
  EXPECT_FALSE(folder.Read("window", 8, data, refusal));
  EXPECT_EQ(refusal.kind, PrivateRefusal::kTooLarge);
  EXPECT_TRUE(data.empty());

  // A base reached through a link is fine: only "sortelka" and below must not be links.
  fs::create_symlink(base, dir.NativePath("linked"));
  EXPECT_EQ(OpenRefusal(dir.NativePath("linked")), "");
}

TEST(PrivateFile, RefusesFoldersThatAreNotTheUsersOwn) {
  TempDir dir;
  struct Case {
    const char* what;
    // Puts an unsuitable "sortelka" into an existing base. The lambdas capture nothing, so they
    // convert to this plain function pointer.
    void (*make)(const std::string& base);
    const char* text;
  } cases[] = {
      {"link to a folder",
       [](const std::string& b) {
         fs::create_directories(b + "/elsewhere");
         fs::create_symlink(b + "/elsewhere", b + "/sortelka");
       },
       "это ссылка"},
      {"file", [](const std::string& b) { testsupport::WriteFile(b + "/sortelka", ""); },
       "не обычный файл"},
      {"group-writable",
       [](const std::string& b) {
         // The mode is set by a separate chmod, since the umask would take bits away from a mode
         // given at creation. 0770 has the group's write bit (020) but not the others' (002).
         fs::create_directories(b + "/sortelka");
         ::chmod((b + "/sortelka").c_str(), 0770);
       },
       "доступен для записи другим"},
      {"world-writable",
       [](const std::string& b) {
         // 0703 is the opposite case: the others' write bit is set (03 = write and search) and the
         // group has no rights at all.
         fs::create_directories(b + "/sortelka");
         ::chmod((b + "/sortelka").c_str(), 0703);
       },
       "доступен для записи другим"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets a base of its own, b0, b1 and so on, because the "sortelka" of the case
    // before would be in the way.
    const std::string base = dir.NativePath("b" + std::to_string(n++));
    fs::create_directories(base);
    c.make(base);
    EXPECT_EQ(OpenRefusal(base), c.text) << c.what;
  }
}

TEST(PrivateFile, RefusesFilesThatAreNotRegularOrNotPrivate) {
  TempDir dir;
  PrivateRefusal refusal;
  PrivateFolder folder = PrivateFolder::Open(dir.NativePath("state"), true, refusal);
  ASSERT_TRUE(folder.IsOpen());
  const std::string at = folder.Path() + "/";
  testsupport::WriteFile(at + "real", "secret");
  fs::create_symlink(at + "real", at + "link");
  // Mode 0600 grants nothing to other users, so the file type is the only ground left for refusing
  // it.
  ASSERT_EQ(::mkfifo((at + "fifo").c_str(), 0600), 0);
  fs::create_directories(at + "folder");
  testsupport::WriteFile(at + "shared", "x");
  ::chmod((at + "shared").c_str(), 0620);

  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"real", ""},
      {"link", "это ссылка"},
      {"fifo", "не обычный файл"},  // refused without blocking on the open
      {"folder", "не обычный файл"},
      {"shared", "доступен для записи другим"},
      {"missing", std::strerror(ENOENT)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadRefusal(folder, c.name, 100), c.text) << c.name;
    // Without O_CREAT, "missing" has to fail here as well. An empty expected text stands for
    // success, so a descriptor must come back exactly for "real", and the loop closes it.
    const int fd = folder.OpenFile(c.name, O_RDWR | O_APPEND, 0, refusal);
    EXPECT_EQ(fd >= 0, c.text[0] == '\0') << c.name;
    if (fd >= 0) ::close(fd);
  }

  // Nothing is written through a link or over a FIFO; the link's target stays.
  EXPECT_FALSE(folder.WriteAtomically("link", "replaced", refusal));
  EXPECT_EQ(refusal.kind, PrivateRefusal::kLink);
  EXPECT_FALSE(folder.WriteAtomically("fifo", "replaced", refusal));
  EXPECT_EQ(refusal.kind, PrivateRefusal::kNotRegular);
  std::string data;
  ASSERT_TRUE(folder.Read("real", 100, data, refusal));
  EXPECT_EQ(data, "secret");

  // O_CREAT makes a new file private.
  const int fd = folder.OpenFile("journal", O_RDWR | O_APPEND | O_CREAT, 0, refusal);
  ASSERT_GE(fd, 0);
  // F_GETFL gives the status flags of the open file. An O_NONBLOCK left over from opening would
  // change how reads and writes behave for whoever gets the descriptor.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "handed over in blocking mode";
  ::close(fd);
  EXPECT_EQ(ModeOf(at + "journal"), 0600u);
}

TEST(PrivateFile, RefusesAnotherUsersFolderAndFileAndKeepsTheOldFileOnAFailedWrite) {
  TempDir dir;
  // Made by this user (root in CI), judged by user nobody.
  const std::string theirs = dir.NativePath("theirs");
  fs::create_directories(theirs + "/sortelka");
  const std::string mixed = dir.NativePath("mixed");
  fs::create_directories(mixed + "/sortelka");
  testsupport::WriteFile(mixed + "/sortelka/window", "x");
  const std::string own = dir.NativePath("own");
  fs::create_directories(own);
  // User nobody has to pass through the temporary root to reach the bases, hence 0755. "own" gets
  // 0777 below so that nobody can make a "sortelka" in it.
  for (const std::string& p : {dir.Root().string(), theirs, theirs + "/sortelka", mixed})
    ::chmod(p.c_str(), 0755);
  ::chmod(own.c_str(), 0777);
  ::chmod((mixed + "/sortelka").c_str(), 0777);  // nobody may open it; the file is not theirs
  const bool root = ::geteuid() == 0;

  const std::string out = RunUnprivileged([&] {
    std::string seen = OpenRefusal(theirs) + "|";
    PrivateRefusal refusal;
    // A world-writable folder of another user: the owner is named first.
    seen += OpenRefusal(mixed) + "|";
    PrivateFolder folder = PrivateFolder::Open(own, true, refusal);
    if (!folder.IsOpen()) return seen + "own refused";
    folder.WriteAtomically("window", "old", refusal);
    ::chmod(folder.Path().c_str(), 0500);
    // Mode 0500 lets the folder be entered but no name in it be added or replaced, so this write
    // fails with EACCES. The read after it must still give "old", which also proves that the
    // unchecked first write worked.
    const bool wrote = folder.WriteAtomically("window", "new", refusal);
    seen += std::string(wrote ? "wrote" : Utf8FromCp1251(refusal.Text())) + "|";
    std::string data;
    folder.Read("window", 10, data, refusal);
    ::chmod(folder.Path().c_str(), 0700);
    return seen + data;
  });
  // The body has already run by now. Without root the prepared folders belong to the same user
  // that judges them, so its result says nothing about ownership.
  if (!root) GTEST_SKIP() << "needs root to make another user's files";
  EXPECT_EQ(out,
            "папка или файл принадлежит другому пользователю|"
            "папка или файл принадлежит другому пользователю|" +
                std::string(std::strerror(EACCES)) + "|old");
}

TEST(PrivateFile, EachRefusalHasItsOwnText) {
  EXPECT_EQ(Utf8FromCp1251(PrivateRefusal{PrivateRefusal::kTooLarge, 0}.Text()), "слишком большой");
  EXPECT_EQ(Utf8FromCp1251(PrivateRefusal{PrivateRefusal::kSystem, ENOSPC}.Text()),
            std::strerror(ENOSPC));
  // ReadRefusal and OpenRefusal depend on this: an untouched refusal reads as "".
  EXPECT_EQ(PrivateRefusal{}.Text(), "");
}

TEST(PrivateFile, BasesFollowTheXdgRules) {
  // Copied into strings first, because setenv may invalidate the pointers that getenv returned.
  const std::string savedState = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/u", 1);
  ::setenv("XDG_STATE_HOME", "/st", 1);
  ::setenv("XDG_CONFIG_HOME", "rel", 1);
  // An absolute value is taken as it is. The relative "rel" is ignored, so the config base falls
  // back to HOME and becomes /home/u/.config.
  EXPECT_EQ(PrivateBase(PrivatePlace::kState), "/st");
  EXPECT_EQ(PrivateBase(PrivatePlace::kConfig), "/home/u/.config");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(PrivateBase(PrivatePlace::kState), "/home/u/.local/state");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
  ::setenv("HOME", savedHome.c_str(), 1);
}
