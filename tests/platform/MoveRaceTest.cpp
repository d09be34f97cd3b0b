// Moves raced by another program on the same names, and moves killed at a
// random instant, on real file systems: each case counts the files that
// were replaced or lost over many rounds. SORTELKA_RACE_ROUNDS sets the
// rounds (scripts/soak.sh runs thousands).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <thread>

#include "platform/FileMove.h"
#include "tests/support/ScopedMount.h"
#include "tests/support/Seed.h"
#include "tests/support/TempFolder.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

using Clock = std::chrono::steady_clock;

int Rounds() {
  const char* v = std::getenv("SORTELKA_RACE_ROUNDS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 200;
}

enum class Fs { kTmpfs, kExt4, kExFat };

// The three file systems, mounted once for the whole run.
class Mounts {
 public:
  static Mounts& Get() {
    static Mounts mounts;
    return mounts;
  }

  // A new empty folder on `fs`; empty with the reason in `why` when none.
  std::string Folder(Fs fs, std::string& why) {
    auto& mount = mounts_[fs];
    auto& reason = whys_[fs];
    if (!mount && reason.empty()) {
      const std::string name = fs == Fs::kTmpfs ? "tmpfs" : fs == Fs::kExt4 ? "ext4" : "exfat";
      const std::uint64_t bytes = std::uint64_t{64} << 20;
      if (fs == Fs::kTmpfs) mount = testsupport::ScopedMount::Tmpfs(root_ / name, bytes, reason);
      if (fs == Fs::kExt4)
        mount =
            testsupport::ScopedMount::Ext4(root_ / (name + ".img"), root_ / name, bytes, reason);
      if (fs == Fs::kExFat)
        mount =
            testsupport::ScopedMount::ExFat(root_ / (name + ".img"), root_ / name, bytes, reason);
    }
    why = reason;
    if (!mount) return {};
    const std::string folder = mount->folder() + "/f" + std::to_string(++serial_);
    ::mkdir(folder.c_str(), 0755);
    return folder;
  }

 private:
  testsupport::TempFolder root_;  // first made, last removed
  std::map<Fs, std::unique_ptr<testsupport::ScopedMount>> mounts_;
  std::map<Fs, std::string> whys_;
  int serial_ = 0;
};

struct Placement {
  const char* name;
  Fs source, target;
};

void PrintTo(const Placement& p, std::ostream* os) {
  *os << p.name;
}

const Placement kPlacements[] = {
    {"Tmpfs", Fs::kTmpfs, Fs::kTmpfs},      {"Ext4", Fs::kExt4, Fs::kExt4},
    {"ExFat", Fs::kExFat, Fs::kExFat},      {"TmpfsToExt4", Fs::kTmpfs, Fs::kExt4},
    {"Ext4ToExFat", Fs::kExt4, Fs::kExFat}, {"ExFatToTmpfs", Fs::kExFat, Fs::kTmpfs},
};

// Only exFAT lacks a rename that refuses to replace: there a plain rename
// or a writer without O_EXCL onto the target name in the instant before the
// final rename is lost (the remaining window, stated in the move's header).
bool HasNoReplaceRename(Fs fs) {
  return fs != Fs::kExFat;
}

const std::string kOurs = std::string(256 * 1024, 'o') + "ours";
const std::string kTheirs = "theirs";

// What a racer does to a name; true when its system calls succeeded.
using RacerAct = std::function<bool(const std::string& path)>;

bool WriteTheirs(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, kTheirs.data(), kTheirs.size()) == ssize_t(kTheirs.size());
  ::close(fd);
  return written;
}

bool CreateExclusive(const std::string& path) {
  return WriteTheirs(path, O_EXCL);
}

// As a plain `mv` onto the name: the racer's file was made beforehand.
bool RenameOnto(const std::string& path) {
  return ::rename((path + ".racer").c_str(), path.c_str()) == 0;
}

// As `cp` writes: opens without O_EXCL, truncating what is there.
bool WriteLikeCp(const std::string& path) {
  return WriteTheirs(path, O_TRUNC);
}

