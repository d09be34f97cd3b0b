/*
 * Finds the user's base folders, opens one private folder inside them and reads, opens or replaces
 * files there. PrivateFolder::Open turns a path into a folder descriptor, and the file methods
 * then reach their files relative to it through the *at calls. Folder, opened file and file about
 * to be replaced go through the same check, Judge. Results travel in the caller's PrivateRefusal,
 * reset at the start of each call, where a system failure carries its errno.
 */
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/CodePage.h"

namespace platform {

namespace {

constexpr char kFolderName[] = "sortelka";
constexpr std::size_t kReadChunk = 65536;
constexpr int kTempAttempts = 100;

PrivateRefusal Refused(PrivateRefusal::Kind kind, int error = 0) {
  return {kind, error};
}
// Reads errno, so it must be called right after the failed call, before a close or another system
// call can change it.
PrivateRefusal SystemRefusal() {
  return Refused(PrivateRefusal::kSystem, errno);
}

// What the program demands of its own folder or file, judged on what the
// kernel says of the object itself (an open descriptor or an lstat).
PrivateRefusal Judge(const struct stat& st, bool folder) {
  // Asked before the type test, which would otherwise report a link as kNotRegular.
  if (S_ISLNK(st.st_mode)) return Refused(PrivateRefusal::kLink);
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
    return Refused(PrivateRefusal::kNotRegular);
  if (st.st_uid != ::geteuid()) return Refused(PrivateRefusal::kOtherOwner);
  // Only write bits count: mode 0644 passes, 0664 is refused for its group bit.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return Refused(PrivateRefusal::kWritableByOthers);
  return {};
}

// Why an open with O_NOFOLLOW failed: a link there says so plainly, where
// the kernel says ELOOP or ENOTDIR.
PrivateRefusal WhyOpenFailed(int folderFd, const char* name, bool folder) {
  // Kept aside because the fstatat below may overwrite it, and the caller needs the reason of the
  // open.
  const int err = errno;
  struct stat st;
  if (err != ENOENT && ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    const PrivateRefusal judged = Judge(st, folder);
    if (judged) return judged;
  }
  return Refused(PrivateRefusal::kSystem, err);
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", so going up repeatedly ends at "/"
// or ".".
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The levels above the private folder are the user's ordinary folders
// (links allowed); the missing ones are made private all the same.
bool MakeLevels(const std::string& folder) {
  struct stat st;
  // The comma expression sets errno for the caller's SystemRefusal, since a stat that succeeded
  // leaves no reason behind.
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
  if (errno != ENOENT) return false;
  const std::string parent = ParentOf(folder);
  if (parent != folder && !MakeLevels(parent)) return false;
  // EEXIST counts as done: something appeared there after the stat, and the next mkdir or open
  // finds out whether it is usable.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// A write may take only part of the data or be interrupted by a signal, so it goes on with the
// rest until nothing is left.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A folder flush that the file system does not support is no failure.
bool FlushFolder(int fd) {
  return ::fsync(fd) == 0 || errno == EINVAL;
}

// Gives a hidden name such as ".state.k3x9q0ab" for "state". The letter count leaves out the
// array's closing zero, which would cut the name short.
std::string TempName(std::string_view name) {
  static std::mt19937 random{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string temp = "." + std::string(name) + ".";
  for (int i = 0; i < 8; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
  return temp;
}

}  // namespace

std::string PrivateRefusal::Text() const {
  switch (kind) {
    case kNone:
      return {};
    case kOtherOwner:
      return Cp1251FromUtf8("папка или файл принадлежит другому пользователю");
    case kWritableByOthers:
      return Cp1251FromUtf8("доступен для записи другим");
    case kLink:
      return Cp1251FromUtf8("это ссылка");
    case kNotRegular:
      return Cp1251FromUtf8("не обычный файл");
    case kTooLarge:
      return Cp1251FromUtf8("слишком большой");
    case kSystem:
      break;
  }
  // Only kSystem leaves the switch this way, so `error` holds an errno here.
  return Cp1251FromUtf8(std::strerror(error));
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) {
    const passwd* user = ::getpwuid(::getuid());
    // The account entry lies in storage that the C library reuses; returning a std::string copies
    // it out. Without an account entry the result is empty.
    home = user ? user->pw_dir : "";
  }
  return home;
}

std::string PrivateBase(PrivatePlace place) {
  const bool state = place == PrivatePlace::kState;
  const char* xdg = std::getenv(state ? "XDG_STATE_HOME" : "XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  return HomeFolder() + (state ? "/.local/state" : "/.config");
}

// The source gives up its descriptor, so that only one of the two destructors closes it.
PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  // Moving onto itself would otherwise close the descriptor that is to be kept.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

PrivateFolder::~PrivateFolder() {
  if (fd_ >= 0) ::close(fd_);
}

PrivateFolder PrivateFolder::Open(const std::string& base, bool create, PrivateRefusal& refusal) {
  return Open(base, kFolderName, create, refusal);
}

PrivateFolder PrivateFolder::Open(const std::string& base, std::string_view name, bool create,
                                  PrivateRefusal& refusal) {
  refusal = {};
  PrivateFolder result;
  const std::string folder(name);
  // A zero byte would end the path early at c_str(), so the kernel would see another name than the
  // caller gave. The explicit length 2 puts that zero into the searched set beside the slash.
  if (base.find('\0') != std::string::npos || base.empty() || folder.empty() ||
      folder.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    refusal = Refused(PrivateRefusal::kSystem, EINVAL);
    return result;
  }
  if (create && !MakeLevels(base)) {
    refusal = SystemRefusal();
    return result;
  }
  // Links in `base` are followed here; O_NOFOLLOW applies only to the private folder, opened
  // below.
  const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) {
    refusal = SystemRefusal();
    return result;
  }
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(baseFd, folder.c_str(), flags);
  if (fd < 0 && errno == ENOENT && create) {
    // Another process may have made the folder first; EEXIST then leads to the same open and the
    // same checks.
    if (::mkdirat(baseFd, folder.c_str(), 0700) == 0 || errno == EEXIST)
      fd = ::openat(baseFd, folder.c_str(), flags);
  }
  // Must come before the close of baseFd: it needs both that descriptor and the errno of the
  // failed open.
  if (fd < 0) refusal = WhyOpenFailed(baseFd, folder.c_str(), true);
  ::close(baseFd);
  if (fd < 0) return result;
  struct stat st;
  // Judges the open descriptor rather than the path, so the object checked is the one used
  // afterwards.
  if (::fstat(fd, &st) != 0) {
    refusal = SystemRefusal();
  } else {
    refusal = Judge(st, true);
  }
  if (refusal) {
    ::close(fd);
    return result;
  }
  result.fd_ = fd;
  result.path_ = (base.back() == '/' ? base : base + "/") + folder;
  return result;
}

int PrivateFolder::OpenFile(std::string_view name, int flags, std::size_t cap,
                            PrivateRefusal& refusal) const {
  refusal = {};
  const std::string file(name);
  if (fd_ < 0 || file.empty() || file.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    refusal = Refused(PrivateRefusal::kSystem, fd_ < 0 ? EBADF : EINVAL);
    return -1;
  }
  // O_NONBLOCK: a FIFO or a device placed here must not hold the open; it
  // is refused by the fstat below before anything is read or written.
  const int fd =
      ::openat(fd_, file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    refusal = WhyOpenFailed(fd_, file.c_str(), false);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // The size is looked at only once Judge has accepted the file; one of exactly `cap` bytes
    // still passes.
    refusal = SystemRefusal();
  } else if (!(refusal = Judge(st, false)) && cap != 0 &&
             static_cast<std::uint64_t>(st.st_size) > cap) {
    refusal = Refused(PrivateRefusal::kTooLarge);
  }
  // O_NONBLOCK served only the open; the caller gets a blocking descriptor.
  if (!refusal && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    refusal = SystemRefusal();
  if (refusal) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool PrivateFolder::Read(std::string_view name, std::size_t cap, std::string& data,
                         PrivateRefusal& refusal) const {
  data.clear();
  const int fd = OpenFile(name, O_RDONLY, cap, refusal);
  if (fd < 0) return false;
  // The size was checked at the open, but the file may grow meanwhile: the
  // read stops one byte past the cap.
  char buf[kReadChunk];
  while (data.size() <= cap) {
    // With a cap of 100000 the first read asks for 65536 bytes and the next for at most 34465,
    // which makes 100001. That one extra byte tells a file that is too large from one that just
    // fits.
    const std::size_t want = std::min(sizeof buf, cap + 1 - data.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      refusal = SystemRefusal();
      break;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!refusal && data.size() > cap) refusal = Refused(PrivateRefusal::kTooLarge);
  // A caller never gets part of a file: after a failure `data` is empty.
  if (refusal) data.clear();
  return !refusal;
}

bool PrivateFolder::WriteAtomically(std::string_view name, std::string_view data,
                                    PrivateRefusal& refusal) const {
  refusal = {};
  const std::string file(name);
  if (fd_ < 0 || file.empty() || file.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    refusal = Refused(PrivateRefusal::kSystem, fd_ < 0 ? EBADF : EINVAL);
    return false;
  }
  struct stat st;
  // Looks at the name itself without following a link. A missing file is fine, as there is nothing
  // to replace.
  if (::fstatat(fd_, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    refusal = Judge(st, false);
  } else if (errno != ENOENT) {
    refusal = SystemRefusal();
  }
  if (refusal) return false;

  std::string temp;
  int fd = -1;
  for (int i = 0; i < kTempAttempts && fd < 0; ++i) {
    temp = TempName(file);
    // O_EXCL makes sure the file is new, and only a name already taken is worth another try. It
    // lies in the target's folder because a rename cannot cross file systems.
    fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    refusal = SystemRefusal();
    return false;
  }
  // The data is flushed before the rename, or a crash could leave the final name on a file whose
  // contents never reached the disk.
  bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  // Saved before close and unlinkat can change errno; it has a meaning only when `ok` is false.
  int err = errno;
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && ::renameat(fd_, temp.c_str(), fd_, file.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlinkat(fd_, temp.c_str(), 0);
    refusal = Refused(PrivateRefusal::kSystem, err);
    return false;
  }
  // The rename is a change to the folder, so it outlasts a crash only once the folder is flushed
  // as well.
  if (!FlushFolder(fd_)) refusal = SystemRefusal();
  return !refusal;
}

}  // namespace platform
