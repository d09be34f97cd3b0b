// The tag summary without a window: which reader a path goes to, the ID3v1
// fallback of an MP3, and the memo lines.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

#include "app/TagSummary.h"
#include "platform/FileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

std::string Le32(uint32_t n) {
  return {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
          static_cast<char>(n >> 24)};
}

// An ID3v2.3 tag of text frames (encoding 0), then a few bytes of "audio".
std::string Id3v2(const std::vector<std::pair<std::string, std::string>>& frames) {
  std::string body;
  for (const auto& [id, text] : frames) {
    const size_t n = text.size() + 1;
    body += id + std::string{0, 0, static_cast<char>(n >> 8), static_cast<char>(n), 0, 0, 0} + text;
  }
  const size_t n = body.size();
  return "ID3" +
         std::string{3, 0, 0, 0, 0, static_cast<char>(n >> 7), static_cast<char>(n & 0x7F)} + body +
         std::string(64, '\xFF');
}

// The last 128 bytes of a file: title, artist, album, year, comment, genre.
std::string Id3v1(const std::string& title, const std::string& year, uint8_t genre) {
  auto slot = [](std::string text, size_t width) {
    text.resize(width, '\0');
    return text;
  };
  return "TAG" + slot(title, 30) + slot("", 30) + slot("", 30) + slot(year, 4) + slot("old", 30) +
         static_cast<char>(genre);
}

// One Ogg page per packet (each under 255 bytes); the checksum is not read.
std::string OggVorbis(const std::vector<std::string>& comments) {
  std::string id =
      "\x01vorbis" + Le32(0) + '\x01' + Le32(44100) + Le32(0) + Le32(128000) + Le32(0) + "\xB8\x01";
  std::string header = "\x03vorbis" + Le32(6) + "vendor" + Le32(comments.size());
  for (const auto& c : comments) header += Le32(c.size()) + c;
  header += '\x01';
  std::string out;
  uint32_t sequence = 0;
  for (const std::string& packet : {id, header}) {
    out += std::string("OggS\0", 5) + static_cast<char>(sequence == 0 ? 2 : 0) +
           std::string(8, '\0') + Le32(0x1234) + Le32(sequence) + std::string(4, '\0') + '\x01' +
           static_cast<char>(packet.size()) + packet;
    ++sequence;
  }
  return out;
}

const std::string kFullV2 = Id3v2(
    {{"TIT2", "Song"}, {"TPE1", "Band"}, {"TALB", "Best"}, {"TYER", "1999"}, {"TCON", "Jazz"}});

}  // namespace

TEST(TagSummary, EachPathGoesToItsReaderWithTheFallbackOfAnMp3) {
  TempDir dir;
  const std::string v1Rock = Id3v1("Old", "1970", 17);
  struct Case {
    const char* file;
    std::string bytes;
    std::optional<TagStrings> tags;
  } cases[] = {
      {"full.mp3", kFullV2 + v1Rock, TagStrings{"Song", "Band", "Best", "1999", "", "Jazz"}},
      // Only a year: no fallback, the ID3v2 texts stand.
      {"year.mp3", Id3v2({{"TYER", "2001"}}) + v1Rock, TagStrings{"", "", "", "2001", "", ""}},
      // Title to year blank: ID3v1 replaces all six, comment and genre too.
      {"blank.mp3", Id3v2({{"TCON", "Jazz"}, {"TIT2", " \t"}}) + v1Rock,
       TagStrings{"Old", "", "", "1970", "old", "Rock"}},
      {"v1only.mp3", "audio" + v1Rock, TagStrings{"Old", "", "", "1970", "old", "Rock"}},
      {"v1unnamed.mp3", "audio" + Id3v1("X", "", 200), TagStrings{"X", "", "", "", "old", ""}},
      {"none.mp3", "audio", TagStrings{}},
      {"song.ogg", OggVorbis({"TITLE=T", "artist=A", "ALBUM=Al", "DATE=2020", "GENRE=G"}),
       TagStrings{"T", "A", "Al", "2020", "", "G"}},
      // The Vorbis reader reads no ID3v2 frames; the case of the extension does not count.
      {"v2.ogg", kFullV2, TagStrings{}},
      {"SHOUT.MP3", kFullV2, TagStrings{"Song", "Band", "Best", "1999", "", "Jazz"}},
      {"Mixed.Mp3", kFullV2, TagStrings{"Song", "Band", "Best", "1999", "", "Jazz"}},
      {"LOUD.OGG", OggVorbis({"TITLE=T"}), TagStrings{"T", "", "", "", "", ""}},
      {"v2.OGG", kFullV2, TagStrings{}},
      {"clip.avi", kFullV2, std::nullopt},
      {"a.mp3.d/noext", kFullV2, std::nullopt},
  };
  for (const auto& c : cases) {
    dir.WriteFile(c.file, c.bytes);
    const auto tags = summary::ReadTagsByExtension(dir.Path(c.file));
    ASSERT_EQ(tags.has_value(), c.tags.has_value()) << c.file;
    if (!tags) continue;
    EXPECT_EQ(tags->Title, c.tags->Title) << c.file;
    EXPECT_EQ(tags->Artist, c.tags->Artist) << c.file;
    EXPECT_EQ(tags->Album, c.tags->Album) << c.file;
    EXPECT_EQ(tags->Year, c.tags->Year) << c.file;
    EXPECT_EQ(tags->Comment, c.tags->Comment) << c.file;
    EXPECT_EQ(tags->Genre, c.tags->Genre) << c.file;
  }
}

