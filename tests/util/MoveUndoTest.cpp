#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "platform/FileMove.h"
#include "platform/FileSystem.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedMount.h"
#include "tests/support/TempFolder.h"
#include "tests/util/UndoTestSupport.h"
#include "util/MoveUndo.h"

namespace fs = std::filesystem;
using testsupport::TempFolder;
using namespace undotest;
using testsupport::WriteFile;

namespace {

class MoveUndoTest : public ::testing::Test {
 public:
  std::string Journal() const { return root / "state/sortelka/moves.journal"; }
  std::string P(const std::string& rel) const { return root / rel; }
  /// The undo of a program started anew on the same journal.
  std::unique_ptr<MoveUndo> Restarted() const {
    auto fresh = std::make_unique<MoveUndo>(Journal());
    fresh->Load();
    return fresh;
  }
  Tree Files() const { return Snapshot(root.path(), {"state"}); }

  TempFolder root;
  MoveUndo undo{Journal()};
};

}  // namespace

TEST_F(MoveUndoTest, FileAndCompanionGoBackToTheirExactPlaces) {
  MakeFile(P("src/sub/clip.avi"), "video", 0604);
  MakeFile(P("src/sub/clip.avi.seg"), "segments", 0600);
  MakeFile(P("src/sub/clip.seg"), "no companion");
  fs::create_directories(P("del"));
  const Tree start = Files();
  ASSERT_NE(SortingMove(undo, P("src/sub/clip.avi"), P("del/clip.avi")), 0u);
  ASSERT_TRUE(fs::exists(P("del/clip.avi.seg")));
  const UndoResult result = undo.UndoNewest(kMove);
  EXPECT_EQ(result.outcome, UndoResult::Outcome::kUndone);
  EXPECT_EQ(result.restored, P("src/sub/clip.avi"));
  EXPECT_EQ(Files(), start);
  EXPECT_EQ(undo.UndoNewest(kMove).outcome, UndoResult::Outcome::kNothingToUndo);
  EXPECT_EQ(Restarted()->UndoNewest(kMove).outcome, UndoResult::Outcome::kNothingToUndo)
      << "an undo is remembered across a restart";
}

TEST_F(MoveUndoTest, UndoesAnyDepthNewestFirstAcrossRestarts) {
  fs::create_directories(P("lib"));
  for (const char* name : {"a", "b", "c"}) MakeFile(P(std::string("src/") + name), name);
  const Tree start = Files();
  for (const char* name : {"a", "b", "c"})
    ASSERT_NE(SortingMove(undo, P(std::string("src/") + name), P(std::string("lib/") + name)), 0u);
  std::vector<std::string> restored;
  for (int run = 0; run < 3; ++run) {
    restored.push_back(Restarted()->UndoNewest(kMove).restored);
  }
  EXPECT_EQ(restored, (std::vector{P("src/c"), P("src/b"), P("src/a")}));
  EXPECT_EQ(Files(), start);
  EXPECT_EQ(Restarted()->UndoNewest(kMove).outcome, UndoResult::Outcome::kNothingToUndo);
}

