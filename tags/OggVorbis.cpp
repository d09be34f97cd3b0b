#include "tags/OggVorbis.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Trim.h"
#include "tags/ByteReader.h"
#include "tags/TagText.h"

using tags::ByteView;
using tags::TagFile;

namespace {

constexpr size_t kEntryBytes = 250;
// Pages looked at per Load, foreign streams' pages included: far more than
// a comment header with a cover picture needs, and a bound on a crafted
// file of tiny pages.
constexpr size_t kMaxPages = 1 << 16;

// The packets of one logical Ogg stream, reassembled from the lacing values
// of its pages. Only page headers and the bytes asked for are read;
// everything else is passed over by position. Pages of other streams are
// passed over too.
class PacketReader {
 public:
  explicit PacketReader(TagFile& file) : file_(file) {}

  // Takes the page at `pos` as the stream's first; false without "OggS".
  bool Begin(uint64_t pos) {
    const ByteView h = file_.Read(pos, 27);
    if (!h.StartsWith("OggS")) return false;
    serial_ = h.LittleEndian32(14);
    nextPage_ = pos;
    return true;
  }

  // Up to n bytes of the current packet (out == nullptr: passed over);
  // fewer when the packet, or the stream, ends first.
  uint64_t Read(uint8_t* out, uint64_t n) {
    uint64_t done = 0;
    while (done < n && !ended_) {
      if (segment_ == segments_) {
        if (!NextPage()) ended_ = broken_ = true;
        continue;
      }
      const size_t take =
          static_cast<size_t>(std::min<uint64_t>(n - done, lacing_[segment_] - used_));
      if (out && take > 0) {
        const ByteView got = file_.Read(segmentPos_ + used_, take);
        if (!got.Empty()) std::memcpy(out + done, got.Chars().data(), got.Size());
        if (got.Size() < take) {
          ended_ = broken_ = true;  // the file ends inside the page
          return done + got.Size();
        }
      }
      used_ += take;
      done += take;
      if (used_ == lacing_[segment_]) {
        ended_ = lacing_[segment_] < 255;  // a lacing value below 255 ends a packet
        segmentPos_ += lacing_[segment_];
        ++segment_;
        used_ = 0;
      }
    }
    return done;
  }

  uint32_t ReadLittleEndian32() {
    uint8_t b[4] = {};
    Read(b, 4);
    return ByteView(b, 4).LittleEndian32(0);
  }

  // True when the current packet has no bytes left.
  bool AtEnd() const { return ended_; }

  // Passes over the rest of the current packet and starts the next one.
  bool NextPacket() {
    Read(nullptr, UINT64_MAX);
    ended_ = false;
    return !broken_;
  }

 private:
  bool NextPage() {
    while (pagesLeft_ > 0) {
      --pagesLeft_;
      const uint64_t page = nextPage_;
      const ByteView h = file_.Read(page, 27);
      if (h.Size() < 27 || !h.StartsWith("OggS")) return false;
      const uint32_t serial = h.LittleEndian32(14);
      const size_t count = h.At(26);
      const ByteView table = file_.Read(page + 27, count);
      if (table.Size() < count) return false;
      uint64_t body = 0;
      for (size_t i = 0; i < count; ++i) body += lacing_[i] = table.At(i);
      nextPage_ = page + 27 + count + body;
      if (serial != serial_) continue;
      segments_ = count;
      segment_ = used_ = 0;
      segmentPos_ = page + 27 + count;
      return true;
    }
    return false;
  }

