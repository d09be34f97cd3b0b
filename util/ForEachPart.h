#pragma once
// Work on the parts of a range at once, one thread per part.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

/// Calls part(begin, end, index) for `parts` contiguous parts of [0, count),
/// the first on the calling thread and the others on threads of their own
/// (or on the calling thread as well, where no thread can be started). The
/// first failure of a part is thrown once all have ended.
template <typename Part>
void ForEachPart(size_t count, size_t parts, Part&& part) {
  parts = std::max<size_t>(1, std::min(parts, count));
  std::vector<std::exception_ptr> failures(parts);
  auto run = [&](size_t i) {
    try {
      part(count * i / parts, count * (i + 1) / parts, i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    size_t i = 1;
    try {
      for (; i < parts; ++i) threads.emplace_back(run, i);
    } catch (const std::system_error&) {
      for (; i < parts; ++i) run(i);
    }
    run(0);
  }
  for (auto& f : failures)
    if (f) std::rethrow_exception(f);
}
