#include "tags/ID3v2.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/CodePage.h"
#include "platform/Trim.h"
#include "tags/ByteReader.h"
#include "tags/ID3v1.h"
#include "tags/TagText.h"

using tags::ByteView;
using tags::TagFile;

namespace {

constexpr size_t kSlotBytes = 500;
// Frames walked in one tag. Taggers write tens of frames, a few hundred in
// the heaviest tags (many TXXX, chapters of a long podcast), so this leaves
// ample room; and since a frame costs the walk some 40 ns, it bounds a tag of
// empty 10-byte frames (up to 25 million in 256 MB) to about a millisecond.
// TagLib's 50000 also bounds the frames it keeps in memory; we keep none.
constexpr size_t kMaxFrames = 16384;

enum Slot : size_t {
  kTitle,
  kArtist,
  kAlbum,
  kTrack,
  kYear,
  kGenre,
  kComment,
  kComposer,
  kEncodedBy,
  kRights,
  kLanguage,
  kUrl,
  kRecordingTime,
  kOriginalArtist,
  kContentGroup,
  kOriginalAlbum,
  kSlotCount
};

struct FrameIds {
  std::string_view v34, v2;
};

constexpr std::array<FrameIds, kSlotCount> kFrameIds = {{
    {"TIT2", "TT2"},
    {"TPE1", "TP1"},
    {"TALB", "TAL"},
    {"TRCK", "TRK"},
    {"TYER", "TYE"},
    {"TCON", "TCO"},
    {"COMM", "COM"},
    {"TCOM", "TCM"},
    {"TENC", "TEN"},
    {"TCOP", "TCR"},
    {"TLAN", "TLA"},
    {"WXXX", "WXX"},
    {"TDRC", "TOR"},
    {"TOPE", "TOA"},
    {"TIT1", "TT1"},
    {"TOAL", "TOT"},
}};

// Tag header flags (ID3v2.3 §3.1, ID3v2.4 §3.1).
constexpr uint8_t kUnsynchronised = 0x80;
constexpr uint8_t kExtendedHeader = 0x40;  // in ID3v2.2: the whole tag is compressed
constexpr uint8_t kFooter = 0x10;

struct TagHeader {
  uint8_t version = 0;
  uint8_t flags = 0;
  uint64_t framesEnd = 0;  // 10 + the size in the header: where frames must stop
};

// What a frame offers to its slot: its first 500 data bytes, zero-filled
// (held in place: a tag's frames cost no allocation); `cut` when the frame
// holds more, so that its last character may be cut in two.
struct FrameData {
  std::array<uint8_t, kSlotBytes> bytes;  // set only when `filled`
  bool filled = false;
  bool cut = false;

  ByteView View() const { return filled ? ByteView(bytes.data(), bytes.size()) : ByteView(); }
};

// The frame data behind the fields: the latest frame of each slot; empty
// for a slot that no frame filled.
struct Slots {
  std::array<FrameData, kSlotCount> data;
  // The latest COMM without a description: preferred, since ones with a
  // description hold machine data such as iTunes' iTunNORM.
  FrameData plainComment;
};

// The bytes of the frames, which end where the tag ends: nothing behind
// the tag is ever delivered. For a v2.2 or v2.3 tag with unsynchronisation
// it undoes the scheme on the way (each 0xFF 0x00 gives 0xFF), so that tag
// ends with its decoded bytes; positions stay file positions, offsets count
// the bytes delivered.
class FrameStream {
 public:
  static constexpr size_t kMaxRead = 2 * kSlotBytes + 16;

  FrameStream(TagFile& file, uint64_t start, uint64_t end, bool unsync)
      : file_(file), start_(start), pos_(start), end_(end), unsync_(unsync) {}

  uint64_t Position() const { return pos_; }
  uint64_t Offset() const { return unsync_ ? delivered_ : pos_ - start_; }
  bool AtEnd() const { return pos_ >= end_; }

  // Up to n (at most kMaxRead) bytes; fewer at the end of the tag or file.
  ByteView Read(size_t n) {
    if (!unsync_) {
      const ByteView got = file_.Read(pos_, static_cast<size_t>(std::min<uint64_t>(n, Left())));
      pos_ += got.Size();
      return got;
    }
    const size_t got = Decode(std::min(n, kMaxRead), buffer_.data());
    return {buffer_.data(), got};
  }

