#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <linux/kernel-page-flags.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WriteBehind.h"
#include "tests/support/ScopedMount.h"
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

const std::uint64_t kPage = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));

// Counts the dirty pages of one file in the page cache. As root (as CI runs)
// each cached page of the file is mapped and its flags are read from
// /proc/kpageflags by the frame number that /proc/self/pagemap gives, on
// every kernel; others have cachestat (Linux 6.5).
class DirtyPages {
 public:
  /// For file `path`, open as `fd`, which grows to `most` bytes at most.
  DirtyPages(const std::string& path, int fd, std::uint64_t most) : fd_(fd), most_(most) {
    if (::geteuid() != 0) {
      CacheStatRange whole{0, 0};
      CacheStat st{};
      usable_ = ::syscall(__NR_cachestat, fd, &whole, &st, 0) == 0;
      if (!usable_) why_ = "before Linux 6.5 (no cachestat) a file's dirty pages are counted as root only";
      return;
    }
    read_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    pagemap_ = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    flags_ = ::open("/proc/kpageflags", O_RDONLY | O_CLOEXEC);
    if (read_ < 0 || pagemap_ < 0 || flags_ < 0) {
      why_ = "cannot open the file, /proc/self/pagemap or /proc/kpageflags";
      return;
    }
    // Past the end of the file nothing is touched, so the mapping may be
    // made for its final size at once.
    void* map = ::mmap(nullptr, most_, PROT_READ, MAP_SHARED, read_, 0);
    if (map == MAP_FAILED) {
      why_ = "cannot map the file";
      return;
    }
    map_ = static_cast<const volatile char*>(map);
    usable_ = true;
  }
  DirtyPages(const DirtyPages&) = delete;
  DirtyPages& operator=(const DirtyPages&) = delete;
  ~DirtyPages() {
    if (map_) ::munmap(const_cast<char*>(map_), most_);
    for (int fd : {read_, pagemap_, flags_})
      if (fd >= 0) ::close(fd);
  }

  /// Empty when the kernel cannot tell; the reason is in why().
  explicit operator bool() const { return usable_; }
  const std::string& why() const { return why_; }

  /// The file's dirty bytes, its first `size` bytes written.
  std::uint64_t Bytes(std::uint64_t size) {
    if (!map_) {
      CacheStatRange whole{0, 0};
      CacheStat st{};
      EXPECT_EQ(::syscall(__NR_cachestat, fd_, &whole, &st, 0), 0);
      return st.dirty * kPage;
    }
    const std::uint64_t pages = (size + kPage - 1) / kPage;
    // A read of each page maps it (from the cache, the page left as it
    // is); its entry then holds the frame number.
    for (std::uint64_t i = 0; i < pages; ++i) (void)map_[i * kPage];
    std::vector<std::uint64_t> entries(pages);
    const auto first = reinterpret_cast<std::uintptr_t>(map_) / kPage;
    EXPECT_EQ(::pread(pagemap_, entries.data(), pages * 8, static_cast<off_t>(first * 8)),
              static_cast<ssize_t>(pages * 8));
    constexpr std::uint64_t kPresent = 1ull << 63, kFrame = (1ull << 55) - 1;
    std::uint64_t dirty = 0;
    // Frames next to each other are read in one go.
    std::vector<std::uint64_t> flags;
    for (std::uint64_t i = 0; i < pages;) {
      if (!(entries[i] & kPresent) || !(entries[i] & kFrame)) {
        ADD_FAILURE() << "page " << i << " of the file is not mapped";
        return dirty;
      }
      std::uint64_t run = 1;
      while (i + run < pages && entries[i + run] == entries[i] + run) ++run;
      flags.resize(run);
      EXPECT_EQ(::pread(flags_, flags.data(), run * 8, static_cast<off_t>((entries[i] & kFrame) * 8)),
                static_cast<ssize_t>(run * 8));
      for (const std::uint64_t f : flags) dirty += (f >> KPF_DIRTY) & 1;
      i += run;
    }
    return dirty * kPage;
  }

 private:
  int fd_;
  std::uint64_t most_;
  bool usable_ = false;
  std::string why_;
  int read_ = -1, pagemap_ = -1, flags_ = -1;
  const volatile char* map_ = nullptr;
};

constexpr std::uint64_t kWritten = 200 * kMiB;

class WriteBehindOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    struct statfs fs;
    ASSERT_EQ(::statfs(folder_.path().c_str(), &fs), 0);
    std::string where = folder_.path();
    // A tmpfs has no write-back: the file goes to an ext4 image there.
    if (fs.f_type == TMPFS_MAGIC) {
      std::string why;
      disk_ = testsupport::ScopedMount::Ext4(folder_ / "disk.img", folder_ / "disk", 512 * kMiB, why);
      if (!disk_) GTEST_SKIP() << "the temporary folder lies on a tmpfs, and " << why;
      where = disk_->folder();
    }
    path_ = where + "/copy.bin";
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd_, 0);
    dirty_.emplace(path_, fd_, kWritten);
    if (!*dirty_) GTEST_SKIP() << dirty_->why();
  }
  void TearDown() override {
    dirty_.reset();
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  testsupport::TempFolder folder_;
  std::unique_ptr<testsupport::ScopedMount> disk_;
  std::string path_;
  int fd_ = -1;
  std::optional<DirtyPages> dirty_;
};

// The writer's data goes to the disk while it writes: far less than it
// wrote is ever dirty, and once finished only the last part waits for the
// flush.
TEST_F(WriteBehindOnDisk, KeepsFewPagesDirty) {
  const std::vector<char> block(kMiB, 'x');
  std::uint64_t mostDirty = 0;
  {
    platform::WriteBehind behind(fd_);
    for (std::uint64_t end = kMiB; end <= kWritten; end += kMiB) {
      ASSERT_EQ(::write(fd_, block.data(), block.size()), static_cast<ssize_t>(block.size()));
      ASSERT_TRUE(behind.Written(end));
      mostDirty = std::max(mostDirty, dirty_->Bytes(end));
    }
    ASSERT_TRUE(behind.Finish());
    EXPECT_LE(dirty_->Bytes(kWritten), 16 * kMiB) << "more than the last stretches were left";
  }
  EXPECT_LE(mostDirty, 96 * kMiB) << "the writer ran ahead of the disk unbounded";
  EXPECT_GT(mostDirty, 0u) << "nothing was ever seen dirty: the count sees nothing";
  EXPECT_EQ(::fsync(fd_), 0);
  EXPECT_EQ(dirty_->Bytes(kWritten), 0u);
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
