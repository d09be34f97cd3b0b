#pragma once
// ID3v2.2, 2.3 and 2.4 tags at the start of a file: a fixed set of text
// frames, decoded to cp1251.

#include <cstdint>
#include <string>

class TID3v2 {
 public:
  TID3v2() { Reset(); }

  void Reset();
  /// False (fields empty) only when the first 10 bytes cannot be read;
  /// true otherwise, tag or no tag. Never raises.
  bool Load(const std::string& path);

  bool TagFound;
  uint8_t Version;  // major version of the tag header
  int32_t TagSize;  // header, frames and footer; 0 when it exceeds the file
  std::string Title;
  std::string Artist;
  std::string Album;
  uint16_t Track;
  std::string TrackText;
  std::string Year;
  std::string Genre;
  std::string Comment;
  std::string Composer;
  std::string EncodedBy;
  std::string RightsNotice;
  std::string Language;
  std::string Url;
  std::string OriginalArtist;
};
