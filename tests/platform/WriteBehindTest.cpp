#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WriteBehind.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

#ifndef __NR_cachestat
#define __NR_cachestat 451  // the same number on every architecture
#endif

struct CacheStatRange {
  std::uint64_t offset, length;
};
struct CacheStat {
  std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
};

// The file's dirty pages in bytes; nothing where the kernel cannot tell
// (cachestat came with Linux 6.5).
std::optional<std::uint64_t> DirtyBytes(int fd) {
  CacheStatRange whole{0, 0};
  CacheStat st{};
  if (::syscall(__NR_cachestat, fd, &whole, &st, 0) != 0) return std::nullopt;
  return st.dirty * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

class WriteBehindOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    struct statfs fs;
    ASSERT_EQ(::statfs(folder_.path().c_str(), &fs), 0);
    if (fs.f_type == TMPFS_MAGIC) GTEST_SKIP() << "the temporary folder lies on a tmpfs";
    fd_ = ::open((folder_ / "copy.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd_, 0);
    if (!DirtyBytes(fd_)) GTEST_SKIP() << "this kernel cannot count a file's dirty pages";
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
  }

  testsupport::TempFolder folder_;
  int fd_ = -1;
};

// The writer's data goes to the disk while it writes: far less than it
// wrote is ever dirty, and once finished only the last part waits for the
// flush.
TEST_F(WriteBehindOnDisk, KeepsFewPagesDirty) {
  const std::vector<char> block(kMiB, 'x');
  const std::uint64_t total = 200 * kMiB;
  std::uint64_t mostDirty = 0;
  {
    platform::WriteBehind behind(fd_);
    for (std::uint64_t end = kMiB; end <= total; end += kMiB) {
      ASSERT_EQ(::write(fd_, block.data(), block.size()), static_cast<ssize_t>(block.size()));
      ASSERT_TRUE(behind.Written(end));
      mostDirty = std::max(mostDirty, *DirtyBytes(fd_));
    }
    ASSERT_TRUE(behind.Finish());
    EXPECT_LE(*DirtyBytes(fd_), 16 * kMiB) << "more than the last stretches were left";
  }
  EXPECT_LE(mostDirty, 96 * kMiB) << "the writer ran ahead of the disk unbounded";
  EXPECT_EQ(::fsync(fd_), 0);
  EXPECT_EQ(*DirtyBytes(fd_), 0u);
}

// A pipe has no write-back: the writer goes on as if none were needed.
TEST(WriteBehind, WhereNothingIsHeldBackTheWriterGoesOn) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  std::thread drain([&] {
    char buffer[65536];
    while (::read(pipe[0], buffer, sizeof buffer) > 0) {
    }
  });
  const std::vector<char> block(kMiB, 'x');
  bool allTaken = true;
  {
    platform::WriteBehind behind(pipe[1]);
    for (std::uint64_t end = kMiB; end <= 40 * kMiB; end += kMiB) {
      allTaken &= ::write(pipe[1], block.data(), block.size()) > 0 && behind.Written(end);
    }
    allTaken &= behind.Finish();
  }
  ::close(pipe[1]);
  drain.join();
  ::close(pipe[0]);
  EXPECT_TRUE(allTaken);
}

}  // namespace