  // Passes over n bytes; false when the tag (or the file) ends first.
  bool Skip(uint64_t n) {
    if (!unsync_) {
      if (n > Left()) {
        pos_ = end_;
        return false;
      }
      pos_ += n;
      return true;
    }
    while (n > 0) {
      const size_t got = Decode(static_cast<size_t>(std::min<uint64_t>(n, kMaxRead)));
      if (got == 0) return false;
      n -= got;
    }
    return true;
  }

 private:
  uint64_t Left() const { return pos_ < end_ ? end_ - pos_ : 0; }

  size_t Decode(size_t n, uint8_t* out = nullptr) {
    size_t got = 0;
    while (got < n) {
      const ByteView chunk =
          file_.Read(pos_, static_cast<size_t>(std::min<uint64_t>(Left(), TagFile::kWindowSize)));
      if (chunk.Empty()) break;
      size_t i = 0;
      for (; i < chunk.Size() && got < n; ++i) {
        const uint8_t b = chunk.At(i);
        if (afterFF_ && b == 0) {
          afterFF_ = false;
          continue;
        }
        afterFF_ = b == 0xFF;
        if (out) out[got] = b;
        ++got;
      }
      pos_ += i;
    }
    delivered_ += got;
    return got;
  }

  TagFile& file_;
  uint64_t start_, pos_, end_;
  bool unsync_;
  bool afterFF_ = false;
  uint64_t delivered_ = 0;
  std::array<uint8_t, kMaxRead> buffer_;
};

// ---- Text decoding ----

uint16_t Unit(const ByteView& b, size_t pos, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(b.At(pos) << 8 | b.At(pos + 1))
                   : static_cast<uint16_t>(b.At(pos) | b.At(pos + 1) << 8);
}

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit < 0xDC00;
}

// UTF-16 up to the first NUL character; a surrogate pair is one character.
// A half unit at the end is dropped, and so is a pair that `cut` ends.
std::string FromUtf16(const ByteView& b, bool bigEndian, bool cut) {
  std::string out(b.Size() / 2, '\0');  // a character takes a byte
  size_t n = 0;
  for (size_t pos = 0; pos + 1 < b.Size(); pos += 2) {
    char32_t cp = Unit(b, pos, bigEndian);
    if (cp == 0) break;
    const bool lowCutOff = pos + 3 >= b.Size();
    if (cut && lowCutOff && IsHighSurrogate(cp)) break;
    const char32_t low = lowCutOff ? 0 : Unit(b, pos + 2, bigEndian);
    if (IsHighSurrogate(cp) && low >= 0xDC00 && low < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      pos += 2;
    }
    out[n++] = tags::Cp1251Char(cp);
  }
  out.resize(n);
  return out;
}

// Without a UTF-8 sequence that the end of `utf8` cuts short.
std::string_view WithoutCutSequence(std::string_view utf8) {
  const auto byte = [&utf8](size_t fromEnd) {
    return static_cast<uint8_t>(utf8[utf8.size() - 1 - fromEnd]);
  };
  size_t continuations = 0;
  while (continuations < 3 && continuations < utf8.size() && (byte(continuations) & 0xC0) == 0x80)
    ++continuations;
  if (continuations == utf8.size()) return utf8;
  const uint8_t lead = byte(continuations);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > continuations + 1 ? utf8.substr(0, utf8.size() - 1 - continuations) : utf8;
}

// One encoded string: `bytes` follow an encoding byte `enc` (0 to 3); `cut`
// when they end at the 500-byte cap inside the frame: a character that the
// cap cuts in two is dropped.
std::string DecodeText(uint8_t enc, ByteView bytes, bool cut = false) {
  if (enc == 0) return std::string(platform::Trim(bytes.Chars()));  // cp1251 bytes as they stand
  std::string text;
  if (enc == 1 || enc == 2) {
    bool bigEndian = enc == 2;
    if (bytes.StartsWith("\xFF\xFE") || bytes.StartsWith("\xFE\xFF")) {
      bigEndian = bytes.At(0) == 0xFE;
      bytes = bytes.Mid(2);
    }
    text = FromUtf16(bytes, bigEndian, cut);
  } else {
    if (bytes.StartsWith("\xEF\xBB\xBF")) bytes = bytes.Mid(3);
    const size_t end = bytes.Find(0);
    const std::string_view utf8 = bytes.Mid(0, end).Chars();
    text = platform::Cp1251FromUtf8(cut && end == ByteView::npos ? WithoutCutSequence(utf8) : utf8);
  }
  const std::string_view kept = platform::Trim(text);
  const auto lead = static_cast<size_t>(kept.data() - text.data());
  return text.erase(lead + kept.size()).erase(0, lead);
}

