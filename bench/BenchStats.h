#pragma once
// What every benchmark reports of its rounds, in the one line format that
// bench/run.sh gathers into its table:
//
//   <figure> (peer: <peer>): ours <median> <unit> (min <min>),
//       peer <median> <unit> (min <min>), ratio <median / median>, goal <goal>
//
// (on one line). The ratio is always taken of the medians: the best round
// alone flatters whoever had the quieter moment on a shared machine.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class Rounds {
 public:
  void Add(double value) { values_.push_back(value); }
  void AddAll(const Rounds& other) {
    values_.insert(values_.end(), other.values_.begin(), other.values_.end());
  }
  bool Empty() const { return values_.empty(); }
  double Median() const {
    std::vector<double> v = values_;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  double Min() const {
    return values_.empty() ? 0 : *std::min_element(values_.begin(), values_.end());
  }

 private:
  std::vector<double> values_;
};

template <typename F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  std::forward<F>(f)();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// "1.23 s (min 1.20)"; `scale` turns the rounds' unit into `unit`.
inline std::string MedianAndMin(const Rounds& r, const char* unit, double scale = 1) {
  char text[96];
  std::snprintf(text, sizeof text, "%.4g %s (min %.4g)", r.Median() * scale, unit, r.Min() * scale);
  return text;
}

/// One figure line. `goal` is what the ratio must reach ("<= 1.00"), or "-"
/// where only the figures are of interest; a goal that waits for work not
/// done yet says so in brackets ("<= 0.90 [write-back overlap not built yet]").
inline void PrintFigure(const std::string& what, const std::string& peerName, const Rounds& ours,
                        const Rounds& peer, const char* unit, const std::string& goal,
                        double scale = 1) {
  std::printf("%s (peer: %s): ours %s, peer %s, ratio %.3f, goal %s\n", what.c_str(),
              peerName.c_str(), MedianAndMin(ours, unit, scale).c_str(),
              MedianAndMin(peer, unit, scale).c_str(), ours.Median() / peer.Median(), goal.c_str());
  std::fflush(stdout);
}

}  // namespace bench
