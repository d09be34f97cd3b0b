#include "platform/FileMove.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Hidden names of ours have a fixed length (the real names are in the
// journal), so every name the file system accepts can be moved:
//   .sortelka-p<token>   a copy being written
//   .sortelka-s<token>   the source taken away to be removed
//   .sortelka-t<token>   the target taken away to be removed
constexpr std::string_view kOurPrefix = ".sortelka-";
constexpr size_t kTokenLength = 16;

std::string NewToken() {
  static std::atomic<std::uint64_t> serial{0};
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) bits = 0;
  bits ^= (static_cast<std::uint64_t>(::getpid()) << 32) ^ serial.fetch_add(1);
  char text[kTokenLength + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// What one move may use, and whom it tells before it does.
struct Plan {
  const MoveNames& names;
  const MoveWatch& watch;

  // Before the first hidden name is made.
  bool MayHide() const {
    if (!watch.mayUseHiddenNames || watch.mayUseHiddenNames()) return true;
    errno = ENOLCK;
    return false;
  }
  bool Placing(const struct stat& st, bool placeholder) const {
    if (!watch.placing) return true;
    return watch.placing({static_cast<std::uint64_t>(st.st_dev),
                          static_cast<std::uint64_t>(st.st_ino)},
                         placeholder);
  }
};

thread_local std::vector<StrandedFile> stranded;
#ifdef SORTELKA_TEST_SEAMS
// The test build's seams (tests/platform/CMakeLists.txt builds it); the
// program's build has neither.
ClaimHook claimHook;
thread_local const CopyFault* copyFault = nullptr;
#endif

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

// Gives a file a hidden name of this move in its folder. Where the flag is
// refused a plain rename is as safe once the name is seen free: no one else
// uses this move's random name.
bool RenameToFreshName(int dir, const char* name, const std::string& fresh) {
  if (::renameat2(dir, name, dir, fresh.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (!NoRenameFlag(errno)) return false;
  struct stat st;
  if (::fstatat(dir, fresh.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;  // a file stranded earlier in this move keeps the name
    return false;
  }
  return ::renameat(dir, name, dir, fresh.c_str()) == 0;
}

enum class Removal {
  kRemoved,
  kNotOurs,   // another file held the name: it is back under it, untouched
  kFailed,    // errno; nothing changed (ENOENT: the name was gone)
  kStranded,  // another file held the name and stays under a hidden one
};

bool RenameNoReplace(const Plan& plan, const Folder& from, const std::string& fromName,
                     const Folder& to, const std::string& toName);

// Removes `name` only while it is the file `mine`. The name is first taken
// away under the hidden name `claim`, so a file renamed onto it meanwhile is
// never hit: such a file is put back. Keeps errno unless it fails.
Removal RemoveIfStill(const Plan& plan, const Folder& folder, const std::string& name,
                      const std::string& claim, const struct stat& mine) {
  if (!RenameToFreshName(folder.fd, name.c_str(), claim)) return Removal::kFailed;
#ifdef SORTELKA_TEST_SEAMS
  if (claimHook) claimHook(folder.path, name);
#endif
  struct stat claimed;
  const bool ours = ::fstatat(folder.fd, claim.c_str(), &claimed, AT_SYMLINK_NOFOLLOW) == 0 &&
                    StillTheFile(claimed, mine);
  if (ours && ::unlinkat(folder.fd, claim.c_str(), 0) == 0) return Removal::kRemoved;
  const int err = errno;
  if (!RenameNoReplace(plan, folder, claim, folder, name)) {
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

// A hidden file of this move, made empty, removed again unless kept.
class OwnedHiddenFile {
 public:
  OwnedHiddenFile(int dir, std::string name) : dir_(dir), name_(std::move(name)) {
    fd_ = Fd(::openat(dir, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    made_ = bool(fd_);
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
    fd_.Close();  // first: FUSE shows a removed file that is still open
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
// The placeholder's device and inode are told (to the journal) before the
// rename, so that only that file is ever taken for it. From its creation to
// the rename another program's plain rename onto the name, or a writer that
// opens it without O_EXCL, is lost: this file system has no way to close
// that window.
bool RenameOverPlaceholder(const Plan& plan, const Folder& from, const std::string& fromName,
                           const Folder& to, const std::string& toName) {
  Fd placeholder(::openat(to.fd, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!placeholder) return false;  // EEXIST: the target exists
  struct stat mine;
  if (::fstat(placeholder.get(), &mine) != 0 || !plan.Placing(mine, true)) {
    const int err = errno;
    placeholder.Close();
    RemoveIfStill(plan, to, toName, plan.names.claimTarget, mine);
    errno = err;
    return false;
  }
  // Closed right before the rename: FUSE keeps a replaced or removed file
  // that is still open under a hidden name, visible to others.
  placeholder.Close();
  if (::renameat(from.fd, fromName.c_str(), to.fd, toName.c_str()) == 0) return true;
  const int err = errno;
  RemoveIfStill(plan, to, toName, plan.names.claimTarget, mine);
  errno = err;
  return false;
}

// Within one file system: a second name, then the first one removed if it
// is still the file linked. Had another file taken the first name between,
// the file linked is moved all the same and the other stays.
bool LinkThenRemove(const Plan& plan, const Folder& from, const std::string& fromName,
                    const Folder& to, const std::string& toName) {
  if (::linkat(from.fd, fromName.c_str(), to.fd, toName.c_str(), 0) != 0) return false;
  struct stat linked;
  if (::fstatat(to.fd, toName.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (fromName.starts_with(kOurPrefix)) {
    // Our own hidden name: no one else renames onto it.
    if (::unlinkat(from.fd, fromName.c_str(), 0) == 0) return true;
  } else {
    if (NameIsOff(RemoveIfStill(plan, from, fromName, plan.names.claimSource, linked)))
      return true;
  }
  const int err = errno;
  RemoveIfStill(plan, to, toName, plan.names.claimTarget, linked);
  errno = err;
  return false;
}

// Renames within one file system without replacing; EXDEV across them.
bool RenameNoReplace(const Plan& plan, const Folder& from, const std::string& fromName,
                     const Folder& to, const std::string& toName) {
  if (::renameat2(from.fd, fromName.c_str(), to.fd, toName.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (!NoRenameFlag(errno)) return false;
  // The file system refuses the flag (exFAT through FUSE, for one).
  if (!plan.MayHide()) return false;
  if (LinkThenRemove(plan, from, fromName, to, toName)) return true;
  if (!NoHardLinks(errno)) return false;
  return RenameOverPlaceholder(plan, from, fromName, to, toName);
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

bool CopyContents(int in, int out, std::uint64_t total, const MoveProgress& progress) {
  ChunkCopier copier(in, out);
  WriteBehind disk(out);
  std::uint64_t copied = 0;
  for (;;) {
#ifdef SORTELKA_TEST_SEAMS
    if (copyFault && *copyFault) {
      if (const int err = (*copyFault)(copied)) {
        errno = err;
        return false;
      }
    }
#endif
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
  TempFile(const Plan& plan, const Folder& folder) : plan_(plan), folder_(folder) {}
  TempFile(const TempFile&) = delete;

  int fd() const { return hidden_ ? hidden_->fd() : fd_.get(); }

  bool Create() {
    fd_ = Fd(::openat(folder_.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_) return true;
    // EISDIR: a kernel that predates O_TMPFILE.
    if (errno != EOPNOTSUPP && errno != EISDIR) return false;
    hidden_.emplace(folder_.fd, plan_.names.part);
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
    if (!RenameNoReplace(plan_, folder_, hidden_->name(), folder_, name)) return false;
    hidden_->Keep();
    return true;
  }

 private:
  const Plan& plan_;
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
bool RemoveSource(const Plan& plan, const std::string& from, const struct stat& copied) {
  const PathParts source = SplitPath(from);
  Fd dir(::open(source.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  return NameIsOff(
      RemoveIfStill(plan, {dir.get(), source.folder}, source.name, plan.names.claimSource, copied));
}

bool MoveAcross(const Plan& plan, const std::string& from, const std::string& to,
                const MoveProgress& progress) {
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
  if (!plan.MayHide()) return false;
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

  TempFile copy(plan, targetFolder);
  if (!copy.Create()) return false;
  if (!CopyContents(in.get(), copy.fd(), static_cast<std::uint64_t>(st.st_size), progress)) {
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
  if (!plan.Placing(copied, false) || !copy.Place(target.name)) return false;
  in.Close();  // first, as with the placeholder
  // The copy holds the final name now; any failure takes it back.
  if (SyncFolder(dir.get()) && RemoveSource(plan, from, removed)) return true;
  const int err = errno;
  RemoveIfStill(plan, targetFolder, target.name, plan.names.claimTarget, copied);
  errno = err;
  return false;
}

// Renames within one file system; EXDEV across them.
bool RenameWithin(const Plan& plan, const std::string& from, const std::string& to) {
  const PathParts source = SplitPath(from);
  const PathParts target = SplitPath(to);
  Fd fromDir(::open(source.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  Fd toDir(::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fromDir || !toDir) return false;
  if (target.name.empty()) {
    errno = ENOENT;
    return false;
  }
  return RenameNoReplace(plan, {fromDir.get(), source.folder}, source.name,
                         {toDir.get(), target.folder}, target.name);
}

bool Move(std::string_view source, std::string_view target, const MoveProgress& progress,
          const MoveNames& names, const MoveWatch& watch) {
  const Plan plan{names, watch};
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
  if (RenameWithin(plan, *from, *to)) return true;
  if (errno != EXDEV) return false;
  return MoveAcross(plan, *from, *to, progress);
}


bool Matches(const struct stat& st, const Inode& id) {
  return static_cast<std::uint64_t>(st.st_dev) == id.device &&
         static_cast<std::uint64_t>(st.st_ino) == id.inode;
}

bool IsAnyOf(const struct stat& st, const std::vector<Inode>& ids) {
  for (const Inode& id : ids)
    if (Matches(st, id)) return true;
  return false;
}

struct Named {
  bool exists = false;
  struct stat st {};
};

Named Look(int dir, const std::string& name) {
  Named n;
  n.exists = ::fstatat(dir, name.c_str(), &n.st, AT_SYMLINK_NOFOLLOW) == 0;
  return n;
}

// Puts a file this move had taken away back under its name, never
// replacing; where the name is taken it stays hidden and is reported.
void PutBack(const Plan& plan, const Folder& folder, const std::string& hidden,
             const std::string& name, std::vector<std::string>& unproven) {
  if (!RenameNoReplace(plan, folder, hidden, folder, name))
    unproven.push_back(folder.path + kSeparator + hidden);
}

}  // namespace

SettledMove SettleKilledMove(const KilledMove& move) {
  SettledMove out;
  const auto from = NativePath(move.source);
  const auto to = NativePath(move.target);
  if (!from || !to) return out;
  const PathParts source = SplitPath(*from), target = SplitPath(*to);
  Fd fromDir(::open(source.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  Fd toDir(::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fromDir || !toDir) {
    out.unproven.push_back(move.source);
    return out;
  }
  if (*from == *to) {
    out.where = SettledMove::Where::kSource;  // refused as it began: the target was there
    return out;
  }
  const MoveWatch none;
  const Plan plan{move.names, none};
  const Folder a{fromDir.get(), SplitPath(std::string(move.source)).folder};
  const Folder b{toDir.get(), SplitPath(std::string(move.target)).folder};
  const std::string& sName = source.name;
  const std::string& tName = target.name;

  // The file itself: moved within the file system it keeps its inode; a
  // copy across them is the inode told before it took the target name.
  std::vector<Inode> file = move.copies;
  file.push_back(move.before);
  const auto isFile = [&](const Named& n) { return n.exists && IsAnyOf(n.st, file); };
  const auto isSource = [&](const Named& n) { return n.exists && Matches(n.st, move.before); };
  const auto isPlaceholder = [&](const Named& n) {
    return n.exists && S_ISREG(n.st.st_mode) && n.st.st_size == 0 &&
           IsAnyOf(n.st, move.placeholders) && !Matches(n.st, move.before);
  };

  // A partial copy never holds a final name: by its name, it is this move's.
  if (const Named part = Look(b.fd, move.names.part); part.exists && S_ISREG(part.st.st_mode))
    ::unlinkat(b.fd, move.names.part.c_str(), 0);

  Named t = Look(b.fd, tName);
  Named claimT = Look(b.fd, move.names.claimTarget);
  const Named s = Look(a.fd, sName);
  const Named claimS = Look(a.fd, move.names.claimSource);
  const bool sourceThere = isSource(s) || isSource(claimS);

  // The target taken away on a failure: a placeholder or a second link of
  // the file goes; a copy goes while the source is still whole; anything
  // else goes back under the target name.
  if (claimT.exists) {
    const bool redundant = isPlaceholder(claimT) ||
                           (Matches(claimT.st, move.before) && claimT.st.st_nlink > 1) ||
                           (isFile(claimT) && sourceThere);
    if (redundant)
      ::unlinkat(b.fd, move.names.claimTarget.c_str(), 0);
    else
      PutBack(plan, b, move.names.claimTarget, tName, out.unproven);
    t = Look(b.fd, tName);
  }

  if (isPlaceholder(t)) {
    RemoveIfStill(plan, b, tName, move.names.claimTarget, t.st);
    t = Look(b.fd, tName);
  }

  if (isFile(t)) {
    // The file holds the target name: the move is finished, never undone.
    if (isSource(s) && !SameFile(s.st, t.st)) {
      RemoveIfStill(plan, a, sName, move.names.claimSource, s.st);
    } else if (isSource(s) && s.st.st_nlink > 1) {
      ::unlinkat(a.fd, sName.c_str(), 0);  // a second link of the same file
    }
    const Named left = Look(a.fd, move.names.claimSource);
    if (left.exists) {
      if (isSource(left))
        ::unlinkat(a.fd, move.names.claimSource.c_str(), 0);
      else
        PutBack(plan, a, move.names.claimSource, sName, out.unproven);
    }
    out.where = SettledMove::Where::kTarget;
    return out;
  }

  // Not moved: what was taken from the source goes back.
  if (claimS.exists) PutBack(plan, a, move.names.claimSource, sName, out.unproven);
  // An empty file under the target name may be a placeholder made but not
  // yet told, or one FUSE has since given another number: never removed.
  if (t.exists && S_ISREG(t.st.st_mode) && t.st.st_size == 0) out.unproven.push_back(move.target);
  out.where = isSource(Look(a.fd, sName)) ? SettledMove::Where::kSource : SettledMove::Where::kUnknown;
  if (out.where == SettledMove::Where::kUnknown) out.unproven.push_back(move.source);
  return out;
}

std::vector<StrandedFile> TakeStrandedFiles() { return std::exchange(stranded, {}); }

#ifdef SORTELKA_TEST_SEAMS
void SetClaimHookForTests(ClaimHook hook) { claimHook = std::move(hook); }
#endif

MoveNames NewMoveNames() {
  const std::string token = NewToken();
  const std::string head(kOurPrefix);
  return {head + 'p' + token, head + 's' + token, head + 't' + token};
}

bool IsLegacyHiddenName(std::string_view name) {
  // .sortelka-<kind>-<16 hex>[-<name>] of the scheme before the journal
  return name.starts_with(kOurPrefix) && name.size() >= kOurPrefix.size() + 2 + kTokenLength &&
         name[kOurPrefix.size() + 1] == '-';
}

std::string SettleLegacyLeftover(std::string_view folder, std::string_view name) {
  const std::string path = std::string(folder) + (folder.ends_with(kSeparator) ? "" : "/") +
                           std::string(name);
  // .sortelka-c-<token>-<name>: the only kind that carries what to put back.
  const size_t head = kOurPrefix.size() + 2 + kTokenLength;
  const bool claim = IsLegacyHiddenName(name) && name[kOurPrefix.size()] == 'c' &&
                     name.size() > head + 1 && name[head] == '-';
  const auto native = NativePath(folder);
  if (!claim || !native) return path;
  Fd dir(::open(native->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::string hidden(name);
  Fd file(dir ? ::openat(dir.get(), hidden.c_str(),
                         O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)
              : -1);
  if (!file || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return path;
  const MoveNames names = NewMoveNames();
  const MoveWatch none;
  const Folder at{dir.get(), std::string(folder)};
  return RenameNoReplace({names, none}, at, hidden, at, hidden.substr(head + 1)) ? std::string()
                                                                                   : path;
}

bool MoveFileNoReplace(std::string_view source, std::string_view target,
                       const MoveProgress& progress) {
  return Move(source, target, progress, NewMoveNames(), {});
}

bool MoveFileWatched(std::string_view source, std::string_view target,
                     const MoveProgress& progress, const MoveNames& names,
                     const MoveWatch& watch) {
  return Move(source, target, progress, names, watch);
}

#ifdef SORTELKA_TEST_SEAMS
bool MoveFileNoReplaceWithCopyFault(std::string_view source, std::string_view target,
                                    const CopyFault& fault, const MoveProgress& progress) {
  copyFault = &fault;
  struct Reset {
    ~Reset() { copyFault = nullptr; }
  } reset;
  return Move(source, target, progress, NewMoveNames(), {});
}
#endif

}  // namespace platform
