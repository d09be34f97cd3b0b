/*
 * Checks what TOggVorbis::Load reads from the comment header of an Ogg Vorbis stream, using
 * streams built in memory and fixture files. Builders lay out packets, divide them into pages and
 * then damage or rearrange bytes where a case needs it. ExpectFields compares Load's result, the
 * track and the text fields. A false result means that no Vorbis stream was recognised; a stream
 * whose comment header is missing still loads, with empty fields. A file that cannot be opened
 * raises std::system_error instead, which has a test of its own.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "TagTestSupport.h"
#include "tags/OggVorbis.h"

using namespace tagtest;

namespace {

// Every text field is checked: what a case does not name must be empty.
struct Vc {
  // The default vendor is the string the builders write, so a case whose comment header is not
  // read must set it to empty. Members must keep their order, because the cases use designated
  // initialisers.
  bool loaded = true;
  std::string title, artist, album;
  int track = 0;
  std::string year, genre, comment, vendor = "test vendor", others;
};

void ExpectFields(const TOggVorbis& t, bool loaded, const Vc& e) {
  EXPECT_EQ(loaded, e.loaded);
  EXPECT_EQ(t.Title, e.title);
  EXPECT_EQ(t.Artist, e.artist);
  EXPECT_EQ(t.Album, e.album);
  EXPECT_EQ(t.Track, e.track);
  EXPECT_EQ(t.Year, e.year);
  EXPECT_EQ(t.Genre, e.genre);
  EXPECT_EQ(t.Comment, e.comment);
  EXPECT_EQ(t.Vendor, e.vendor);
  EXPECT_EQ(t.OtherFields, e.others);
}

// The vendor has to be cleared here because its default in Vc is not empty.
const Vc kNotVorbis = {.loaded = false, .vendor = ""};

struct Case {
  const char* name;
  std::string file;
  Vc expected;
};

// The Stream and Entries groups both run through this suite: the first varies pages and packets,
// the second what the comment header contains.
class OggVorbisBytes : public testing::TestWithParam<Case> {};

TEST_P(OggVorbisBytes, Fields) {
  Scratch scratch;
  TOggVorbis tag;
  const bool loaded = tag.Load(scratch.Write("f.ogg", GetParam().file));
  ExpectFields(tag, loaded, GetParam().expected);
}

// ctest names each case by what PrintTo gives.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::string Id3Tag(size_t size, uint8_t flags = 0) {
  // The size is syncsafe and leaves out the ten header bytes. It leaves out a footer too, so a
  // case that sets flag 0x10 must add those ten bytes itself.
  return "ID3\x04" + std::string(1, '\0') + static_cast<char>(flags) +
         BigEndian32(static_cast<uint32_t>(size), true) + std::string(size, '\0');
}

std::string File(std::initializer_list<std::string> entries) {
  return OggVorbisFile(entries);
}

// A comment header spread over pages of one lacing value each.
std::string SpreadComments() {
  // Byte 5 of an Ogg page is its header type. It is set to 0 because these pages carry on the
  // stream begun by the first call and must not announce a new one. The length 1 is needed, since
  // the literal "\0" alone would insert nothing.
  return OggStream({VorbisId()}) +
         OggStream({VorbisComments("test vendor", {"TITLE=Spread", "ARTIST=Over pages"})}, 1)
             .replace(5, 1, "\0", 1);
}

// Pages of another logical stream between the comment header's pages.
std::string Interleaved() {
  const std::string comments =
      VorbisComments("test vendor", {"TITLE=" + std::string(600, 't'), "ALBUM=Mine"});
  const std::string own = OggStream({comments}, 1);  // three pages of 255, 255, 100 + ... bytes
  const std::string other = OggPage(0x9999, 0, 2, {5}, "other");
  std::string out = OggStream({VorbisId()});
  size_t pos = 0;
  while (pos < own.size()) {  // each page: 27 + 1 lacing byte + body
    // The fixed page header is 27 bytes, and with one segment to a page the byte at offset 27 is
    // the whole body length. This holds only because the pages were built with one lacing value
    // each.
    const size_t body = static_cast<uint8_t>(own[pos + 27]);
    // A foreign page follows each page of the packet, so the reader must tell streams apart by
    // serial number to join the pieces.
    out += own.substr(pos, 28 + body) + other;
    pos += 28 + body;
  }
  return out;
}

// The identification packet continues over a full page of 255 segments of
// 255 bytes before the comment header begins.
std::string HugeFirstPacket() {
  std::string id = VorbisId();
  // The packet is padded to 65025 + 100 bytes. The first 65025 fill one page completely, and the
  // last 100 spill over to the next.
  id += std::string(255 * 255 + 100 - id.size(), '\x11');
  return OggStream({id, VorbisComments("test vendor", {"TITLE=After"})});
}

// A comment header whose vendor string announces 4 GB, continued by one
// full page repeated, sequence number and all, until the file ends: the
// walk over the pages ends with the file, and the vendor string, which
// runs past its packet, is not taken.
std::string RepeatedPages() {
  // A lacing value of 255 says that the packet goes on, so a page made of nothing else never ends
  // it.
  const std::vector<uint8_t> full(255, 255);
  std::string out = OggStream({VorbisId()});
  // The 11 bytes taken off are the seven of the packet type and name and the four of the length,
  // so the body is exactly 255 * 255 bytes.
  out += OggPage(0x1234, 1, 0, full,
                 "\x03vorbis" + LittleEndian32(0xFFFFFF00) + std::string(255 * 255 - 11, 'v'));
  // Header type 1 marks the page as continuing a packet. Its sequence number stays 2 in all fifty
  // copies, so a reader cannot count on the numbers rising.
  const std::string again = OggPage(0x1234, 2, 1, full, std::string(255 * 255, 'v'));
  for (int i = 0; i < 50; ++i) out += again;
  return out;
}

// A comment header over pages of one lacing value each, whose one entry
// of 306 bytes (then the framing byte) announces `length` bytes.
std::string LongEntryOverPages(uint32_t length) {
  const std::string comments = VorbisComments("test vendor", {"TITLE=" + std::string(300, 't')});
  // Offset 26 is the entry's length field: 7 bytes of packet header, 4 + 11 for the vendor and 4
  // for the count. The extra packet of A letters lies behind the header, so an entry read too far
  // would find bytes there instead of the end of the file.
  return OggStream({VorbisId()}) +
         OggStream({std::string(comments).replace(26, 4, LittleEndian32(length)),
                    std::string(300, 'A')},
                   1)
             .replace(5, 1, "\0", 1);
}

std::string Truncated(std::string file, size_t cut) {
  // The cut must not exceed the file's size, or the unsigned subtraction would wrap to a huge
  // length.
  file.resize(file.size() - cut);
  return file;
}

// Recognition depends on the first packet: another codec or plain bytes give false, while a
// missing or unusable second header still loads with an empty vendor. A leading ID3v2 tag is
// skipped by its size, plus ten bytes if it has a footer. In ForeignPagesPassedOver the title is
// 244 letters because an entry is cut at 250 bytes and "TITLE=" takes six. In TruncatedInEntries
// the file ends inside the artist entry, which is dropped whole, while the title before it stays.
INSTANTIATE_TEST_SUITE_P(
    Stream, OggVorbisBytes,
    testing::Values(
        Case{"NotOgg", std::string(300, 'x'), kNotVorbis}, Case{"Empty", "", kNotVorbis},
        Case{"OtherCodec", OggStream({"\x80theora" + std::string(40, '\0')}), kNotVorbis},
        Case{"NoCommentHeader",
             OggStream({VorbisId(), "\x05vorbis" + std::string(20, '\0')}),
             {.vendor = ""}},
        Case{"SecondPageMissing", OggStream({VorbisId()}), {.vendor = ""}},
        Case{"SecondPageWithoutCapture",
             OggStream({VorbisId()}) + "XggS" +
                 OggStream({VorbisComments("v", {"TITLE=x"})}).substr(4),
             {.vendor = ""}},
        Case{"BehindId3v2", Id3Tag(100) + File({"TITLE=Behind"}), {.title = "Behind"}},
        Case{"BehindId3v2WithFooter",
             Id3Tag(100, 0x10) + std::string(10, 'F') + File({"TITLE=F"}),
             {.title = "F"}},
        Case{"Id3v2LargerThanFile",
             "ID3\x04" + std::string(2, '\0') + "\x7F\x7F\x7F\x7F" + File({"TITLE=x"}), kNotVorbis},
        Case{"CommentsSpanPages", SpreadComments(), {.title = "Spread", .artist = "Over pages"}},
        Case{"ForeignPagesPassedOver",
             Interleaved(),
             {.title = std::string(244, 't'), .album = "Mine"}},
        Case{"IdentificationOver255Segments", HugeFirstPacket(), {.title = "After"}},
        Case{"RepeatedPagesEndWithTheFile", RepeatedPages(), {.vendor = ""}},
        Case{"TruncatedInEntries",
             Truncated(File({"TITLE=Kept", "ARTIST=Lost"}), 128 + 1 + 5),
             {.title = "Kept"}}));

// Names match in any case, and unknown ones are kept in upper case, joined by zero bytes. A
// malformed byte ends the value here. The 250-byte cap counts the name: "TITLE=x" leaves 243
// bytes, which hold 121 two-byte letters, and the odd byte is dropped. A count of zero or with the
// top bit set yields no entries, and one that is too large stops at the packet's end. An announced
// length of 307 may include the framing byte and is taken, but 308 passes the packet and is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Entries, OggVorbisBytes,
    testing::Values(
        Case{"LowerAndMixedCaseNames",
             File({"title=t", "ArTiSt=a", "album=l", "Date=d"}),
             {.title = "t", .artist = "a", .album = "l", .year = "d"}},
        Case{"SpaceBeforeEqualsIsOther", File({"TITLE =x"}), {.others = "TITLE =x"}},
        Case{"OtherFieldsJoinedByZero",
             File({"A=1", "b=2"}),
             {.others = std::string("A=1\0B=2", 7)}},
        Case{"LaterEntryReplaces", File({"ARTIST=One", "ARTIST=Two"}), {.artist = "Two"}},
        Case{"LaterEmptyEntryReplaces", File({"TITLE=One", "TITLE="}), {}},
        Case{"PerformerWhenNoArtist", File({"PERFORMER=P"}), {.artist = "P"}},
        Case{"PerformerWhenArtistEmpty", File({"ARTIST=", "PERFORMER=P"}), {.artist = "P"}},
        Case{"ArtistBeforePerformer", File({"PERFORMER=P", "ARTIST=A"}), {.artist = "A"}},
        Case{"DescriptionWhenNoComment", File({"DESCRIPTION=D"}), {.comment = "D"}},
        Case{"CommentBeforeDescription", File({"DESCRIPTION=D", "COMMENT=C"}), {.comment = "C"}},
        Case{"DateWhole", File({"DATE=2010-11-12"}), {.year = "2010-11-12"}},
        Case{"GenreUnchanged", File({"GENRE=(17)"}), {.genre = "(17)"}},
        Case{"ValueTrimmed", File({"TITLE=  padded \t"}), {.title = "padded"}},
        Case{"EntryTrimmed", File({" \tTITLE=x  "}), {.title = "x"}},
        Case{"CyrillicValue", File({"TITLE=Ёлка"}), {.title = Cp("Ёлка")}},
        Case{"JapaneseValue", File({"TITLE=日本語"}), {.title = "???"}},
        Case{"FourByteSequenceIsOneCharacter", File({"TITLE=a🎵b"}), {.title = "a?b"}},
        Case{"MalformedByteEndsValue",
             File({"TITLE=Ab\xFF"
                   "cd"}),
             {.title = "Ab"}},
        Case{"StrayContinuationEndsValue",
             File({"TITLE=Ab\x80"
                   "cd"}),
             {.title = "Ab"}},
        Case{"CutSequenceEndsValue", File({"TITLE=Ab\xD0"}), {.title = "Ab"}},
        Case{"EntryCutAt250Bytes",
             File({"TITLE=" + std::string(300, 'x')}),
             {.title = std::string(244, 'x')}},
        Case{"CutInsideLetterDropsIt",
             File({"TITLE=x" + Repeat("Ж", 150)}),
             {.title = "x" + std::string(121, '\xC6')}},
        Case{"NoEqualsAfterVendorIgnored", File({"loose", "TITLE=t"}), {.title = "t"}},
        Case{"VendorWithEqualsIsEntry",
             OggVorbisFile({"plain", "TITLE=t"}, "GENRE=g"),
             {.title = "t", .genre = "g", .vendor = "plain"}},
        Case{"VendorBytesUnchanged", OggVorbisFile({}, "\xD0\x81 v"), {.vendor = "\xD0\x81 v"}},
        Case{"CountZero",
             OggStream({VorbisId(), VorbisComments("test vendor", {"TITLE=x"}, 0)}),
             {}},
        Case{"CountNegative",
             OggStream({VorbisId(), VorbisComments("test vendor", {"TITLE=x"}, 0x80000000)}),
             {}},
        Case{"CountBeyondEntries",
             OggStream({VorbisId(), VorbisComments("test vendor", {"TITLE=x"}, 0x7FFFFFFF)}),
             {.title = "x"}},
        Case{"EntryLengthPastPacketEnd",
             OggStream({VorbisId(), "\x03vorbis" + LittleEndian32(11) + "test vendor" +
                                        LittleEndian32(3) + LittleEndian32(7) + "TITLE=x" +
                                        "\xFF\xFF\xFF\xFF" + "ARTIST=cut"}),
             {.title = "x"}},
        Case{"EntryLengthPastPacketOverPages", LongEntryOverPages(306 + 2), {}},
        Case{"EntryOverPagesEndsWithPacket",
             LongEntryOverPages(306 + 1),
             {.title = std::string(244, 't')}},
        Case{"EntryEndsWithPacket",
             OggStream({VorbisId(), "\x03vorbis" + LittleEndian32(11) + "test vendor" +
                                        LittleEndian32(2) + LittleEndian32(7) + "TITLE=x" +
                                        LittleEndian32(6) + "DATE=1"}),
             {.title = "x", .year = "1"}}));

struct TrackCase {
  std::string text;
  int track;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
  *os << Label(c.text);
}

class OggVorbisTrack : public testing::TestWithParam<TrackCase> {};

// A single entry goes through a complete stream, so the number is read the way it would be in a
// real file.
TEST_P(OggVorbisTrack, LowEightBits) {
  Scratch scratch;
  TOggVorbis tag;
  ASSERT_TRUE(tag.Load(scratch.Write("t.ogg", File({"TRACKNUMBER=" + GetParam().text}))));
  EXPECT_EQ(tag.Track, GetParam().track) << GetParam().text;
}

// The number keeps just its low eight bits: 300 gives 300 - 256 = 44, and -1 gives 255. Text that
// is not a number as a whole, such as "1e3", gives 0.
INSTANTIATE_TEST_SUITE_P(Numbers, OggVorbisTrack,
                         testing::Values(TrackCase{"3/12", 3}, TrackCase{"300", 44},
                                         TrackCase{"255", 255}, TrackCase{"0x10", 16},
                                         TrackCase{"-1", 255}, TrackCase{"1e3", 0},
                                         TrackCase{"", 0}));

struct ToolCase {
  const char* fixture;
  Vc expected;
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << Label(c.fixture);
}

class OggVorbisTools : public testing::TestWithParam<ToolCase> {};

TEST_P(OggVorbisTools, Fields) {
  TOggVorbis tag;
  const bool loaded = tag.Load(Fixture(GetParam().fixture));
  ExpectFields(tag, loaded, GetParam().expected);
}

// Several fixtures share this vendor string, and it must match byte for byte.
const std::string kXiph = "Xiph.Org libVorbis I 20200704 (Reducing Environment)";

// What the fixture written with lower-case entry names holds.
const Vc kLowerCaseEntries = {.title = Cp("Заголовок"),
                              .artist = Cp("Артист"),
                              .album = Cp("Альбом"),
                              .track = 3,
                              .year = "2010-11-12",
                              .genre = "(17)",
                              .comment = Cp("Коммент"),
                              .vendor = kXiph,
                              .others = Cp("CUSTOM=Значение")};

// The length 21 counts the zeros between the joined fields: 3 + 1 + 3 + 1 + 13. "TITLE =spaced" is
// among them because the space makes its name differ from TITLE. FLAC inside Ogg is refused like a
// plain MP3, since neither starts with a Vorbis identification packet.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, OggVorbisTools,
    testing::Values(
        ToolCase{"oggenc_lower.ogg", kLowerCaseEntries},
        // The same comments behind a leading ID3v2 tag.
        ToolCase{"id3_then_ogg.ogg", kLowerCaseEntries},
        ToolCase{"vorbiscomment_fallbacks.ogg",
                 {.artist = Cp("Исполнитель"),
                  .track = 44,
                  .comment = Cp("Описание"),
                  .vendor = kXiph,
                  .others = std::string("A=1\0B=2\0TITLE =spaced", 21)}},
        ToolCase{"vorbiscomment_two_artists.ogg",
                 {.artist = "Second",
                  .year = "1999",
                  .genre = "Rock",
                  .comment = "real",
                  .vendor = kXiph}},
        ToolCase{"vorbiscomment_empty.ogg", {.vendor = kXiph}},
        ToolCase{"vorbiscomment_length_past_packet.ogg", {.title = "Before", .vendor = kXiph}},
        ToolCase{"untagged.ogg", {.vendor = kXiph}},
        ToolCase{"mutagen_unicode.ogg",
                 {.title = "???", .artist = "Emoji ? end", .album = Cp("Ёлка"), .vendor = kXiph}},
        ToolCase{"ffmpeg_vorbis.ogg",
                 {.title = Cp("Привет"),
                  .comment = "From ffmpeg",
                  .vendor = "Lavf59.27.100",
                  .others = "ENCODER=Lavc59.37.100 libvorbis"}},
        ToolCase{"flac.ogg", kNotVorbis}, ToolCase{"v23_mutagen_utf16.mp3", kNotVorbis}));

TEST(OggVorbis, OpenFailureRaises) {
  Scratch scratch;
  TOggVorbis tag;
  // Returns 0 when nothing is thrown. That equals none of the codes expected below, so a load that
  // quietly succeeds fails the check.
  const auto code = [&tag](const std::string& path) {
    try {
      tag.Load(path);
    } catch (const std::system_error& e) {
      return e.code().value();
    }
    return 0;
  };
  EXPECT_EQ(code(scratch.Dir() + "/missing.ogg"), ENOENT);
  EXPECT_EQ(code(scratch.Dir()), EISDIR);
  // The length keeps the zero byte inside the path. Passed on as a C string, the path would end
  // after its first letter and name a different file.
  EXPECT_EQ(code(std::string("a\0b", 3)), EINVAL);

  // The path is held in cp1251; the text is UTF-8, as the error report
  // reads every system error.
  try {
    tag.Load(scratch.Dir() + "/" + Cp("Песня.ogg"));
    // Without this line the test would pass if no exception came, because the check sits in the
    // handler.
    ADD_FAILURE() << "a missing file loaded";
  } catch (const std::system_error& e) {
    // Just the start is compared, since the text after the colon is the system's own message and
    // may vary.
    EXPECT_TRUE(
        std::string(e.what()).starts_with("Cannot open file \"" + scratch.Dir() + "/Песня.ogg\": "))
        << e.what();
  }
}

// The comment header spans pages, and the entries behind the picture
// are read right; the picture entry itself is cut at 250 bytes.
TEST(OggVorbis, CommentsBehindCoverPicture) {
  TOggVorbis tag;
  ASSERT_TRUE(tag.Load(Fixture("mutagen_picture.ogg")));
  EXPECT_EQ(tag.Title, "Before picture");
  EXPECT_EQ(tag.Artist, Cp("После картинки"));
  EXPECT_EQ(tag.Album, "Album after");
  // The entry starts with the nine bytes "COMMENT=x", which leaves 241 of 250: 120 two-byte
  // letters, with half of the next one dropped.
  EXPECT_EQ(tag.Comment, "x" + std::string(120, '\xC6'));
  EXPECT_EQ(tag.Vendor, kXiph);
  // An unknown entry is stored with its name, so the cap shows here as the full 250 bytes.
  EXPECT_EQ(tag.OtherFields.size(), 250u);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(tag.OtherFields.rfind("METADATA_BLOCK_PICTURE=AAAAAw", 0), 0u);
}

TEST(OggVorbis, ReloadStartsFromReset) {
  TOggVorbis tag;
  ASSERT_TRUE(tag.Load(Fixture("oggenc_lower.ogg")));
  // The second file is refused, yet every field from the first must be cleared, the vendor and the
  // other fields included.
  EXPECT_FALSE(tag.Load(Fixture("flac.ogg")));
  ExpectFields(tag, false, kNotVorbis);
}

}  // namespace
