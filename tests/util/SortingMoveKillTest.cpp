// A sorting move killed after every system call that changes a file or the
// journal (the intent, each step of the file, its record, the companion,
// its record, the end), then settled by a new program on the journal, then
// undone. The kill points are this test's own: it links in its own
// renameat2, write, fdatasync and the like, which count and then call the
// C library's; the program has none of them.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/util/UndoTestSupport.h"
#include "util/SortingMove.h"

namespace fs = std::filesystem;
using namespace undotest;

namespace {

// In the child only: the number of the call after which it dies.
std::atomic<int> killAfter{0};
std::atomic<int> calls{0};

void Counted() {
  const int limit = killAfter.load();
  if (limit > 0 && ++calls == limit) ::kill(::getpid(), SIGKILL);
}

template <class Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int renameat2(int a, const char* b, int c, const char* d, unsigned flags) {
  static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  const int r = real(a, b, c, d, flags);
  Counted();
  return r;
}

int renameat(int a, const char* b, int c, const char* d) {
  static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
  const int r = real(a, b, c, d);
  Counted();
  return r;
}

int linkat(int a, const char* b, int c, const char* d, int flags) {
  static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
  const int r = real(a, b, c, d, flags);
  Counted();
  return r;
}

int unlinkat(int a, const char* b, int flags) {
  static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
  const int r = real(a, b, flags);
  Counted();
  return r;
}

ssize_t write(int fd, const void* bytes, size_t n) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  const ssize_t r = real(fd, bytes, n);
  if (fd > 2) Counted();
  return r;
}

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t at) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const ssize_t r = real(fd, bytes, n, at);
  Counted();
  return r;
}

int fdatasync(int fd) {
  static const auto real = Real<int (*)(int)>("fdatasync");
  const int r = real(fd);
  Counted();
  return r;
}

int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  const int r = real(fd);
  Counted();
  return r;
}

}  // extern "C"

namespace {

struct Case {
  const char* name;
  bool across;        // the target on another file system (/dev/shm)
  bool likeExFat;     // no rename that refuses to replace, no links, no O_TMPFILE
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class SortingMoveKill : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (GetParam().across) {
      struct stat a, b;
      if (::stat(root.path().c_str(), &a) != 0 || ::stat(shm.path().c_str(), &b) != 0 ||
          a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm lies on the same file system";
    }
  }
  std::string Journal() const { return root / "state/sortelka/moves.journal"; }
  std::string Target() const { return GetParam().across ? shm.path() : root / "del"; }
  // The tree as each round starts: the file (and its companion) in src/,
  // nothing in the target, no journal.
  void Fresh(const std::string& content, const std::string& companion) {
    fs::remove_all(root / "src");
    fs::remove_all(root / "state");
    fs::create_directories(Target());
    for (const auto& e : fs::directory_iterator(Target())) fs::remove_all(e.path());
    MakeFile(root / "src/clip.avi", content);
    if (!companion.empty()) MakeFile(root / "src/clip.avi.seg", companion);
  }
  // Runs `body` in a child that dies after the `step`th counted call; true
  // when it died so, false when it ended by itself with 0.
  bool KilledAt(int step, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (GetParam().likeExFat &&
          !testsupport::RefuseSystemCalls({.renameNoReplace = true, .hardLinks = true, .tmpFile = true}))
        _exit(3);
      killAfter = step;
      const bool ok = body();
      killAfter = 0;
      _exit(ok ? 0 : 2);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << step;
    return false;
  }
  // A hidden name left in either folder, or nothing.
  std::string Hidden() const {
    for (const std::string& folder : {root / "src", Target()})
      for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(".sortelka-", 0) == 0) return e.path();
    return {};
  }

  testsupport::TempFolder root;
  testsupport::TempFolder shm{"/dev/shm"};
};

