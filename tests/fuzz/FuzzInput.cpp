/*
 * Keeps one in-memory file for the whole process and refills it for each input, so the path stays
 * the same and earlier contents are lost.
 */
#include "FuzzInput.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {
namespace {

int InputFile() {
  static const int fd = [] {
    const int f = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    Expect(f >= 0, "memfd_create");
    return f;
  }();
  return fd;
}

}  // namespace

int FreeDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

const std::string& AsFile(const uint8_t* data, size_t size) {
  static const std::string path = "/proc/self/fd/" + std::to_string(InputFile());
  const int fd = InputFile();
  // Without this, a shorter input would keep the tail of the longer one before it.
  Expect(::ftruncate(fd, 0) == 0, "ftruncate");
  size_t done = 0;
  while (done < size) {
    // pwrite may take fewer bytes than asked, so the loop continues from done.
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    Expect(n > 0, "pwrite");
    done += static_cast<size_t>(n);
  }
  return path;
}

void Expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace fuzz
