/*
 * Reads, writes and takes apart settings text made of key=value lines. A write first resolves
 * symbolic links, then fills and flushes a temporary file beside the target and renames it over
 * the target, so that a failure before the rename leaves the old content in place. Only where the
 * folder refuses a new file is an existing target rewritten in place. Failures leave as exceptions
 * that carry the error number and the path.
 */
#include "util/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace {

// The path is the kernel's, so the text shows it as it is.
[[noreturn]] void ThrowFileError(int err, const std::string& path) {
  throw std::system_error(err, std::generic_category(), path);
}

[[noreturn]] void ThrowNotASettingsFile(int err, const std::string& nativePath) {
  throw NotASettingsFile(err, std::generic_category(), nativePath + " (not a settings file)");
}

// A NUL byte would cut the path short and name another file.
const std::string& Native(const std::string& path) {
  if (path.find('\0') != std::string::npos) ThrowFileError(EINVAL, path);
  return path;
}

long PlainWrite(int fd, const char* data, unsigned long size) {
  return ::write(fd, data, size);
}

std::string FolderOf(const std::string& nativePath) {
  const size_t slash = nativePath.rfind('/');
  return slash == std::string::npos ? "./" : nativePath.substr(0, slash + 1);
}

// Follows symbolic links to the file that a write should replace: a regular
// file, or the name a dangling link points at. Anything else is refused.
std::string WriteTarget(std::string path, struct stat& st, bool& exists) {
  // The limit ends a circle of links, which then fails with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) ThrowNotASettingsFile(errno, path);
      exists = false;
      return path;
    }
    if (S_ISREG(st.st_mode)) {
      exists = true;
      return path;
    }
    if (!S_ISLNK(st.st_mode)) ThrowNotASettingsFile(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0) ThrowNotASettingsFile(errno, path);
    link.resize(static_cast<size_t>(n));
    // A relative link counts from the link's own folder: "/a/b" pointing at "c" gives "/a/c".
    path = link[0] == '/' ? link : FolderOf(path) + link;
  }
  ThrowNotASettingsFile(ELOOP, path);
}

// A write may take only part of the data, so the loop goes on from `done`. A result of 0 sets no
// errno and would repeat forever; it is reported as a full disk.
void WriteAll(int fd, std::string_view content, ChunkWriter writeChunk) {
  for (size_t done = 0; done < content.size();) {
    const long n = writeChunk(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::system_error(n < 0 ? errno : ENOSPC, std::generic_category());
    done += static_cast<size_t>(n);
  }
}

// A new file beside the target under a name of its own; the kernel applies
// the umask to its mode as to any new file.
int CreateTemporary(const std::string& folder, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + ".ops.txt." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    // O_EXCL refuses a name that exists, even as a link, so nothing already there is overwritten;
    // the next number is tried instead.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A rename is lasting only once its folder is flushed too. This is best effort: the new file is
// already in place, so errors are ignored.
void FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The folder takes no new file: truncate, write and flush the file itself.
void RewriteInPlace(const std::string& target, std::string_view content, ChunkWriter writeChunk) {
  // The links were resolved before, so O_NOFOLLOW makes the open fail if the target has become a
  // link since.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw std::system_error(errno, std::generic_category());
  try {
    if (::ftruncate(fd, 0) != 0) throw std::system_error(errno, std::generic_category());
    WriteAll(fd, content, writeChunk);
    if (::fsync(fd) != 0) throw std::system_error(errno, std::generic_category());
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw std::system_error(errno, std::generic_category());
}

// Takes over `fd` and the file `tmp`: both are gone when this throws. `old` is null for a new
// file, which then keeps the mode it was created with.
void ReplaceByRename(const std::string& target, const struct stat* old, std::string_view content,
                     ChunkWriter writeChunk, std::string& tmp, int fd) {
  try {
    WriteAll(fd, content, writeChunk);
    // Mode and owner are set before the rename, so the file never appears under its final name
    // without them. The mask drops the file type from st_mode.
    if (old && (::fchmod(fd, old->st_mode & 07777) != 0 ||
                ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
                 ::fchown(fd, old->st_uid, old->st_gid) != 0)))
      throw std::system_error(errno, std::generic_category());
    if (::fsync(fd) != 0) throw std::system_error(errno, std::generic_category());
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), target.c_str()) != 0) {
    // Saved first, as unlink may overwrite errno.
    const int err = errno;
    ::unlink(tmp.c_str());
    throw std::system_error(err, std::generic_category());
  }
  FlushFolder(FolderOf(target));
}

}  // namespace

