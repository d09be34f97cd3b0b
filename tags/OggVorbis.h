#pragma once
// Vorbis comments of an Ogg Vorbis file, possibly behind an ID3v2 tag.

#include <cstdint>
#include <string>

class TOggVorbis {
 public:
  TOggVorbis() { Reset(); }

  void Reset();
  /// True when the file starts (after any ID3v2 tag) with an Ogg page whose
  /// first packet is a Vorbis identification header, comment header or not;
  /// false with the fields empty otherwise. Raises std::system_error when
  /// the file cannot be opened (also a folder, FIFO or device: EISDIR,
  /// EINVAL).
  bool Load(const std::string& path);

  std::string Title;
  std::string Artist;  // ARTIST, else PERFORMER
  std::string Album;
  uint16_t Track;    // 0 to 255
  std::string Year;  // DATE, whole
  std::string Genre;
  std::string Comment;  // COMMENT, else DESCRIPTION
  std::string Vendor;
  /// Every other entry as NAME=value, entries joined by a zero byte.
  std::string OtherFields;
};
