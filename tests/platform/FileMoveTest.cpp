#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/FileMove.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedMount.h"
#include "tests/support/TempFolder.h"

using namespace std::literals;
using platform::CopyFault;
using platform::MoveProgress;
using platform::SetClaimHookForTests;
using platform::TakeStrandedFiles;
using testsupport::ReadFile;
using testsupport::Refusals;
using testsupport::RunInChild;
using testsupport::WriteFile;

namespace {

constexpr std::uint64_t kMiB = 1 << 20;
// 2001-02-03 04:05:06 UTC: an even second, which exFAT keeps exactly.
constexpr time_t kSourceTime = 981173106;

std::string Pattern(size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(bytes, '\0');
  for (auto& c : s) c = static_cast<char>(random());
  return s;
}

// A file as a listing shows it: its size and a digest of its bytes.
std::string Describe(const std::string& content) {
  return std::to_string(content.size()) + " bytes #" +
         std::to_string(std::hash<std::string>{}(content));
}

// What a folder holds, by UTF-8 name. FIFOs and the like are never opened.
using Listing = std::map<std::string, std::string>;

Listing List(const std::string& folder) {
  Listing out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {{"<unreadable>", folder}};
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const std::string path = folder + "/" + name;
    if (::lstat(path.c_str(), &st) != 0) {
      out[name] = "<vanished>";
    } else if (S_ISDIR(st.st_mode)) {
      out[name] = "folder";
    } else if (S_ISREG(st.st_mode)) {
      out[name] = Describe(ReadFile(path));
    } else {
      out[name] = "other";
    }
  }
  ::closedir(dir);
  return out;
}

enum class Fs { kDisk, kTmpfs, kExFat };

const char* Name(Fs fs) {
  return fs == Fs::kDisk ? "Disk" : fs == Fs::kTmpfs ? "Tmpfs" : "ExFat";
}
void PrintTo(Fs fs, std::ostream* os) {
  *os << Name(fs);
}

bool KeepsOwnerAndMode(Fs fs) {
  return fs != Fs::kExFat;
}

// The file systems of one test: the temporary folder's own, a tmpfs and an
// exFAT image, mounted on first use and unmounted at the end of the test.
class FileSystems {
 public:
  // A new empty folder on `fs`; empty, with the reason in `why`, when this
  // machine does not have one.
  std::string Folder(Fs fs, std::string& why) {
    const std::string root = Root(fs, 128 * kMiB, why);
    if (root.empty()) return root;
    const std::string folder = root + "/f" + std::to_string(++serial_);
    ::mkdir(folder.c_str(), 0755);
    return folder;
  }

  // The root of a file system of `bytes` that this test mounted itself.
  std::string Mounted(Fs fs, std::uint64_t bytes, std::string& why) {
    const std::string root = Root(fs, bytes, why);
    if (!root.empty() && !tmpfs_ && !exfat_) {
      why = "filling a file system needs a small one of our own; " + tmpfsWhy_;
      return {};
    }
    return root;
  }

 private:
  std::string Root(Fs fs, std::uint64_t bytes, std::string& why) {
    switch (fs) {
      case Fs::kDisk:
        return disk_.path();
      case Fs::kTmpfs:
        return TmpfsRoot(bytes, why);
      case Fs::kExFat:
        if (!exfat_ && exfatWhy_.empty()) {
          exfat_ = testsupport::ScopedMount::ExFat(disk_ / "exfat.img", disk_ / "exfat", bytes,
                                                   exfatWhy_);
        }
        why = exfatWhy_;
        return exfat_ ? exfat_->folder() : std::string();
    }
    return {};
  }

  std::string TmpfsRoot(std::uint64_t bytes, std::string& why) {
    if (tmpfs_) return tmpfs_->folder();
    if (shm_) return shm_->path();
    tmpfs_ = testsupport::ScopedMount::Tmpfs(disk_ / "tmpfs", bytes, tmpfsWhy_);
    if (tmpfs_) return tmpfs_->folder();
    // Unprivileged: /dev/shm is a tmpfs too, when it is another file system.
    struct stat shm, disk;
    if (::stat("/dev/shm", &shm) == 0 && ::stat(disk_.path().c_str(), &disk) == 0 &&
        shm.st_dev != disk.st_dev && ::access("/dev/shm", W_OK) == 0) {
      shm_.emplace("/dev/shm");
      return shm_->path();
    }
    why = "no second file system: " + tmpfsWhy_ + ", and /dev/shm is not a writable other one";
    return {};
  }