class MoveRace : public ::testing::TestWithParam<Placement> {
 protected:
  void SetUp() override {
    std::string why;
    from_ = Mounts::Get().Folder(GetParam().source, why);
    if (!from_.empty()) to_ = Mounts::Get().Folder(GetParam().target, why);
    if (from_.empty() || to_.empty()) GTEST_SKIP() << why;
    source_ = from_ + "/a.avi";
    target_ = to_ + "/a.avi";
    span_ = MoveDuration() * 3 / 2;
  }

  // How long one undisturbed move takes here: the racers act within it.
  Clock::duration MoveDuration() {
    Clock::duration total{};
    for (int i = 0; i < 5; ++i) {
      Reset();
      const auto start = Clock::now();
      EXPECT_TRUE(platform::MoveFileNoReplace(source_, target_));
      total += Clock::now() - start;
    }
    Reset();
    return total / 5;
  }

  // Both folders empty but for the source.
  void Reset() {
    for (const auto* folder : {&from_, &to_})
      for (const auto& e : std::filesystem::directory_iterator(*folder))
        std::filesystem::remove(e.path());
    ASSERT_TRUE(WriteFile(source_, kOurs));
  }

  Clock::duration RandomDelay() {
    return Clock::duration(std::uniform_int_distribution<Clock::rep>(0, span_.count())(random_));
  }

  // Runs the move while `act` hits `path` at a random instant; true when
  // the racer's calls succeeded.
  bool RaceOnce(const RacerAct& act, const std::string& path) {
    std::atomic<bool> go{false};
    bool acted = false;
    const Clock::duration delay = RandomDelay();
    std::thread racer([&] {
      while (!go.load()) {
      }
      const auto until = Clock::now() + delay;
      while (Clock::now() < until) {
      }
      acted = act(path);
    });
    go.store(true);
    copied_ = false;
    moved_ = platform::MoveFileNoReplace(
        source_, target_, [&](std::uint64_t done, std::uint64_t all) { copied_ = done == all; });
    racer.join();
    return acted;
  }

  // Racers onto the target name: their file is replaced when it was made
  // and the move's file holds the name at the end (had it come later, it
  // would hold the name); ours is lost when it is found nowhere (a racer
  // that truncates our file in place is not counted: that is its doing).
  void RaceOnTarget(const RacerAct& act, bool madeBeforehand, bool exclusive) {
    int replaced = 0, lost = 0;
    const int rounds = Rounds();
    for (int round = 0; round < rounds; ++round) {
      Reset();
      if (madeBeforehand) {
        ASSERT_TRUE(WriteFile(target_ + ".racer", kTheirs));
      }
      const bool acted = RaceOnce(act, target_);
      const std::string atTarget = ReadFile(target_), atSource = ReadFile(source_);
      if (acted && atTarget == kOurs) ++replaced;
      if (atTarget != kOurs && atSource != kOurs && !(acted && atTarget == kTheirs)) ++lost;
      if (atTarget != kOurs && atTarget != kTheirs) ++lost;  // a partial copy under the name
    }
    std::cout << "[ counts   ] " << GetParam().name << ": " << replaced << " replaced, " << lost
              << " lost of " << rounds << " rounds\n";
    if (exclusive || HasNoReplaceRename(GetParam().target)) {
      EXPECT_EQ(replaced, 0);
    }
    EXPECT_EQ(lost, 0);
  }

  std::string from_, to_, source_, target_;
  bool moved_ = false;
  bool copied_ = false;  // a copy across file systems was complete
  Clock::duration span_{};
  std::mt19937_64 random_{testsupport::TestSeed("the racers' moments")};
};

TEST_P(MoveRace, CreatorWithExclusiveOpenIsNeverReplaced) {
  RaceOnTarget(CreateExclusive, false, true);
}

TEST_P(MoveRace, CreatorWithRenameIsReplacedOnlyWithoutANoReplaceRename) {
  RaceOnTarget(RenameOnto, true, false);
}

TEST_P(MoveRace, CpStyleWriterIsReplacedOnlyWithoutANoReplaceRename) {
  RaceOnTarget(WriteLikeCp, false, false);
}

// Another file renamed onto the source's name during a move onto another
// file system is never removed, and the data copied is never lost. (A racer
// that comes before the copy opens the source destroys ours itself: its
// file is then moved instead.)
// Within one file system a rename takes the name at once, so this race
// runs only across them.
class MoveRaceAcross : public MoveRace {};

