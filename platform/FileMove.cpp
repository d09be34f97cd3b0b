#include "platform/FileMove.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace platform {
namespace {

// Large enough for full speed, small enough for a lively progress report.
constexpr size_t kChunk = size_t{4} << 20;
constexpr size_t kBuffer = size_t{1} << 20;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { Close(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Close() {
    if (fd_ < 0) return;
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    errno = err;
  }

 private:
  int fd_ = -1;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `name` only while it still is the file `mine`; keeps errno.
void RemoveIfSame(int dir, const char* name, const struct stat& mine) {
  const int err = errno;
  struct stat now;
  if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, mine)) {
    ::unlinkat(dir, name, 0);
  }
  errno = err;
}

bool NoHardLinks(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS;
}

// An empty file of ours holds the target name, so no one else can take it,
// and the source is renamed over it. Only our placeholder is ever replaced.
bool RenameOverPlaceholder(int fromDir, const char* from, int toDir, const char* to) {
  Fd placeholder(::openat(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!placeholder) return false;  // EEXIST: the target exists
  struct stat mine;
  if (::fstat(placeholder.get(), &mine) != 0) {
    ::unlinkat(toDir, to, 0);
    return false;
  }
  // Closed first: FUSE keeps a replaced or removed file that is still open
  // under a hidden name, visible to others, until it is closed.
  placeholder.Close();
  if (::renameat(fromDir, from, toDir, to) == 0) return true;
  RemoveIfSame(toDir, to, mine);
  return false;
}

// Renames within one file system without replacing; EXDEV across them.
bool RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
  if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system refuses the flag (exFAT through FUSE, for one).
  if (::linkat(fromDir, from, toDir, to, 0) == 0) {
    if (::unlinkat(fromDir, from, 0) == 0) return true;
    struct stat linked;
    const int err = errno;
    if (::fstatat(fromDir, from, &linked, AT_SYMLINK_NOFOLLOW) == 0) {
      RemoveIfSame(toDir, to, linked);
    }
    errno = err;
    return false;
  }
  if (!NoHardLinks(errno)) return false;
  return RenameOverPlaceholder(fromDir, from, toDir, to);
}

struct PathParts {
  std::string folder;
  std::string name;
};

PathParts SplitPath(const std::string& path) {
  const size_t slash = path.rfind(kSeparator);
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? std::string(1, kSeparator) : path.substr(0, slash), path.substr(slash + 1)};
}

// Copies a file's contents one chunk at a time: in the kernel where it can,
// else through a buffer.
class ChunkCopier {
 public:
  ChunkCopier(int in, int out) : in_(in), out_(out) {}

  // The bytes copied, 0 at the end of the source, -1 with errno.
  ssize_t Next() {
    for (;;) {
      ssize_t n = 0;
      if (way_ == Way::kRange) {
        n = ::copy_file_range(in_, nullptr, out_, nullptr, kChunk, 0);
      } else if (way_ == Way::kSendfile) {
        n = ::sendfile(out_, in_, nullptr, kChunk);
      } else {
        return ReadWrite();
      }
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (!Unsupported(errno)) return -1;
      way_ = way_ == Way::kRange ? Way::kSendfile : Way::kReadWrite;
    }
  }

 private:
  enum class Way { kRange, kSendfile, kReadWrite };

  // What a kernel or file system says when it cannot copy this pair itself.
  static bool Unsupported(int err) {
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
           err == EPERM;
  }