TEST_P(SortingMoveKill, EveryStepSettlesToOneSideAndUndoes) {
  const std::string content(300000, 'v');
  int step = 1;
  for (bool killed = true; killed; ++step) {
    ASSERT_LT(step, 200) << "the move never ended by itself";
    Fresh(content, "cut 1 2");
    killed = KilledAt(step, [&] {
      MoveUndo undo(Journal());
      undo.Load();
      const auto result = SortingMoves(undo).Move(root / "src/clip.avi", Target());
      return result.outcome == SortingMoveResult::Outcome::kMoved && result.move;
    });
    MoveUndo undo(Journal());
    undo.Load();
    const auto unproven = SortingMoves(undo).Settle();
    EXPECT_TRUE(unproven.empty()) << "step " << step << ": " << unproven.front();
    EXPECT_EQ(Hidden(), "") << "step " << step;
    const bool atSource = fs::exists(root / "src/clip.avi");
    const bool atTarget = fs::exists(Target() + "/clip.avi");
    ASSERT_NE(atSource, atTarget) << "step " << step;
    const std::string side = atSource ? root / "src" : Target();
    EXPECT_EQ(testsupport::ReadFile(side + "/clip.avi"), content) << "step " << step;
    EXPECT_EQ(testsupport::ReadFile(side + "/clip.avi.seg"), "cut 1 2") << "step " << step;
    EXPECT_FALSE(fs::exists((atSource ? Target() : root / "src") + "/clip.avi.seg"))
        << "step " << step;
    if (atTarget) {
      // A move killed once it had completed is undone as any other.
      EXPECT_EQ(undo.UndoNewest(kMove).outcome, UndoResult::Outcome::kUndone) << "step " << step;
      EXPECT_EQ(testsupport::ReadFile(root / "src/clip.avi"), content) << "step " << step;
      EXPECT_EQ(testsupport::ReadFile(root / "src/clip.avi.seg"), "cut 1 2") << "step " << step;
    } else {
      EXPECT_EQ(undo.UndoNewest(kMove).outcome, UndoResult::Outcome::kNothingToUndo)
          << "step " << step;
    }
  }
  RecordProperty("steps", step - 1);
}

// The undo killed at every step: the pair ends up together, back or still
// moved, and a move still moved can be undone yet.
TEST_P(SortingMoveKill, EveryStepOfAnUndoSettlesThePairTogether) {
  const std::string content(300000, 'u');
  int step = 1;
  for (bool killed = true; killed; ++step) {
    ASSERT_LT(step, 200) << "the undo never ended by itself";
    Fresh(content, "cut 3 4");
    {
      MoveUndo undo(Journal());
      undo.Load();
      ASSERT_EQ(SortingMoves(undo).Move(root / "src/clip.avi", Target()).outcome,
                SortingMoveResult::Outcome::kMoved);
    }
    killed = KilledAt(step, [&] {
      MoveUndo undo(Journal());
      undo.Load();
      std::vector<std::string> unproven;
      return SortingMoves(undo).Undo(unproven).outcome == UndoResult::Outcome::kUndone;
    });
    MoveUndo undo(Journal());
    undo.Load();
    std::vector<std::string> unproven;
    const UndoResult again = SortingMoves(undo).Undo(unproven);
    EXPECT_TRUE(unproven.empty()) << "step " << step << ": " << unproven.front();
    EXPECT_EQ(Hidden(), "") << "step " << step;
    // Settled and, where the kill left it moved, undone now.
    EXPECT_EQ(testsupport::ReadFile(root / "src/clip.avi"), content) << "step " << step;
    EXPECT_EQ(testsupport::ReadFile(root / "src/clip.avi.seg"), "cut 3 4") << "step " << step;
    EXPECT_FALSE(fs::exists(Target() + "/clip.avi")) << "step " << step;
    EXPECT_FALSE(fs::exists(Target() + "/clip.avi.seg")) << "step " << step;
    EXPECT_NE(again.outcome, UndoResult::Outcome::kRefused) << "step " << step;
  }
}

// A trim killed at every step, of its own thread and of the swap, while
// another program moves the file back in between: the journal left offers
// every move it held (the oldest one perhaps trimmed) and that other move,
// Ctrl+Z takes each back, and what the killed trim left is removed by the
// next one.
// The trim is the same wherever the target lies: run within one disk only.
class SortingTrimKill : public SortingMoveKill {};

