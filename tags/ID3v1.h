#pragma once
// ID3v1 and ID3v1.1: the fixed 128-byte tag at the end of a file.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// One genre name: usable wherever a std::string_view is, and converts to a
/// std::string implicitly.
struct TGenreText : std::string_view {
  using std::string_view::string_view;
  operator std::string() const { return std::string(data(), size()); }
};

/// The names of the ID3v1 genre numbers 0 to 147, with the Winamp
/// extension; 133 carries "Afro-Punk", the name current lists give it.
/// Constant, ready before main().
extern const std::array<TGenreText, 148> GenreNames;

class TID3v1 {
 public:
  TID3v1() { Reset(); }

  void Reset();
  /// True when the last 128 bytes were read, with or without a tag; false
  /// (fields reset) when the file cannot be read or is under 128 bytes.
  /// Never raises.
  bool Load(const std::string& path);
  /// GenreNames[GenreId], or empty text for 148 to 255.
  std::string GenreName() const;

  bool TagFound;
  uint8_t Version;  // 1 = ID3v1.0, 2 = ID3v1.1 (with Track)
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Year;
  std::string Comment;
  uint8_t Track;
  uint8_t GenreId;
};
