// The journal at its bound: loading it, as the window does before it shows,
// beside reading its bytes whole without a record parsed; and its trim: the
// longest step the GUI thread takes while a trim runs (the move's end that
// starts it, the polls, the swap), beside the old trim that rewrote the
// journal in place on the GUI thread, and beside a move's end without a
// trim, idle and with every core busy; and the first step of another
// window on the journal after the trim.
//   journal_bench <folder> <journal bytes> <rounds>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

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

// The longest GUI-thread step from a move's end (an E record, which starts
// a trim when the journal is long) until no trim is pending; false when a
// trim started and did not go through.
// With `followers`, also the first step of two other windows after the
// trim: one that polled the journal while idle, one that did not.
bool LongestStep(const std::string& path, std::size_t keepMoves, std::uint64_t id,
                 double& longest, bool& trimmed, double* followers = nullptr) {
  MoveUndo undo(path, keepMoves), polled(path, keepMoves), unpolled(path, keepMoves);
  undo.Load();
  if (followers) {
    polled.Load();
    unpolled.Load();
  }
  const std::size_t before = undo.Ledger().Moves().size();
  longest = bench::Seconds([&] { undo.Append(Record(RecordKind::kEnd, id), false); });
  const bool trimming = trimmed = undo.TrimPending();
  while (undo.TrimPending()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the window's other work
    longest = std::max(longest, bench::Seconds([&] { undo.PollTrim(); }));
  }
  if (followers) {
    polled.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the user looks
    followers[0] = bench::Seconds([&] { polled.Refresh(); });
    followers[1] = bench::Seconds([&] { unpolled.Refresh(); });
  }
  return !trimming || undo.Ledger().Moves().size() < before;
}

// Every core spinning, as on a machine busy with something else.
class BusyCores {
 public:
  BusyCores() {
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
      threads_.emplace_back([this] {
        while (!stop_) {
        }
      });
  }
  ~BusyCores() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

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
  std::size_t generated = 0;
  for (std::uint64_t id = 1;; ++id, ++generated) {
    const std::string move = Move(id);
    if (journal.size() + move.size() > bytes) break;
    journal += move;
  }
  // The window keeps 10,000 moves; a smaller journal (the smoke size) is
  // trimmed by the same share.
  const std::size_t keep = std::min<std::size_t>(10000, generated * 2 / 3);
  Write(path, journal);

  bench::Rounds loads, reads, trims, steps, ends, busySteps, busyEnds, polls,
      rereads;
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
    // The old trim: the whole rewrite under the lock on the GUI thread.
    UndoJournal trimmed(path);
    std::vector<JournalRecord> kept;
    trims.Add(bench::Seconds([&] {
      trimmed.Rewrite(
          [keep](std::vector<JournalRecord> all) {
            std::unordered_set<std::uint64_t> newest;
            for (auto it = all.rbegin(); it != all.rend() && newest.size() < keep; ++it)
              newest.insert(it->move);
            std::vector<JournalRecord> out;
            for (auto& rec : all)
              if (newest.count(rec.move)) out.push_back(std::move(rec));
            return out;
          },
          kept);
    }));
    Write(path, journal);
    // The trim as the window runs it, and a move's end on the same journal
    // that starts none; idle, then with every core busy.
    for (const bool busy : {false, true}) {
      std::optional<BusyCores> cores;
      if (busy) cores.emplace();
      double step = 0, plain = 0;
      bool trimmed = false;
      double follow[2] = {};
      if (!LongestStep(path, keep, 0xe0000000u + r, step, trimmed, follow) || !trimmed) {
        std::fprintf(stderr, "the trim did not go through\n");
        return 1;
      }
      Write(path, journal);
      LongestStep(path, std::size_t{1} << 30, 0xf0000000u + r, plain, trimmed);
      Write(path, journal);
      (busy ? busySteps : steps).Add(step);
      if (!busy) polls.Add(follow[0]), rereads.Add(follow[1]);
      (busy ? busyEnds : ends).Add(plain);
    }
  }
  if (moves == 0) {
    std::fprintf(stderr, "the journal did not load\n");
    return 1;
  }
  const std::string size = std::to_string(journal.size() >> 20) + " MiB";
  bench::PrintFigure("loading a journal of " + size + " (" + std::to_string(moves) + " moves)",
                     "reading its bytes whole", loads, reads, "ms", "-", 1e3);
  bench::PrintFigure("trimming a journal of " + size + ": the longest GUI-thread step",
                     "the old trim in place on the GUI thread", steps, trims, "ms", "-", 1e3);
  bench::PrintFigure("trimming a journal of " + size + ": the longest GUI-thread step",
                     "a move's end without a trim", steps, ends, "ms", "< 50 ms extra", 1e3);
  bench::PrintFigure("trimming a journal of " + size +
                         ": another window's first step after it, polled while idle",
                     "a move's end without a trim", polls, ends, "ms", "< 50 ms extra", 1e3);
  bench::PrintFigure("trimming a journal of " + size +
                         ": another window's first step after it, polled while idle",
                     "the same step without the poll: the new journal read whole", polls,
                     rereads, "ms", "-", 1e3);
  bench::PrintFigure("trimming a journal of " + size +
                         ": the longest GUI-thread step, every core busy",
                     "a move's end without a trim, every core busy", busySteps, busyEnds, "ms",
                     "< 50 ms extra", 1e3);
  return 0;
}
