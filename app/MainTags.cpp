// The tag summary of the main window: the six tag strings and the memo.

#include <QPlainTextEdit>

#include "app/Main.h"
#include "platform/FileSystem.h"
#include "platform/WidgetText.h"
#include "tags/ID3v1.h"
#include "tags/ID3v2.h"
#include "tags/OggVorbis.h"
#include "util/TextUtils.h"

namespace {

template <class Reader>
void CopyTexts(const Reader& r, std::string& title, std::string& artist, std::string& album,
               std::string& year, std::string& comment) {
  title = r.Title;
  artist = r.Artist;
  album = r.Album;
  year = r.Year;
  comment = r.Comment;
}

}  // namespace

void TFormMV::ReadTags(const std::string& path) {
  TagTitle.clear(), TagArtist.clear(), TagAlbum.clear();
  TagYear.clear(), TagComment.clear(), TagGenre.clear();
  ReadTagsByExtension(path);
  const std::pair<const char*, const std::string*> lines[] = {
      {"Title- ", &TagTitle}, {"Artist- ", &TagArtist},   {"Album- ", &TagAlbum},
      {"Year- ", &TagYear},   {"Comment- ", &TagComment}, {"Genre- ", &TagGenre},
  };
  MemoInf->clear();
  for (const auto& [label, text] : lines) MemoInf->appendPlainText(ToQt(label + *text));
}

// Only the exact lower-case extensions count: ".MP3" reads nothing.
void TFormMV::ReadTagsByExtension(const std::string& path) {
  const std::string ext = FileExtension(path);
  if (ext == ".mp3") ReadMp3Tags(path);
  if (ext == ".ogg") ReadOggTags(path);
}

// A reader's error ends the reading quietly: the summary never shows a message.
void TFormMV::ReadMp3Tags(const std::string& path) {
  try {
    if (!platform::FileExists(path)) return;
    TID3v2 tag;
    tag.Load(path);
    CopyTexts(tag, TagTitle, TagArtist, TagAlbum, TagYear, TagComment);
    TagGenre = tag.Genre;
    if (Trim(TagTitle + TagArtist + TagAlbum + TagYear).empty()) ReadId3v1Tags(path);
  } catch (...) {
  }
}

void TFormMV::ReadOggTags(const std::string& path) {
  try {
    if (!platform::FileExists(path)) return;
    TOggVorbis tag;
    tag.Load(path);
    CopyTexts(tag, TagTitle, TagArtist, TagAlbum, TagYear, TagComment);
    TagGenre = tag.Genre;
  } catch (...) {
  }
}

void TFormMV::ReadId3v1Tags(const std::string& path) {
  try {
    if (!platform::FileExists(path)) return;
    TID3v1 tag;
    tag.Load(path);
    CopyTexts(tag, TagTitle, TagArtist, TagAlbum, TagYear, TagComment);
    TagGenre = tag.GenreName();
  } catch (...) {
  }
}

bool TFormMV::IsAudioFile(const std::string& path) {
  const std::string ext = FileExtension(path);
  return ext == ".mp3" || ext == ".ogg";
}
