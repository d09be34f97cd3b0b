#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "tags/OggVorbis.h"

namespace {

auto Fields(const TOggVorbis& t) {
  return std::tie(t.Title, t.Artist, t.Album, t.Track, t.Year, t.Genre, t.Comment, t.Vendor,
                  t.OtherFields);
}

uint32_t LittleEndian32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Where the comment packet (the second packet of the stream, behind any
// ID3v2 tag) lies, walked here on its own, apart from the reader: the end
// of the page on which it ends (`size` when it ends in no page of the
// file), and the file positions of its segments.
struct CommentPacket {
  size_t pageEnd = 0;
  bool whole = false;
  std::vector<std::pair<size_t, size_t>> segments;  // position, length
};

CommentPacket FindCommentPacket(const uint8_t* d, size_t size) {
  CommentPacket packet;
  packet.pageEnd = size;
  size_t pos = 0;
  if (size >= 10 && std::memcmp(d, "ID3", 3) == 0) {
    const uint64_t tag = (uint64_t{d[6]} << 21) + (uint64_t{d[7]} << 14) +
                         (uint64_t{d[8]} << 7) + d[9] + 10 + (d[5] & 0x10 ? 10 : 0);
    if (tag <= size) pos = static_cast<size_t>(tag);
  }
  if (size - pos < 27 || std::memcmp(d + pos, "OggS", 4) != 0) return packet;
  const uint32_t serial = LittleEndian32(d + pos + 14);
  int packetsEnded = 0;
  while (size - pos >= 27 && std::memcmp(d + pos, "OggS", 4) == 0) {
    const size_t count = d[pos + 26];
    if (size - pos - 27 < count) return packet;
    size_t data = pos + 27 + count;
    const bool own = LittleEndian32(d + pos + 14) == serial;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t lacing = d[pos + 27 + i];
      if (own && packetsEnded == 1) packet.segments.emplace_back(data, lacing);
      data += lacing;
      if (own && lacing < 255 && ++packetsEnded == 2) {
        while (++i < count) data += d[pos + 27 + i];
        packet.whole = data <= size;
        packet.pageEnd = std::min(data, size);
        return packet;
      }
    }
    if (data >= size) return packet;
    pos = data;
  }
  return packet;
}

// The first byte of the comment packet that no field may depend on: behind
// the last entry that is read, or behind the length of an entry that runs
// past the packet (such an entry ends the comments, whatever its bytes).
size_t FirstUnreadByte(std::string_view p) {
  if (p.size() < 7 || p.substr(0, 7) != "\x03vorbis") return p.size();
  size_t pos = 7;
  const auto entry = [&p, &pos]() -> std::optional<size_t> {
    if (p.size() - pos < 4) return pos;
    const uint32_t length = LittleEndian32(reinterpret_cast<const uint8_t*>(p.data() + pos));
    if (length > p.size() - pos - 4) return pos + 4;
    pos += 4 + length;
    return std::nullopt;
  };
  if (const auto stop = entry()) return *stop;  // the vendor string
  if (p.size() - pos < 4) return pos;
  const auto count = static_cast<int32_t>(
      LittleEndian32(reinterpret_cast<const uint8_t*>(p.data() + pos)));
  pos += 4;
  for (int32_t i = 0; i < count && pos < p.size(); ++i)
    if (const auto stop = entry()) return *stop;
  return pos;
}

void ExpectSameRead(const std::string& bytes, bool loaded, const TOggVorbis& tag,
                    const char* what) {
  TOggVorbis other;
  const bool otherLoaded =
      other.Load(fuzz::AsFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  fuzz::Expect(otherLoaded == loaded && Fields(other) == Fields(tag), what);
}

// No byte after the last page of the comment packet reaches a field (the
// file cut there, and the file with every such byte changed, read the
// same), and none of the packet's own bytes behind what its entries take.
void ExpectNothingFromBehind(const uint8_t* data, size_t size, bool loaded,
                             const TOggVorbis& tag) {
  const CommentPacket packet = FindCommentPacket(data, size);
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (packet.pageEnd < size) {
    std::string bytes = input;
    for (size_t i = packet.pageEnd; i < size; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0xFF);
    ExpectSameRead(bytes, loaded, tag, "bytes behind the comment packet change no field");
    ExpectSameRead(input.substr(0, packet.pageEnd), loaded, tag,
                   "the file cut behind the comment packet reads the same");
  }
  if (!packet.whole) return;
  std::string bytes;
  for (const auto& [pos, length] : packet.segments) bytes.append(input, pos, length);
  size_t skip = FirstUnreadByte(bytes);
  if (skip >= bytes.size()) return;
  bytes = input;
  for (const auto& [pos, length] : packet.segments) {
    const size_t from = std::min(skip, length);
    for (size_t i = from; i < length; ++i)
      bytes[pos + i] = static_cast<char>(bytes[pos + i] ^ 0xFF);
    skip -= from;
  }
  ExpectSameRead(bytes, loaded, tag, "bytes behind the last entry read change no field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TOggVorbis tag;
  // The file always opens, so Load must not raise: an escaping exception
  // ends the run as a finding.
  const std::string& path = fuzz::AsFile(data, size);
  const int free = fuzz::FreeDescriptor();
  const bool loaded = tag.Load(path);
  fuzz::Expect(fuzz::FreeDescriptor() == free, "every descriptor closed");
  fuzz::Expect(tag.Track <= 255, "track keeps 8 bits");
  // A value comes from at most 250 bytes of one entry.
  for (const std::string* s :
       {&tag.Title, &tag.Artist, &tag.Album, &tag.Year, &tag.Genre, &tag.Comment, &tag.Vendor})
    fuzz::Expect(s->size() <= 250, "values from 250 bytes of an entry");
  fuzz::Expect(loaded || (tag.Vendor.empty() && tag.OtherFields.empty()), "false leaves fields");
  fuzz::Expect(tag.OtherFields.size() <= size * 2, "other fields come from the input");
  ExpectNothingFromBehind(data, size, loaded, tag);
  return 0;
}
