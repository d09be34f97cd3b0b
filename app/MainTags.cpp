// The tag summary of the main window: the six tag strings and the memo.

#include <QPlainTextEdit>

#include "app/Main.h"
#include "platform/FileSystem.h"
#include "qtbase/WidgetText.h"
#include "tags/ID3v1.h"
#include "tags/ID3v2.h"
#include "tags/OggVorbis.h"
#include "util/TextUtils.h"

namespace {

std::string TextGenre(const TID3v2& tag) {
  return tag.Genre;
}
std::string TextGenre(const TOggVorbis& tag) {
  return tag.Genre;
}
std::string TextGenre(const TID3v1& tag) {
  return tag.GenreName();
}

// Fills all six tag strings from one reader; false, touching none, when no
// file is there. A reader's error ends it quietly (the summary never shows a
// message), leaving the strings as they were.
template <class Reader>
bool LoadTags(TFormMV& form, const std::string& path) {
  try {
    if (!platform::FileExists(path)) return false;
    Reader tag;
    tag.Load(path);
    form.TagTitle = tag.Title;
    form.TagArtist = tag.Artist;
    form.TagAlbum = tag.Album;
    form.TagYear = tag.Year;
    form.TagComment = tag.Comment;
    form.TagGenre = TextGenre(tag);
    return true;
  } catch (...) {
    return false;
  }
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

void TFormMV::ReadMp3Tags(const std::string& path) {
  if (LoadTags<TID3v2>(*this, path) && Trim(TagTitle + TagArtist + TagAlbum + TagYear).empty())
    ReadId3v1Tags(path);
}

void TFormMV::ReadOggTags(const std::string& path) {
  LoadTags<TOggVorbis>(*this, path);
}

void TFormMV::ReadId3v1Tags(const std::string& path) {
  LoadTags<TID3v1>(*this, path);
}

bool TFormMV::IsAudioFile(const std::string& path) {
  const std::string ext = FileExtension(path);
  return ext == ".mp3" || ext == ".ogg";
}