TEST_P(SortingTrimKill, EveryStepOfATrimLeavesEveryMoveUndoable) {
  constexpr size_t kKeep = 4;  // the fifth move starts a trim
  const std::string src = root / "src/clip.avi", moved = Target() + "/clip.avi";
  int step = 1, leftovers = 0;
  for (bool killed = true; killed; ++step) {
    ASSERT_LT(step, 200) << "the trim never ended by itself";
    Fresh("trimmed", "");
    std::vector<std::uint64_t> ids;
    {
      MoveUndo undo(Journal(), kKeep);
      undo.Load();
      for (size_t i = 0; i < kKeep; ++i)
        ids.push_back(i % 2 ? SortingMove(undo, moved, src) : SortingMove(undo, src, moved));
      ASSERT_FALSE(undo.TrimPending());
    }
    killed = KilledAt(step, [&] {
      MoveUndo undo(Journal(), kKeep);
      undo.Load();
      if (!SortingMove(undo, src, moved) || !undo.TrimPending()) return false;
      while (!undo.TrimReady()) std::this_thread::yield();
      // Appended after the trim read the journal: carried over at the swap.
      MoveUndo other(Journal());
      other.Load();
      return SortingMove(other, moved, src) && undo.AwaitTrim();
    });
    {
      MoveUndo undo(Journal(), kKeep);
      undo.Load();
      const auto unproven = SortingMoves(undo).Settle();
      EXPECT_TRUE(unproven.empty()) << "step " << step << ": " << unproven.front();
      std::vector<std::uint64_t> offered;
      for (const auto& m : undo.Ledger().Moves())
        if (m.open) offered.push_back(m.id);
      ASSERT_GE(offered.size(), kKeep) << "step " << step;
      const size_t from = offered.front() == ids[0] ? 0 : 1;
      ASSERT_LE(offered.size(), kKeep + 2 - from) << "step " << step;
      for (size_t i = from; i < kKeep; ++i) EXPECT_EQ(offered[i - from], ids[i]) << "step " << step;
      for (size_t i = 0; i < offered.size(); ++i)
        ASSERT_EQ(undo.UndoNewest(kMove).outcome, UndoResult::Outcome::kUndone)
            << "step " << step << ", undo " << i;
      EXPECT_EQ(undo.UndoNewest(kMove).outcome, UndoResult::Outcome::kNothingToUndo);
      // Back where the oldest move offered found it: the first one's source,
      // or, trimmed, the second one's.
      EXPECT_EQ(testsupport::ReadFile(from == 0 ? src : moved), "trimmed") << "step " << step;
      EXPECT_FALSE(fs::exists(from == 0 ? moved : src)) << "step " << step;
    }
    const auto trims = [&] {
      int n = 0;
      for (const auto& e : fs::directory_iterator(root / "state/sortelka"))
        n += e.path().filename().string().rfind(".moves.journal.trim.", 0) == 0;
      return n;
    };
    if (trims()) {
      ++leftovers;
      UndoJournal journal(Journal());
      std::atomic<bool> cancel{false};
      ASSERT_TRUE(journal.OpenForTrim());
      auto next = journal.PrepareTrim([](std::vector<JournalRecord> all) { return all; }, cancel);
      journal.DropTrim(next);
      EXPECT_EQ(trims(), 0) << "step " << step;
    }
  }
  EXPECT_GT(leftovers, 0) << "no kill fell inside the trim";
  RecordProperty("steps", step - 1);
}

// With the journal out of reach, a kill at any step leaves each file once,
// no hidden name anywhere, and where a move would need hidden names (across
// disks, or without a rename that refuses to replace) nothing moved at all.
TEST_P(SortingMoveKill, WithoutAJournalAKillLeavesNothingToSetRight) {
  const std::string content(300000, 'n');
  const bool plain = !GetParam().across && !GetParam().likeExFat;
  int step = 1;
  for (bool killed = true; killed; ++step) {
    ASSERT_LT(step, 200) << "the move never ended by itself";
    Fresh(content, "");
    MakeFile(root / "state", "a file: no journal folder can be made in it");
    killed = KilledAt(step, [&] {
      MoveUndo undo(root / "state/sortelka/moves.journal");
      return SortingMoves(undo).Move(root / "src/clip.avi", Target()).outcome ==
             (plain ? SortingMoveResult::Outcome::kMoved
                    : SortingMoveResult::Outcome::kJournalRefused);
    });
    EXPECT_EQ(Hidden(), "") << "step " << step;
    const bool atSource = fs::exists(root / "src/clip.avi");
    EXPECT_NE(atSource, fs::exists(Target() + "/clip.avi")) << "step " << step;
    EXPECT_TRUE(atSource || plain) << "step " << step;
    EXPECT_EQ(testsupport::ReadFile(atSource ? root / "src/clip.avi" : Target() + "/clip.avi"),
              content)
        << "step " << step;
  }
}

const Case kCases[] = {
    {"Within", false, false},
    {"Across", true, false},
    {"WithinLikeExFat", false, true},
    {"AcrossLikeExFat", true, true},
};

const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Placements, SortingMoveKill, ::testing::ValuesIn(kCases), kCaseName);
INSTANTIATE_TEST_SUITE_P(Placements, SortingTrimKill,
                         ::testing::Values(kCases[0], kCases[2]), kCaseName);

}  // namespace