  testsupport::TempFolder disk_;  // first made, last removed: the mounts lie in it
  std::unique_ptr<testsupport::ScopedMount> tmpfs_;
  std::unique_ptr<testsupport::ScopedMount> exfat_;
  std::optional<testsupport::TempFolder> shm_;
  std::string tmpfsWhy_, exfatWhy_;
  int serial_ = 0;
};

// Moves UTF-8 paths (given to the move in cp1251), in a child where the
// kernel refuses `refused`. 0 on success, else the errno; kChildThrew when
// the move threw.
int MoveResult(const std::string& from, const std::string& to, const Refusals& refused = {},
               const CopyFault& fault = {}, const MoveProgress& progress = {}) {
  const auto move = [&] {
    const std::string source = platform::Cp1251FromUtf8(from);
    const std::string target = platform::Cp1251FromUtf8(to);
    errno = 0;
    const bool moved =
        fault ? platform::MoveFileNoReplaceWithCopyFault(source, target, fault, progress)
              : platform::MoveFileNoReplace(source, target, progress);
    return moved ? 0 : errno ? errno : 250;
  };
  if (!refused.renameNoReplace && !refused.hardLinks && !refused.tmpFile) {
    try {
      return move();
    } catch (...) {
      return testsupport::kChildThrew;
    }
  }
  return RunInChild([&] { return testsupport::RefuseSystemCalls(refused) ? move() : 252; });
}

struct Placement {
  const char* name;
  Fs source;
  Fs target;
  Refusals refused;  // as a file system without them would refuse them
};

void PrintTo(const Placement& p, std::ostream* os) {
  *os << p.name;
}

constexpr Refusals kNoRenameFlag{.renameNoReplace = true};
constexpr Refusals kNoRenameFlagNorLinks{.renameNoReplace = true, .hardLinks = true};
constexpr Refusals kLikeExFat{.renameNoReplace = true, .hardLinks = true, .tmpFile = true};

const Placement kWithin[] = {
    {"SameFileSystem", Fs::kDisk, Fs::kDisk, {}},
    {"WithoutRenameFlag", Fs::kDisk, Fs::kDisk, kNoRenameFlag},
    {"WithoutRenameFlagNorHardLinks", Fs::kDisk, Fs::kDisk, kNoRenameFlagNorLinks},
    {"ExFat", Fs::kExFat, Fs::kExFat, {}},
};
const Placement kAcross[] = {
    {"OtherFileSystem", Fs::kDisk, Fs::kTmpfs, {}},
    {"OtherFileSystemLikeExFat", Fs::kDisk, Fs::kTmpfs, kLikeExFat},
    {"OntoExFat", Fs::kDisk, Fs::kExFat, {}},
    {"OffExFat", Fs::kExFat, Fs::kDisk, {}},
};

class FileMove : public ::testing::TestWithParam<Placement> {
 protected:
  void SetUp() override {
    std::string why;
    if (fs_.Folder(GetParam().source, why).empty() || fs_.Folder(GetParam().target, why).empty()) {
      GTEST_SKIP() << why;
    }
  }

  std::string SourceFolder() { return Folder(GetParam().source); }
  std::string TargetFolder() { return Folder(GetParam().target); }

  int Move(const std::string& from, const std::string& to, const CopyFault& fault = {},
           const MoveProgress& progress = {}) {
    return MoveResult(from, to, GetParam().refused, fault, progress);
  }

  // A source file with a mode, an owner (when root) and a time to keep.
  void MakeSource(const std::string& path, const std::string& content) {
    ASSERT_TRUE(WriteFile(path, content));
    const struct timespec times[2] = {{kSourceTime, 0}, {kSourceTime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    if (!KeepsOwnerAndMode(GetParam().source)) return;
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), testsupport::kNobody, 0), 0);
    }
  }

  void ExpectKept(const std::string& path, const struct stat& was) {
    struct stat now;
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    if (KeepsOwnerAndMode(GetParam().source) && KeepsOwnerAndMode(GetParam().target)) {
      EXPECT_EQ(now.st_mode & 07777, was.st_mode & 07777);
      EXPECT_EQ(now.st_uid, was.st_uid);
      EXPECT_EQ(now.st_gid, was.st_gid);
    }
  }

 private:
  std::string Folder(Fs fs) {
    std::string why;
    return fs_.Folder(fs, why);
  }

  FileSystems fs_;
};

