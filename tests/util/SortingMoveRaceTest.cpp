// Two programs on one journal: each sorts while the other settles what it
// takes for killed moves, and one of them is killed; then everything is
// settled and undone. On exFAT the moved files are empty ones, which a
// cleaner that guessed by size and time took for its placeholders.
// SORTELKA_RACE_ROUNDS sets the files per program (scripts/soak.sh runs
// thousands).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ScopedMount.h"
#include "tests/support/Seed.h"
#include "tests/support/TempFolder.h"
#include "tests/util/UndoTestSupport.h"
#include "util/SortingMove.h"

namespace fs = std::filesystem;
using namespace undotest;

namespace {

int Files() {
  const char* v = std::getenv("SORTELKA_RACE_ROUNDS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 150;
}

struct Case {
  const char* name;
  bool exFat;  // the files on an exFAT mount, and empty
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class TwoPrograms : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    base = root.path();
    if (GetParam().exFat) {
      std::string why;
      mount = testsupport::ScopedMount::ExFat(root / "exfat.img", root / "exfat",
                                              std::uint64_t{32} << 20, why);
      if (!mount) GTEST_SKIP() << why;
      base = mount->folder();
    }
    fs::create_directories(base + "/del");
  }
  std::string Journal() const { return root / "state/sortelka/moves.journal"; }
  std::string Content(int program, int i) const {
    return GetParam().exFat ? "" : "p" + std::to_string(program) + "-" + std::to_string(i);
  }

  // A program that sorts its files into del/ one by one, settling before
  // each move as every move does.
  pid_t Start(int program, int files) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    MoveUndo undo(Journal());
    undo.Load();
    SortingMoves moves(undo);
    int failed = 0;
    for (int i = 0; i < files; ++i) {
      const std::string source = Source(program, i);
      const auto result = moves.Move(source, base + "/del");
      failed += result.outcome != SortingMoveResult::Outcome::kMoved;
      Told(result.unproven);
      Told(moves.Settle());
    }
    _exit(failed ? 1 : 0);
  }
  // What the programs named to the user, kept for the test to judge.
  void Told(const std::vector<std::string>& paths) const {
    for (const auto& path : paths) {
      FILE* told = std::fopen((root / "told").c_str(), "a");
      std::fprintf(told, "%s\n", path.c_str());
      std::fclose(told);
    }
  }
  std::string Source(int program, int i) const {
    return base + "/src" + std::to_string(program) + "/" + Name(program, i);
  }
  static std::string Name(int program, int i) {
    return "p" + std::to_string(program) + "f" + std::to_string(i) + ".avi";
  }

  testsupport::TempFolder root;
  std::unique_ptr<testsupport::ScopedMount> mount;
  std::string base;
};

TEST_P(TwoPrograms, NeitherLosesNorPartsAFileOfTheOther) {
  const int files = Files();
  for (int program = 0; program < 2; ++program)
    for (int i = 0; i < files; ++i) {
      MakeFile(Source(program, i), Content(program, i));
      if (i % 2) MakeFile(CompanionOf(Source(program, i)), "seg" + Content(program, i));
    }
  const pid_t killed = Start(0, files);
  const pid_t whole = Start(1, files);
  // The first is killed once it is under way, at a moment of the clock's
  // choosing.
  std::mt19937 random(testsupport::TestSeed("the moment of the kill"));
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(5 + random() % 40);
  while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ::kill(killed, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(whole, &status, 0), whole);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "a move of the whole program failed";
  ::waitpid(killed, nullptr, 0);

  MoveUndo undo(Journal());
  undo.Load();
  Told(SortingMoves(undo).Settle());
  // Only an empty placeholder of the killed move that could not be proven
  // its own (killed before it was recorded, or given another number by
  // FUSE) may be named; it is left as it is.
  std::set<std::string> told;
  {
    std::istringstream lines(testsupport::ReadFile(root / "told"));
    for (std::string line; std::getline(lines, line);) told.insert(line);
  }
  for (int program = 0; program < 2; ++program)
    for (int i = 0; i < files; ++i) {
      const std::string source = Source(program, i);
      const std::string target = base + "/del/" + Name(program, i);
      // Only the killed program's last files may still be at their source.
      const bool here = fs::exists(source);
      // A placeholder named to the user is removed as the user would; a
      // companion whose name it held stayed behind, named with it.
      bool companionHeld = false;
      for (const std::string& name : {target, CompanionOf(target)}) {
        const bool of = fs::exists(name == target ? source : CompanionOf(source));
        if (of && told.count(name) && fs::exists(name) && fs::file_size(name) == 0) {
          fs::remove(name);
          told.erase(name);
          companionHeld |= name != target;
        }
      }
      EXPECT_NE(here, fs::exists(target)) << source;
      EXPECT_TRUE(!here || program == 0) << source << " not moved";
      EXPECT_EQ(testsupport::ReadFile(here ? source : target), Content(program, i)) << source;
      if (i % 2 && !companionHeld) {
        EXPECT_EQ(fs::exists(CompanionOf(source)), here) << source << " parted from its companion";
      }
    }
  EXPECT_TRUE(told.empty()) << *told.begin();
  for (const std::string& folder : {base + "/src0", base + "/src1", base + "/del"})
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_NE(e.path().filename().string().rfind(".sortelka-", 0), 0u) << e.path();
  // Then all is undone: every file back where it was, with its companion.
  for (int n = 0; undo.UndoNewest(kMove).outcome != UndoResult::Outcome::kNothingToUndo; ++n)
    ASSERT_LT(n, 4 * files);
  for (int program = 0; program < 2; ++program)
    for (int i = 0; i < files; ++i) {
      EXPECT_EQ(testsupport::ReadFile(Source(program, i)), Content(program, i))
          << Source(program, i);
      if (i % 2) {
        EXPECT_TRUE(fs::exists(CompanionOf(Source(program, i)))) << Source(program, i);
      }
    }
  EXPECT_TRUE(fs::is_empty(base + "/del"));
}

const Case kCases[] = {{"SameDisk", false}, {"ExFatEmptyFiles", true}};

INSTANTIATE_TEST_SUITE_P(Journal, TwoPrograms, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Hidden names of a fixed length: a 255-byte name moves within exFAT, which
// has no rename that refuses to replace, and back.
TEST(SortingMoveOnExFat, ANameOfTheLongestLengthMovesAndComesBack) {
  testsupport::TempFolder root;
  std::string why;
  const auto mount = testsupport::ScopedMount::ExFat(root / "exfat.img", root / "exfat",
                                                     std::uint64_t{16} << 20, why);
  if (!mount) GTEST_SKIP() << why;
  const std::string name = std::string(251, 'n') + ".avi";
  const std::string source = mount->folder() + "/src/" + name;
  MakeFile(source, "long");
  fs::create_directories(mount->folder() + "/del");
  MoveUndo undo(root / "state/sortelka/moves.journal");
  const auto result = SortingMoves(undo).Move(source, mount->folder() + "/del");
  ASSERT_EQ(result.outcome, SortingMoveResult::Outcome::kMoved) << std::strerror(result.error);
  EXPECT_EQ(testsupport::ReadFile(mount->folder() + "/del/" + name), "long");
  EXPECT_EQ(undo.UndoNewest(kMove).outcome, UndoResult::Outcome::kUndone);
  EXPECT_EQ(testsupport::ReadFile(source), "long");
}