TEST_P(MoveRaceAcross, FileRenamedOntoTheSourceIsNeverRemoved) {
  int theirsLost = 0, oursLost = 0;
  const int rounds = Rounds();
  for (int round = 0; round < rounds; ++round) {
    Reset();
    ASSERT_TRUE(WriteFile(source_ + ".racer", kTheirs));
    const bool acted = RaceOnce(RenameOnto, source_);
    const std::string atTarget = ReadFile(target_), atSource = ReadFile(source_);
    if (acted && atSource != kTheirs && atTarget != kTheirs) ++theirsLost;
    if (copied_ && atTarget != kOurs && atSource != kOurs && atTarget != kTheirs) ++oursLost;
  }
  std::cout << "[ counts   ] " << GetParam().name << ": " << theirsLost << " racers' files and "
            << oursLost << " moved files lost of " << rounds << " rounds\n";
  EXPECT_EQ(theirsLost, 0);
  EXPECT_EQ(oursLost, 0);
}

// Killed at a random instant, then settled from what its journal would hold
// (the names chosen ahead, the inodes it told): the source is whole, or a
// complete copy holds the target name, or both; nothing else is left.
TEST_P(MoveRace, KilledMoveLeavesTheSourceOrACompleteCopyAndNothingElse) {
  constexpr int kTold = 4;
  struct Told {
    int count;
    struct {
      platform::Inode file;
      bool placeholder;
    } files[kTold];
  };
  void* shared =
      ::mmap(nullptr, sizeof(Told), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Told* const told = static_cast<Told*>(shared);
  int bad = 0, unproven = 0;
  const int rounds = Rounds();
  for (int round = 0; round < rounds; ++round) {
    Reset();
    const Clock::duration delay = RandomDelay();
    // What a journal would hold: the names chosen first, the inodes told.
    const platform::MoveNames names = platform::NewMoveNames();
    struct stat before;
    ASSERT_EQ(::stat(source_.c_str(), &before), 0);
    told->count = 0;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::MoveWatch watch;
      watch.placing = [told](const platform::Inode& file, bool placeholder) {
        const int i = told->count;
        if (i < kTold) told->files[i] = {file, placeholder};
        told->count = i + 1;
        return true;
      };
      _exit(platform::MoveFileWatched(source_, target_, {}, names, watch) ? 0 : 1);
    }
    const auto until = Clock::now() + delay;
    while (Clock::now() < until) {
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    platform::KilledMove killed{source_, target_, {before.st_dev, before.st_ino}, names, {}, {}};
    for (int i = 0; i < std::min<int>(told->count, kTold); ++i)
      (told->files[i].placeholder ? killed.placeholders : killed.copies)
          .push_back(told->files[i].file);
    const platform::SettledMove settled = platform::SettleKilledMove(killed);

    std::map<std::string, std::string> left;
    for (const auto* folder : {&from_, &to_})
      for (const auto& e : std::filesystem::directory_iterator(*folder))
        left[e.path().string()] = ReadFile(e.path().string());
    const bool sourceWhole = left.count(source_) && left[source_] == kOurs;
    const bool copyWhole = left.count(target_) && left[target_] == kOurs;
    // A placeholder made but killed before it was told cannot be proven
    // ours: it stays, and is named to the user.
    size_t reported = 0;
    for (const auto& path : settled.unproven)
      reported += left.count(path) && left[path].empty() && path != source_;
    unproven += reported;
    const size_t expected = size_t{sourceWhole} + size_t{copyWhole} + reported;
    if ((!sourceWhole && !copyWhole) || left.size() != expected) {
      ++bad;
      if (bad <= 3) {
        std::cout << "  killed after " << delay.count() << " of " << span_.count() << " ns:\n";
        for (const auto& [path, content] : left)
          std::cout << "  left: " << path << " (" << content.size() << " bytes)\n";
      }
    }
  }
  ::munmap(shared, sizeof(Told));
  std::cout << "[ counts   ] " << GetParam().name << ": " << bad << " of " << rounds
            << " killed moves left a file lost, partial or stray; " << unproven
            << " left an empty placeholder named to the user\n";
  EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MoveRace, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<Placement> AcrossFileSystems() {
  std::vector<Placement> across;
  for (const Placement& p : kPlacements)
    if (p.source != p.target) across.push_back(p);
  return across;
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MoveRaceAcross, ::testing::ValuesIn(AcrossFileSystems()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
