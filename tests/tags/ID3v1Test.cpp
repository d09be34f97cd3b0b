/*
 * Checks the ID3v1 reader against hand-built 128-byte blocks and fixture files, then its genre
 * table and its state across repeated loads. Both parameterised suites load one file and pass the
 * reader to ExpectFields, which compares it with a V1. Load's result and TagFound are separate
 * answers: a file of 128 bytes or more without a tag loads, yet has TagFound false. A shorter file
 * does not load at all.
 */
#include <gtest/gtest.h>

#include "TagTestSupport.h"
#include "tags/ID3v1.h"

using namespace tagtest;

namespace {

// The defaults describe a loaded file whose tag has only empty slots, so a case names just what
// differs. Version 1 stands for ID3v1.0 and 2 for ID3v1.1, the form with a track number. Genre 255
// means none.
struct V1 {
  bool loaded = true, found = true;
  int version = 1;
  std::string title, artist, album, year, comment;
  int track = 0, genre = 255;
};

// The fields are compared after a failed load too, so such a load must leave the reader with empty
// texts, version 1, track 0 and genre 255.
void ExpectFields(const TID3v1& t, bool loaded, const V1& e) {
  EXPECT_EQ(loaded, e.loaded);
  EXPECT_EQ(t.TagFound, e.found);
  EXPECT_EQ(t.Version, e.version);
  EXPECT_EQ(t.Title, e.title);
  EXPECT_EQ(t.Artist, e.artist);
  EXPECT_EQ(t.Album, e.album);
  EXPECT_EQ(t.Year, e.year);
  EXPECT_EQ(t.Comment, e.comment);
  EXPECT_EQ(t.Track, e.track);
  EXPECT_EQ(t.GenreId, e.genre);
}

// A 128-byte block: "TAG", zero slots and genre 255, then the patches.
std::string Block(std::initializer_list<std::pair<size_t, std::string_view>> patches) {
  // 3 + 124 + 1 = 128 bytes. The slots start at 3 (title), 33 (artist), 63 (album), 93 (year) and
  // 97 (comment), with the track at 126 and the genre at 127.
  std::string b = "TAG" + std::string(124, '\0') + '\xFF';
  // Each patch replaces as many bytes as it brings, so the block keeps its length as long as the
  // patch ends by offset 128. A later patch wins over an earlier one.
  for (const auto& [offset, bytes] : patches) b.replace(offset, bytes.size(), bytes);
  return b;
}

// The name should be unique within the suite, as it is what identifies a failing case.
struct BlockCase {
  const char* name;
  std::string file;
  V1 expected;
};

// ctest names each case by what PrintTo gives.
void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.name;
}

// The cases settle three rules. Trailing blanks and zeros are cut while leading and inner ones
// stay: " 99 " gives " 99". A blank or zero at 125 followed by a real value at 126 makes version
// 2: 28 letters, a space and "7" give track 55, the code of that digit. A "TAG" that is part of
// "APETAGEX" is no ID3v1 tag, although it stands 128 bytes before the end; after "APF" the same
// bytes are a title beginning with "EX".
class ID3v1Blocks : public testing::TestWithParam<BlockCase> {};

// The tag is loaded from a real file, since Load takes a path and not a buffer.
TEST_P(ID3v1Blocks, Fields) {
  Scratch scratch;
  TID3v1 tag;
  const bool loaded = tag.Load(scratch.Write("f.mp3", GetParam().file));
  ExpectFields(tag, loaded, GetParam().expected);
}

// Filler in front of the block, so that the tag has to be found from the end of the file. It is
// defined above the suite that uses it because objects at namespace scope are initialised in order
// within a file.
const std::string kAudio(300, '\x55');

