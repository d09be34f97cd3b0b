#pragma once
// ID3v2.2, 2.3 and 2.4 tags at the start of a file: a fixed set of text
// frames, decoded to cp1251.
//
// No byte from behind the tag reaches a field: the frames end where the tag
// ends (10 + the size in the header; in a v2.2/v2.3 tag with
// unsynchronisation, where its decoded bytes end), and a frame whose header
// or data runs past that end fills nothing and ends the walk.
//
// Frame sizes in v2.4 are syncsafe, but some writers store v2.3-style plain
// 32-bit sizes there. Both readings are walked over the tag and scored: a
// point for each frame whose ID is four characters A-Z/0-9 and that fits in
// the tag (a syncsafe size with a high bit set scores nothing), one more
// when the walk ends exactly at the tag's end or at a zero byte, where
// padding begins. The higher score wins, a tie goes to syncsafe. Why this
// and not "the walk that reaches clean padding":
// - zero padding: both readings agree as long as the frames are under 128
//   bytes; past that, the wrong reading breaks off or skips frames, and the
//   right one scores every frame and its end;
// - a stray non-zero byte in the padding (some taggers leave one) must not
//   matter: only the zero byte where padding begins counts, not the bytes
//   after it, so neither a plain tag nor a syncsafe one flips to the other
//   reading (a plain reading of a syncsafe tag may jump over the stray byte
//   into zeros, but it has skipped frames to get there and scores less);
// - a plain size such as 00 00 00 C8 is no syncsafe number at all, so a
//   syncsafe walk of a plain tag scores nothing at its first large frame;
// - a picture holding zeros: a syncsafe reading of a plain picture size may
//   land on a zero byte inside the picture and end there, scoring its frames
//   so far and that end; the plain walk scores the frames after the picture
//   as well and wins. Where the picture is the last frame the two tie and
//   both read the same frames.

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
