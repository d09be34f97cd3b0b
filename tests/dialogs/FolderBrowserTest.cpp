#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>
#include <filesystem>

#include "dialogs/FolderBrowser.h"
#include "qtbase/WidgetText.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

std::vector<std::string> Texts(const std::vector<FolderRow>& rows) {
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.text);
  return texts;
}

std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts{"/"};
  for (const auto& p : std::filesystem::path(path)) {
    if (p != "/") parts.push_back(p.string());
  }
  return parts;
}

}  // namespace

TEST(FolderPathTest, JoinAndNormalise) {
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/", "/"), "/");
  EXPECT_EQ(JoinPath("/a", "b/c"), "/a/b/c");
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
  for (auto d : {"cur/b", "cur/A", "cur/c", "cur/.hidden", "cur/Яблоко", "cur/ёлка", "cur/日本"})
    dir.MakeDir(d);
  dir.WriteFile("cur/a.txt", "");
  std::filesystem::create_directory_symlink(dir.NativePath("cur/b"), dir.NativePath("cur/link"));

  int current = -1;
  const auto rows = BuildFolderRows(cur + "/", &current);
  auto expected = Parts(cur);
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
  ASSERT_EQ(::mkfifo(dir.NativePath("f/pipe.avi").c_str(), 0644), 0);
  auto names = FileNames(dir.Path("f"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one.avi", Cp("Песня.mp3")}));
}

TEST(FolderRowsTest, UnreadableFolderShowsItsPathAndNothingBelow) {
  TempDir dir;
  dir.MakeDir("locked/sub");
  dir.WriteFile("locked/file.avi", "");
  std::filesystem::permissions(dir.Root(), std::filesystem::perms::all);
  const std::string locked = dir.Path("locked");
  ASSERT_EQ(::chmod(dir.NativePath("locked").c_str(), 0311), 0);  // enter, not list
  const std::string out = RunUnprivileged([&] {
    int current = -1;
    const auto rows = BuildFolderRows(locked, &current);
    return std::to_string(rows.size()) + " " + std::to_string(current) + " " +
           std::to_string(FileNames(locked).size()) + " " + rows.back().path;
  });
  const size_t depth = Parts(locked).size();
  EXPECT_EQ(out, std::to_string(depth) + " " + std::to_string(depth - 1) + " 0 " + locked);
}

TEST(FolderRowsTest, MountsThatAUserBrowses) {
  const std::string mountinfo =
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "23 22 0:5 / /proc rw - proc proc rw\n"
      "24 22 0:6 / /sys rw - sysfs sys rw\n"
      "25 22 8:2 / /home rw - ext4 /dev/sda2 rw\n"
      "26 22 8:3 / /boot rw - ext4 /dev/sda3 rw\n"
      "27 22 8:17 / /media/user/USB\\040Stick rw - vfat /dev/sdb1 rw\n"
      "28 22 8:18 / /mnt/data rw - ext4 /dev/sdb2 rw\n"
      "29 22 8:19 / /run/media/user/\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA rw - ext4 /dev/sdc rw\n"
      "30 22 0:40 / /mnt rw - tmpfs tmpfs rw\n"
      "31 22 0:41 / /dev/shm rw - tmpfs tmpfs rw\n"
      "32 22 8:19 / /mnt/\xE6\x97\xA5 rw - ext4 /dev/sdd rw\n"
      "garbage\n";
  EXPECT_EQ(BrowsableMounts(mountinfo),
            (std::vector<std::string>{"/", "/home", "/media/user/USB Stick", "/mnt/data",
                                      Cp("/run/media/user/Диск")}));
  EXPECT_EQ(BrowsableMounts("").front(), "/");
}

TEST(FolderBrowserWidgetTest, OpeningRebuildsRowsAndADoubleClickOpensARow) {
  TempDir dir;
  dir.MakeDir("top/mid/low");
  dir.MakeDir("top/mid/zz");
  TDirectoryListBox box;
  box.resize(300, 600);
  box.show();
  QSignalSpy changes(&box, &TDirectoryListBox::FolderChanged);

  EXPECT_FALSE(box.OpenFolder(dir.Path("top/none")));
  ASSERT_TRUE(box.OpenFolder(dir.Path("top/mid")));
  const int midRow = static_cast<int>(Parts(dir.Path("top/mid")).size()) - 1;
  EXPECT_EQ(box.currentRow(), midRow);
  EXPECT_EQ(box.count(), midRow + 3);
  EXPECT_EQ(box.RowText(midRow + 1), "low");
  EXPECT_TRUE(box.OpenFolder(dir.Path("top//mid/")));  // the same folder: no change
  EXPECT_EQ(changes.count(), 1);

  DoubleClickRow(&box, midRow + 2);
  EXPECT_EQ(box.Directory(), dir.Path("top/mid/zz"));
  EXPECT_EQ(box.currentRow(), midRow + 1);
  DoubleClickRow(&box, midRow - 1);
  EXPECT_EQ(box.Directory(), dir.Path("top"));
  EXPECT_EQ(box.currentRow(), midRow - 1);
  EXPECT_EQ(box.RowText(midRow), "mid");
  DoubleClickRow(&box, 0);
  EXPECT_EQ(box.Directory(), "/");
  EXPECT_EQ(changes.count(), 4);
}

TEST(FolderBrowserWidgetTest, PathLabelKeepsTheWholePathWhenNarrow) {
  TPathLabel label;
  const std::string path = "/home/user/" + std::string(200, 'x') + "/<b>end</b>";
  label.SetPath(path);
  label.resize(80, 20);
  label.show();
  EXPECT_EQ(label.Path(), path);
  EXPECT_LT(label.minimumSizeHint().width(), 100);
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}
