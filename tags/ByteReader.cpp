/*
 * Bounds-checked reading of a byte range, and a file read through one buffer. After a successful
 * Open, a caller asks for ranges with Read, which answers from window_ and calls Fill only when
 * the range is not wholly held there. The views handed out point into window_, so a refill changes
 * what an older view shows.
 */
#include "tags/ByteReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"

namespace tags {

ByteView ByteView::Mid(size_t pos, size_t length) const {
  if (pos >= size_) return {};
  // Comparing with size_ - pos, which cannot wrap after the check above, avoids pos + length,
  // which would overflow for npos.
  return {data_ + pos, std::min(length, size_ - pos)};
}

uint32_t ByteView::BigEndian(size_t pos, size_t bytes) const {
  uint32_t n = 0;
  for (size_t i = 0; i < bytes && i < 4; ++i) n = (n << 8) | At(pos + i);
  return n;
}

uint32_t ByteView::LittleEndian32(size_t pos) const {
  uint32_t n = 0;
  for (size_t i = 4; i-- > 0;) n = (n << 8) | At(pos + i);
  return n;
}

uint32_t ByteView::Syncsafe32(size_t pos) const {
  uint32_t n = 0;
  // The top bit is masked off, not checked: 00 00 02 01 gives 2 * 128 + 1 = 257, and so does 00 00
  // 82 01. Callers that care ask IsSyncsafe32 first.
  for (size_t i = 0; i < 4; ++i) n = (n << 7) | (At(pos + i) & 0x7F);
  return n;
}

bool ByteView::IsSyncsafe32(size_t pos) const {
  return ((At(pos) | At(pos + 1) | At(pos + 2) | At(pos + 3)) & 0x80) == 0;
}

bool ByteView::StartsWith(std::string_view prefix) const {
  return prefix.empty() ||
         (prefix.size() <= size_ && std::memcmp(data_, prefix.data(), prefix.size()) == 0);
}

size_t ByteView::Find(uint8_t byte, size_t from) const {
  if (from >= size_) return npos;
  const void* hit = std::memchr(data_ + from, byte, size_ - from);
  return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - data_) : npos;
}

TagFile::~TagFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool TagFile::Open(std::string_view path) {
  const auto native = platform::NativePath(path);
  if (!native) {
    errno = EINVAL;
    return false;
  }
  // Looking before opening keeps a device or FIFO from being opened at all;
  // O_NONBLOCK and the second look cover a swap between the two calls.
  struct stat st;
  if (::stat(native->c_str(), &st) != 0) return false;
  const auto refuse = [](const struct stat& s) {
    errno = S_ISDIR(s.st_mode) ? EISDIR : EINVAL;
    return false;
  };
  if (!S_ISREG(st.st_mode)) return refuse(st);
  fd_ = ::open(native->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) return false;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Saved before close(), which may set errno itself.
    const int error = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
    ::close(fd_);
    // Keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
    errno = error;
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

ByteView TagFile::Read(uint64_t offset, size_t length) {
  length = std::min(length, kWindowSize);
  // With 1024 bytes held from offset 0, Read(1000, 24) is served as it is, while Read(1000, 25)
  // refills from offset 1000.
  if (offset < windowStart_ || offset - windowStart_ + length > windowLength_) Fill(offset, length);
  const ByteView window(window_.data(), windowLength_);
  return window.Mid(static_cast<size_t>(offset - windowStart_), length);
}

void TagFile::Fill(uint64_t offset, size_t length) {
  windowStart_ = offset;
  // Emptied first, so that an early return or a failed read yields an empty view instead of stale
  // bytes.
  windowLength_ = 0;
  if (fd_ < 0 || offset >= size_) return;
  const size_t ahead = readBefore_ ? kWindowSize : std::max(length, kFirstRead);
  readBefore_ = true;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(ahead, size_ - offset));
  // pread may deliver less than asked, so it is repeated until `want` is reached.
  while (windowLength_ < want) {
    const ssize_t got = ::pread(fd_, window_.data() + windowLength_, want - windowLength_,
                                static_cast<off_t>(offset + windowLength_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of file (it shrank) or a read error
    windowLength_ += static_cast<size_t>(got);
  }
}

}  // namespace tags