std::string SlotText(const FrameData& slot) {
  if (!slot.filled) return {};
  const ByteView data = slot.View();
  return DecodeText(data.At(0), data.Mid(1), slot.cut);
}

// A description and its terminator at the start of `b` (COMM, WXXX): two
// zero bytes at an even distance for UTF-16, one zero byte otherwise.
struct Described {
  ByteView description, rest;
};

Described SplitDescription(uint8_t enc, const ByteView& b) {
  if (enc == 1 || enc == 2) {
    for (size_t i = 0; i + 1 < b.Size(); i += 2)
      if (b.At(i) == 0 && b.At(i + 1) == 0) return {b.Mid(0, i), b.Mid(i + 2)};
    return {{}, b};
  }
  const size_t end = b.Find(0);
  if (end == ByteView::npos) return {{}, b};
  return {b.Mid(0, end), b.Mid(end + 1)};
}

Described CommentParts(const ByteView& data) {
  return SplitDescription(data.At(0), data.Mid(4));  // after encoding and language
}

bool HasDescription(const ByteView& comm) {
  return !DecodeText(comm.At(0), CommentParts(comm).description).empty();
}

std::string CommentText(const FrameData& slot) {
  if (!slot.filled) return {};
  const ByteView data = slot.View();
  return DecodeText(data.At(0), CommentParts(data).rest, slot.cut);
}

// WXXX: the URL behind the description is Latin-1 in every encoding.
std::string UrlText(const FrameData& slot) {
  if (!slot.filled) return {};
  const ByteView data = slot.View();
  return DecodeText(0, SplitDescription(data.At(0), data.Mid(1)).rest);
}

// The ID3v1 name of genre number n, or empty text beyond the known genres.
std::string GenreName(uint32_t n) {
  return n < GenreNames.size() ? std::string(GenreNames[n]) : std::string();
}

// A decimal number, capped at 1000, or nothing when `text` is not only digits.
std::optional<uint32_t> DecimalNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = std::min<uint32_t>(n * 10 + (c - '0'), 1000);
  }
  return n;
}

// Leading "(n)" genre references (ID3v2.3 §4.2.1 TCON) go; a text of
// references alone is the ID3v1 name of the first one. ID3v2.4 §4.2.3 makes
// a bare number 0 to 147 a reference too. Anything else, such as
// "Rock (Live)", "(RX)", "200" or a bare "17" before v2.4, stays whole.
std::string GenreText(const std::string& text, uint8_t version) {
  if (const auto number = DecimalNumber(text);
      version == 4 && number && *number < GenreNames.size())
    return GenreName(*number);
  size_t pos = 0;
  uint32_t first = 0;
  bool any = false;
  while (pos < text.size() && text[pos] == '(') {
    const size_t end = text.find(')', pos);
    const auto n = DecimalNumber(std::string_view(text).substr(pos + 1, end - pos - 1));
    if (end == std::string::npos || !n) break;
    if (!any) first = *n;
    any = true;
    pos = end + 1;
  }
  if (pos < text.size()) return text.substr(pos);
  return any ? GenreName(first) : std::string();
}

// ---- The frame walk ----

uint64_t DeclaredSize(const ByteView& header) {
  // Taken as full bytes: a size byte with its top bit set (not syncsafe)
  // still counts, so the sum may exceed 28 bits.
  return (uint64_t{header.At(6)} << 21) + (uint64_t{header.At(7)} << 14) +
         (uint64_t{header.At(8)} << 7) + header.At(9);
}

