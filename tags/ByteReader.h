#pragma once
// The one way the tag readers touch bytes: a file opened for one Load and
// read through a small window, and views whose accessors clamp to the bytes
// at hand. A position or size taken from a file can therefore never reach
// outside the data, and nothing is ever allocated by a size field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tags {

/// Bytes with clamping accessors: a position past the end reads as 0, a
/// range that runs past the end is cut at the end.
class ByteView {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteView(std::string_view bytes)
      : data_(reinterpret_cast<const uint8_t*>(bytes.data())), size_(bytes.size()) {}

  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  uint8_t At(size_t pos) const { return pos < size_ ? data_[pos] : 0; }
  ByteView Mid(size_t pos, size_t length = npos) const;

  /// Big-endian number of `bytes` (at most 4) bytes at `pos`.
  uint32_t BigEndian(size_t pos, size_t bytes) const;
  uint32_t LittleEndian32(size_t pos) const;
  /// Four bytes of 7 bits each, most significant first (ID3v2 "syncsafe").
  uint32_t Syncsafe32(size_t pos) const;
  /// True when none of the four bytes at `pos` has its top bit set.
  bool IsSyncsafe32(size_t pos) const;

  bool StartsWith(std::string_view prefix) const;
  /// Position of the first `byte` at or after `from`, or npos.
  size_t Find(uint8_t byte, size_t from = 0) const;
  std::string_view Chars() const { return {reinterpret_cast<const char*>(data_), size_}; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

/// A regular file opened read-only for the length of one Load and closed by
/// the destructor on every path.
class TagFile {
 public:
  /// The longest range one Read returns.
  static constexpr size_t kWindowSize = 8192;
  /// The first read of a file takes this much (a tag's text frames, an Ogg
  /// file's first headers; copying more costs more than it saves); later
  /// ones a whole window, since a reader that gets there walks something
  /// large.
  static constexpr size_t kFirstRead = 1024;

  TagFile() = default;
  TagFile(const TagFile&) = delete;
  TagFile& operator=(const TagFile&) = delete;
  ~TagFile();

  /// Opens a cp1251 path. Only a regular file (or a link to one) opens: a
  /// folder, FIFO or device is refused without blocking (errno EISDIR or
  /// EINVAL), as is a path with a NUL byte. False with errno set otherwise.
  bool Open(std::string_view path);
  uint64_t Size() const { return size_; }

  /// Up to `length` (at most kWindowSize) bytes at `offset`; fewer at the
  /// end of the file or after a read error. Valid until the next Read.
  ByteView Read(uint64_t offset, size_t length);

 private:
  void Fill(uint64_t offset, size_t length);

  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t windowStart_ = 0;
  size_t windowLength_ = 0;
  bool readBefore_ = false;
  std::array<uint8_t, kWindowSize> window_;
};

}  // namespace tags
