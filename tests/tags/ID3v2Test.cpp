/*
 * Checks which fields TID3v2::Load takes from v2.2, v2.3 and v2.4 tags, using both bytes built in
 * memory and fixture files. Small builders nest to form a file: text becomes frame data, frame
 * data becomes a frame, and frames become a tag. A parameterised test writes the bytes to a
 * scratch path, loads that path and hands the object to ExpectFields. Genre references and track
 * numbers have shorter tables of their own, and a last test reuses one object to see that nothing
 * carries over between loads. Expected text is cp1251, with a question mark for a character it
 * cannot hold.
 */
#include <gtest/gtest.h>

#include "TagTestSupport.h"
#include "tags/ID3v2.h"

using namespace tagtest;

namespace {

// Every text field is checked: what a case does not name must be empty.
struct V2 {
  // The defaults describe a v2.3 tag that was found and loaded but gave no text, so a case names
  // just what differs from that. Cases use designated initialisers, which must follow declaration
  // order, so moving a member here can stop them compiling.
  bool loaded = true, found = true;
  int version = 3;
  int tagSize = -1;  // -1: not checked
  std::string title, artist, album;
  int track = 0;
  std::string trackText, year, genre, comment, composer, encodedBy, rights, language, url,
      originalArtist;
};

// Load's result comes in as an argument because the object does not keep it. The checks are EXPECT
// and not ASSERT, so one run reports every field that differs instead of stopping at the first.
void ExpectFields(const TID3v2& t, bool loaded, const V2& e) {
  EXPECT_EQ(loaded, e.loaded);
  EXPECT_EQ(t.TagFound, e.found);
  EXPECT_EQ(t.Version, e.version);
  // A size of 0 is a real expectation, used where there is no tag or its size runs beyond the
  // file, so just negative values skip the check.
  if (e.tagSize >= 0) {
    EXPECT_EQ(t.TagSize, e.tagSize);
  }
  EXPECT_EQ(t.Title, e.title);
  EXPECT_EQ(t.Artist, e.artist);
  EXPECT_EQ(t.Album, e.album);
  EXPECT_EQ(t.Track, e.track);
  EXPECT_EQ(t.TrackText, e.trackText);
  EXPECT_EQ(t.Year, e.year);
  EXPECT_EQ(t.Genre, e.genre);
  EXPECT_EQ(t.Comment, e.comment);
  EXPECT_EQ(t.Composer, e.composer);
  EXPECT_EQ(t.EncodedBy, e.encodedBy);
  EXPECT_EQ(t.RightsNotice, e.rights);
  EXPECT_EQ(t.Language, e.language);
  EXPECT_EQ(t.Url, e.url);
  EXPECT_EQ(t.OriginalArtist, e.originalArtist);
}

// Frame data in each text encoding.
std::string E0(std::string_view cp1251) {
  // The zero is added as a char: a literal "\0" would be read as an empty C string and the
  // encoding byte would be lost. The text must already be in cp1251, since nothing here converts
  // it.
  return '\0' + std::string(cp1251);
}
std::string E1(std::u16string_view text) {
  // Utf16Le puts a byte order mark in front unless told not to, so this data starts with 01 FF FE.
  return "\x01" + Utf16Le(text);
}
std::string E2(std::u16string_view text) {
  // No byte order mark is written here, because encoding 2 fixes the order as big-endian. Utf16Be
  // adds one when its second argument is true.
  return "\x02" + Utf16Be(text);
}
std::string E3(std::string_view utf8) {
  return "\x03" + std::string(utf8);
}

std::string Comm(std::string_view data, int version = 3) {
  // The data must already hold the encoding byte, the three-letter language, the description with
  // its terminator, and the text. Only the frame id depends on the version here: three letters in
  // v2.2, four later.
  return Frame(version == 2 ? "COM" : "COMM", data, version);
}
std::string CommE0(std::string_view description, std::string_view text) {
  // The length 4 is spelled out because the literal begins with a zero byte, the encoding, which
  // would otherwise end it at once. A single zero byte ends the description.
  return Comm(std::string("\0eng", 4) + std::string(description) + '\0' + std::string(text));
}
std::string CommE1(std::u16string_view description, std::u16string_view text) {
  // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
  // the e of "eng" is one. Description and text each carry their own byte order mark, and the
  // terminator between them is two bytes wide.
  return Comm(
      "\x01"
      "eng" +
      Utf16Le(description) + std::string(2, '\0') + Utf16Le(text));
}

std::string V3(std::string_view frames) {
  // Sixteen bytes of padding follow the frames by default, as the sizes expected in the Header
  // cases show. Cases that need the last frame to touch the end of the tag call Tag with a padding
  // of 0 or use TagToEnd.
  return Tag(3, frames);
}
std::string V4(std::string_view frames, uint8_t flags = 0) {
  // These flags are the tag's own, such as 0x80 for unsynchronisation or 0x10 for a footer. Flags
  // of a single frame go to Frame instead.
  return Tag(4, frames, flags);
}

// A tag whose file ends right after its last frame.
std::string TagToEnd(int version, std::string_view frames) {
  // The three bytes after "ID3" are version, revision and flags. The size is syncsafe, seven bits
  // to a byte, and counts the frames but not this ten-byte header.
  return "ID3" + std::string{static_cast<char>(version), 0, 0} +
         BigEndian32(static_cast<uint32_t>(frames.size()), true) + std::string(frames);
}

// This frame is 16 bytes long: a ten-byte header, the encoding byte and five letters. The tag
// sizes expected below count on that. Many cases put it before or after a doubtful frame, to show
// that the walk got that far or that the title was left alone.
const std::string kTit2 = Frame("TIT2", E0("Title"));

// APIC data whose bytes 0 to 255 put a zero byte where a syncsafe reading
// of its plain size lands.
std::string PictureData() {
  std::string bytes;
  for (int i = 0; i < 512; ++i) bytes += static_cast<char>(i & 0xFF);
  // The prefix is 13 bytes, so the whole is 13 + 512 = 525, or 00 00 02 0D as a plain size. Read
  // as syncsafe that is 2 * 128 + 13 = 269, and 269 - 13 = 256 is the index where the counting
  // bytes wrap to 0. The wrong reading therefore lands on what looks like padding.
  return std::string("\0image/png\0\x03\0", 13) + bytes;
}

// A v2.3 tag with unsynchronisation whose last frame's size counts its
// bytes as stored, before the scheme is undone: one byte for each FF 00, so
// it runs that far past the end of the decoded tag.
std::string UnsyncSizeCountsStoredBytes() {
  // These are 8 bytes with the encoding byte. Undoing the scheme must give them back exactly,
  // while the stored form has one more zero after each of the two FF bytes, which makes 10.
  const std::string data = E0(std::string("A\xFF\0B\xFF\0C", 7));
  // The size field says 10 although 8 bytes remain after decoding, so the frame overruns the
  // decoded tag by two.
  const std::string frame = "TPE1" + BigEndian32(static_cast<uint32_t>(Unsynchronise(data).size())) +
                            std::string(2, '\0') + data;
  // Padding must be 0 here: the default 16 bytes would cover the overrun of two and the frame
  // would fit after all. The flag 0x80 marks the whole tag as unsynchronised.
  return Tag(3, Unsynchronise(kTit2 + frame), 0x80, 0);
}

// A frame of 0x0FFFFFFF bytes, more than the file holds, and audio enough
// that its first 500 bytes are there.
std::string HugeFrameV24() {
  // The size is stored as 7F 7F 7F 7F, the largest a syncsafe number can hold. The 600 bytes of
  // audio matter because a reader that checked just the part it decodes would find 500 bytes and
  // take a title.
  return Tag(4, "TIT2" + BigEndian32(0x0FFFFFFF, true) + std::string(2, '\0') + E0("Huge frame")) +
         std::string(600, 'U');
}

// A tag whose end cuts a TPE1 frame header in two; behind it a size of 0.
std::string HeaderCutByTagEnd() {
  // The first frame takes 15 bytes and the cut header 6, so the tag announces 21 bytes and ends
  // after two of the four size bytes.
  const std::string frames = Frame("TPE1", E0("Kept")) + "TPE1" + std::string(2, '\0');
  // The four zeros behind the tag complete the cut header as size 0 with no flags. A walk that
  // read past the tag would see an empty TPE1 frame there and clear the artist, so "Kept" proves
  // that it stopped.
  return "ID3\x03" + std::string(2, '\0') + BigEndian32(static_cast<uint32_t>(frames.size()), true) +
         frames + std::string(4, '\0') + std::string(300, 'U');
}

// `count` TPE1 frames holding their numbers 0, 1, ...
std::string ManyTinyFrames(int count, int version = 3) {
  std::string frames;
  // Each frame replaces the artist before it, so the artist left at the end tells how many frames
  // were walked: 9999 after ten thousand of them.
  for (int i = 0; i < count; ++i) frames += Frame("TPE1", E0(std::to_string(i)), version);
  return frames;
}

// The most frames one tag's walk takes.
constexpr int kFrameCap = 16384;

// The file member holds the bytes themselves and not a path; the test body writes them out before
// loading.
struct Case {
  const char* name;
  std::string file;
  V2 expected;
};

// ctest names each case by what PrintTo gives.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Several instantiations below share this one suite and its test body, so a new group of byte
// cases needs only another list of values.
class ID3v2Bytes : public testing::TestWithParam<Case> {};

// Load works on a path, so the bytes go to a scratch file first. The result is kept and passed on,
// not asserted, because some cases expect it to be false.
TEST_P(ID3v2Bytes, Fields) {
  Scratch scratch;
  TID3v2 tag;
  const bool loaded = tag.Load(scratch.Write("f.mp3", GetParam().file));
  ExpectFields(tag, loaded, GetParam().expected);
}

// TagSize counts header, body and footer: FooterCounts is 10 + 15 for the frame + 16 of padding +
// 10 = 51. A last size byte of 0x80 adds 128, since its top bit is not masked off. The extended
// header's size leaves out its own four bytes in v2.3, so 6 means 10 in all, but includes them in
// v2.4, where 6 means 4 + 2. If the flag is set and a frame starts at once, the frames are still
// read; an impossible size leaves the text empty. Versions 1 and 5 are found but give no fields.
INSTANTIATE_TEST_SUITE_P(
    Header, ID3v2Bytes,
    testing::Values(
        Case{"ShortFile", "ID3\x03", {.loaded = false, .found = false, .version = 0}},
        Case{"NoTag", std::string(300, 'U'), {.found = false, .version = 0, .tagSize = 0}},
        Case{"Version5", Tag(5, kTit2), {.version = 5, .tagSize = 10 + 16 + 16}},
        Case{"Version1", Tag(1, kTit2), {.version = 1}},
        Case{"SizeBeyondFile",
             "ID3\x03" + std::string(2, '\0') + "\x7F\x7F\x7F\x7F" + kTit2,
             {.tagSize = 0}},
        Case{"SizeBytesTakenWhole",
             "ID3\x03" + std::string(2, '\0') + std::string("\0\0\x02\x80", 4) + kTit2 +
                 std::string(400, '\0'),
             {.tagSize = 10 + 2 * 128 + 128, .title = "Title"}},
        Case{"FooterCounts",
             V4(Frame("TIT2", E0("Foot"), 4), 0x10),
             {.version = 4, .tagSize = 10 + 15 + 16 + 10, .title = "Foot"}},
        Case{"ExtendedHeaderV23",
             Tag(3, BigEndian32(6) + std::string(6, '\0') + kTit2, 0x40),
             {.title = "Title"}},
        Case{"ExtendedHeaderV24",
             Tag(4, BigEndian32(6, true) + std::string("\x01\x00", 2) + Frame("TIT2", E0("X"), 4),
                 0x40),
             {.version = 4, .title = "X"}},
        Case{"BadExtendedHeaderV23", Tag(3, BigEndian32(0x7FFFFFFF) + kTit2, 0x40), {}},
        Case{"ExtendedFlagWithoutHeaderV23", Tag(3, kTit2, 0x40), {.title = "Title"}},
        Case{"ExtendedFlagWithoutHeaderV24",
             Tag(4, Frame("TIT2", E0("Hello"), 4), 0x40),
             {.version = 4, .title = "Hello"}},
        Case{"ExtendedFlagWithoutHeaderUnsynchronised",
             Tag(3, Unsynchronise(Frame("TIT2", E1(u"ÿЯ"))), 0xC0),
             {.title = Cp("?Я")}},
        Case{"BadExtendedHeaderV24",
             Tag(4, std::string("\x00\x00\x00\x86", 4) + Frame("TIT2", E0("X"), 4), 0x40),
             {.version = 4}},
        Case{"V22CompressedTagIgnored", Tag(2, FrameV22("TT2", E0("X")), 0x40), {.version = 2}}));

INSTANTIATE_TEST_SUITE_P(
    Encodings, ID3v2Bytes,
    testing::Values(
        Case{"Cp1251BytesAsTheyStand",
             V3(Frame("TIT2", E0("\xCF\xF0\xE8\xE2\xE5\xF2"))),
             {.title = Cp("Привет")}},
        Case{"Encoding0KeepsInnerZero",
             V3(Frame("TIT2", E0(std::string("Ab\0Cd", 5)))),
             {.title = std::string("Ab\0Cd", 5)}},
        Case{"Utf16LittleEndianBom", V3(Frame("TIT2", E1(u"Привет"))), {.title = Cp("Привет")}},
        Case{"Utf16BigEndianBom",
             V3(Frame("TIT2", "\x01" + Utf16Be(u"Привет", true))),
             {.title = Cp("Привет")}},
        Case{"Utf16WithoutBom",
             V3(Frame("TIT2", "\x01" + Utf16Le(u"Текст", false))),
             {.title = Cp("Текст")}},
        Case{"Utf16OnlyBomDropped", V3(Frame("TIT2", E1(u"a\u00FF\u04FFb"))), {.title = "a??b"}},
        Case{"Utf16SurrogatePairIsOneCharacter",
             V3(Frame("TIT2", E1(u"x\U0001F600y"))),
             {.title = "x?y"}},
        Case{"Utf16LoneSurrogate", V3(Frame("TIT2", E1(u"x\xD800y"))), {.title = "x?y"}},
        Case{"Utf16EndsAtNul",
             V3(Frame("TIT2", E1(u"First") + std::string(2, '\0') + Utf16Le(u"Second", false))),
             {.title = "First"}},
        Case{"Utf16BigEndianEncoding2",
             V4(Frame("TIT2", E2(u"Ёжик"), 4)),
             {.version = 4, .title = Cp("Ёжик")}},
        Case{"Utf8Encoding3",
             V4(Frame("TIT2", E3("Ёжик 🎵 ü"), 4)),
             {.version = 4, .title = Cp("Ёжик") + " ? ?"}},
        Case{"Utf8MalformedByte",
             V4(Frame("TIT2",
                      E3("a\xFF"
                         "b"),
                      4)),
             {.version = 4, .title = "a?b"}},
        Case{"Utf8EndsAtNul",
             V4(Frame("TIT2", E3(std::string("A\0B", 3)), 4)),
             {.version = 4, .title = "A"}},
        Case{"TrimmedBothEnds", V3(Frame("TIT2", E1(u"  \tText \r\n"))), {.title = "Text"}},
        Case{"Encoding4LeavesSlot", V3(kTit2 + Frame("TIT2", "\x04other")), {.title = "Title"}}));

// At most 500 bytes of a frame are decoded, encoding byte included, but the walk steps over its
// full size. So 600 letters give 499, UTF-16 gives (500 - 3) / 2 = 248, and a UTF-8 comment gives
// (500 - 5) / 2 = 247 two-byte letters. Half a character left by that cut is dropped silently; a
// frame of exactly 500 bytes is not cut, so its broken last byte becomes a question mark. A frame
// running past the tag is refused even if its first 500 bytes are there. An empty later frame
// still replaces the earlier value.
INSTANTIATE_TEST_SUITE_P(
    FrameWalk, ID3v2Bytes,
    testing::Values(
        Case{"LaterFrameReplaces",
             V3(Frame("TPE1", E0("First")) + Frame("TPE1", E0("Second"))),
             {.artist = "Second"}},
        Case{"LaterEmptyFrameReplaces", V3(Frame("TPE1", E0("First")) + Frame("TPE1", E0(""))), {}},
        Case{"ZeroSizeFrameReplaces", V3(Frame("TPE1", E0("First")) + Frame("TPE1", "")), {}},
        Case{"LongFrameCutAt500Bytes",
             V3(Frame("TIT2", E0(std::string(600, 'x'))) + kTit2),
             {.title = "Title"}},
        Case{"LongFrameFirst500",
             V3(Frame("TALB", E0(std::string(600, 'x')))),
             {.album = std::string(499, 'x')}},
        Case{"LongUtf16Frame",
             V3(Frame("TALB", E1(std::u16string(300, u'Ж')))),
             {.album = std::string(248, '\xC6')}},
        Case{"Utf8CharacterCutByCapDropped",
             V4(Frame("TIT2", E3(Repeat("Я", 400)), 4)),
             {.version = 4, .title = Cp(Repeat("Я", 249))}},
        Case{"Utf8CommentCutByCapDropped",
             V4(Frame("COMM",
                      std::string("\x03"
                                  "eng\0",
                                  5) +
                          Repeat("Я", 300),
                      4)),
             {.version = 4, .comment = Cp(Repeat("Я", 247))}},
        Case{"Utf16SurrogatePairCutByCapDropped",
             V3(Frame("TALB", E1(std::u16string(247, u'Ж') + u"\U0001F600tail"))),
             {.album = std::string(247, '\xC6')}},
        Case{"Utf8Frame500BytesIsNotCut",
             V4(Frame("TIT2", E3(Repeat("Я", 249) + "\xD0"), 4)),
             {.version = 4, .title = Cp(Repeat("Я", 249)) + "?"}},
        Case{"FrameRunsPastEndOfFile",
             TagToEnd(3, kTit2 + "TPE1" + BigEndian32(1000) + std::string(2, '\0') + E0("cut")),
             {.title = "Title"}},
        Case{"FrameRunsPastTagEnd",
             V3(kTit2 + "TPE1" + BigEndian32(100) + std::string(2, '\0') + E0("Artist")),
             {.title = "Title"}},
        Case{"LongFrameRunsPastTagEnd",
             V3(kTit2 + "TPE1" + BigEndian32(1000) + std::string(2, '\0') +
                E0(std::string(600, 'a'))),
             {.title = "Title"}},
        Case{"FrameRunsPastDecodedTagEnd", UnsyncSizeCountsStoredBytes(), {.title = "Title"}},
        Case{"FrameHeaderCutByTagEnd", HeaderCutByTagEnd(), {.artist = "Kept"}},
        Case{"FrameRunsPastEndOfFileV24", HugeFrameV24(), {.version = 4}},
        Case{"FrameSizeAllOnes",
             TagToEnd(3,
                      kTit2 + "TPE1" + BigEndian32(0xFFFFFFFF) + std::string(2, '\0') + E0("cut")),
             {.title = "Title"}},
        Case{"TenThousandTinyFrames", V3(ManyTinyFrames(10000)), {.artist = "9999"}},
        Case{"LastFrameWithinCap",
             V3(ManyTinyFrames(kFrameCap - 1) + kTit2),
             {.title = "Title", .artist = std::to_string(kFrameCap - 2)}},
        Case{"FramesBeyondCapNotWalked",
             V3(ManyTinyFrames(kFrameCap) + kTit2),
             {.artist = std::to_string(kFrameCap - 1)}},
        Case{"FramesBeyondCapNotWalkedV24",
             V4(ManyTinyFrames(kFrameCap, 4) + Frame("TIT2", E0("Title"), 4)),
             {.version = 4, .artist = std::to_string(kFrameCap - 1)}},
        Case{"StopsAtPadding",
             Tag(3, kTit2 + std::string(8, '\0') + Frame("TPE1", E0("Hidden"))),
             {.title = "Title"}},
        Case{"StopsAtLowerCaseId", V3(Frame("tit2", E0("x")) + kTit2), {}},
        Case{"V23CompressedPassedOver",
             V3(kTit2 + Frame("TIT2", BigEndian32(5) + E0("Zip"), 3, 0x80)),
             {.title = "Title"}},
        Case{"V23EncryptedPassedOver",
             V3(kTit2 + Frame("TIT2", "\x01" + E0("Enc"), 3, 0x40)),
             {.title = "Title"}},
        Case{"V23GroupByteSkipped",
             V3(Frame("TIT2", "\x07" + E0("Grouped"), 3, 0x20)),
             {.title = "Grouped"}},
        Case{"V23WholeTagUnsynchronised",
             Tag(3, Unsynchronise(Frame("TIT2", E1(u"Привет")) + Frame("TPE1", E1(u"ÿЯ"))), 0x80),
             {.title = Cp("Привет"), .artist = Cp("?Я")}}));

// Sizes may be syncsafe or plain, and the reading that walks the tag better must win. A syncsafe
// 200 is 00 00 01 48, which reads as 328 when taken as plain; a plain 256 is 00 00 01 00, which
// reads as 128 when taken as syncsafe and lands inside the text. In SyncsafeWinsATie the plain
// reading would add 128 letters x to the title. Frame flags 0x08 and 0x04 mark compressed and
// encrypted data, which leaves the title alone; 0x40 and 0x01 put extra bytes before the text, and
// these are skipped.
INSTANTIATE_TEST_SUITE_P(
    Version24, ID3v2Bytes,
    testing::Values(
        Case{"SyncsafeFrameSizes",
             V4(Frame("TIT2", E0(std::string(199, 's')), 4) + Frame("TPE1", E0("Next"), 4)),
             {.version = 4, .title = std::string(199, 's'), .artist = "Next"}},
        Case{"PlainSizesWhenOnlyTheyWalk",
             V4(Frame("TIT2", E0(std::string(199, 'p')), 4, 0, true) +
                Frame("TPE1", E0("Next"), 4, 0, true)),
             {.version = 4, .title = std::string(199, 'p'), .artist = "Next"}},
        Case{"PlainSizesThatLookSyncsafe",
             V4(Frame("TIT2", E0(std::string(255, 'q')), 4, 0, true) +
                Frame("TPE1", E0("Next"), 4, 0, true)),
             {.version = 4, .title = std::string(255, 'q'), .artist = "Next"}},
        // 200 bytes, 00 00 00 C8: read as syncsafe (masked) it would end
        // on the zero byte in the middle, as well as the plain reading ends.
        Case{"PlainSizeWithHighBitIsNoSyncsafeNumber",
             V4(Frame("TALB", E0(std::string(71, 'a') + '\0' + std::string(127, 'b')), 4, 0,
                      true)),
             {.version = 4, .album = std::string(71, 'a') + '\0' + std::string(127, 'b')}},
        // Read as syncsafe, the one frame's size lands inside its own text.
        Case{"PlainSizesOneFrameThenPadding",
             V4(Frame("TALB", E0(std::string(255, 'a')), 4, 0, true)),
             {.version = 4, .album = std::string(255, 'a')}},
        Case{"PlainSizesOneFrameToTagEnd",
             Tag(4, Frame("TALB", E0(std::string(255, 'a')), 4, 0, true), 0, 0),
             {.version = 4, .album = std::string(255, 'a')}},
        Case{"PlainSizesStrayByteInPadding",
             V4(Frame("TIT2", E0(std::string(199, 'p')), 4, 0, true) +
                Frame("TPE1", E0("Next"), 4, 0, true) + Frame("TALB", E0("Album"), 4, 0, true) +
                std::string("\0\0\xC2", 3)),
             {.version = 4, .title = std::string(199, 'p'), .artist = "Next", .album = "Album"}},
        Case{"SyncsafeStrayByteInPadding",
             Tag(4,
                 Frame("TIT2", E0(std::string(199, 's')), 4) + Frame("TPE1", E0("Next"), 4) +
                     std::string("\0\0\xC2", 3),
                 0, 300),
             {.version = 4, .title = std::string(199, 's'), .artist = "Next"}},
        // Both readings take the title and break off on the bytes after it.
        Case{"SyncsafeWinsATie",
             Tag(4, Frame("TIT2", E0(std::string(199, 's')), 4) + std::string(200, 'x'), 0, 0),
             {.version = 4, .title = std::string(199, 's')}},
        Case{"PlainSizesZeroByteInPictureIsNotPadding",
             V4(Frame("APIC", PictureData(), 4, 0, true) + Frame("TIT2", E0("Title"), 4, 0, true)),
             {.version = 4, .title = "Title"}},
        Case{"NeitherRuleWalksCleanly",
             V4(Frame("TIT2", E0("T"), 4) + std::string("\x01garbage", 8)),
             {.version = 4, .title = "T"}},
        Case{"CompressedPassedOver",
             V4(Frame("TIT2", E0("T"), 4) +
                Frame("TIT2", BigEndian32(9, true) + E0("Zip"), 4, 0x09)),
             {.version = 4, .title = "T"}},
        Case{"EncryptedPassedOver",
             V4(Frame("TIT2", E0("T"), 4) + Frame("TIT2", "\x01" + E0("Enc"), 4, 0x04)),
             {.version = 4, .title = "T"}},
        Case{"GroupByteSkipped",
             V4(Frame("TIT2", "\x05" + E0("Grouped"), 4, 0x40)),
             {.version = 4, .title = "Grouped"}},
        Case{"DataLengthIndicatorSkipped",
             V4(Frame("TIT2", BigEndian32(6, true) + E0("Sized"), 4, 0x01)),
             {.version = 4, .title = "Sized"}},
        Case{"FrameUnsynchronised",
             V4(Frame("TIT2", Unsynchronise(E1(u"Ёлка")), 4, 0x02)),
             {.version = 4, .title = Cp("Ёлка")}},
        Case{"TagFlagUnsynchronisesFrames",
             V4(Frame("TIT2", Unsynchronise(E1(u"Ёлка")), 4), 0x80),
             {.version = 4, .title = Cp("Ёлка")}}));

// TIT1, TOAL, and TDRC or TOR stand in for a missing title, album and year, and the proper frame
// wins even when it comes later. A date gives its first four characters as the year. In a WXXX
// frame the encoding byte governs the description alone; the address after the terminator is
// single-byte text. The v2.2 frames have three-letter ids and fill the same fields. Literals with
// zero bytes inside need their length spelled out, such as 15 for the WXXX data.
INSTANTIATE_TEST_SUITE_P(
    Fields, ID3v2Bytes,
    testing::Values(
        Case{"YearFromRecordingTime",
             V4(Frame("TDRC", E0("2004-05-06"), 4)),
             {.version = 4, .year = "2004"}},
        Case{"YearFrameWins",
             V3(Frame("TDRC", E0("2004-05-06")) + Frame("TYER", E0("1999"))),
             {.year = "1999"}},
        Case{"TitleFromContentGroup", V3(Frame("TIT1", E0("Group"))), {.title = "Group"}},
        Case{"TitleFrameWins", V3(Frame("TIT1", E0("Group")) + kTit2), {.title = "Title"}},
        Case{"AlbumFromOriginalAlbum", V3(Frame("TOAL", E0("Orig"))), {.album = "Orig"}},
        Case{"OtherFrames",
             V3(Frame("TCOM", E0("Comp")) + Frame("TENC", E0("Enc")) + Frame("TCOP", E0("(c)")) +
                Frame("TLAN", E0("rus")) + Frame("TOPE", E1(u"Ориг")) +
                Frame("WXXX", std::string("\0home\0http://a/", 15))),
             {.composer = "Comp",
              .encodedBy = "Enc",
              .rights = "(c)",
              .language = "rus",
              .url = "http://a/",
              .originalArtist = Cp("Ориг")}},
        Case{"UrlIsLatin1AfterUtf16Description",
             V3(Frame("WXXX", "\x01" + Utf16Le(u"Сайт") + std::string(2, '\0') + "http://b/")),
             {.url = "http://b/"}},
        Case{"Version22Frames",
             Tag(2, FrameV22("TT2", E0("T22")) + FrameV22("TP1", E1(u"Артист")) +
                        FrameV22("TAL", E0("Al")) + FrameV22("TYE", E0("1990")) +
                        FrameV22("TCO", E0("(17)")) + FrameV22("TRK", E0("4/5")) +
                        FrameV22("COM", std::string("\0eng\0C22", 8)) + FrameV22("TCM", E0("Cm")) +
                        FrameV22("TEN", E0("En")) + FrameV22("TCR", E0("Cr")) +
                        FrameV22("TLA", E0("La")) + FrameV22("WXX", std::string("\0\0u", 3)) +
                        FrameV22("TOA", E0("Oa"))),
             {.version = 2,
              .title = "T22",
              .artist = Cp("Артист"),
              .album = "Al",
              .track = 4,
              .trackText = "4/5",
              .year = "1990",
              .genre = "Rock",
              .comment = "C22",
              .composer = "Cm",
              .encodedBy = "En",
              .rights = "Cr",
              .language = "La",
              .url = "u",
              .originalArtist = "Oa"}},
        Case{"Version22Fallbacks",
             Tag(2, FrameV22("TT1", E0("Grp")) + FrameV22("TOT", E0("OAl")) +
                        FrameV22("TOR", E0("1971-01-01"))),
             {.version = 2, .title = "Grp", .album = "OAl", .year = "1971"}}));

// A comment with an empty description beats a described one in either order; among equals the
// later replaces the earlier. The one-letter description guards the search for the terminator:
// after the mark its bytes are 61 00 00 00, and a search that ignored two-byte units would stop
// one byte early and shift the text. An empty UTF-16 description may or may not have a mark of its
// own, and both forms must leave the text whole.
INSTANTIATE_TEST_SUITE_P(
    Comments, ID3v2Bytes,
    testing::Values(
        Case{"Utf16EmptyDescription", V3(CommE1(u"", u"Коммент")), {.comment = Cp("Коммент")}},
        Case{"Utf16DescriptionWithoutBom",
             V3(Comm("\x01"
                     "eng" +
                     std::string(2, '\0') + Utf16Le(u"Текст"))),
             {.comment = Cp("Текст")}},
        Case{"Utf16OneLetterDescription", V3(CommE1(u"a", u"Text")), {.comment = "Text"}},
        Case{"Latin1Description", V3(CommE0("desc", "Text")), {.comment = "Text"}},
        Case{"Utf8Description",
             V4(Frame("COMM",
                      "\x03"
                      "eng"
                      "d\xD1\x8F" +
                          std::string(1, '\0') + "Т",
                      4)),
             {.version = 4, .comment = Cp("Т")}},
        Case{"Utf16BigEndianDescription",
             V4(Frame("COMM",
                      "\x02"
                      "eng" +
                          Utf16Be(u"d") + std::string(2, '\0') + Utf16Be(u"Т"),
                      4)),
             {.version = 4, .comment = Cp("Т")}},
        Case{"PlainPreferredOverLaterDescribed",
             V3(CommE0("", "Plain") + CommE0("iTunNORM", " 0000 0001")),
             {.comment = "Plain"}},
        Case{"PlainPreferredOverEarlierDescribed",
             V3(CommE0("iTunNORM", " 0000 0001") + CommE0("", "Plain")),
             {.comment = "Plain"}},
        Case{"LaterPlainReplaces", V3(CommE0("", "One") + CommE0("", "Two")), {.comment = "Two"}},
        Case{"DescribedWhenNoPlain",
             V3(CommE0("a", "One") + CommE0("b", "Two")),
             {.comment = "Two"}}));

// Version comes last with a default of 3, so the "(n)" cases leave it out and the bare-number
// cases add 4, or 2 for the one that must stay unresolved.
struct GenreCase {
  std::string text;
  std::string expected;
  int version = 3;
};

// The version is part of the name because the same text appears under several of them: "17" is
// used with 2, 3 and 4. PrintTo has to sit in the namespace of its type, or the test library will
// not find it.
void PrintTo(const GenreCase& c, std::ostream* os) {
  *os << "v" << c.version << "_" << Label(c.text);
}

class ID3v2Genre : public testing::TestWithParam<GenreCase> {};

TEST_P(ID3v2Genre, References) {
  Scratch scratch;
  TID3v2 tag;
  const auto& [text, expected, version] = GetParam();
  const std::string frame =
      version == 2 ? FrameV22("TCO", E0(text)) : Frame("TCON", E0(text), version);
  // Without a loaded tag the genre would be empty and the cases that expect an empty genre would
  // pass for the wrong reason, so the test stops here.
  ASSERT_TRUE(tag.Load(scratch.Write("g.mp3", Tag(version, frame))));
  EXPECT_EQ(tag.Genre, expected) << text;
}

// Genre references: leading "(n)" resolved or removed, other text whole.
INSTANTIATE_TEST_SUITE_P(
    References, ID3v2Genre,
    testing::Values(GenreCase{"(17)", "Rock"}, GenreCase{"(17)Eurodisco", "Eurodisco"},
                    GenreCase{"(17)(18)", "Rock"}, GenreCase{"(17)(RX)", "(RX)"},
                    GenreCase{"(17) Rock", " Rock"}, GenreCase{"Rock", "Rock"},
                    GenreCase{"Rock (Live)", "Rock (Live)"},
                    GenreCase{"Rock (Live) more", "Rock (Live) more"}, GenreCase{"(RX)", "(RX)"},
                    GenreCase{"17", "17"}, GenreCase{"(133)", "Afro-Punk"},
                    GenreCase{"(147)", "Synthpop"}, GenreCase{"(148)", ""},
                    GenreCase{"(99999999999)", ""}, GenreCase{"()", "()"}, GenreCase{"(17", "(17"},
                    GenreCase{"", ""}));

// ID3v2.4 §4.2.3 TCON: a bare number is an ID3v1 genre; earlier versions
// only know the "(n)" form.
INSTANTIATE_TEST_SUITE_P(Numeric, ID3v2Genre,
                         testing::Values(GenreCase{"17", "Rock", 4}, GenreCase{"0", "Blues", 4},
                                         GenreCase{"147", "Synthpop", 4},
                                         GenreCase{"017", "Rock", 4}, GenreCase{"148", "148", 4},
                                         GenreCase{"99999999999", "99999999999", 4},
                                         GenreCase{"+17", "+17", 4},
                                         GenreCase{"17 Rock", "17 Rock", 4},
                                         GenreCase{"(17)", "Rock", 4}, GenreCase{"(17)9", "9", 4},
                                         GenreCase{"", "", 4}, GenreCase{"17", "17", 2}));

// The text is both the input and the expected TrackText, so just the number needs a second member.
struct TrackCase {
  std::string text;
  int track;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
  *os << Label(c.text);
}

class ID3v2Track : public testing::TestWithParam<TrackCase> {};

// The number and the text are checked together because they come from the same frame but must not
// depend on each other.
TEST_P(ID3v2Track, Number) {
  Scratch scratch;
  TID3v2 tag;
  const auto& [text, track] = GetParam();
  ASSERT_TRUE(tag.Load(scratch.Write("t.mp3", V3(Frame("TRCK", E0(text))))));
  EXPECT_EQ(tag.Track, track) << text;
  // The text is kept as written even where no number can be read from it: "3 of 12" gives track 0
  // and still the full text.
  EXPECT_EQ(tag.TrackText, text);
}

// The part before the slash must be a number as a whole, in decimal or in hex after $, x or 0x. It
// is reduced to its low 16 bits: 70000 gives 70000 - 65536 = 4464, and -1 gives 65535. A value
// beyond a signed 32-bit integer counts as no number, so 99999999999 gives 0 and not its low bits,
// 0xE7FF.
INSTANTIATE_TEST_SUITE_P(Numbers, ID3v2Track,
                         testing::Values(TrackCase{"3/12", 3}, TrackCase{"7", 7},
                                         TrackCase{"$1F", 31}, TrackCase{"0x10", 16},
                                         TrackCase{"x10", 16}, TrackCase{"+5", 5},
                                         TrackCase{"-1", 65535}, TrackCase{"70000", 70000 & 0xFFFF},
                                         TrackCase{"2147483647", 65535}, TrackCase{"2147483648", 0},
                                         TrackCase{"99999999999", 0}, TrackCase{"3 of 12", 0},
                                         TrackCase{"abc", 0}, TrackCase{"/12", 0},
                                         TrackCase{"0x", 0}, TrackCase{"", 0}));

// Here the input is the name of a stored fixture, so no scratch file is needed.
struct ToolCase {
  const char* fixture;
  V2 expected;
};

class ID3v2Tools : public testing::TestWithParam<ToolCase> {};

TEST_P(ID3v2Tools, Fields) {
  TID3v2 tag;
  const bool loaded = tag.Load(Fixture(GetParam().fixture));
  ExpectFields(tag, loaded, GetParam().expected);
}

// Fixture names contain dots, so the name goes through Label first, as the genre and track texts
// do.
void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << Label(c.fixture);
}

