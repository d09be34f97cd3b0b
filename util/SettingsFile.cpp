#include "util/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace {

[[noreturn]] void ThrowFileError(int err, const std::string& path) {
  throw std::system_error(err, std::generic_category(), platform::Utf8FromCp1251(path));
}

std::string Native(const std::string& path) {
  auto native = platform::NativePath(path);
  if (!native) ThrowFileError(EINVAL, path);
  return *native;
}

long PlainWrite(int fd, const char* data, unsigned long size) {
  return ::write(fd, data, size);
}

}  // namespace

std::vector<std::string> SplitSettingsLines(std::string_view content) {
  content = content.substr(0, content.find('\0'));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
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
  const int fd = ::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) ThrowFileError(errno, path);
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
  }
  ::close(fd);
  return content;
}

void WriteSettingsFile(const std::string& path, std::string_view content, ChunkWriter writeChunk) {
  if (!writeChunk) writeChunk = PlainWrite;
  const std::string native = Native(path);
  const size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  std::string tmp = folder + ".ops.txt.XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) ThrowFileError(errno, path);
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    ThrowFileError(err, path);
  };
  for (size_t done = 0; done < content.size();) {
    const long n = writeChunk(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  // The file is ordinary user data: keep the usual mode, not mkstemp's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    ThrowFileError(err, path);
  }
  if (::rename(tmp.c_str(), native.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    ThrowFileError(err, path);
  }
}
