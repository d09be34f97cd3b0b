/*
 * Feeds hand-written mountinfo text to the mount parser and to the filter of browsable mounts, so
 * their results do not depend on the machine. One test reads the real mounts of the running
 * process instead, and the last looks up which mount in a list holds a path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/Mounts.h"

using namespace platform;

namespace {

std::string Cp(const char* utf8) {
  return Cp1251FromUtf8(utf8);
}

}  // namespace

TEST(Mounts, ThoseThatAUserBrowses) {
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
  // The system mounts, /boot and both tmpfs lines are left out, as is the last mount, whose name
  // has no cp1251 form. The escape \040 comes back as a space.
  EXPECT_EQ(BrowsableMounts(mountinfo),
            (std::vector<std::string>{"/", "/home", "/media/user/USB Stick", "/mnt/data",
                                      Cp("/run/media/user/Диск")}));
  // Even with no mount lines the root is offered.
  EXPECT_EQ(BrowsableMounts("").front(), "/");
}

TEST(Mounts, EachLineGivesTheDeviceTheMountPointAndTheType) {
  const std::string mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:5 / /proc rw,nosuid - proc proc rw\n"
      "27 22 259:3 / /media/user/USB\\040Stick\\134x rw master:7 unbindable - vfat /dev/sdb1 rw\n"
      "28 22 8:x / /mnt/bad rw - ext4 /dev/sdb2 rw\n"
      "29 22 8:2 / /mnt/typeless rw\n"
      "garbage\n";
  const auto mounts = ParseMountInfo(mountinfo);
  // Of six lines, the one with the non-numeric device "8:x" and the garbage are dropped. The line
  // without a " - " separator stays, with an empty type.
  ASSERT_EQ(mounts.size(), 4u);
  EXPECT_EQ(mounts[0].device, makedev(8, 1));
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[0].type, "ext4");
  EXPECT_EQ(mounts[1].device, makedev(0, 5));
  EXPECT_EQ(mounts[1].type, "proc");
  EXPECT_EQ(mounts[2].device, makedev(259, 3));
  EXPECT_EQ(mounts[2].mountPoint, "/media/user/USB Stick\\x");
  // The third line has two optional fields before the separator and the second has none, so the
  // type cannot be read from a fixed column.
  EXPECT_EQ(mounts[2].type, "vfat");
  EXPECT_EQ(mounts[3].mountPoint, "/mnt/typeless");
  EXPECT_EQ(mounts[3].type, "");
}

TEST(Mounts, ThisProcessHasItsRootAndItsProc) {
  const auto mounts = MountsOfThisProcess();
  struct stat root;
  ASSERT_EQ(::stat("/", &root), 0);
  bool rootFound = false, procFound = false;
  for (const auto& m : mounts) {
    // Several lines may name "/", when one mount covers another, so one with the right device is
    // enough.
    rootFound = rootFound || (m.mountPoint == "/" && m.device == root.st_dev);
    procFound = procFound || m.type == "proc";
  }
  // Checked before the possible skip, so it also counts in a chroot.
  EXPECT_TRUE(procFound);
  // A chroot's root is seldom a mount of its own, and the kernel lists no
  // mount outside a process's root: then no line stands for "/" at all.
  const bool rootListed =
      std::any_of(mounts.begin(), mounts.end(), [](const auto& m) { return m.mountPoint == "/"; });
  if (!rootListed) GTEST_SKIP() << "no mount line for the root (a chroot)";
  EXPECT_TRUE(rootFound);
}

TEST(Mounts, TheMountThatHoldsAFolderIsTheLongestWholeMatch) {
  const std::vector<std::string> mounts{"/", "/home", "/media/user/USB", "/media/user/USB Stick"};
  // The result is an index into the list, or -1 when no mount holds the path.
  EXPECT_EQ(MountHolding(mounts, "/"), 0);
  EXPECT_EQ(MountHolding(mounts, "/etc"), 0);
  EXPECT_EQ(MountHolding(mounts, "/home"), 1);
  EXPECT_EQ(MountHolding(mounts, "/home/user/Music"), 1);
  EXPECT_EQ(MountHolding(mounts, "/homework"), 0);  // whole path parts only
  EXPECT_EQ(MountHolding(mounts, "/media/user/USB/a"), 2);
  // "/media/user/USB" is a prefix of this path too, but a space follows it rather than a slash, so
  // index 2 does not match.
  EXPECT_EQ(MountHolding(mounts, "/media/user/USB Stick"), 3);
  EXPECT_EQ(MountHolding(mounts, "/media/user/USB Stick/a"), 3);
  EXPECT_EQ(MountHolding({"/home"}, "/etc"), -1);
  EXPECT_EQ(MountHolding({}, "/"), -1);
}
