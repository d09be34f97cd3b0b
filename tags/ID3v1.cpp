/*
 * Reads the tag block at the end of a file into plain fields and turns genre numbers into names.
 * Load clears the fields, fetches the block in one read, rules out look-alikes and only then cuts
 * out the fixed-width slots. GenreName looks GenreId up in the table built here, which the ID3v2
 * reader uses as well.
 */
#include "tags/ID3v1.h"

#include <algorithm>

#include "platform/Trim.h"
#include "tags/ByteReader.h"

namespace {

// Five genre numbers a row, numbered by the first.
// clang-format off
constexpr std::array<const char*, 148> kGenreNames = {
    /*   0 */ "Blues", "Classic Rock", "Country", "Dance", "Disco",
    /*   5 */ "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    /*  10 */ "New Age", "Oldies", "Other", "Pop", "R&B",
    /*  15 */ "Rap", "Reggae", "Rock", "Techno", "Industrial",
    /*  20 */ "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack",
    /*  25 */ "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk",
    /*  30 */ "Fusion", "Trance", "Classical", "Instrumental", "Acid",
    /*  35 */ "House", "Game", "Sound Clip", "Gospel", "Noise",
    /*  40 */ "AlternRock", "Bass", "Soul", "Punk", "Space",
    /*  45 */ "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    /*  50 */ "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance",
    /*  55 */ "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    /*  60 */ "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    /*  65 */ "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes",
    /*  70 */ "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz",
    /*  75 */ "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    /*  80 */ "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion",
    /*  85 */ "Bebob", "Latin", "Revival", "Celtic", "Bluegrass",
    /*  90 */ "Avantgarde", "Gothic Rock", "Progessive Rock", "Psychedelic Rock", "Symphonic Rock",
    /*  95 */ "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    /* 100 */ "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
    /* 105 */ "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove",
    /* 110 */ "Satire", "Slow Jam", "Club", "Tango", "Samba",
    /* 115 */ "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle",
    /* 120 */ "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House",
    /* 125 */ "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore",
    /* 130 */ "Terror", "Indie", "BritPop", "Afro-Punk", "Polsk Punk",
    /* 135 */ "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    /* 140 */ "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Trash Metal",
    /* 145 */ "Anime", "JPop", "Synthpop",
};
// clang-format on

constexpr std::array<TGenreText, 148> GenreTexts() {
  std::array<TGenreText, 148> texts;
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = TGenreText(kGenreNames[i]);
  return texts;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; a constexpr variable
// without one would be private to this source file.
constexpr std::array<TGenreText, 148> GenreNames = GenreTexts();

namespace {

// 3 bytes "TAG", three texts of 30, a year of 4, a comment of 30 and a genre byte.
constexpr size_t kTagSize = 128;

// A fixed-width slot without its trailing bytes 0x00 to 0x20.
std::string Slot(const tags::ByteView& block, size_t offset, size_t width) {
  // Copied into a string because the view points into the file's window. Only the end is trimmed,
  // so a zero byte in the middle of a slot stays in the text.
  return std::string(platform::TrimRight(block.Mid(offset, width).Chars()));
}

}  // namespace

void TID3v1::Reset() {
  TagFound = false;
  Version = 1;
  Title.clear();
  Artist.clear();
  Album.clear();
  Year.clear();
  Comment.clear();
  Track = 0;
  // Lies beyond the table, so GenreName gives empty text until a tag is loaded.
  GenreId = 255;
}

bool TID3v1::Load(const std::string& path) {
  Reset();
  tags::TagFile file;
  if (!file.Open(path) || file.Size() < kTagSize) return false;
  // The three bytes before the block come in the same read: an APEv2 tag of
  // 131 bytes at the end puts the "TAG" of its "APETAGEX" where an ID3v1
  // tag would begin.
  const size_t before = static_cast<size_t>(std::min<uint64_t>(file.Size() - kTagSize, 3));
  // At most 131 bytes, well within one window. `read` and `block` share that window, so no other
  // Read may come before the last slot is copied.
  const tags::ByteView read = file.Read(file.Size() - kTagSize - before, before + kTagSize);
  if (read.Size() < before + kTagSize) return false;
  const tags::ByteView block = read.Mid(before);
  // A file without a tag counts as read: the result is true and TagFound stays false.
  if (!block.StartsWith("TAG")) return true;
  if (before == 3 && read.StartsWith("APETAGEX")) return true;

  TagFound = true;
  const uint8_t b125 = block.At(125), b126 = block.At(126);
  // ID3v1.1 takes the last two comment bytes for a separator and a track number. Bytes 00 07 mean
  // track 7, and 00 00 is a comment padded with zeros. The second form serves tags padded with
  // spaces: 20 07 is track 7, but 20 20 is mere padding, so there a track 32 cannot be told apart.
  Version = (b125 == 0x00 && b126 != 0x00) || (b125 == 0x20 && b126 != 0x20) ? 2 : 1;
  Title = Slot(block, 3, 30);
  Artist = Slot(block, 33, 30);
  Album = Slot(block, 63, 30);
  Year = Slot(block, 93, 4);
  // 28 bytes from 97 stop at 124, just before the separator; 30 would pull the track byte into the
  // text.
  Comment = Slot(block, 97, Version == 2 ? 28 : 30);
  if (Version == 2) Track = b126;
  GenreId = block.At(127);
  return true;
}

std::string TID3v1::GenreName() const {
  // The check is needed because GenreId can be any byte: 17 gives "Rock", 148 is already past the
  // end.
  return GenreId < GenreNames.size() ? std::string(GenreNames[GenreId]) : std::string();
}
