#pragma once
// Writing a file's new data to disk while more of it is still being
// written, so that a final flush finds little left to do.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

/// Follows a writer that appends to `fd` from offset 0. Each stretch the
/// writer completes is handed to a helper thread, which starts its disk
/// write and then waits for the one before, so the writer does not wait for
/// the disk while it has work, and only a few stretches are ever dirty.
/// The final flush (fsync) stays the caller's: this only makes it short.
class WriteBehind {
 public:
  explicit WriteBehind(int fd) : fd_(fd) {}
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind();  // stops the helper without waiting for the disk

  /// The file holds the writer's data up to `end`. Waits while the disk is
  /// far behind. False with errno when writing an earlier part failed.
  bool Written(std::uint64_t end);

  /// Waits until everything written is on its way to the disk. False with
  /// errno when a part of it failed to be written.
  bool Finish();

 private:
  void Follow();
  bool Failed();

  int fd_;
  std::uint64_t handed_ = 0;  // the writer's side: the end handed over
  bool alone_ = false;        // no helper could be started
  std::thread helper_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t goal_ = 0;  // under the mutex from here on
  std::uint64_t sent_ = 0;  // on its way to the disk
  int error_ = 0;           // -1: the file system has no use for this
  bool stop_ = false;
};

}  // namespace platform