bool IsIdChar(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Four characters A-Z/0-9 at the start of `b`.
bool IsFrameId(const ByteView& b) {
  return b.Size() >= 4 && IsIdChar(b.At(0)) && IsIdChar(b.At(1)) && IsIdChar(b.At(2)) &&
         IsIdChar(b.At(3));
}

// The score of walking the v2.4 frames from `pos` with one size rule: a
// point for each frame whose ID is four characters A-Z/0-9 and that fits in
// the tag (a syncsafe size with a high bit set scores nothing and ends the
// walk), one more when the walk ends exactly at `end` or at a zero byte,
// where padding begins. Only bytes before `end` are looked at.
size_t WalkScore(TagFile& file, uint64_t pos, uint64_t end, bool syncsafe) {
  size_t score = 0;
  for (size_t frames = 0; frames < kMaxFrames; ++frames, ++score) {
    if (pos == end) return score + 1;
    const ByteView h = file.Read(pos, static_cast<size_t>(std::min<uint64_t>(end - pos, 10)));
    if (h.Empty()) return score;
    if (h.At(0) == 0) return score + 1;
    if (h.Size() < 10 || !IsFrameId(h) || (syncsafe && !h.IsSyncsafe32(4))) return score;
    const uint32_t size = syncsafe ? h.Syncsafe32(4) : h.BigEndian(4, 4);
    if (size > end - pos - 10) return score;
    pos += 10 + size;
  }
  return score;
}

// Syncsafe sizes unless plain 32-bit sizes score higher: some v2.4
// writers, iTunes among them, store v2.3-style plain sizes.
bool SyncsafeSizes(TagFile& file, uint64_t start, uint64_t end) {
  return WalkScore(file, start, end, true) >= WalkScore(file, start, end, false);
}

struct FrameLayout {
  size_t headerLength = 10, idLength = 4;
  bool syncsafeSizes = false;
};

// Reads what a frame offers to its slot: the first 500 data bytes behind
// any extra header bytes, zero-filled. False when the tag or the file ends
// first; `data` stays unfilled for a frame that is passed over.
bool ReadFrameData(FrameStream& stream, const TagHeader& tag, uint8_t format, uint32_t size,
                   FrameData& data) {
  size_t extra = 0;
  bool skip = false, unsync = false;
  if (tag.version == 3) {  // ID3v2.3 §3.3.1
    extra = (format & 0x80 ? 4 : 0) + (format & 0x40 ? 1 : 0) + (format & 0x20 ? 1 : 0);
    skip = format & 0xC0;         // compressed, encrypted
  } else if (tag.version == 4) {  // ID3v2.4 §4.1.2
    extra = (format & 0x40 ? 1 : 0) + (format & 0x04 ? 1 : 0) + (format & 0x01 ? 4 : 0);
    skip = format & 0x0C;
    unsync = (format & 0x02) || (tag.flags & kUnsynchronised);
  }
  if (skip || extra > size) return true;
  stream.Skip(extra);
  const size_t want = std::min<size_t>(size - extra, unsync ? 2 * kSlotBytes : kSlotBytes);
  const ByteView raw = stream.Read(want);
  if (raw.Size() < want) return false;
  const auto dropped = [&](size_t i) {
    return unsync && i > 0 && raw.At(i - 1) == 0xFF && raw.At(i) == 0;
  };
  uint8_t* bytes = data.bytes.data();
  size_t n = 0, i = 0;
  if (!unsync) {
    n = i = std::min(raw.Size(), kSlotBytes);
    if (n > 0) std::memcpy(bytes, raw.Chars().data(), n);
  }
  for (; i < raw.Size() && n < kSlotBytes; ++i)
    if (!dropped(i)) bytes[n++] = raw.At(i);
  if (i < raw.Size() && dropped(i)) ++i;
  data.cut = i < raw.Size() || raw.Size() < size - extra;
  std::fill(bytes + n, bytes + kSlotBytes, uint8_t{0});
  data.filled = true;
  return true;
}

size_t SlotOf(std::string_view id, bool v2) {
  for (size_t slot = 0; slot < kSlotCount; ++slot)
    if (id == (v2 ? kFrameIds[slot].v2 : kFrameIds[slot].v34)) return slot;
  return kSlotCount;
}

// A frame fills its slot when its first data byte is an encoding 0 to 3.
void Offer(size_t slot, const FrameData& data, Slots& slots) {
  if (!data.filled || data.bytes[0] > 3) return;
  if (slot == kComment && !HasDescription(data.View())) slots.plainComment = data;
  slots.data[slot] = data;
}

// A frame that runs past the tag's end (or the file's) fills no slot and
// ends the walk; the frames before it stay.
void WalkFrames(FrameStream& stream, const TagHeader& tag, const FrameLayout& layout,
                Slots& slots) {
  const bool v2 = tag.version == 2;
  for (size_t frames = 0; !stream.AtEnd(); ++frames) {
    const ByteView h = stream.Read(layout.headerLength);
    if (h.Size() < layout.headerLength || h.At(0) < 'A' || h.At(0) > 'Z') return;
    if (frames == kMaxFrames) return;
    const size_t slot = SlotOf(h.Mid(0, layout.idLength).Chars(), v2);
    const uint32_t size = v2                     ? h.BigEndian(3, 3)
                          : layout.syncsafeSizes ? h.Syncsafe32(4)
                                                 : h.BigEndian(4, 4);
    const uint8_t format = v2 ? 0 : h.At(9);
    const uint64_t dataStart = stream.Offset();
    FrameData data;  // other frames (pictures...) are only passed over
    if (slot < kSlotCount && !ReadFrameData(stream, tag, format, size, data)) return;
    if (!stream.Skip(dataStart + size - stream.Offset())) return;
    if (slot < kSlotCount) Offer(slot, data, slots);
  }
}

// Some taggers set the extended-header flag without writing one: a frame ID
// then stands where the header's size would.
bool ExtendedHeaderMissing(TagFile& file) {
  return IsFrameId(file.Read(10, 4));
}

// The extended header is passed over. False when it is malformed.
bool SkipExtendedHeader(TagFile& file, FrameStream& stream, const TagHeader& tag) {
  if (tag.version == 4) {  // syncsafe size that counts itself, ID3v2.4 §3.2
    const ByteView b = file.Read(10, 4);
    const uint32_t size = b.Syncsafe32(0);
    if (b.Size() < 4 || !b.IsSyncsafe32(0) || size < 6 || size > tag.framesEnd - 10) return false;
    stream.Skip(size);
    return true;
  }
  const ByteView b = stream.Read(4);  // ID3v2.3 §3.2: size without itself, 6 or 10
  const uint32_t size = b.BigEndian(0, 4);
  if (b.Size() < 4 || size < 6 || stream.Position() > tag.framesEnd ||
      size > tag.framesEnd - stream.Position())
    return false;
  stream.Skip(size);
  return true;
}

void ReadFrames(TagFile& file, const TagHeader& tag, Slots& slots) {
  // ID3v2.2 §3.1: a compressed tag is to be ignored as a whole.
  if (tag.version == 2 && (tag.flags & kExtendedHeader)) return;
  const bool wholeTagUnsync = tag.version < 4 && (tag.flags & kUnsynchronised);
  FrameStream stream(file, 10, tag.framesEnd, wholeTagUnsync);
  if ((tag.flags & kExtendedHeader) && !ExtendedHeaderMissing(file) &&
      !SkipExtendedHeader(file, stream, tag))
    return;
  FrameLayout layout;
  if (tag.version == 2) {
    layout.headerLength = 6, layout.idLength = 3;
  } else if (tag.version == 4) {
    layout.syncsafeSizes = SyncsafeSizes(file, stream.Position(), tag.framesEnd);
  }
  WalkFrames(stream, tag, layout, slots);
}

}  // namespace