  TagFile& file_;
  uint32_t serial_ = 0;
  uint64_t nextPage_ = 0;
  uint64_t segmentPos_ = 0;  // file position of the current segment
  std::array<uint8_t, 255> lacing_{};
  size_t segments_ = 0, segment_ = 0, used_ = 0;
  bool ended_ = false, broken_ = false;
  size_t pagesLeft_ = kMaxPages;
};

// `CommentNames`, each with its slot.
enum Name : size_t {
  kTitle,
  kArtist,
  kAlbum,
  kTrackNumber,
  kDate,
  kGenre,
  kComment,
  kPerformer,
  kDescription,
  kNameCount
};

constexpr std::array<std::string_view, kNameCount> kCommentNames = {
    "TITLE", "ARTIST",  "ALBUM",     "TRACKNUMBER", "DATE",
    "GENRE", "COMMENT", "PERFORMER", "DESCRIPTION",
};

struct Comments {
  std::array<std::string, kNameCount> slots;
  std::string vendor, others;
};

// UTF-8 to cp1251, stopping at the first malformed sequence. The length of a
// sequence follows bit 0x20 of its first byte (so a stray continuation byte
// starts one too), except that F0..F7 start a 4-byte sequence, which is one
// character.
std::string DecodeUtf8(std::string_view text) {
  std::string out(text.size(), '\0');  // a character is never longer in cp1251
  size_t n = 0;
  for (size_t pos = 0; pos < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[pos]);
    if (b < 0x80) {
      out[n++] = static_cast<char>(b);
      ++pos;
      continue;
    }
    const size_t length = b >= 0xF0 && b <= 0xF7 ? 4 : (b & 0x20) ? 3 : 2;
    if (length > text.size() - pos) break;
    char32_t cp = length == 4 ? (b & 0x07) : (b & 0x1F);
    bool malformed = false;
    for (size_t i = 1; i < length; ++i) {
      const uint8_t c = static_cast<uint8_t>(text[pos + i]);
      malformed |= (c & 0xC0) != 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (malformed) break;
    out[n++] = tags::Cp1251Char(length == 3 ? cp & 0xFFFF : cp);
    pos += length;
  }
  out.resize(n);
  return out;
}

void ParseEntry(std::string_view entry, Comments& c) {
  const size_t eq = entry.find('=');
  if (eq == std::string_view::npos) {
    if (c.vendor.empty()) c.vendor = entry;
    return;
  }
  std::string name(entry.substr(0, eq));
  for (char& ch : name)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  std::string value = DecodeUtf8(platform::Trim(entry.substr(eq + 1)));
  const auto known = std::find(kCommentNames.begin(), kCommentNames.end(), name);
  if (known != kCommentNames.end()) {
    c.slots[known - kCommentNames.begin()] = std::move(value);
    return;
  }
  if (!c.others.empty()) c.others.push_back('\0');
  c.others += name + "=" + value;
}

// One entry: its length, then at most 250 of its bytes; the rest is passed
// over by position. An entry whose length runs past the packet is not
// taken (the bytes behind it belong to no entry) and ends the comments:
// false.
bool ReadEntry(PacketReader& packet, Comments& c) {
  uint8_t size[4] = {};
  if (packet.Read(size, 4) < 4) return false;
  const uint32_t length = ByteView(size, 4).LittleEndian32(0);
  std::array<uint8_t, kEntryBytes> area{};
  const uint64_t got = packet.Read(area.data(), std::min<uint64_t>(length, kEntryBytes));
  if (got + packet.Read(nullptr, length - got) < length) return false;
  // The rest of the area is zero bytes, which trimming would remove.
  ParseEntry(platform::Trim(ByteView(area.data(), static_cast<size_t>(got)).Chars()), c);
  return true;
}

void ReadComments(PacketReader& packet, Comments& c) {
  uint8_t head[7] = {};
  if (packet.Read(head, 7) < 7 || std::memcmp(head, "\x03vorbis", 7) != 0) return;
  if (!ReadEntry(packet, c)) return;  // the vendor string
  const auto count = static_cast<int32_t>(packet.ReadLittleEndian32());
  for (int32_t i = 0; i < count && !packet.AtEnd(); ++i)
    if (!ReadEntry(packet, c)) return;
}

// Behind a leading ID3v2 tag, when one fits in the file.
uint64_t StreamStart(TagFile& file) {
  const ByteView h = file.Read(0, 10);
  if (h.Size() < 10 || !h.StartsWith("ID3")) return 0;
  const uint64_t size = (uint64_t{h.At(6)} << 21) + (uint64_t{h.At(7)} << 14) +
                        (uint64_t{h.At(8)} << 7) + h.At(9) + 10 + (h.At(5) & 0x10 ? 10 : 0);
  return size > file.Size() ? 0 : size;
}

}  // namespace

void TOggVorbis::Reset() {
  for (std::string* s : {&Title, &Artist, &Album, &Year, &Genre, &Comment, &Vendor, &OtherFields})
    s->clear();
  Track = 0;
}

bool TOggVorbis::Load(const std::string& path) {
  Reset();
  TagFile file;
  if (!file.Open(path)) {
    const int error = errno;
    throw std::system_error(error, std::generic_category(),
                            "Cannot open file \"" + platform::Utf8FromCp1251(path) + "\"");
  }
  PacketReader packet(file);
  if (!packet.Begin(StreamStart(file))) return false;
  uint8_t id[7] = {};
  if (packet.Read(id, 7) < 7 || std::memcmp(id, "\x01vorbis", 7) != 0) return false;

  Comments c;
  if (packet.NextPacket()) ReadComments(packet, c);
  auto& s = c.slots;
  Title = std::move(s[kTitle]);
  Artist = std::move(s[kArtist].empty() ? s[kPerformer] : s[kArtist]);
  Album = std::move(s[kAlbum]);
  Track = static_cast<uint16_t>(tags::TrackNumber(s[kTrackNumber]) & 0xFF);
  Year = std::move(s[kDate]);
  Genre = std::move(s[kGenre]);
  Comment = std::move(s[kComment].empty() ? s[kDescription] : s[kComment]);
  Vendor = std::move(c.vendor);
  OtherFields = std::move(c.others);
  return true;
}
