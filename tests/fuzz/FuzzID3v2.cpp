#include <string>
#include <tuple>

#include "FuzzInput.h"
#include "tags/ID3v2.h"

// A tag of more frames than one walk takes is too large a seed: every run of
// it costs a millisecond under the sanitizers, and the fuzzer would spend its
// time on it. It is checked once at start instead.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string frames;
  for (int i = 0; i < 20000; ++i) frames.append("TPE1\0\0\0\0\0\0", 10);
  frames.append("TIT2\0\0\0\2\0\0\0T", 13);
  const auto size = static_cast<uint32_t>(frames.size());
  std::string file("ID3\4\0\0", 6);
  for (const int shift : {21, 14, 7, 0}) file += static_cast<char>(size >> shift & 0x7F);
  file += frames + "\xFF\xFB audio";
  TID3v2 tag;
  tag.Load(fuzz::AsFile(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  fuzz::Expect(tag.Version == 4 && tag.TagSize == static_cast<int32_t>(10 + size),
               "the capped tag is read");
  fuzz::Expect(tag.Title.empty(), "the walk stops at its frame cap");
  return 0;
}

namespace {

auto Fields(const TID3v2& t) {
  return std::tie(t.TagFound, t.Version, t.TagSize, t.Title, t.Artist, t.Album, t.Track,
                  t.TrackText, t.Year, t.Genre, t.Comment, t.Composer, t.EncodedBy,
                  t.RightsNotice, t.Language, t.Url, t.OriginalArtist);
}

// No byte at or after the tag's end (10 + its size, + the footer) reaches a
// field: the file cut there, and the file with every such byte changed,
// read the same.
void ExpectNothingFromBehind(const uint8_t* data, size_t size, const TID3v2& tag) {
  if (tag.TagSize <= 0) return;
  const auto end = static_cast<size_t>(tag.TagSize);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  TID3v2 other;
  for (size_t i = end; i < size; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0xFF);
  other.Load(fuzz::AsFile(reinterpret_cast<const uint8_t*>(bytes.data()), size));
  fuzz::Expect(Fields(other) == Fields(tag), "bytes behind the tag change no field");
  other.Load(fuzz::AsFile(data, end));
  fuzz::Expect(Fields(other) == Fields(tag), "the file cut at the tag's end reads the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TID3v2 tag;
  const std::string& path = fuzz::AsFile(data, size);
  const int free = fuzz::FreeDescriptor();
  const bool loaded = tag.Load(path);
  fuzz::Expect(fuzz::FreeDescriptor() == free, "every descriptor closed");
  fuzz::Expect(loaded == (size >= 10), "Load is true exactly for 10 bytes or more");
  fuzz::Expect(tag.TagSize >= 0 && static_cast<size_t>(tag.TagSize) <= size, "tag inside file");
  // A text comes from at most 500 bytes of one frame.
  for (const std::string* s : {&tag.Title, &tag.Artist, &tag.Album, &tag.TrackText, &tag.Year,
                               &tag.Genre, &tag.Comment, &tag.Composer, &tag.EncodedBy,
                               &tag.RightsNotice, &tag.Language, &tag.Url, &tag.OriginalArtist})
    fuzz::Expect(s->size() <= 500, "texts from 500 bytes of a frame");
  fuzz::Expect(tag.TagFound || tag.Title.empty(), "texts only from a tag");
  ExpectNothingFromBehind(data, size, tag);
  return 0;
}
