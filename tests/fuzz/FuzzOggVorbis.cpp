#include "FuzzInput.h"
#include "tags/OggVorbis.h"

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
  return 0;
}
