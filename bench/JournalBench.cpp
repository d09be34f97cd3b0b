// The journal at its bound: loading it, as the window does before it shows,
// beside reading its bytes whole without a record parsed; and the trim that
// rewrites it, which today runs on the GUI thread, beside that load.
//   journal_bench <folder> <journal bytes> <rounds>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_set>

#include "bench/BenchStats.h"
#include "util/MoveUndo.h"
#include "util/UndoJournal.h"

namespace {

JournalRecord Record(RecordKind kind, std::uint64_t move, std::string from = {},
                     std::string to = {}) {
  const FileIdentity id{2049, 1000 + move, 700000000, 1766700000, 123456789,
                        1766700001, 987654321, 1766600000, 1};
  JournalRecord r{kind, move, std::move(from), std::move(to), id, id, {}};
  if (kind == RecordKind::kIntent) r.hidden = {".sortelka-aaaaaaaa", ".sortelka-bbbbbbbb",
                                              ".sortelka-cccccccc", ".sortelka-dddddddd",
                                              ".sortelka-eeeeeeee", ".sortelka-ffffffff"};
  return r;
}

// A move as the window writes it: intent, file, companion, end.
std::string Move(std::uint64_t id) {
  const std::string from = "/home/user/Видео/incoming/clip" + std::to_string(id) + ".avi";
  const std::string to = "/home/user/Видео/deleted/clip" + std::to_string(id) + ".avi";
  return FormatRecord(Record(RecordKind::kIntent, id, from, to)) +
         FormatRecord(Record(RecordKind::kMove, id, from, to)) +
         FormatRecord(Record(RecordKind::kCompanion, id, from + ".seg", to + ".seg")) +
         FormatRecord(Record(RecordKind::kEnd, id));
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  ::chmod(path.c_str(), 0600);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <folder> <journal bytes> <rounds>\n", argv[0]);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/sortelka";
  const std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
  const int rounds = std::atoi(argv[3]);
  ::mkdir(folder.c_str(), 0700);
  const std::string path = folder + "/moves.journal";
  std::string journal;
  for (std::uint64_t id = 1;; ++id) {
    const std::string move = Move(id);
    if (journal.size() + move.size() > bytes) break;
    journal += move;
  }
  Write(path, journal);

  bench::Rounds loads, reads, trims;
  std::size_t moves = 0;
  for (int r = 0; r < rounds; ++r) {
    reads.Add(bench::Seconds([&] {
      std::string whole;
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      char buf[65536];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) whole.append(buf, n);
      ::close(fd);
    }));
    loads.Add(bench::Seconds([&] {
      MoveUndo undo(path);
      undo.Load();
      moves = undo.Ledger().Moves().size();
    }));
    // The trim keeps the newest 10,000 moves, as the window's does.
    UndoJournal trimmed(path);
    std::vector<JournalRecord> kept;
    trims.Add(bench::Seconds([&] {
      trimmed.Rewrite(
          [](std::vector<JournalRecord> all) {
            std::unordered_set<std::uint64_t> newest;
            for (auto it = all.rbegin(); it != all.rend() && newest.size() < 10000; ++it)
              newest.insert(it->move);
            std::vector<JournalRecord> out;
            for (auto& rec : all)
              if (newest.count(rec.move)) out.push_back(std::move(rec));
            return out;
          },
          kept);
    }));
    Write(path, journal);
  }
  if (moves == 0) {
    std::fprintf(stderr, "the journal did not load\n");
    return 1;
  }
  const std::string size = std::to_string(journal.size() >> 20) + " MiB";
  bench::PrintFigure("loading a journal of " + size + " (" + std::to_string(moves) + " moves)",
                     "reading its bytes whole", loads, reads, "ms", "-", 1e3);
  bench::PrintFigure("trimming a journal of " + size + " on the GUI thread",
                     "loading it", trims, loads, "ms",
                     "- [a trim off the GUI thread or in steps not built yet]", 1e3);
  return 0;
}
