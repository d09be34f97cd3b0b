/*
 * Supplies tag tests with input files and hand-built tag bytes. Fixture paths resolve through one
 * folder, chosen on first use and kept for the process; scratch folders belong to the object that
 * made them. The byte builders return plain strings and nest: frames go into a tag body, while
 * Vorbis header packets go through the stream builder, which cuts them into pages. They don't
 * validate their arguments, so sizes, flags and counts reach the output as the caller gave them.
 */
#include "TagTestSupport.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/CodePage.h"

namespace fs = std::filesystem;

namespace tagtest {
namespace {

std::string MakeTempDir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp overwrites the X's in this buffer, so the string must be writable and holds the real
  // folder name only after the call. An empty TMPDIR counts as unset.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// The fixtures of this process when no set-up step made them.
struct OwnFixtures {
  // Initialised before the constructor body runs, which needs the finished path for the script's
  // command line.
  std::string dir = MakeTempDir("sortelka-tag-fixtures-");
  OwnFixtures() {
    const std::string command = std::string("'") + SORTELKA_FIXTURE_PYTHON + "' '" +
                                SORTELKA_TEST_SOURCE_DIR + "/make_fixtures.py' '" + dir + "'";
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error("make_fixtures.py failed: " + command);
  }
  ~OwnFixtures() { fs::remove_all(dir); }
};

const std::string& FixtureDir() {
  // The environment is read on the first call only; later changes to it have no effect.
  static const std::string dir = [] {
    const char* given = std::getenv("SORTELKA_TAG_FIXTURES");
    if (given && *given && fs::is_directory(given)) return std::string(given);
    // Constructed only when control gets here, so a usable given folder means the script never
    // runs and nothing is deleted at exit.
    static OwnFixtures own;
    return own.dir;
  }();
  return dir;
}

}  // namespace

std::string Cp(std::string_view utf8) {
  return platform::Cp1251FromUtf8(utf8);
}

std::string Fixture(std::string_view name) {
  return FixtureDir() + "/" + std::string(name);
}

std::vector<std::string> AllFixtures() {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(FixtureDir()))
    if (e.is_regular_file()) files.push_back(e.path().string());
  // Directory iteration has no defined order; sorting keeps the list the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

std::string Label(std::string_view text) {
  std::string out(text.empty() ? "empty" : text);
  // Works byte by byte, so different texts can share a label: "a-b" and "a b" both give "a_b".
  for (char& c : out)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return out;
}

std::string Repeat(std::string_view text, int n) {
  std::string out;
  while (n-- > 0) out += text;
  return out;
}

std::string ReadAll(const std::string& path) {
  // A file that can't be opened gives an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

Scratch::Scratch() : dir_(MakeTempDir("sortelka-tags-")) {}

Scratch::~Scratch() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string Scratch::Write(std::string_view name, std::string_view bytes) const {
  const std::string path = dir_ + "/" + std::string(name);
  // The temporary stream is closed at the end of this statement, so the bytes are written out
  // before the path is returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
  return path;
}

int OpenDescriptors() {
  int n = 0;
  // The count includes ".", ".." and the descriptor opendir itself holds, so compare two calls
  // rather than reading one as an exact number.
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

std::string BigEndian32(uint32_t n, bool syncsafe) {
  const int bits = syncsafe ? 7 : 8;
  const uint32_t mask = syncsafe ? 0x7F : 0xFF;
  std::string out(4, '\0');
  // Fills from the last byte backwards. For 300 the plain form is 00 00 01 2C and the syncsafe
  // form 00 00 02 2C, as 300 = 2 * 128 + 44. Syncsafe keeps only the low 28 bits.
  for (int i = 3; i >= 0; --i, n >>= bits) out[i] = static_cast<char>(n & mask);
  return out;
}

std::string LittleEndian32(uint32_t n) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i, n >>= 8) out[i] = static_cast<char>(n & 0xFF);
  return out;
}

std::string Frame(std::string_view id, std::string_view data, int version, uint8_t format,
                  bool plainSize) {
  const auto size = static_cast<uint32_t>(data.size());
  return std::string(id) + BigEndian32(size, version == 4 && !plainSize) + '\0' +
         static_cast<char>(format) + std::string(data);
}

std::string FrameV22(std::string_view id, std::string_view data) {
  const auto size = static_cast<uint32_t>(data.size());
  // Drops the top byte of the four, leaving a 24-bit size.
  return std::string(id) + BigEndian32(size).substr(1) + std::string(data);
}

std::string Tag(int version, std::string_view body, uint8_t flags, size_t padding) {
  // Excludes the 10-byte header: a 20-byte body with 16 bytes of padding gives 36.
  const auto size = static_cast<uint32_t>(body.size() + padding);
  return std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
         BigEndian32(size, true) + std::string(body) + std::string(padding, '\0') +
         std::string("\xFF\xFB\x90\x00 audio", 10) + std::string(200, 'U');
}

std::string Unsynchronise(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    // Past the end counts as zero, so a trailing FF is also followed by 00. FF E0 becomes FF 00
    // E0, while FF 41 stays as it is.
    const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && (next == 0 || next >= 0xE0)) out += '\0';
  }
  return out;
}