  ssize_t ReadWrite() {
    if (buffer_.empty()) buffer_.resize(kBuffer);
    ssize_t got;
    do {
      got = ::read(in_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    for (ssize_t done = 0; got > 0 && done < got;) {
      const ssize_t put = ::write(out_, buffer_.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno != EINTR) return -1;
      if (put > 0) done += put;
    }
    return got;
  }

  int in_;
  int out_;
  Way way_ = Way::kRange;
  std::vector<char> buffer_;
};

bool CopyContents(int in, int out, std::uint64_t total, const MoveProgress& progress,
                  const CopyFault& fault) {
  ChunkCopier copier(in, out);
  std::uint64_t copied = 0;
  for (;;) {
    if (fault) {
      if (const int err = fault(copied)) {
        errno = err;
        return false;
      }
    }
    const ssize_t n = copier.Next();
    if (n < 0) return false;
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
    if (progress) progress(copied, total);
  }
  if (copied != total) {
    errno = EBUSY;  // written to while we copied: the copy would not be the file
    return false;
  }
  return true;
}

// The copy in the target folder: an unnamed file where the file system has
// them, else one under a hidden name. Gone again unless placed.
class TempFile {
 public:
  explicit TempFile(int dir) : dir_(dir) {}
  TempFile(const TempFile&) = delete;
  ~TempFile() {
    const int err = errno;
    fd_.Close();  // first, as with the placeholder
    if (!placed_ && !hiddenName_.empty()) ::unlinkat(dir_, hiddenName_.c_str(), 0);
    errno = err;
  }

  int fd() const { return fd_.get(); }

  bool Create() {
    fd_ = Fd(::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_) return true;
    // EISDIR: a kernel that predates O_TMPFILE.
    if (errno != EOPNOTSUPP && errno != EISDIR) return false;
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = ".sortelka-" + std::to_string(::getpid()) + "-" +
                         std::to_string(serial.fetch_add(1)) + ".part";
      fd_ = Fd(::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (fd_) {
        hiddenName_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  // Gives the copy its final name, never replacing a file that holds it.
  bool Place(const char* name) {
    if (hiddenName_.empty()) {
      // AT_EMPTY_PATH would need a privilege; the /proc link does not.
      const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
      placed_ = ::linkat(AT_FDCWD, self.c_str(), dir_, name, AT_SYMLINK_FOLLOW) == 0;
      if (!placed_ && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        placed_ = ::linkat(fd_.get(), "", dir_, name, AT_EMPTY_PATH) == 0;
      }
      return placed_;
    }
    fd_.Close();  // flushed already; closed as with the placeholder
    placed_ = RenameNoReplace(dir_, hiddenName_.c_str(), dir_, name);
    return placed_;
  }

 private:
  int dir_;
  Fd fd_;
  std::string hiddenName_;
  bool placed_ = false;
};

// Opens the source for the copy: only a regular file, since opening a FIFO
// or a device node could block or act on hardware.
Fd OpenRegularSource(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) != 0) return Fd();
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EOPNOTSUPP;
    return Fd();
  }
  Fd in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened;
  if (in && (::fstat(in.get(), &opened) != 0 || !SameFile(opened, st))) {
    errno = EBUSY;  // replaced between the look and the open
    return Fd();
  }
  if (in) ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return in;
}

// Owner, mode and times as the source had them, where the file system keeps
// them (exFAT keeps no owner nor mode).
void KeepOwnerModeTimes(int fd, const struct stat& st) {
  mode_t mode = st.st_mode & 07777;
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) mode &= ~mode_t{S_ISUID | S_ISGID};
  if (::fchmod(fd, mode) != 0) {
    // kept as the file system allows
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(fd, times) != 0) {
    // likewise
  }
}

// Makes the new name durable before the source goes. EINVAL: the file system
// cannot flush a folder; EBADF: a folder we could not open for reading.
bool SyncFolder(int dir) {
  return ::fsync(dir) == 0 || errno == EINVAL || errno == EBADF;
}

bool RemoveSource(const std::string& path, const struct stat& copied, Fd& in) {
  struct stat now;
  if (::stat(path.c_str(), &now) != 0) return false;
  if (!SameFile(now, copied)) {
    errno = EBUSY;  // another file took its name while we copied
    return false;
  }
  in.Close();  // first, as with the placeholder
  return ::unlink(path.c_str()) == 0;
}

bool MoveAcross(const std::string& from, const std::string& to, const MoveProgress& progress,
                const CopyFault& fault) {
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;  // known before a long copy; the final link checks again
    return false;
  }
  const PathParts source = SplitPath(from);
  const PathParts target = SplitPath(to);
  if (target.name.empty()) {
    errno = ENOENT;
    return false;
  }
  // A source we could not remove would make the copy in vain.
  if (::faccessat(AT_FDCWD, source.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  Fd in = OpenRegularSource(from, st);
  if (!in) return false;
  // A folder we may write but not read is linked into without a flush of
  // its entries.
  Fd dir(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir && errno == EACCES)
    dir = Fd(::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;

  TempFile copy(dir.get());
  if (!copy.Create()) return false;
  if (!CopyContents(in.get(), copy.fd(), static_cast<std::uint64_t>(st.st_size), progress, fault)) {
    return false;
  }
  struct stat after;
  if (::fstat(in.get(), &after) != 0) return false;
  if (after.st_mtim.tv_sec != st.st_mtim.tv_sec || after.st_mtim.tv_nsec != st.st_mtim.tv_nsec) {
    errno = EBUSY;  // written to in place while we copied
    return false;
  }
  KeepOwnerModeTimes(copy.fd(), st);
  struct stat copied;
  if (::fsync(copy.fd()) != 0 || ::fstat(copy.fd(), &copied) != 0) return false;
  if (!copy.Place(target.name.c_str())) return false;
  // The copy holds the final name now; any failure takes it back.
  if (SyncFolder(dir.get()) && RemoveSource(from, st, in)) return true;
  RemoveIfSame(dir.get(), target.name.c_str(), copied);
  return false;
}

bool Move(std::string_view source, std::string_view target, const MoveProgress& progress,
          const CopyFault& fault) {
  const auto from = NativePath(source);
  const auto to = NativePath(target);
  if (!from || !to) {
    errno = EINVAL;
    return false;
  }
  if (from->empty() || to->empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat st;
  if (::lstat(from->c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (RenameNoReplace(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str())) return true;
  if (errno != EXDEV) return false;
  return MoveAcross(*from, *to, progress, fault);
}

}  // namespace

bool MoveFileNoReplace(std::string_view source, std::string_view target,
                       const MoveProgress& progress) {
  return Move(source, target, progress, {});
}

bool MoveFileNoReplaceWithCopyFault(std::string_view source, std::string_view target,
                                    const CopyFault& fault, const MoveProgress& progress) {
  return Move(source, target, progress, fault);
}

}  // namespace platform
