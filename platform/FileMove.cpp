#include "platform/FileMove.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "platform/FileSystem.h"
#include "platform/WriteBehind.h"

namespace platform {
namespace {

// Large enough for full speed, small enough for a lively progress report.
constexpr size_t kChunk = size_t{4} << 20;
// read and write through a buffer that stays in the processor's cache beat
// sendfile of whole chunks between two file systems (measured: ext4 to tmpfs
// and back, cold and warm).
constexpr size_t kBuffer = size_t{128} << 10;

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

// The file we copied or made, and not one that took its name since.
bool StillTheFile(const struct stat& now, const struct stat& mine) {
  return SameFile(now, mine) && now.st_size == mine.st_size &&
         now.st_mtim.tv_sec == mine.st_mtim.tv_sec && now.st_mtim.tv_nsec == mine.st_mtim.tv_nsec;
}

// A folder as a descriptor for the calls and as a path for reports.
struct Folder {
  int fd;
  const std::string& path;
};

// Hidden names of ours, each owned by a lock that its moving process holds
// (the kernel drops it with the process, so a reused pid cannot fool it):
//   .sortelka-p-<token>           a copy being written
//   .sortelka-c-<token>-<name>    a file taken from `name` to be removed
//   .sortelka-h-<token>-<name>    `name` is held by an empty placeholder
constexpr std::string_view kOurPrefix = ".sortelka-";
constexpr size_t kTokenLength = 16;
constexpr char kPart = 'p', kClaim = 'c', kHold = 'h';

std::string NewToken() {
  static std::atomic<std::uint64_t> serial{0};
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) bits = 0;
  bits ^= (static_cast<std::uint64_t>(::getpid()) << 32) ^ serial.fetch_add(1);
  char text[kTokenLength + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// Empty when `name` is too long to be carried in a hidden name.
std::string HiddenName(char kind, std::string_view name = {}) {
  std::string hidden = std::string(kOurPrefix) + kind + '-' + NewToken();
  if (!name.empty()) hidden += '-' + std::string(name);
  if (hidden.size() > NAME_MAX) return {};
  return hidden;
}

struct HiddenParts {
  char kind = 0;
  std::string name;  // the name carried, for a claim or a hold
};

std::optional<HiddenParts> ParseHiddenName(std::string_view hidden) {
  const size_t head = kOurPrefix.size() + 2 + kTokenLength;
  if (!hidden.starts_with(kOurPrefix) || hidden.size() < head ||
      hidden[kOurPrefix.size() + 1] != '-')
    return std::nullopt;
  HiddenParts parts{hidden[kOurPrefix.size()], {}};
  if (parts.kind == kPart) return hidden.size() == head ? std::optional(parts) : std::nullopt;
  if (hidden.size() < head + 2 || hidden[head] != '-') return std::nullopt;
  parts.name = hidden.substr(head + 1);
  if (parts.kind != kClaim && parts.kind != kHold) return std::nullopt;
  return parts;
}

// Marks a file as in use by this process until `fd` is closed.
void HoldOwnership(int fd, int how) {
  if (fd >= 0 && ::flock(fd, how | LOCK_NB) != 0) {
    // another program locks it: then no cleaner takes it either
  }
}

// Opens a hidden file of ours when the process that made it is gone.
Fd OpenOrphan(int dir, const char* name, struct stat& st) {
  const int err = errno;
  Fd fd(::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (fd && (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &st) != 0 ||
             !S_ISREG(st.st_mode)))
    fd.Close();
  errno = err;
  return fd;
}

thread_local std::vector<StrandedFile> stranded;
ClaimHook claimHook;

void ReportStranded(const Folder& folder, const std::string& hidden, const std::string& name) {
  const int err = errno;
  stranded.push_back({folder.path + '/' + name, folder.path + '/' + hidden});
  DebugLog("move", Utf8FromCp1251(folder.path + '/' + name + " stays as " + hidden) +
                       ": putting it back failed: " + std::strerror(err));
  errno = err;
}

bool NoHardLinks(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS;
}

bool NoRenameFlag(int err) {
  return err == EINVAL || err == ENOSYS;
}

// Gives a file a fresh hidden name of ours in its folder. Where the flag is
// refused a plain rename is as safe: no one else uses a fresh random name.
bool RenameToFreshName(int dir, const char* name, const std::string& fresh) {
  if (fresh.empty()) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (::renameat2(dir, name, dir, fresh.c_str(), RENAME_NOREPLACE) == 0) return true;
  return NoRenameFlag(errno) && ::renameat(dir, name, dir, fresh.c_str()) == 0;
}

enum class Removal {
  kRemoved,
  kNotOurs,   // another file held the name: it is back under it, untouched
  kFailed,    // errno; nothing changed (ENOENT: the name was gone)
  kStranded,  // another file held the name and stays under a hidden one
};

bool RenameNoReplace(const Folder& from, const std::string& fromName, const Folder& to,
                     const std::string& toName);

// Removes `name` only while it is the file `mine`. The name is first taken
// away under a hidden one, so a file renamed onto it meanwhile is never hit:
// such a file is put back. Keeps errno unless it fails.
Removal RemoveIfStill(const Folder& folder, const std::string& name, const struct stat& mine) {
  Fd owned(::openat(folder.fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened;
  if (owned && ::fstat(owned.get(), &opened) == 0 && SameFile(opened, mine)) {
    HoldOwnership(owned.get(), LOCK_SH);
  } else {
    owned.Close();  // not ours: a cleaner may put it back
  }
  const std::string claim = HiddenName(kClaim, name);
  if (!RenameToFreshName(folder.fd, name.c_str(), claim)) return Removal::kFailed;
  if (claimHook) claimHook(folder.path, name);
  struct stat claimed;
  const bool ours = ::fstatat(folder.fd, claim.c_str(), &claimed, AT_SYMLINK_NOFOLLOW) == 0 &&
                    StillTheFile(claimed, mine);
  owned.Close();  // first: FUSE shows a removed file that is still open
  if (ours && ::unlinkat(folder.fd, claim.c_str(), 0) == 0) return Removal::kRemoved;
  const int err = errno;
  if (!RenameNoReplace(folder, claim, folder, name)) {
    ReportStranded(folder, claim, name);
    return Removal::kStranded;
  }
  errno = err;
  return ours ? Removal::kFailed : Removal::kNotOurs;
}

// Whether the file moved is off its old name: removed, or the name was
// found holding another file, or was gone (the copy is all there is then).
bool NameIsOff(Removal removal) {
  return removal != Removal::kFailed || errno == ENOENT;
}

// The hold names the placeholder's identity, for a cleaner after a kill.
bool RecordPlaceholder(int hold, const struct stat& st) {
  const std::string text = std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' +
                           std::to_string(st.st_mtim.tv_sec) + ' ' +
                           std::to_string(st.st_mtim.tv_nsec) + '\n';
  return ::pwrite(hold, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// Only its device and inode are compared later: exFAT through FUSE may give
// a file's time finer while it is open than after.
std::optional<struct stat> RecordedPlaceholder(int hold) {
  char text[128] = {};
  if (::pread(hold, text, sizeof text - 1, 0) <= 0) return std::nullopt;
  unsigned long long dev, ino;
  long long sec, nsec;
  if (std::sscanf(text, "%llu %llu %lld %lld", &dev, &ino, &sec, &nsec) != 4) return std::nullopt;
  struct stat st {};
  st.st_dev = static_cast<dev_t>(dev);
  st.st_ino = static_cast<ino_t>(ino);
  st.st_mtim = {static_cast<time_t>(sec), static_cast<long>(nsec)};
  return st;
}

// A hidden file of ours made empty and locked, removed again unless kept.
class OwnedHiddenFile {
 public:
  OwnedHiddenFile(int dir, char kind, std::string_view name = {}) : dir_(dir) {
    name_ = HiddenName(kind, name);
    if (name_.empty()) {
      errno = ENAMETOOLONG;
      return;
    }
    fd_ = Fd(::openat(dir, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    made_ = bool(fd_);
    HoldOwnership(fd_.get(), LOCK_EX);
  }
  OwnedHiddenFile(const OwnedHiddenFile&) = delete;
  ~OwnedHiddenFile() { Remove(); }

  explicit operator bool() const { return bool(fd_); }
  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  void Close() { fd_.Close(); }
  void Keep() { kept_ = true; }

 private:
  void Remove() {
    const int err = errno;
    fd_.Close();  // first, as with the placeholder
    if (made_ && !kept_) ::unlinkat(dir_, name_.c_str(), 0);
    errno = err;
  }

  int dir_;
  Fd fd_;
  std::string name_;
  bool made_ = false;
  bool kept_ = false;
};

// An empty file of ours holds the target name, so no one else can take it,
// and the source is renamed over it. Only our placeholder is ever replaced.
// Between its close and the rename another program's plain rename (or a
// writer that opens without O_EXCL) onto the name is lost: this file system
// has no way to close that window.
bool RenameOverPlaceholder(const Folder& from, const std::string& fromName, const Folder& to,
                           const std::string& toName) {
  OwnedHiddenFile hold(to.fd, kHold, toName);
  if (!hold) return false;
  Fd placeholder(::openat(to.fd, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!placeholder) return false;  // EEXIST: the target exists
  struct stat mine;
  if (::fstat(placeholder.get(), &mine) != 0 || !RecordPlaceholder(hold.fd(), mine)) {
    placeholder.Close();
    RemoveIfStill(to, toName, mine);
    return false;
  }
  // Closed right before the rename: FUSE keeps a replaced or removed file
  // that is still open under a hidden name, visible to others.
  placeholder.Close();
  if (::renameat(from.fd, fromName.c_str(), to.fd, toName.c_str()) == 0) return true;
  const int err = errno;
  RemoveIfStill(to, toName, mine);
  errno = err;
  return false;
}

// Within one file system: a second name, then the first one removed if it
// is still the file linked. Had another file taken the first name between,
// the file linked is moved all the same and the other stays.
bool LinkThenRemove(const Folder& from, const std::string& fromName, const Folder& to,
                    const std::string& toName) {
  if (::linkat(from.fd, fromName.c_str(), to.fd, toName.c_str(), 0) != 0) return false;
  struct stat linked;
  if (::fstatat(to.fd, toName.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (fromName.starts_with(kOurPrefix)) {
    // Our own hidden name: no one else renames onto it.
    if (::unlinkat(from.fd, fromName.c_str(), 0) == 0) return true;
  } else {
    if (NameIsOff(RemoveIfStill(from, fromName, linked))) return true;
  }
  const int err = errno;
  RemoveIfStill(to, toName, linked);
  errno = err;
  return false;
}

// Renames within one file system without replacing; EXDEV across them.
bool RenameNoReplace(const Folder& from, const std::string& fromName, const Folder& to,
                     const std::string& toName) {
  if (::renameat2(from.fd, fromName.c_str(), to.fd, toName.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (!NoRenameFlag(errno)) return false;
  // The file system refuses the flag (exFAT through FUSE, for one).
  if (LinkThenRemove(from, fromName, to, toName)) return true;
  if (!NoHardLinks(errno)) return false;
  return RenameOverPlaceholder(from, fromName, to, toName);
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

// Copies a file's contents one chunk at a time: in the kernel where it can
// (within one file system, or between two of a kind that copies itself),
// else through a buffer.
class ChunkCopier {
 public:
  ChunkCopier(int in, int out) : in_(in), out_(out) {}

  // The bytes copied, 0 at the end of the source, -1 with errno.
  ssize_t Next() {
    while (inKernel_) {
      const ssize_t n = ::copy_file_range(in_, nullptr, out_, nullptr, kChunk, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (!Unsupported(errno)) return -1;
      inKernel_ = false;
    }
    ssize_t chunk = 0;
    while (chunk < static_cast<ssize_t>(kChunk)) {
      const ssize_t n = ReadWrite();
      if (n < 0) return -1;
      if (n == 0) break;
      chunk += n;
    }
    return chunk;
  }

 private:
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
  bool inKernel_ = true;
  std::vector<char> buffer_;
};

bool CopyContents(int in, int out, std::uint64_t total, const MoveProgress& progress,
                  const CopyFault& fault) {
  ChunkCopier copier(in, out);
  WriteBehind disk(out);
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
    if (!disk.Written(copied)) return false;
    if (progress) progress(copied, total);
  }
  if (!disk.Finish()) return false;
  if (copied != total) {
    errno = EBUSY;  // written to while we copied: the copy would not be the file
    return false;
  }
  return true;
}

// The copy in the target folder: an unnamed file where the file system has
// them, else one under a hidden name of ours. Gone again unless placed.
class TempFile {
 public:
  explicit TempFile(const Folder& folder) : folder_(folder) {}
  TempFile(const TempFile&) = delete;

  int fd() const { return hidden_ ? hidden_->fd() : fd_.get(); }

  bool Create() {
    fd_ = Fd(::openat(folder_.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_) return true;
    // EISDIR: a kernel that predates O_TMPFILE.
    if (errno != EOPNOTSUPP && errno != EISDIR) return false;
    hidden_.emplace(folder_.fd, kPart);
    return bool(*hidden_);
  }

  // Gives the copy its final name, never replacing a file that holds it.
  bool Place(const std::string& name) {
    if (!hidden_) {
      // AT_EMPTY_PATH would need a privilege; the /proc link does not.
      const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
      if (::linkat(AT_FDCWD, self.c_str(), folder_.fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
      return errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0 &&
             ::linkat(fd_.get(), "", folder_.fd, name.c_str(), AT_EMPTY_PATH) == 0;
    }
    hidden_->Close();  // flushed already; closed as with the placeholder
    if (!RenameNoReplace(folder_, hidden_->name(), folder_, name)) return false;
    hidden_->Keep();
    return true;
  }

 private:
  const Folder& folder_;
  Fd fd_;
  std::optional<OwnedHiddenFile> hidden_;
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

// Removes the source once its copy is in place. Another file that took the
// source's name meanwhile is left alone, and the copy stays: it may be the
// only one of the data now. False only when the source may not be removed.
bool RemoveSource(const std::string& from, const struct stat& copied) {
  const PathParts source = SplitPath(from);
  Fd dir(::open(source.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  return NameIsOff(RemoveIfStill({dir.get(), source.folder}, source.name, copied));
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
  if (HiddenName(kClaim, source.name).empty()) {
    errno = ENAMETOOLONG;  // it could not be taken away safely at the end
    return false;
  }
  struct stat named;
  if (::lstat(from.c_str(), &named) != 0) return false;
  Fd in = OpenRegularSource(from, st);
  if (!in) return false;
  // A link is moved as the file it names, and the link itself removed.
  const struct stat& removed = S_ISLNK(named.st_mode) ? named : st;
  // A folder we may write but not read is linked into without a flush of
  // its entries.
  Fd dir(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir && errno == EACCES)
    dir = Fd(::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  const Folder targetFolder{dir.get(), target.folder};

  TempFile copy(targetFolder);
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
  if (!copy.Place(target.name)) return false;
  in.Close();  // first, as with the placeholder
  // The copy holds the final name now; any failure takes it back.
  if (SyncFolder(dir.get()) && RemoveSource(from, removed)) return true;
  const int err = errno;
  RemoveIfStill(targetFolder, target.name, copied);
  errno = err;
  return false;
}

// Renames within one file system; EXDEV across them.
bool RenameWithin(const std::string& from, const std::string& to) {
  const PathParts source = SplitPath(from);
  const PathParts target = SplitPath(to);
  Fd fromDir(::open(source.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  Fd toDir(::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fromDir || !toDir) return false;
  if (target.name.empty()) {
    errno = ENOENT;
    return false;
  }
  return RenameNoReplace({fromDir.get(), source.folder}, source.name, {toDir.get(), target.folder},
                         target.name);
}

// Whether `named`, under the name a hold of a killed move names, is the
// placeholder that move made: the file written down, or, where that is not
// known (killed before writing it down; FUSE may give a file another inode
// number once the kernel has forgotten it), the empty file made within
// moments of the hold.
bool IsOurPlaceholder(int hold, const struct stat& holdStat, const struct stat& named) {
  if (!S_ISREG(named.st_mode) || named.st_size != 0 || named.st_dev != holdStat.st_dev)
    return false;
  const auto placeholder = RecordedPlaceholder(hold);
  if (placeholder && SameFile(named, *placeholder)) return true;
  constexpr time_t kMoments = 2;  // FAT keeps times in steps of two seconds
  const time_t made = placeholder ? placeholder->st_mtim.tv_sec : holdStat.st_mtim.tv_sec;
  return named.st_mtim.tv_sec >= made - kMoments && named.st_mtim.tv_sec <= made + kMoments;
}

// What a killed move left in a folder, when its process is gone: a claimed
// file goes back under its name, a partial copy goes, and a placeholder
// goes while it is still the empty file that was made.
void CleanUpLeftover(const Folder& folder, const std::string& hidden, const HiddenParts& parts) {
  struct stat st;
  Fd orphan = OpenOrphan(folder.fd, hidden.c_str(), st);
  if (!orphan) return;
  if (parts.kind == kClaim) {
    orphan.Close();
    if (RenameNoReplace(folder, hidden, folder, parts.name)) return;
    return;  // its name is taken again: left hidden, never removed
  }
  struct stat now;
  if (parts.kind == kHold &&
      ::fstatat(folder.fd, parts.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      IsOurPlaceholder(orphan.get(), st, now)) {
    RemoveIfStill(folder, parts.name, now);
  }
  orphan.Close();
  struct stat named;
  if (::fstatat(folder.fd, hidden.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      StillTheFile(named, st))
    ::unlinkat(folder.fd, hidden.c_str(), 0);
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
  CleanUpAfterKilledMoves(SplitPath(std::string(target)).folder);
  struct stat st;
  if (::lstat(from->c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (RenameWithin(*from, *to)) return true;
  if (errno != EXDEV) return false;
  return MoveAcross(*from, *to, progress, fault);
}

}  // namespace

std::vector<StrandedFile> TakeStrandedFiles() { return std::exchange(stranded, {}); }

void SetClaimHookForTests(ClaimHook hook) { claimHook = std::move(hook); }

void CleanUpAfterKilledMoves(std::string_view folder) {
  const auto native = NativePath(folder);
  if (!native || native->empty()) return;
  const int err = errno;
  Fd dir(::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* listing = dir ? ::fdopendir(::dup(dir.get())) : nullptr;
  if (!listing) {
    errno = err;
    return;
  }
  std::vector<std::pair<std::string, HiddenParts>> leftovers;
  while (const dirent* e = ::readdir(listing)) {
    if (auto parts = ParseHiddenName(e->d_name)) leftovers.emplace_back(e->d_name, *parts);
  }
  ::closedir(listing);
  // Claims first: a claim put back may need a placeholder's name.
  std::stable_partition(leftovers.begin(), leftovers.end(),
                        [](const auto& l) { return l.second.kind == kClaim; });
  for (const auto& [hidden, parts] : leftovers)
    CleanUpLeftover({dir.get(), *native}, hidden, parts);
  errno = err;
}

bool MoveFileNoReplace(std::string_view source, std::string_view target,
                       const MoveProgress& progress) {
  return Move(source, target, progress, {});
}

bool MoveFileNoReplaceWithCopyFault(std::string_view source, std::string_view target,
                                    const CopyFault& fault, const MoveProgress& progress) {
  return Move(source, target, progress, fault);
}

}  // namespace platform
