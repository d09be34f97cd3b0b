// The settings store without a window: the four keys, their order, and
// when the file is written or left alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/TempDir.h"
#include "util/SettingsFile.h"
#include "util/SettingsStore.h"

namespace {

std::string Describe(const Settings& s) {
  return s.SourceFolder + "|" + s.TrashFolder + "|" + s.MaskList + "|" + s.LibraryRoot;
}

}  // namespace

TEST(SettingsStore, ParsesTheFourKeys) {
  struct Case {
    std::string content, settings;
  } cases[] = {
      {"", "|||"},
      {"EditDir.Text=/a\r\nEditDelDir.Text=/d\r\nEditMask.Text=*.avi\r\nEditBibl.Text=/b\r\n",
       "/a|/d|*.avi|/b"},
      {"editbibl.text=/lower\nEDITDIR.TEXT=/upper\n", "/upper|||/lower"},
      {"EditMask.Text =*.mkv\rEditDelDir.Text= a=b \r", "| a=b ||"},
      {"EditDir.Text=/first\nEditDir.Text=/second\n", "/first|||"},
      {"no equals sign\nOther=x\n", "|||"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Describe(ParseSettings(c.content)), c.settings) << c.content;
}

TEST(SettingsStore, WritesFourLinesInTheirOrder) {
  EXPECT_EQ(SettingsText({"/a", "", "*.avi;*.mpg", " /b = c "}),
            "EditDir.Text=/a\r\nEditDelDir.Text=\r\nEditMask.Text=*.avi;*.mpg\r\n"
            "EditBibl.Text= /b = c \r\n");
  const Settings odd{"=", "\xCC\xF3\xE7", "x;", ""};
  EXPECT_EQ(Describe(ParseSettings(SettingsText(odd))), Describe(odd));
}

TEST(SettingsStore, LoadsWhatItSavedAndMakesTheFolder) {
  TempDir dir;
  SettingsStore store(dir.Path("config/sortelka/ops.txt"));
  EXPECT_FALSE(store.Load());
  store.Save({"/src", "/trash", "*.avi", "/lib"});
  EXPECT_EQ(ReadSettingsFile(dir.Path("config/sortelka/ops.txt")),
            "EditDir.Text=/src\r\nEditDelDir.Text=/trash\r\nEditMask.Text=*.avi\r\n"
            "EditBibl.Text=/lib\r\n");
  const auto loaded = SettingsStore(dir.Path("config/sortelka/ops.txt")).Load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Describe(*loaded), "/src|/trash|*.avi|/lib");
  // A folder at the path counts as no file.
  dir.MakeDir("folder/ops.txt");
  EXPECT_FALSE(SettingsStore(dir.Path("folder/ops.txt")).Load());
}

// What lies at the path but is no settings file stays as it is at the end;
// a settings file that cannot be read is reported, and written at the end.
TEST(SettingsStore, NoSettingsFileAtThePathIsLeftAlone) {
  TempDir dir;
  dir.WriteFile("big", std::string(kMaxSettingsFileBytes + 1, '\n'));
  std::filesystem::create_symlink(dir.NativePath("big"), dir.NativePath("ops.txt"));
  SettingsStore store(dir.Path("ops.txt"));
  EXPECT_THROW(store.Load(), NotASettingsFile);
  store.Save({"/src", "", "", ""});
  EXPECT_TRUE(std::filesystem::is_symlink(dir.NativePath("ops.txt")));
  EXPECT_EQ(std::filesystem::file_size(dir.NativePath("big")), kMaxSettingsFileBytes + 1);

  SettingsStore unread(dir.Path("ops.txt"));  // not loaded: nothing is known about it
  std::filesystem::remove(dir.NativePath("ops.txt"));
  dir.WriteFile("ops.txt", "EditDir.Text=/old\r\n");
  unread.Save({"/new", "", "", ""});
  EXPECT_EQ(ReadSettingsFile(dir.Path("ops.txt")),
            "EditDir.Text=/new\r\nEditDelDir.Text=\r\nEditMask.Text=\r\nEditBibl.Text=\r\n");
}

TEST(SettingsStore, AFileThatCannotBeReadThrowsAPlainError) {
  TempDir dir;
  // Reading /proc/self/mem at offset 0 always fails, even for root.
  std::filesystem::create_symlink("/proc/self/mem", dir.NativePath("ops.txt"));
  SettingsStore store(dir.Path("ops.txt"));
  try {
    store.Load();
    ADD_FAILURE() << "read";
  } catch (const NotASettingsFile& e) {
    ADD_FAILURE() << e.what();
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("ops.txt"), std::string::npos) << e.what();
  }
}

TEST(SettingsStore, AnInstalledProgramKeepsItsSettingsInTheUserConfigFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/home/u/.cfg", 1);
  struct Case {
    std::string exeFolder, path;
  } cases[] = {
      {"/usr/bin/", "/home/u/.cfg/sortelka/ops.txt"},
      {"/opt/x/bin/", "/home/u/.cfg/sortelka/ops.txt"},
      {"/home/u/build/", "/home/u/build/ops.txt"},
      {"/usr/bin/sub/", "/usr/bin/sub/ops.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SettingsPathFor(c.exeFolder, {"/usr/bin/", "/opt/x/bin/"}), c.path) << c.exeFolder;
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  ::setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root", 1);
  EXPECT_EQ(UserConfigSettingsPath(),
            std::string(std::getenv("HOME")) + "/.config/sortelka/ops.txt");
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

// Without ops.txt an installed program starts in the user's home, not in
// its own system folder.
TEST(SettingsStore, SourceFolderWithoutSettingsFile) {
  const std::vector<std::string> installed = {"/usr/bin/", "/opt/x/bin/"};
  struct Case {
    const char *exeFolder, *home, *source;
  } cases[] = {
      {"/usr/bin/", "/home/u", "/home/u"},
      {"/opt/x/bin/", "/home/u", "/home/u"},
      {"/home/u/sortelka/build/app/", "/home/u", "/home/u/sortelka/build/app/"},
      {"/usr/bin/sub/", "/home/u", "/usr/bin/sub/"},
      {"/usr/bin/", "/home/\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD",
       "/home/\xC8\xE2\xE0\xED"},           // Иван, cp1251
      {"/usr/bin/", "/home/\xC4\x81", ""},  // "ā": no cp1251 form
      {"/opt/\xC4\x81/", "/home/u", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SourceFolderFor(c.exeFolder, installed, c.home), c.source) << c.exeFolder;
}
