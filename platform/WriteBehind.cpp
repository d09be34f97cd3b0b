#include "platform/WriteBehind.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

namespace platform {
namespace {

// Large enough for the disk to write at full speed, small enough that the
// flush at the end is short.
constexpr std::uint64_t kStretch = std::uint64_t{8} << 20;
// The writer waits once this much lies written but not yet sent to the disk.
constexpr std::uint64_t kMostDirty = 8 * kStretch;

// A file system without write-back of its own (a pipe, some FUSE ones)
// refuses the call; its data is not held back, so there is nothing to do.
bool Unsupported(int err) {
  return err == EINVAL || err == ESPIPE || err == ENOSYS || err == EOPNOTSUPP;
}

// The wait takes a failed write off the descriptor's error state: a later
// fsync on it no longer reports that failure, so it must be reported here.
int WriteOut(int fd, std::uint64_t from, std::uint64_t to, unsigned int how) {
  if (to <= from) return 0;
  if (::sync_file_range(fd, static_cast<off64_t>(from), static_cast<off64_t>(to - from), how) == 0)
    return 0;
  return errno;
}

}  // namespace

WriteBehind::~WriteBehind() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (helper_.joinable()) helper_.join();
}

bool WriteBehind::Written(std::uint64_t end) {
  if (alone_ || end < handed_ + kStretch) return true;
  handed_ = end;
  if (!helper_.joinable()) {
    try {
      helper_ = std::thread(&WriteBehind::Follow, this);
    } catch (const std::system_error&) {
      alone_ = true;  // no thread to spare: the final flush does it all
      return true;
    }
  }
  std::unique_lock lock(mutex_);
  goal_ = end;
  changed_.notify_all();
  changed_.wait(lock, [&] { return error_ != 0 || goal_ - sent_ <= kMostDirty; });
  return !Failed();
}

bool WriteBehind::Finish() {
  if (!helper_.joinable()) return true;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return error_ != 0 || sent_ == goal_; });
  return !Failed();
}

bool WriteBehind::Failed() {
  if (error_ <= 0) return false;
  errno = error_;
  return true;
}

// Sends all that was handed over to the disk, then waits for what was sent
// the time before: the disk always has work queued, and at most two batches
// are on their way at once.
void WriteBehind::Follow() {
  constexpr unsigned int kWait =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  std::uint64_t sent = 0, written = 0;  // written: known to be on the disk
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || goal_ > sent; });
    if (stop_) return;
    const std::uint64_t goal = goal_;
    lock.unlock();
    int err = WriteOut(fd_, sent, goal, SYNC_FILE_RANGE_WRITE);
    if (err == 0) err = WriteOut(fd_, written, sent, kWait);
    lock.lock();
    written = sent;
    sent = goal;
    sent_ = goal;
    if (err != 0) {
      // Unsupported: no data is held back, and the writer goes on freely.
      error_ = Unsupported(err) ? -1 : err;
      changed_.notify_all();
      return;
    }
    changed_.notify_all();
  }
}

}  // namespace platform
