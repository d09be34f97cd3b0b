// The sorting move (a Delete: file and companion into the deleted-files
// folder, written ahead in the journal) into a folder that already holds
// many files, beside the same move into an empty one; and beside a Delete
// as it was made before the journal came first (the target folder listed
// for leftovers of killed moves, the move, one flushed record). The
// journal lies on `journal folder` (ext4 in run.sh), the files on `folder`.
//   sorting_move_bench <folder> <journal folder> <rounds> <files in the full folder>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchStats.h"
#include "platform/FileMove.h"
#include "tests/support/TempFolder.h"
#include "util/MoveUndo.h"
#include "util/SortingMove.h"

namespace {

void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) Fail(path);
}

void MakeFile(const std::string& path) {
  if (!testsupport::WriteFile(path, "clip")) Fail(path);
}

// What every move did before: the target folder read whole, looking for
// hidden leftovers.
size_t ListForLeftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) Fail(folder);
  size_t hidden = 0;
  while (const dirent* e = ::readdir(dir)) hidden += e->d_name[0] == '.';
  ::closedir(dir);
  return hidden;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <folder> <journal folder> <rounds> <files>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1], state = argv[2];
  const int rounds = std::atoi(argv[3]);
  const int files = std::atoi(argv[4]);
  const std::string src = root + "/src", full = root + "/full", empty = root + "/empty",
                    landed = root + "/landed";
  for (const auto& f : {src, full, empty, landed}) MakeFolder(f);
  for (int i = 0; i < files; ++i) MakeFile(full + "/old" + std::to_string(i) + ".avi");

  MoveUndo undo(state + "/sortelka/moves.journal");
  undo.Load();
  SortingMoves moves(undo);
  bench::Rounds intoFull, intoEmpty, aheadEmpty, landedEmpty;
  int serial = 0;
  // One Delete of a fresh file with its companion; the folder then emptied
  // again where it is to stay empty, outside the time.
  const auto once = [&](const std::string& target, bool writeAhead, bench::Rounds& into) {
    const std::string name = "f" + std::to_string(++serial) + ".avi";
    const std::string source = src + "/" + name;
    MakeFile(source);
    MakeFile(CompanionOf(source));
    into.Add(bench::Seconds([&] {
      if (writeAhead) {
        if (moves.Move(source, target).outcome != SortingMoveResult::Outcome::kMoved) Fail(source);
        return;
      }
      ListForLeftovers(target);
      const auto before = IdentityOf(source);
      if (!platform::MoveFileNoReplace(source, target + "/" + name)) Fail(source);
      const std::uint64_t id = undo.RecordMove(source, target + "/" + name, before);
      ListForLeftovers(target);
      const auto companionBefore = IdentityOf(CompanionOf(source));
      if (!platform::MoveFileNoReplace(CompanionOf(source), CompanionOf(target + "/" + name)))
        Fail(source);
      undo.RecordCompanion(id, CompanionOf(source), CompanionOf(target + "/" + name),
                           companionBefore);
    }));
    if (target != full) {
      ::unlink((target + "/" + name).c_str());
      ::unlink(CompanionOf(target + "/" + name).c_str());
    }
  };
  for (int round = 0; round < rounds; ++round) {
    once(full, true, intoFull);
    once(empty, true, intoEmpty);
    once(empty, true, aheadEmpty);
    once(landed, false, landedEmpty);
  }
  bench::PrintFigure("Delete into a deleted-files folder of " + std::to_string(files) + " files",
                     "the same Delete into an empty one", intoFull, intoEmpty, "ms", "<= 1.2",
                     1000);
  bench::PrintFigure("Delete written ahead in the journal",
                     "a Delete that lists the target folder and flushes a record per file", aheadEmpty,
                     landedEmpty, "ms", "<= 1.5", 1000);
  return 0;
}
