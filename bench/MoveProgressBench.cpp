// What the worker thread of a held move costs a rename: renames a file back
// and forth with the plain move and with MoveWithProgress, in one run, and
// prints the median and min microseconds of each.
//   move_progress_bench <folder> [rounds]

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/MoveProgress.h"
#include "bench/BenchStats.h"

namespace {

template <typename Move>
bench::Rounds RenameRounds(const std::string& a, const std::string& b, int rounds, Move move) {
  bench::Rounds times;
  for (int i = 0; i < rounds; ++i) {
    const bool forth = i % 2 == 0;
    times.Add(bench::Seconds([&] {
      if (!move(forth ? a : b, forth ? b : a)) {
        std::perror("move");
        std::exit(1);
      }
    }));
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::string a = std::string(argv[1]) + "/a.avi", b = std::string(argv[1]) + "/b.avi";
  std::ofstream(a) << "x";
  const bench::Rounds plain =
      RenameRounds(a, b, rounds, [](const std::string& from, const std::string& to) {
        return platform::MoveFileNoReplace(from, to);
      });
  const bench::Rounds held =
      RenameRounds(a, b, rounds, [](const std::string& from, const std::string& to) {
        return MoveWithProgress(nullptr, from, to);
      });
  std::remove(a.c_str());
  std::remove(b.c_str());
  bench::PrintFigure("a rename through the held move", "the plain move", held, plain, "us",
                     "< 1000 us extra", 1e6);
  return 0;
}
