#include "FuzzInput.h"
#include "tags/ID3v2.h"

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
  return 0;
}
