#pragma once
// Shared by the tag reader tests: the tool-made fixtures, scratch files, and
// builders for the byte layouts that no tool writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tagtest {

/// cp1251 of a UTF-8 literal, so that expectations stay readable.
std::string Cp(std::string_view utf8);

/// A fixture made by make_fixtures.py: from the folder that the ctest
/// set-up step filled ($SORTELKA_TAG_FIXTURES), else made once for this
/// process in a temporary folder that is removed at exit.
std::string Fixture(std::string_view name);
/// Every fixture file.
std::vector<std::string> AllFixtures();
/// A test-name-safe label: letters and digits kept, others "_".
std::string Label(std::string_view text);
/// `text` n times.
std::string Repeat(std::string_view text, int n);
/// The bytes of a file.
std::string ReadAll(const std::string& path);

/// A temporary folder removed with everything in it by the destructor.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& Dir() const { return dir_; }
  /// Writes `bytes` to a file of that name in the folder; returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::string dir_;
};

/// Open file descriptors of this process.
int OpenDescriptors();

/// Heap use through operator new (AllocationCounter.cpp): the most bytes
/// held at once since the last reset, beyond what was held at the reset.
void ResetAllocationPeak();
size_t AllocationPeak();

/// Bytes of `n` big-endian, 7 bits per byte (syncsafe) when asked.
std::string BigEndian32(uint32_t n, bool syncsafe = false);
std::string LittleEndian32(uint32_t n);

// ---- ID3v2 ----

/// A v2.3/v2.4 frame (v2.4 sizes syncsafe unless `plainSize`); `format` is
/// the second flag byte.
std::string Frame(std::string_view id, std::string_view data, int version = 3, uint8_t format = 0,
                  bool plainSize = false);
/// A v2.2 frame: 3-byte ID and 3-byte size.
std::string FrameV22(std::string_view id, std::string_view data);
/// A tag: header, `body` (frames, maybe an extended header) and padding;
/// the size in the header covers body and padding. Some audio-like bytes follow.
std::string Tag(int version, std::string_view body, uint8_t flags = 0, size_t padding = 16);
/// ID3v2 unsynchronisation: 0x00 after every 0xFF that a zero byte, a byte
/// of 0xE0 or more, or the end follows.
std::string Unsynchronise(std::string_view bytes);
/// UTF-16 with the little-endian BOM (encoding 1), and without a BOM.
std::string Utf16Le(std::u16string_view text, bool bom = true);
std::string Utf16Be(std::u16string_view text, bool bom = false);

// ---- Ogg Vorbis ----

/// One Ogg page with the given lacing values and body (checksum left 0:
/// the reader does not check it).
std::string OggPage(uint32_t serial, uint32_t sequence, uint8_t type,
                    const std::vector<uint8_t>& lacing, std::string_view body);
/// Packets laid out as a muxer would, at most `segmentsPerPage` lacing
/// values per page; each packet starts on a fresh page.
std::string OggStream(const std::vector<std::string>& packets, size_t segmentsPerPage = 255,
                      uint32_t serial = 0x1234);
/// A 30-byte Vorbis identification header.
std::string VorbisId();
/// A comment header: vendor, entries and framing bit. The entry count is
/// `count` when that is not negative, else the number of entries.
std::string VorbisComments(std::string_view vendor, const std::vector<std::string>& entries,
                           int64_t count = -1);
/// Identification header and comment header as an Ogg file.
std::string OggVorbisFile(const std::vector<std::string>& entries,
                          std::string_view vendor = "test vendor");

}  // namespace tagtest
