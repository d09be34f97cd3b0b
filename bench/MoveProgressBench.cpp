// What the worker thread of a held move costs a rename: renames a file back
// and forth with the plain move and with MoveWithProgress, in one run, and
// prints the median microseconds of each.
//   move_progress_bench <folder> [rounds]

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/MoveProgress.h"

namespace {

template <typename Move>
double MedianMicroseconds(const std::string& a, const std::string& b, int rounds, Move move) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const bool forth = i % 2 == 0;
    const auto start = std::chrono::steady_clock::now();
    if (!move(forth ? a : b, forth ? b : a)) {
      std::perror("move");
      std::exit(1);
    }
    times.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
  return times[rounds / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::string a = std::string(argv[1]) + "/a.avi", b = std::string(argv[1]) + "/b.avi";
  std::ofstream(a) << "x";
  const double plain =
      MedianMicroseconds(a, b, rounds, [](const std::string& from, const std::string& to) {
        return platform::MoveFileNoReplace(from, to);
      });
  const double held =
      MedianMicroseconds(a, b, rounds, [](const std::string& from, const std::string& to) {
        return MoveWithProgress(nullptr, from, to);
      });
  std::remove(a.c_str());
  std::remove(b.c_str());
  std::printf(
      "a rename through the held move (us, the plain move as peer): ours %.1f, peer %.1f, "
      "ratio %.1f, goal under 1000 us extra (%.1f)\n",
      held, plain, held / plain, held - plain);
  return 0;
}