std::string Utf16Le(std::u16string_view text, bool bom) {
  std::string out = bom ? "\xFF\xFE" : "";
  for (char16_t u : text) out += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return out;
}

std::string Utf16Be(std::u16string_view text, bool bom) {
  std::string out = bom ? "\xFE\xFF" : "";
  for (char16_t u : text) out += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
  return out;
}

std::string OggPage(uint32_t serial, uint32_t sequence, uint8_t type,
                    const std::vector<uint8_t>& lacing, std::string_view body) {
  std::string page = "OggS";
  page += '\0';                     // stream structure version
  page += static_cast<char>(type);  // 1 continued, 2 first, 4 last
  page += std::string(8, '\0');     // granule position
  page += LittleEndian32(serial);
  page += LittleEndian32(sequence);
  page += std::string(4, '\0');  // checksum
  // One byte holds the count, so a page takes at most 255 lacing values.
  page += static_cast<char>(lacing.size());
  return page + std::string(lacing.begin(), lacing.end()) + std::string(body);
}

std::string OggStream(const std::vector<std::string>& packets, size_t segmentsPerPage,
                      uint32_t serial) {
  std::string out;
  uint32_t sequence = 0;
  for (const std::string& packet : packets) {
    // A value below 255 ends a packet: 600 bytes give 255, 255, 90, and 510 give 255, 255, 0. The
    // closing zero is required, and an empty packet is a single 0.
    std::vector<uint8_t> lacing(packet.size() / 255, 255);
    lacing.push_back(static_cast<uint8_t>(packet.size() % 255));
    size_t used = 0, pos = 0;
    while (used < lacing.size()) {
      // segmentsPerPage must be 1 to 255; with 0 the loop would never advance.
      const size_t n = std::min(segmentsPerPage, lacing.size() - used);
      std::vector<uint8_t> part(lacing.begin() + used, lacing.begin() + used + n);
      size_t bytes = 0;
      for (uint8_t l : part) bytes += l;
      // Continued marks the later pages of a split packet, first only the stream's opening page.
      // The last-page bit is never set.
      const uint8_t type = (used > 0 ? 1 : 0) | (sequence == 0 ? 2 : 0);
      out += OggPage(serial, sequence++, type, part, std::string_view(packet).substr(pos, bytes));
      used += n, pos += bytes;
    }
  }
  return out;
}

std::string VorbisId() {
  std::string id = "\x01vorbis";
  id += LittleEndian32(0);      // version
  id += '\x01';                 // channels
  id += LittleEndian32(44100);  // sample rate
  id += LittleEndian32(0) + LittleEndian32(128000) + LittleEndian32(0);
  id += "\xB8\x01";  // block sizes, framing
  return id;
}

std::string VorbisComments(std::string_view vendor, const std::vector<std::string>& entries,
                           int64_t count) {
  std::string c = "\x03vorbis";
  c += LittleEndian32(static_cast<uint32_t>(vendor.size())) + std::string(vendor);
  // A count of 0 or more is written even if it disagrees with the entries that follow; being
  // 64-bit, it can carry any 32-bit value beside the negative default.
  c += LittleEndian32(static_cast<uint32_t>(count < 0 ? entries.size() : count));
  for (const std::string& e : entries) c += LittleEndian32(static_cast<uint32_t>(e.size())) + e;
  return c + '\x01';
}

std::string OggVorbisFile(const std::vector<std::string>& entries, std::string_view vendor) {
  // The third packet is filler standing where further packets would follow the comments.
  return OggStream({VorbisId(), VorbisComments(vendor, entries), std::string(100, 'A')});
}

}  // namespace tagtest
