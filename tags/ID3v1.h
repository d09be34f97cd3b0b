#pragma once
// ID3v1 and ID3v1.1: the fixed 128-byte tag at the end of a file.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// One genre name: a std::string_view over a literal that also converts to
/// a std::string implicitly and joins with texts, so that it serves where
/// a string would.
struct TGenreText : std::string_view {
  constexpr TGenreText() = default;
  constexpr explicit TGenreText(const char* literal) : std::string_view(literal) {}
  operator std::string() const { return std::string(data(), size()); }
  const char* c_str() const { return data(); }  // every entry is a literal

  friend std::string operator+(const TGenreText& a, std::string_view b) {
    return std::string(a).append(b);
  }
  friend std::string operator+(std::string_view a, const TGenreText& b) {
    return std::string(a).append(b);
  }
  friend std::string operator+(const TGenreText& a, const TGenreText& b) {
    return std::string(a).append(b);
  }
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