// 128-byte blocks at the end of a file.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ID3v1Blocks,
    testing::Values(
        BlockCase{"Empty", "", {.loaded = false, .found = false}},
        BlockCase{"ThreeBytes", "TAG", {.loaded = false, .found = false}},
        BlockCase{"OneByteShort", Block({}).substr(1), {.loaded = false, .found = false}},
        BlockCase{"WholeFileIsTag", Block({{3, "Only tag"}}), {.title = "Only tag"}},
        BlockCase{"LowerCaseTag", kAudio + Block({{0, "tag"}, {3, "Title"}}), {.found = false}},
        BlockCase{"ThirtyByteTitle",
                  kAudio + Block({{3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"}}),
                  {.title = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"}},
        BlockCase{"BlankSlot", kAudio + Block({{33, std::string(" \0 \0  \t", 7)}}), {}},
        BlockCase{"InnerZeroKept",
                  kAudio + Block({{3, std::string("Ab\0Cd", 5)}}),
                  {.title = std::string("Ab\0Cd", 5)}},
        BlockCase{"LeadingSpaceKept", kAudio + Block({{3, "  Lead"}}), {.title = "  Lead"}},
        BlockCase{"YearWithSpaces", kAudio + Block({{93, " 99 "}}), {.year = " 99"}},
        BlockCase{"SpaceThenDigitIsV11",
                  kAudio + Block({{97, std::string(28, 'c') + " 7"}}),
                  {.version = 2, .comment = std::string(28, 'c'), .track = 55}},
        BlockCase{"TwoZerosIsV10",
                  kAudio + Block({{97, "Comment"}}),
                  {.version = 1, .comment = "Comment", .track = 0}},
        BlockCase{
            "ZeroThenTrack",
            kAudio + Block({{97, std::string("Short\0", 6)}, {125, std::string("\0\x05", 2)}}),
            {.version = 2, .comment = "Short", .track = 5}},
        BlockCase{"TwoSpacesIsV10",
                  kAudio + Block({{97, std::string(28, 'x') + "  "}}),
                  {.version = 1, .comment = std::string(28, 'x')}},
        BlockCase{"FullCommentIsV10",
                  kAudio + Block({{97, std::string(30, 'y')}}),
                  {.version = 1, .comment = std::string(30, 'y')}},
        BlockCase{"Cp1251BytesUnchanged",
                  kAudio + Block({{3, "\xCF\xF0\xE8\xE2\xE5\xF2"}, {127, "\x11"}}),
                  {.title = "\xCF\xF0\xE8\xE2\xE5\xF2", .genre = 17}},
        // An APEv2 header of a 131-byte APE tag, not an ID3v1 tag.
        BlockCase{"TagInsideApeTagEx",
                  kAudio + "APE" + Block({{3, "EX\xD0\x07"}}),
                  {.found = false}},
        BlockCase{"TagExTitleWithoutApe",
                  kAudio + "APF" + Block({{3, "EXtra"}}),
                  {.title = "EXtra"}},
        BlockCase{"AllSlots",
                  kAudio + Block({{3, "T"},
                                  {33, "A"},
                                  {63, "L"},
                                  {93, "2020"},
                                  {97, "C"},
                                  {126, "\x09"},
                                  {127, std::string_view("\0", 1)}}),
                  {.version = 2,
                   .title = "T",
                   .artist = "A",
                   .album = "L",
                   .year = "2020",
                   .comment = "C",
                   .track = 9,
                   .genre = 0}}));

// Pairs a fixture file with the fields it must give; the label of the case comes from the file
// name.
struct ToolCase {
  const char* fixture;
  V1 expected;
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << Label(c.fixture);
}

class ID3v1Tools : public testing::TestWithParam<ToolCase> {};

TEST_P(ID3v1Tools, Fields) {
  TID3v1 tag;
  const bool loaded = tag.Load(Fixture(GetParam().fixture));
  ExpectFields(tag, loaded, GetParam().expected);
}

// The Cyrillic texts go through Cp because the reader hands out the stored bytes without
// converting them. The last three files load but hold no ID3v1 tag, so only found differs from the
// defaults.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ID3v1Tools,
    testing::Values(
        ToolCase{"v1_lame.mp3",
                 {.version = 2,
                  .title = "Lame Title",
                  .artist = "Lame Artist",
                  .album = "Lame Album",
                  .year = "1999",
                  .comment = "Lame comment",
                  .track = 7,
                  .genre = 17}},
        ToolCase{"v1_id3v2tool_cp1251.mp3",
                 {.version = 2,
                  .title = Cp("Привет, мир"),
                  .artist = Cp("Артист"),
                  .album = "Album",
                  .year = "1987",
                  .comment = "Comment",
                  .track = 5,
                  .genre = 13}},
        ToolCase{"v23_id3v2tool_both.mp3",
                 {.version = 2, .title = "Both", .artist = "Tagged", .track = 9, .genre = 0}},
        ToolCase{"untagged.mp3", {.found = false}},
        ToolCase{"ape_131_bytes.mp3", {.found = false}},
        ToolCase{"oggenc_lower.ogg", {.found = false}}));

// The spellings are compared exactly, odd ones such as "Psychadelic" included, so correcting a
// name in the table breaks this test. Ids from 148 up have no name and give an empty text.
TEST(ID3v1, GenreNames) {
  struct {
    int id;
    const char* name;
  } cases[] = {{0, "Blues"},
               {9, "Metal"},
               {17, "Rock"},
               {40, "AlternRock"},
               {67, "Psychadelic"},
               {92, "Progessive Rock"},
               {123, "A capella"},
               {132, "BritPop"},
               {133, "Afro-Punk"},
               {134, "Polsk Punk"},
               {144, "Trash Metal"},
               {147, "Synthpop"},
               {148, ""},
               {200, ""},
               {255, ""}};
  for (const auto& c : cases) {
    TID3v1 tag;
    tag.GenreId = static_cast<uint8_t>(c.id);
    EXPECT_EQ(tag.GenreName(), c.name) << c.id;
  }
  // Ids 0 to 147 have names, which puts the first unknown id at 148.
  EXPECT_EQ(GenreNames.size(), 148u);
  // An empty entry could not be told apart from an unknown id.
  for (const auto& name : GenreNames) EXPECT_FALSE(name.empty());
  // The entries serve where strings would.
  const std::string copied = GenreNames[17];
  EXPECT_EQ(copied, "Rock");
  // The entries have to join with both strings and literals.
  EXPECT_EQ(std::string("Genre ") + GenreNames[0] + ", " + GenreNames[1],
            "Genre Blues, Classic Rock");
  EXPECT_STREQ(GenreNames[147].c_str(), "Synthpop");
  EXPECT_TRUE(GenreNames[2] == std::string("Country"));
}

// Uses one reader throughout, so that values left from an earlier load would show.
TEST(ID3v1, ResetAndReload) {
  TID3v1 tag;
  // A new reader already holds the values that mean "no tag", before any load.
  EXPECT_EQ(tag.GenreId, 255);
  EXPECT_EQ(tag.Version, 1);
  EXPECT_EQ(tag.GenreName(), "");
  ASSERT_TRUE(tag.Load(Fixture("v1_lame.mp3")));
  ASSERT_TRUE(tag.TagFound);
  // The load succeeds without finding a tag, and must still clear the title, track and genre of
  // the file before it.
  EXPECT_TRUE(tag.Load(Fixture("untagged.mp3")));
  ExpectFields(tag, true, {.found = false});
  // A missing file makes Load return false instead of raising an exception.
  EXPECT_FALSE(tag.Load(Fixture("missing.mp3")));
  ExpectFields(tag, false, {.loaded = false, .found = false});
}

}  // namespace