TEST_P(FileMove, NeverReplacesNorLosesAFile) {
  struct Rule {
    const char* what;
    std::string_view source, target;  // UTF-8, in the source and target folders
    int expected;                     // 0: moved
  };
  const Rule rules[] = {
      {"moves", "a.avi", "a.avi", 0},
      {"renames on the way", "a.avi", "b c.avi", 0},
      {"Cyrillic names", "Мама.avi", "Папа ёж.avi", 0},
      {"target exists", "a.avi", "taken.avi", EEXIST},
      {"target is a folder", "a.avi", "taken", EEXIST},
      {"source missing", "gone.avi", "gone.avi", ENOENT},
      {"source is a folder", "sub", "sub", EISDIR},
      {"target folder missing", "a.avi", "nowhere/a.avi", ENOENT},
      {"NUL byte in the source", "a.avi\0.mp3"sv, "a.mp3", EINVAL},  // would name a.avi
      {"NUL byte in the target", "a.avi", "b.avi\0.part"sv, EINVAL},
  };
  for (const Rule& rule : rules) {
    SCOPED_TRACE(rule.what);
    const std::string from = SourceFolder(), to = TargetFolder();
    MakeSource(from + "/a.avi", Pattern(300 * 1024, 1));
    MakeSource(from + "/Мама.avi", "мама");
    ASSERT_EQ(::mkdir((from + "/sub").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(from + "/sub/inside.avi", "inside"));
    ASSERT_TRUE(WriteFile(to + "/taken.avi", "taken"));
    ASSERT_EQ(::mkdir((to + "/taken").c_str(), 0755), 0);
    Listing fromAfter = List(from), toAfter = List(to);
    const std::string source = from + "/" + std::string(rule.source);
    const std::string target = to + "/" + std::string(rule.target);
    struct stat was {};
    ::stat(source.c_str(), &was);

    EXPECT_EQ(Move(source, target), rule.expected) << std::strerror(rule.expected);

    if (rule.expected == 0) {
      toAfter[std::string(rule.target)] = fromAfter[std::string(rule.source)];
      fromAfter.erase(std::string(rule.source));
      ExpectKept(target, was);
    }
    EXPECT_EQ(List(from), fromAfter);
    EXPECT_EQ(List(to), toAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(Within, FileMove, ::testing::ValuesIn(kWithin),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Across, FileMove, ::testing::ValuesIn(kAcross),
                         [](const auto& info) { return std::string(info.param.name); });

class FileMoveAcross : public FileMove {};

// Whatever goes wrong during the copy, the source stays and the target
// folder holds nothing new: no file under the final name, no stray copy.
TEST_P(FileMoveAcross, FailureDuringTheCopyLeavesBothFoldersAsTheyWere) {
  const std::string content = Pattern(10 * kMiB, 2);  // a few chunks
  struct Disturbance {
    const char* what;
    int expected;
    // Done once, half-way through the copy; a nonzero errno fails the copy.
    std::function<int(const std::string& from, const std::string& to)> act;
    // What the disturbance changed in the listings.
    std::function<void(Listing& from, Listing& to)> changed;
  };
  const Disturbance cases[] = {
      {"I/O error", EIO, [](auto&, auto&) { return EIO; }, nullptr},
      {"progress report throws", testsupport::kChildThrew, nullptr, nullptr},
      {"target name taken meanwhile", EEXIST,
       [](auto&, const std::string& to) { return WriteFile(to + "/a.avi", "mine") ? 0 : 250; },
       [](Listing&, Listing& to) { to["a.avi"] = Describe("mine"); }},
      {"source overwritten in place meanwhile", EBUSY,
       [](const std::string& from, auto&) {
         const int fd = ::open((from + "/a.avi").c_str(), O_WRONLY);
         const bool done = fd >= 0 && ::pwrite(fd, "new start", 9, 0) == 9;
         if (fd >= 0) ::close(fd);
         return done ? 0 : 250;
       },
       [&](Listing& from, Listing&) { from["a.avi"] = Describe("new start" + content.substr(9)); }},
      {"source cut short meanwhile, its time kept", EBUSY,
       [](const std::string& from, auto&) {
         const struct timespec times[2] = {{kSourceTime, 0}, {kSourceTime, 0}};
         const bool done = ::truncate((from + "/a.avi").c_str(), 1000) == 0 &&
                           ::utimensat(AT_FDCWD, (from + "/a.avi").c_str(), times, 0) == 0;
         return done ? 0 : 250;
       },
       [&](Listing& from, Listing&) { from["a.avi"] = Describe(content.substr(0, 1000)); }},
  };
  for (const Disturbance& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string from = SourceFolder(), to = TargetFolder();
    MakeSource(from + "/a.avi", content);
    Listing fromAfter = List(from), toAfter = List(to);
    if (c.changed) c.changed(fromAfter, toAfter);
    bool acted = false;
    const CopyFault fault = [&](std::uint64_t copied) {
      if (acted || !c.act || copied < content.size() / 2) return 0;
      acted = true;
      return c.act(from, to);
    };
    const MoveProgress progress = [&](std::uint64_t copied, std::uint64_t) {
      if (!c.act && copied >= content.size() / 2) throw std::runtime_error("stop");
    };

    EXPECT_EQ(Move(from + "/a.avi", to + "/a.avi", fault, progress), c.expected);

    EXPECT_EQ(List(from), fromAfter);
    EXPECT_EQ(List(to), toAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(Across, FileMoveAcross, ::testing::ValuesIn(kAcross),
                         [](const auto& info) { return std::string(info.param.name); });

// Another file that takes the source's name during the copy is never
// removed, and the finished copy is kept: it may be the only one left.
TEST_P(FileMoveAcross, SourceReplacedDuringTheCopyKeepsTheCopyAndTheNewcomer) {
  const std::string content = Pattern(10 * kMiB, 5);
  struct Replacement {
    const char* what;
    std::function<bool(const std::string& source)> replace;
    std::function<void(Listing& from)> changed;
  };
  const Replacement cases[] = {
      {"renamed away, another file written in its place",
       [](const std::string& source) {
         return ::rename(source.c_str(), (source + ".old").c_str()) == 0 &&
                WriteFile(source, "other");
       },
       [&](Listing& from) {
         from["a.avi.old"] = Describe(content);
         from["a.avi"] = Describe("other");
       }},
      {"another file renamed onto it",
       [](const std::string& source) {
         return WriteFile(source + ".new", "other") &&
                ::rename((source + ".new").c_str(), source.c_str()) == 0;
       },
       [](Listing& from) { from["a.avi"] = Describe("other"); }},
      {"removed", [](const std::string& source) { return ::unlink(source.c_str()) == 0; },
       [](Listing& from) { from.erase("a.avi"); }},
  };
  for (const Replacement& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string from = SourceFolder(), to = TargetFolder();
    MakeSource(from + "/a.avi", content);
    Listing fromAfter = List(from), toAfter = List(to);
    c.changed(fromAfter);
    toAfter["a.avi"] = Describe(content);
    bool acted = false;
    const CopyFault fault = [&](std::uint64_t copied) {
      if (acted || copied < content.size() / 2) return 0;
      acted = true;
      return c.replace(from + "/a.avi") ? 0 : 250;
    };

    EXPECT_EQ(Move(from + "/a.avi", to + "/a.avi", fault), 0);

    EXPECT_EQ(List(from), fromAfter);
    EXPECT_EQ(List(to), toAfter);
  }
}

// A file that took the source's name is taken aside before the check; when
// yet another file has the name by then, the first can only stay under its
// hidden name: it is never removed, and the move says where it is.
TEST_P(FileMoveAcross, AFileThatCannotGoBackStaysHiddenAndIsReported) {
  const std::string content = Pattern(kMiB, 6);
  const std::string from = SourceFolder(), to = TargetFolder();
  const std::string source = from + "/a.avi";
  MakeSource(source, content);
  bool replaced = false;
  const CopyFault fault = [&](std::uint64_t) {
    if (replaced) return 0;
    replaced = true;
    const bool ok = WriteFile(source + ".new", "theirs") &&
                    ::rename((source + ".new").c_str(), source.c_str()) == 0;
    return ok ? 0 : 250;
  };
  SetClaimHookForTests([&](const std::string& folder, const std::string& name) {
    // the source's name is taken again
    if (folder == from && name == "a.avi") WriteFile(source, "newcomer");
  });
  (void)TakeStrandedFiles();

  const int err = Move(source, to + "/a.avi", fault);
  SetClaimHookForTests({});
  const auto stranded = TakeStrandedFiles();

  EXPECT_EQ(err, 0);
  EXPECT_EQ(List(to), (Listing{{"a.avi", Describe(content)}}));
  Listing left = List(from);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left["a.avi"], Describe("newcomer"));
  const std::string hidden = std::next(left.begin())->first == "a.avi"
                                 ? left.begin()->first
                                 : std::next(left.begin())->first;
  EXPECT_EQ(hidden.rfind(".sortelka-", 0), 0u) << hidden;
  EXPECT_EQ(left[hidden], Describe("theirs"));
  // With refusals the move runs in a child, which keeps its own record.
  const auto& refused = GetParam().refused;
  if (refused.renameNoReplace || refused.hardLinks || refused.tmpFile) return;
  ASSERT_EQ(stranded.size(), 1u);
  EXPECT_EQ(stranded[0].name, source);
  EXPECT_EQ(stranded[0].hidden, from + "/" + hidden);
}

// A full target file system: the copy fails and gives all its room back.
class FileMoveOntoFull : public ::testing::TestWithParam<Fs> {};

TEST_P(FileMoveOntoFull, FailsAndLeavesNothing) {
  FileSystems fs;
  std::string why;
  const std::string to = fs.Mounted(GetParam(), 4 * kMiB, why);
  if (to.empty()) GTEST_SKIP() << why;
  const std::string from = fs.Folder(Fs::kDisk, why);
  ASSERT_TRUE(WriteFile(from + "/a.avi", Pattern(8 * kMiB, 3)));
  const Listing fromBefore = List(from), toBefore = List(to);
  struct statvfs before, after;
  ASSERT_EQ(::statvfs(to.c_str(), &before), 0);

  EXPECT_EQ(MoveResult(from + "/a.avi", to + "/a.avi"), ENOSPC);

  EXPECT_EQ(List(from), fromBefore);
  EXPECT_EQ(List(to), toBefore);
  ASSERT_EQ(::statvfs(to.c_str(), &after), 0);
  EXPECT_EQ(after.f_bfree, before.f_bfree);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FileMoveOntoFull, ::testing::Values(Fs::kTmpfs, Fs::kExFat),
                         [](const auto& info) { return std::string(Name(info.param)); });

// Root ignores permissions: these run as the user nobody beside files of
// root (or, unprivileged, as the user running the test).
struct UserCase {
  const char* what;
  Fs target;
  Refusals refused;
  int expected;
};

void ExpectRefusedAsUser(const UserCase& c, mode_t fromMode, mode_t toMode, bool rootsFile) {
  SCOPED_TRACE(c.what);
  const bool root = ::geteuid() == 0;
  FileSystems fs;
  std::string why;
  const std::string from = fs.Folder(Fs::kDisk, why), to = fs.Folder(c.target, why);
  if (to.empty()) GTEST_SKIP() << why;
  const std::string file = from + "/a.avi";
  ASSERT_TRUE(WriteFile(file, "content"));
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);  // anyone may link it
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), rootsFile ? 0 : testsupport::kNobody, 0), 0);
  }
  ASSERT_EQ(::chmod(from.c_str(), fromMode), 0);
  ASSERT_EQ(::chmod(to.c_str(), toMode), 0);
  const Listing fromBefore = List(from), toBefore = List(to);

  EXPECT_EQ(RunInChild([&] {
              if (root && !testsupport::BecomeNobody()) return 252;
              return MoveResult(file, to + "/a.avi", c.refused);
            }),
            c.expected);

  EXPECT_EQ(List(from), fromBefore);
  EXPECT_EQ(List(to), toBefore);
}

TEST(FileMoveAsUser, ReadOnlyTargetFolderRefusesTheMove) {
  const UserCase cases[] = {
      {"same file system", Fs::kDisk, {}, EACCES},
      {"no rename flag nor hard links", Fs::kDisk, kNoRenameFlagNorLinks, EACCES},
      {"other file system", Fs::kTmpfs, {}, EACCES},
      {"other file system like exFAT", Fs::kTmpfs, kLikeExFat, EACCES},
  };
  for (const UserCase& c : cases) ExpectRefusedAsUser(c, 0777, 0555, false);
}

// In a sticky folder only a file's owner may remove it. Whatever was made at
// the target before that shows (a second link, a copy) must go again.
TEST(FileMoveAsUser, SourceThatCannotBeRemovedStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  const UserCase cases[] = {
      {"same file system", Fs::kDisk, {}, EPERM},
      {"no rename flag", Fs::kDisk, kNoRenameFlag, EPERM},
      {"no rename flag nor hard links", Fs::kDisk, kNoRenameFlagNorLinks, EPERM},
      {"other file system", Fs::kTmpfs, {}, EPERM},
      {"other file system like exFAT", Fs::kTmpfs, kLikeExFat, EPERM},
  };
  for (const UserCase& c : cases) ExpectRefusedAsUser(c, 01777, 0777, true);
}

TEST(FileMoveAcrossFileSystems, RefusesAFifoWithoutBlocking) {
  FileSystems fs;
  std::string why;
  const std::string from = fs.Folder(Fs::kDisk, why), to = fs.Folder(Fs::kTmpfs, why);
  if (to.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(::mkfifo((from + "/pipe.avi").c_str(), 0644), 0);

  EXPECT_EQ(RunInChild([&] { return MoveResult(from + "/pipe.avi", to + "/pipe.avi"); }, 10),
            EOPNOTSUPP);

  EXPECT_EQ(List(from), (Listing{{"pipe.avi", "other"}}));
  EXPECT_EQ(List(to), Listing{});
}

// Onto a disk, a large copy is sent to the disk while it is made: a failure
// late in the copy, with earlier parts on their way, still leaves nothing,
// and a copy that completes is the whole file.
TEST(FileMoveAcrossFileSystems, LargeFileOntoADiskArrivesWholeOrNotAtAll) {
  FileSystems fs;
  std::string why;
  const std::string from = fs.Folder(Fs::kTmpfs, why), to = fs.Folder(Fs::kDisk, why);
  if (from.empty()) GTEST_SKIP() << why;
  const std::string content = Pattern(48 * kMiB, 5);  // many stretches of write-back
  ASSERT_TRUE(WriteFile(from + "/a.avi", content));
  const CopyFault lateFailure = [&](std::uint64_t copied) { return copied >= 40 * kMiB ? EIO : 0; };

  EXPECT_EQ(MoveResult(from + "/a.avi", to + "/a.avi", {}, lateFailure), EIO);
  EXPECT_EQ(List(from), (Listing{{"a.avi", Describe(content)}}));
  EXPECT_EQ(List(to), Listing{});

  EXPECT_EQ(MoveResult(from + "/a.avi", to + "/a.avi"), 0);
  EXPECT_EQ(List(from), Listing{});
  EXPECT_EQ(List(to), (Listing{{"a.avi", Describe(content)}}));
}

TEST(FileMoveAcrossFileSystems, ReportsProgressOnTheMovingThread) {
  FileSystems fs;
  std::string why;
  const std::string from = fs.Folder(Fs::kDisk, why), to = fs.Folder(Fs::kTmpfs, why);
  if (to.empty()) GTEST_SKIP() << why;
  const std::uint64_t size = 10 * kMiB;
  ASSERT_TRUE(WriteFile(from + "/a.avi", Pattern(size, 4)));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  bool elsewhere = false;
  const auto mover = std::this_thread::get_id();
  const MoveProgress progress = [&](std::uint64_t copied, std::uint64_t total) {
    reports.emplace_back(copied, total);
    elsewhere |= std::this_thread::get_id() != mover;
  };

  ASSERT_EQ(MoveResult(from + "/a.avi", to + "/a.avi", {}, {}, progress), 0);

  ASSERT_GE(reports.size(), 2u) << "a progress window needs reports along the way";
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].second, size);
    if (i > 0) {
      EXPECT_GT(reports[i].first, reports[i - 1].first);
    }
  }
  EXPECT_EQ(reports.back().first, size);
  EXPECT_FALSE(elsewhere);

  // A rename within one file system copies nothing and reports nothing.
  reports.clear();
  ASSERT_EQ(MoveResult(to + "/a.avi", to + "/b.avi", {}, {}, progress), 0);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