std::vector<std::string> SplitSettingsLines(std::string_view content) {
  // Editors on other systems write UTF-8 with a byte-order mark.
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  // Text from the first NUL on is ignored; without one, npos keeps it whole.
  content = content.substr(0, content.find('\0'));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    // "\n", "\r" and "\r\n" each end one line: "a\r\n\r\nb\n" gives "a", "" and "b", with no empty
    // line after the last break.
    const size_t end = content.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(content.substr(start));
      break;
    }
    lines.emplace_back(content.substr(start, end - start));
    start = end + 1;
    if (content[end] == '\r' && start < content.size() && content[start] == '\n') ++start;
  }
  return lines;
}

// The first line with the key wins, without regard to case. Only the first "=" divides, so
// "Key=a=b" gives "a=b"; spaces are kept on both sides. A missing key and an empty value look the
// same to the caller.
std::string SettingsValue(const std::vector<std::string>& lines, std::string_view key) {
  const std::string wanted = platform::Cp1251Upper(key);
  for (const auto& line : lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (platform::Cp1251Upper(std::string_view(line).substr(0, eq)) == wanted)
      return line.substr(eq + 1);
  }
  return {};
}

std::string ReadSettingsFile(const std::string& path) {
  const std::string native = Native(path);
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the check on the
  // open descriptor then refuses it.
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) ThrowFileError(errno, path);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    ThrowFileError(err, path);
  }
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxSettingsFileBytes) {
    ::close(fd);
    ThrowNotASettingsFile(!S_ISREG(st.st_mode) ? EINVAL : EFBIG, native);
  }
  std::string content;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ThrowFileError(err, path);
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
    if (content.size() > kMaxSettingsFileBytes) {  // it grew meanwhile
      ::close(fd);
      ThrowNotASettingsFile(EFBIG, native);
    }
  }
  ::close(fd);
  return content;
}

bool SettingsFileExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a dangling link counts as missing.
  return ::stat(Native(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Creates the folders before the last "/", outermost first: "/a/b/c.txt" makes "/a" and "/a/b".
// The search starts at 1 to skip the root.
void MakeSettingsFolder(const std::string& path) {
  for (size_t sep = path.find('/', 1); sep != std::string::npos; sep = path.find('/', sep + 1)) {
    const std::string folder = Native(path.substr(0, sep));
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // EEXIST is accepted because another program may have made the folder since the stat.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) ThrowFileError(errno, folder);
  }
}

void WriteSettingsFile(const std::string& path, std::string_view content, ChunkWriter writeChunk) {
  if (!writeChunk) writeChunk = PlainWrite;
  struct stat st;
  bool exists = false;
  // Stays outside the try block, so that NotASettingsFile reaches the caller as it was thrown; the
  // handler below throws a plain std::system_error instead.
  const std::string target = WriteTarget(Native(path), st, exists);
  try {
    std::string tmp;
    const int fd = CreateTemporary(FolderOf(target), tmp);
    if (fd >= 0)
      return ReplaceByRename(target, exists ? &st : nullptr, content, writeChunk, tmp, fd);
    const int err = errno;
    // Other errors, such as a full disk, must not lead to the rewrite, which truncates first and
    // could lose the old settings.
    const bool folderRefuses = err == EACCES || err == EPERM || err == EROFS;
    if (!exists || !folderRefuses) throw std::system_error(err, std::generic_category());
    RewriteInPlace(target, content, writeChunk);
  } catch (const std::system_error& e) {
    // The inner errors hold only a number; here they get the path the caller passed, not the
    // link's target.
    ThrowFileError(e.code().value(), path);
  }
}