void TID3v2::Reset() {
  TagFound = false;
  Version = 0;
  TagSize = 0;
  for (std::string* s : {&Title, &Artist, &Album, &TrackText, &Year, &Genre, &Comment, &Composer,
                         &EncodedBy, &RightsNotice, &Language, &Url, &OriginalArtist})
    s->clear();
  Track = 0;
}

bool TID3v2::Load(const std::string& path) {
  Reset();
  TagFile file;
  if (!file.Open(path)) return false;
  const ByteView header = file.Read(0, 10);
  if (header.Size() < 10) return false;
  if (!header.StartsWith("ID3")) return true;

  TagFound = true;
  Version = header.At(3);
  TagHeader tag{Version, header.At(5), 10 + DeclaredSize(header)};
  const uint64_t size = tag.framesEnd + (tag.flags & kFooter ? 10 : 0);
  TagSize = size > file.Size() ? 0 : static_cast<int32_t>(size);
  if (Version < 2 || Version > 4 || TagSize == 0) return true;

  Slots slots;
  ReadFrames(file, tag, slots);
  const auto text = [&slots](Slot s) { return SlotText(slots.data[s]); };
  Title = text(kTitle);
  if (Title.empty()) Title = text(kContentGroup);
  Artist = text(kArtist);
  Album = text(kAlbum);
  if (Album.empty()) Album = text(kOriginalAlbum);
  TrackText = text(kTrack);
  Track = static_cast<uint16_t>(tags::TrackNumber(TrackText));
  Year = text(kYear);
  if (Year.empty()) Year = text(kRecordingTime).substr(0, 4);
  Genre = GenreText(text(kGenre), Version);
  Comment =
      CommentText(slots.plainComment.filled ? slots.plainComment : slots.data[kComment]);
  Composer = text(kComposer);
  EncodedBy = text(kEncodedBy);
  RightsNotice = text(kRights);
  Language = text(kLanguage);
  Url = UrlText(slots.data[kUrl]);
  OriginalArtist = text(kOriginalArtist);
  return true;
}
