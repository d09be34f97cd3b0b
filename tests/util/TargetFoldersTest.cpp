/*
 * Checks the text format that ties key numbers to target folders: reading it, replacing one key's
 * line, judging whether a folder can be reached, and saving. A line is a key, a folder and an
 * optional mount point with tabs between. The text holds UTF-8 while folders in memory are CP1251,
 * and key k sits at index k - 1 of the set.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/CodePage.h"
#include "tests/support/TempDir.h"
#include "util/TargetFolders.h"

TEST(TargetFolders, ReadsGoodLinesAndNumbersTheOthers) {
  std::vector<int> bad;
  const TargetFolderSet set = ParseTargetFolders(
      "# the keys\r\n"
      "1\t/home/u/Клипы\t/home\r\n"
      "\n"
      "2\t/music/Рок\n"
      "0\t/zero\n"         // no key 0
      "3 /spaces\n"        // a space where the tab belongs
      "4\trelative\n"      // no absolute path
      "5\t/a\tb\n"         // a relative mount point
      "6\t/a\t/b\t/c\n"    // a field too many
      "7\t/\xff\xfe\n"     // no UTF-8
      "1\t/later/wins",    // the last line of a key stands
      bad);
  // Numbers start at 1 and count comments and blank lines too, so the key 0 line is reported as 5.
  EXPECT_EQ(bad, (std::vector<int>{5, 6, 7, 8, 9, 10}));
  ASSERT_TRUE(set[0] && set[1]);
  // The later line replaces the whole entry, so the mount point /home is gone too.
  EXPECT_EQ(*set[0], (TargetFolder{"/later/wins", ""}));
  EXPECT_EQ(*set[1], (TargetFolder{platform::Cp1251FromUtf8("/music/Рок"), ""}));
  for (int k = 2; k < kTargetKeys; ++k) EXPECT_FALSE(set[static_cast<std::size_t>(k)]) << k;
}

TEST(TargetFolders, AWriteChangesOnlyItsKeyAndKeepsEveryOtherLine) {
  const std::string text =
      "# mine\r\n"
      "2\t/b\n"
      "bad line kept\n"
      "1\t/old\t/\n"
      "1\t/older\n"
      "3\t/c";  // no line end
  const TargetFolder clips{platform::Cp1251FromUtf8("/m/Клипы"), "/m"};
  // Both lines of key 1 give way to one new line; the CRLF, the bad line and the missing line end
  // stay.
  EXPECT_EQ(WithTargetFolder(text, 1, clips),
            "# mine\r\n2\t/b\nbad line kept\n1\t/m/Клипы\t/m\n3\t/c");
  EXPECT_EQ(WithTargetFolder(text, 1, std::nullopt), "# mine\r\n2\t/b\nbad line kept\n3\t/c");
  // A key not yet in the text is appended, after a newline that closes the last line.
  EXPECT_EQ(WithTargetFolder(text, 5, clips), text + "\n5\t/m/Клипы\t/m\n");
  std::vector<int> bad;
  EXPECT_EQ(*ParseTargetFolders(WithTargetFolder("", 9, clips), bad)[8], clips);
  EXPECT_TRUE(bad.empty());
}

TEST(TargetFolders, AFolderIsReachableOnTheMountItWasRecordedOn) {
  TempDir dir;
  dir.MakeDir("usb/Clips");
  const std::string usb = dir.Path("usb");
  const TargetFolder clips{dir.Path("usb/Clips"), usb};
  // Both mounts contain the folder; the deeper one is its mount point.
  EXPECT_EQ(MountPointOf({"/", usb}, clips.Folder), usb);
  EXPECT_TRUE(TargetReachable(clips, {"/", usb}));
  EXPECT_FALSE(TargetReachable(clips, {"/"}));  // unmounted: its folder is left on "/"
  EXPECT_FALSE(TargetReachable({dir.Path("usb/Gone"), usb}, {"/", usb}));
  EXPECT_TRUE(TargetReachable({clips.Folder, ""}, {"/"}));  // no mount recorded: the folder counts
}

TEST(TargetFolders, SavingReadsTheFileAgainSoAnEditByHandStays) {
  TempDir dir;
  setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
  TargetFolderSet now;
  std::string error;
  ASSERT_TRUE(SaveTargetFolder(1, TargetFolder{"/one", "/"}, now, error)) << error;
  dir.WriteFile("config/sortelka/targets",
                testsupport::ReadFile(dir.NativePath("config/sortelka/targets")) +
                    "# by hand\n2\t/two\n");
  // The set in now lacks key 2 here; the save must take it from the file and fill it in.
  ASSERT_TRUE(SaveTargetFolder(3, TargetFolder{"/three", ""}, now, error)) << error;
  EXPECT_EQ(testsupport::ReadFile(dir.NativePath("config/sortelka/targets")),
            "1\t/one\t/\n# by hand\n2\t/two\n3\t/three\n");
  ASSERT_TRUE(now[1]);
  EXPECT_EQ(now[1]->Folder, "/two");
  std::vector<int> bad;
  EXPECT_EQ(LoadTargetFolders(bad), now);
  unsetenv("XDG_CONFIG_HOME");
}