// The same limits apply to these files as to the built ones. The album of 50 * 7 = 350 characters
// is expected as 248, the UTF-16 share of 500 bytes, and the album of 10 * 15 = 150 ends in a
// space that trimming removes, which leaves 149. Files with no ID3v2 tag at the start still load,
// with version 0 and size 0. A case that leaves out tagSize does not check it.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ID3v2Tools,
    testing::Values(
        ToolCase{"v23_id3v2tool_cp1251.mp3",
                 {.tagSize = 1688,
                  .title = Cp("Заголовок"),
                  .artist = Cp("Исполнитель"),
                  .album = Cp("Альбом"),
                  .track = 3,
                  .trackText = "3/12",
                  .year = "2001",
                  .genre = "Rock",
                  .comment = Cp("Коммент")}},
        ToolCase{
            "v23_id3v2tool_both.mp3",
            {.title = "Both", .artist = "Tagged", .track = 9, .trackText = "9", .genre = "Blues"}},
        ToolCase{"v23_lame_utf16.mp3",
                 {.title = Cp("Привет"),
                  .artist = Cp("Артист"),
                  .album = Cp("Альбом"),
                  .track = 2,
                  .trackText = "2/10",
                  .year = "2005",
                  .genre = "Rock",
                  .comment = Cp("Коммент")}},
        ToolCase{"v23_mutagen_utf16.mp3",
                 {.title = Cp("Заголовок"),
                  .artist = "Artist ? ??",
                  .album = Cp(Repeat("Альбом-", 50)).substr(0, 248),
                  .track = 5,
                  .trackText = "5/12",
                  .year = "1998",
                  .genre = "Rock (Live)",
                  .comment = Cp("Комментарий"),
                  .composer = Cp("Композитор"),
                  .encodedBy = "Encoder",
                  .rights = "(c) 2000",
                  .language = "rus",
                  .url = "http://example.com/",
                  .originalArtist = Cp("Оригинал")}},
        ToolCase{"v24_mutagen_utf8.mp3",
                 {.version = 4,
                  .title = Cp("Заголовок ?"),
                  .artist = Cp("Исполнитель"),
                  .album = Cp(Repeat("Длинный альбом ", 10)).substr(0, 149),
                  .track = 7,
                  .trackText = "7",
                  .year = "2004",
                  .genre = "Pop",
                  .comment = Cp("UTF-8 коммент"),
                  .url = "http://example.org/"}},
        ToolCase{"v24_mutagen_numeric_genre.mp3",
                 {.version = 4, .title = "Numeric genre", .genre = "Rock"}},
        ToolCase{"v24_mutagen_utf16be.mp3",
                 {.version = 4,
                  .title = Cp("Ёжик в тумане"),
                  .artist = Cp("Юрий Норштейн"),
                  .album = Cp("Привет")}},
        ToolCase{"v24_mutagen_fallbacks.mp3",
                 {.version = 4,
                  .title = Cp("Группа"),
                  .album = Cp("Оригинальный альбом"),
                  .year = "2011"}},
        ToolCase{"v23_ffmpeg.mp3",
                 {.title = Cp("Привет мир"),
                  .artist = "ASCII",
                  .track = 4,
                  .trackText = "4/9",
                  .year = "2003",
                  .genre = "Rock"}},
        ToolCase{"v24_ffmpeg.mp3",
                 {.version = 4,
                  .title = Cp("Привет мир"),
                  .artist = "ASCII",
                  .track = 4,
                  .trackText = "4/9",
                  .year = "2003",
                  .genre = "Rock"}},
        ToolCase{"v23_lame_frame_past_tag.mp3", {.title = "Title"}},
        ToolCase{"v24_plain_sizes_stray_padding.mp3",
                 {.version = 4,
                  .title = Cp(Repeat("Долгое название ", 6) + "ещё"),
                  .artist = Cp("Исполнитель"),
                  .album = Cp("Альбом"),
                  .year = "1984",
                  .genre = "Jazz",
                  .comment = Cp("Коммент")}},
        ToolCase{"v24_mutagen_stray_padding.mp3",
                 {.version = 4,
                  .title = Cp("Название длиной больше ста двадцати семи байт Название длиной "
                              "больше ста двадцати семи байт"),
                  .artist = Cp("Артист"),
                  .album = Cp("Альбом")}},
        ToolCase{"ape_131_bytes.mp3", {.found = false, .version = 0, .tagSize = 0}},
        ToolCase{"id3_then_ogg.ogg", {.version = 4, .title = "ID3 before Ogg"}},
        ToolCase{"v1_lame.mp3", {.found = false, .version = 0, .tagSize = 0}},
        ToolCase{"untagged.mp3", {.found = false, .version = 0, .tagSize = 0}}));

// The first file fills nearly every field and the second just three, so a value that Load failed
// to reset would show up in the second check.
TEST(ID3v2, ReloadStartsFromReset) {
  TID3v2 tag;
  ASSERT_TRUE(tag.Load(Fixture("v23_mutagen_utf16.mp3")));
  // This guards the test itself: if the first load left the comment empty, the later checks could
  // not tell a reset from a field that was never filled.
  ASSERT_FALSE(tag.Comment.empty());
  EXPECT_TRUE(tag.Load(Fixture("v24_mutagen_utf16be.mp3")));
  ExpectFields(tag, true,
               {.version = 4,
                .title = Cp("Ёжик в тумане"),
                .artist = Cp("Юрий Норштейн"),
                .album = Cp("Привет")});
  // A path that cannot be opened gives false, and the fields of the previous load must be gone as
  // well, down to version and size.
  EXPECT_FALSE(tag.Load(Fixture("missing.mp3")));
  ExpectFields(tag, false, {.loaded = false, .found = false, .version = 0, .tagSize = 0});
}

}  // namespace