TEST(TagSummary, NoFileOrAnUnreadableOneGivesNothing) {
  TempDir dir;
  EXPECT_FALSE(summary::ReadMp3Tags(dir.Path("missing.mp3")));
  EXPECT_FALSE(summary::ReadOggTags(dir.Path("missing.ogg")));
  EXPECT_FALSE(summary::ReadId3v1Tags(dir.Path("missing.mp3")));
  // A file that is there but cannot be opened: its reader fails quietly.
  dir.WriteFile("locked.ogg", OggVorbis({"TITLE=T"}));
  ASSERT_EQ(::chmod(dir.NativePath("locked.ogg").c_str(), 0), 0);
  const std::string seen = RunUnprivileged([&] {
    return std::string(platform::FileExists(dir.Path("locked.ogg")) ? "there;" : "gone;") +
           (summary::ReadOggTags(dir.Path("locked.ogg")) ? "read" : "nothing");
  });
  EXPECT_EQ(seen, "there;nothing");
}

TEST(TagSummary, AudioFilesAreMp3AndOggInAnyCase) {
  struct Case {
    const char* path;
    bool audio;
  } cases[] = {{"/m/a.mp3", true},      {"/m/a.ogg", true},  {"/m/a.MP3", true},
               {"/m/a.Mp3", true},      {"/m/a.Ogg", true},  {"/m/a.OGG", true},
               {"/m.mp3/noext", false}, {"/m/a.avi", false}, {"/m/a.mp3x", false}};
  for (const auto& c : cases) EXPECT_EQ(summary::IsAudioFile(c.path), c.audio) << c.path;
}

TEST(TagSummary, MemoLinesAreTheLabelsFollowedByTheTexts) {
  EXPECT_EQ(summary::MemoLines({"T", "A", "Al", "1999", "c", " Rock"}),
            (std::vector<std::string>{"Title- T", "Artist- A", "Album- Al", "Year- 1999",
                                      "Comment- c", "Genre-  Rock"}));
  EXPECT_EQ(summary::MemoLines({}), (std::vector<std::string>{"Title- ", "Artist- ", "Album- ",
                                                              "Year- ", "Comment- ", "Genre- "}));
}

// A summary read ahead stands for the file while it is the same and
// unchanged; a rewritten or replaced file is read again.
TEST(TagSummary, ASummaryReadAheadHoldsOnlyWhileTheFileIsUnchanged) {
  TempDir dir;
  const std::string song = dir.Path("song.mp3");
  dir.WriteFile("song.mp3", Id3v2({{"TIT2", "First"}}));
  dir.WriteFile("clip.avi", kFullV2);
  summary::TagsAhead ahead;
  ahead.Read(song);
  const auto read = ahead.Take(song);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->Title, "First");
  EXPECT_FALSE(ahead.Take(dir.Path("other.mp3")));

  struct Case {
    const char* change;
    std::function<void()> act;
  } cases[] = {
      {"rewritten, same size", [&] {
         dir.WriteFile("song.mp3", Id3v2({{"TIT2", "Other"}}));
         timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};  // a new time, as a rewrite makes
         ::utimensat(AT_FDCWD, song.c_str(), times, 0);
       }},
      {"replaced by another file", [&] {
         dir.WriteFile("new.mp3", Id3v2({{"TIT2", "First"}}));
         ::rename(dir.Path("new.mp3").c_str(), song.c_str());
       }},
      {"removed", [&] { ::unlink(song.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    dir.WriteFile("song.mp3", Id3v2({{"TIT2", "First"}}));
    ahead.Read(song);
    ASSERT_TRUE(ahead.Take(song));
    c.act();
    EXPECT_FALSE(ahead.Take(song));
  }
  ahead.Read(dir.Path("clip.avi"));  // only sound files have a summary
  EXPECT_FALSE(ahead.Take(dir.Path("clip.avi")));
  EXPECT_FALSE(ahead.Take(song));
}