TEST_F(MoveUndoTest, RefusesWhatIsNotSafeAndPassesItOver) {
  const struct {
    const char* what;
    std::function<void(const MoveUndoTest&)> meddle;
    const char* failedPath;  // relative to the root
  } cases[] = {
      {"the file has gone from its place",
       [](const MoveUndoTest& t) { fs::rename(t.P("del/new.avi"), t.P("elsewhere.avi")); },
       "del/new.avi"},
      {"another file took its name",
       [](const MoveUndoTest& t) {
         fs::rename(t.P("del/new.avi"), t.P("elsewhere.avi"));
         MakeFile(t.P("del/new.avi"), "new!!");  // same size and time, another inode
       },
       "del/new.avi"},
      {"the file was written to",
       [](const MoveUndoTest& t) { ASSERT_TRUE(WriteFile(t.P("del/new.avi"), "changed")); },
       "del/new.avi"},
      {"the file's time was changed",
       [](const MoveUndoTest& t) {
         MakeFile(t.P("del/new.avi"), "newer", 0640, {kTime.tv_sec, kTime.tv_nsec + 1});
       },
       "del/new.avi"},
      {"its old place is taken", [](const MoveUndoTest& t) { MakeFile(t.P("src/new.avi"), "x"); },
       "del/new.avi"},
      {"its old place holds a dangling link",
       [](const MoveUndoTest& t) { fs::create_symlink("nowhere", t.P("src/new.avi")); },
       "del/new.avi"},
      {"its old place is a folder",
       [](const MoveUndoTest& t) { fs::create_directories(t.P("src/new.avi")); }, "del/new.avi"},
      {"its companion was replaced",
       [](const MoveUndoTest& t) {
         // Made before the old one goes, so that it cannot reuse its inode.
         MakeFile(t.P("other.seg"), "seg");
         fs::rename(t.P("other.seg"), t.P("del/new.avi.seg"));
       },
       "del/new.avi.seg"},
      {"its companion's old place is taken",
       [](const MoveUndoTest& t) { MakeFile(t.P("src/new.avi.seg"), "other"); }, "del/new.avi.seg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root.path());
    fs::create_directories(P("del"));
    MakeFile(P("src/old.avi"), "old");
    MakeFile(P("src/new.avi"), "newer");
    MakeFile(P("src/new.avi.seg"), "seg");
    MoveUndo program(Journal());
    ASSERT_NE(SortingMove(program, P("src/old.avi"), P("del/old.avi")), 0u);
    ASSERT_NE(SortingMove(program, P("src/new.avi"), P("del/new.avi")), 0u);
    c.meddle(*this);
    const Tree meddled = Files();
    const UndoResult refused = program.UndoNewest(kMove);
    EXPECT_EQ(refused.outcome, UndoResult::Outcome::kRefused);
    EXPECT_EQ(refused.failedPath, P(c.failedPath));
    EXPECT_EQ(Files(), meddled) << "nothing moved";
    // Passed over, also after a restart: the move before it comes next.
    EXPECT_EQ(Restarted()->UndoNewest(kMove).restored, P("src/old.avi"));
  }
}

TEST_F(MoveUndoTest, ACompanionThatCannotGoBackTakesItsFileForwardAgain) {
  MakeFile(P("src/clip.avi"), "video");
  MakeFile(P("src/clip.avi.seg"), "segments");
  fs::create_directories(P("del"));
  ASSERT_NE(SortingMove(undo, P("src/clip.avi"), P("del/clip.avi")), 0u);
  const Tree moved = Files();
  std::vector<std::string> calls;
  const UndoResult result = undo.UndoNewest([&](const std::string& from, const std::string& to) {
    calls.push_back(fs::relative(from, root.path()).string() + " -> " +
                    fs::relative(to, root.path()).string());
    if (from.ends_with(".seg")) return false;  // say, the disk is gone
    return kMove(from, to);
  });
  EXPECT_EQ(result.outcome, UndoResult::Outcome::kRefused);
  EXPECT_EQ(result.failedPath, P("del/clip.avi.seg"));
  EXPECT_EQ(calls, (std::vector<std::string>{"del/clip.avi -> src/clip.avi",
                                             "del/clip.avi.seg -> src/clip.avi.seg",
                                             "src/clip.avi -> del/clip.avi"}));
  EXPECT_EQ(Files(), moved) << "the pair stays together";
}

// Moved onto another file system and back the file is a new inode; the
// move before still knows it.
TEST_F(MoveUndoTest, FollowsAFileMovedOntoAnotherFileSystemAndBack) {
  TempFolder other("/dev/shm");
  struct stat a, b;
  ASSERT_EQ(::stat(root.path().c_str(), &a), 0);
  ASSERT_EQ(::stat(other.path().c_str(), &b), 0);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm lies on the same file system";
  MakeFile(P("src/clip.avi"), "video", 0604);
  MakeFile(P("src/clip.avi.seg"), "segments", 0600);
  fs::create_directories(P("lib"));
  const Tree start = Files();
  ASSERT_NE(SortingMove(undo, P("src/clip.avi"), other / "clip.avi"), 0u);
  ASSERT_NE(SortingMove(undo, other / "clip.avi", P("lib/clip.avi")), 0u);
  EXPECT_EQ(undo.UndoNewest(kMove).restored, other / "clip.avi");
  EXPECT_EQ(Restarted()->UndoNewest(kMove).restored, P("src/clip.avi"));
  EXPECT_EQ(Files(), start);
}

TEST_F(MoveUndoTest, AMoveTheJournalCouldNotTakeIsNotOffered) {
  MakeFile(P("src/a"), "a");
  MakeFile(P("src/b"), "b");
  MakeFile(P("src/b.seg"), "b's companion");
  fs::create_directories(P("del"));
  ASSERT_NE(SortingMove(undo, P("src/a"), P("del/a")), 0u);
  // The disk fills up after the file's record: its companion's record
  // fails, and undoing the file alone would part the pair.
  const int status = testsupport::RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    std::uint64_t id = 0;
    const auto before = IdentityOf(P("src/b"));
    if (!platform::MoveFileNoReplace(P("src/b"), P("del/b"))) return 10;
    if (!(id = undo.RecordMove(P("src/b"), P("del/b"), before))) return 11;
    const rlimit full{static_cast<rlim_t>(fs::file_size(Journal())),
                      static_cast<rlim_t>(fs::file_size(Journal()))};
    if (::setrlimit(RLIMIT_FSIZE, &full) != 0) return 12;
    if (undo.TakeJournalFailure()) return 13;
    if (!platform::MoveFileNoReplace(P("src/b.seg"), P("del/b.seg"))) return 14;
    undo.RecordCompanion(id, P("src/b.seg"), P("del/b.seg"), std::nullopt);
    if (!undo.TakeJournalFailure() || undo.TakeJournalFailure()) return 15;  // once
    const UndoResult result = undo.UndoNewest(kMove);
    return result.restored == P("src/a") ? 0 : 16;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(MoveUndoTest, KeepsTheNewestMovesWhenTrimmed) {
  MoveUndo program(Journal(), /*keepMoves=*/10);
  fs::create_directories(P("a"));
  fs::create_directories(P("b"));
  MakeFile(P("a/f"), "f");
  // Trimmed on a thread of its own, and here swapped in as soon as it is
  // begun; how many moves come before the swap in the window depends on
  // the machine.
  int trims = 0;
  for (int i = 0; i < 40; ++i) {
    ASSERT_NE(SortingMove(program, P(i % 2 ? "b/f" : "a/f"), P(i % 2 ? "a/f" : "b/f")), 0u);
    if (program.TrimPending()) {
      ASSERT_TRUE(program.AwaitTrim());
      EXPECT_EQ(program.Ledger().Moves().size(), 10u);
      ++trims;
    }
  }
  EXPECT_EQ(trims, 10);  // at every third move past the first twelve
  EXPECT_LE(program.Ledger().Moves().size(), 12u);
  const auto restarted = Restarted();
  EXPECT_EQ(restarted->Ledger(), program.Ledger()) << "what a read of the new file gives";
  const std::string oldest = program.Ledger().Moves().front().file.from;
  int undone = 0;
  while (restarted->UndoNewest(kMove).outcome == UndoResult::Outcome::kUndone) ++undone;
  EXPECT_EQ(undone, static_cast<int>(program.Ledger().Moves().size()));
  EXPECT_TRUE(fs::exists(oldest));
  struct stat st;
  ASSERT_EQ(::stat(Journal().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Another program appends all along while this one's trims are prepared and
// swapped in: every record it wrote stays, in its order, and the ledger is
// what a fresh read of the journal gives.
TEST_F(MoveUndoTest, ATrimRacingAnotherProgramKeepsEveryRecord) {
  constexpr std::uint64_t kTheirs = 3000, kFirst = 0x5000000000000000u;
  const FileIdentity id{2049, 7, 1, 981173106, 0};
  ASSERT_TRUE(fs::create_directories(P("state/sortelka")));
  ::chmod(P("state/sortelka").c_str(), 0700);
  const pid_t other = ::fork();
  if (other == 0) {
    // Intents still open: every trim keeps them.
    MoveUndo theirs(Journal());
    for (std::uint64_t i = 0; i < kTheirs; ++i)
      if (!theirs.Append({RecordKind::kIntent, kFirst + i, "/s/a", "/d/a", id, {}, {".sortelka-x"}},
                         /*flush=*/false))
        _exit(1);
    _exit(0);
  }
  ASSERT_GT(other, 0);
  MoveUndo program(Journal(), /*keepMoves=*/50);
  int status = 0, trims = 0;
  std::uint64_t inode = 0;
  bool running = true;
  for (std::uint64_t move = 1; running || trims < 3; ++move) {
    ASSERT_LT(move, 1000000u) << "no trim went through";
    ASSERT_TRUE(program.Append({RecordKind::kMove, move, "/s/b", "/d/b", id, id, {}}, false));
    ASSERT_TRUE(program.Append({RecordKind::kEnd, move, {}, {}, {}, {}, {}}, false));
    struct stat st;
    if (::stat(Journal().c_str(), &st) == 0 && st.st_ino != inode) {
      if (inode) ++trims;  // replaced
      inode = st.st_ino;
    }
    if (running && ::waitpid(other, &status, WNOHANG) == other) running = false;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (program.TrimPending()) program.AwaitTrim();
  program.Refresh();
  EXPECT_EQ(program.Ledger(), Restarted()->Ledger());
  std::vector<JournalRecord> records;
  ASSERT_TRUE(UndoJournal(Journal()).Read(records));
  std::vector<std::uint64_t> theirs;
  for (const auto& r : records)
    if (r.kind == RecordKind::kIntent) theirs.push_back(r.move - kFirst);
  ASSERT_EQ(theirs.size(), kTheirs) << "records lost in " << trims << " trims";
  for (std::uint64_t i = 0; i < kTheirs; ++i) ASSERT_EQ(theirs[i], i);
}

// Another window's trim replaces the journal: polled while idle, this one
// reads the new file on a thread of its own and, at its next step, ends up
// with what a fresh read gives, what was appended since the poll included;
// replaced once more before that step, it reads the journal here.
TEST_F(MoveUndoTest, AnotherWindowsTrimIsReadWhileIdle) {
  const FileIdentity id{2049, 7, 1, 981173106, 0};
  const auto move = [&](MoveUndo& to, std::uint64_t n) {
    ASSERT_TRUE(to.Append({RecordKind::kMove, n, "/s/b", "/d/b", id, id, {}}, false));
    ASSERT_TRUE(to.Append({RecordKind::kEnd, n, {}, {}, {}, {}, {}}, false));
  };
  for (const bool againBeforeTheStep : {false, true}) {
    SCOPED_TRACE(againBeforeTheStep ? "replaced again" : "replaced once");
    fs::remove_all(P("state"));
    MoveUndo trimmer(Journal(), /*keepMoves=*/10), watcher(Journal());
    std::uint64_t n = 1;
    for (; n <= 12; ++n) move(trimmer, n);
    watcher.Load();
    move(trimmer, n++);
    ASSERT_TRUE(trimmer.TrimPending());
    ASSERT_TRUE(trimmer.AwaitTrim());
    watcher.Poll();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!watcher.ReloadReady()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the poll read nothing";
      std::this_thread::yield();
    }
    move(trimmer, n++);  // after the read: taken in at the step
    if (againBeforeTheStep) {
      for (; n <= 40 && !trimmer.TrimPending(); ++n) move(trimmer, n);
      ASSERT_TRUE(trimmer.AwaitTrim());
    }
    ASSERT_TRUE(watcher.Append({RecordKind::kPassedOver, n - 1, {}, {}, {}, {}, {}}, false));
    EXPECT_EQ(watcher.Ledger(), Restarted()->Ledger());
    EXPECT_FALSE(watcher.Ledger().Moves().back().open);
  }
}

// The hidden names have a fixed length: a name as long as the file system
// takes moves onto another disk and back.
TEST_F(MoveUndoTest, ANameOfTheLongestLengthMovesAcrossDisksAndBack) {
  TempFolder other("/dev/shm");
  struct stat a, b;
  ASSERT_EQ(::stat(root.path().c_str(), &a), 0);
  ASSERT_EQ(::stat(other.path().c_str(), &b), 0);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm lies on the same file system";
  const std::string name = std::string(251, 'n') + ".avi";
  ASSERT_EQ(name.size(), 255u);
  MakeFile(P("src/" + name), "long");
  ASSERT_NE(SortingMove(undo, P("src/" + name), other / name), 0u);
  EXPECT_EQ(testsupport::ReadFile(other / name), "long");
  EXPECT_EQ(undo.UndoNewest(kMove).outcome, UndoResult::Outcome::kUndone);
  EXPECT_EQ(testsupport::ReadFile(P("src/" + name)), "long");
}

// Without a journal nothing could set right a killed move that made hidden
// names: such a move is refused; a plain rename within the disk still runs.
TEST_F(MoveUndoTest, WithoutAJournalOnlyAPlainRenameRuns) {
  TempFolder other("/dev/shm");
  MakeFile(P("state"), "a file: no journal folder can be made in it");
  MoveUndo blind(P("state/sortelka/moves.journal"));
  MakeFile(P("src/a.avi"), "a");
  MakeFile(P("src/b.avi"), "b");
  const auto across = SortingMoves(blind).Move(P("src/a.avi"), other.path());
  struct stat a, b;
  ASSERT_EQ(::stat(root.path().c_str(), &a), 0);
  ASSERT_EQ(::stat(other.path().c_str(), &b), 0);
  if (a.st_dev != b.st_dev) {
    EXPECT_EQ(across.outcome, SortingMoveResult::Outcome::kJournalRefused);
    EXPECT_EQ(testsupport::ReadFile(P("src/a.avi")), "a");
    EXPECT_FALSE(fs::exists(other / "a.avi"));
  }
  fs::create_directories(P("del"));
  const auto within = SortingMoves(blind).Move(P("src/b.avi"), P("del"));
  EXPECT_EQ(within.outcome, SortingMoveResult::Outcome::kMoved);
  EXPECT_EQ(within.move, 0u);  // nothing to undo it by
  EXPECT_EQ(testsupport::ReadFile(P("del/b.avi")), "b");
  EXPECT_TRUE(blind.TakeJournalFailure());
}

// What lies at the moved file's place has its device, inode, size and mtime
// but not its change time: another file that took the freed inode and had
// size and mtime copied (cp -p, rsync -t). It is refused as changed, the
// move passed over; a record of an older journal, without those times,
// still undoes.
TEST_F(MoveUndoTest, AFileThatReusedTheInodeIsRefused) {
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older record" : "forged change time");
    fs::remove_all(P("src"));
    fs::remove_all(P("del"));
    fs::create_directories(P("del"));
    MakeFile(P("src/a"), "video");
    ASSERT_NE(SortingMove(undo, P("src/a"), P("del/a")), 0u);
    std::vector<JournalRecord> kept;
    ASSERT_TRUE(undo.Journal().Rewrite(
        [older](std::vector<JournalRecord> all) {
          for (auto& r : all) {
            if (r.kind != RecordKind::kMove) continue;
            EXPECT_NE(r.after.ctimeSeconds, 0);
            if (older) {
              r.after.ctimeSeconds = r.after.birthSeconds = 0;
              r.after.ctimeNanoseconds = r.after.birthNanoseconds = 0;
            } else {
              r.after.ctimeSeconds -= 1;  // the file recorded was another
            }
          }
          return all;
        },
        kept));
    const UndoResult result = Restarted()->UndoNewest(kMove);
    if (older) {
      EXPECT_EQ(result.outcome, UndoResult::Outcome::kUndone);
      EXPECT_TRUE(fs::exists(P("src/a")));
      continue;
    }
    EXPECT_EQ(result.outcome, UndoResult::Outcome::kRefused);
    EXPECT_EQ(result.refusal, UndoResult::Refusal::kChanged);
    EXPECT_EQ(result.failedPath, P("del/a"));
    EXPECT_TRUE(fs::exists(P("del/a")));
    EXPECT_FALSE(fs::exists(P("src/a")));
    EXPECT_EQ(Restarted()->UndoNewest(kMove).outcome, UndoResult::Outcome::kNothingToUndo)
        << "passed over";
  }
}

// The file came from a drive mounted at src; the drive is gone, src is an
// empty folder of the disk below. The undo refuses rather than hide the
// file under the mount point.
TEST_F(MoveUndoTest, UndoIntoAnUnmountedMountPointIsRefused) {
  std::string why;
  auto drive = testsupport::ScopedMount::Tmpfs(P("src"), 1 << 20, why);
  if (!drive) GTEST_SKIP() << "cannot mount a tmpfs: " << why;
  fs::create_directories(P("del"));
  MakeFile(P("src/a"), "video");
  ASSERT_NE(SortingMove(undo, P("src/a"), P("del/a")), 0u);
  drive.reset();
  ASSERT_TRUE(fs::is_directory(P("src")));
  const UndoResult result = undo.UndoNewest(kMove);
  EXPECT_EQ(result.outcome, UndoResult::Outcome::kRefused);
  EXPECT_EQ(result.refusal, UndoResult::Refusal::kFolderGone);
  EXPECT_EQ(result.failedPath, P("src"));
  EXPECT_TRUE(fs::exists(P("del/a")));
  EXPECT_TRUE(fs::is_empty(P("src")));
}
