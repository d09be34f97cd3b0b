/*
 * Loads each fuzz input as an ID3v1 file and aborts when the result, a text length, the version or
 * the track breaks its limits.
 */
#include "FuzzInput.h"
#include "tags/ID3v1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TID3v1 tag;
  const std::string& path = fuzz::AsFile(data, size);
  // Taken after AsFile, whose first call opens the lasting memfd and would otherwise shift the
  // lowest free number.
  const int free = fuzz::FreeDescriptor();
  const bool loaded = tag.Load(path);
  fuzz::Expect(fuzz::FreeDescriptor() == free, "every descriptor closed");
  fuzz::Expect(loaded == (size >= 128), "Load is true exactly for 128 bytes or more");
  fuzz::Expect(tag.Title.size() <= 30 && tag.Artist.size() <= 30 && tag.Album.size() <= 30 &&
                   tag.Year.size() <= 4 && tag.Comment.size() <= 30,
               "texts fit their slots");
  fuzz::Expect(tag.Version == 1 || tag.Version == 2, "version 1 or 2");
  fuzz::Expect(tag.Version == 2 || tag.Track == 0, "a track only in ID3v1.1");
  fuzz::Expect(tag.GenreName().size() <= 22, "genre names are known names");
  return 0;
}
