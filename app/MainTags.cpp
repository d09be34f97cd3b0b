// The tag summary of the main window: its six tag strings and the memo,
// filled from the summary unit.

#include <QPlainTextEdit>

#include "app/Main.h"
#include "app/TagSummary.h"
#include "qtbase/WidgetText.h"

// An absent value leaves all six strings as they were; a present one replaces them all, blanks
// included.
void TFormMV::SetTagStrings(const std::optional<TagStrings>& tags) {
  if (!tags) return;
  TagTitle = tags->Title;
  TagArtist = tags->Artist;
  TagAlbum = tags->Album;
  TagYear = tags->Year;
  TagComment = tags->Comment;
  TagGenre = tags->Genre;
}

void TFormMV::ReadTags(const std::string& path) {
  // Without this, a read that yields no value would leave the previous file's tags in the memo.
  SetTagStrings(TagStrings{});
  ReadTagsByExtension(path);
  MemoInf->clear();
  for (const auto& line :
       summary::MemoLines({TagTitle, TagArtist, TagAlbum, TagYear, TagComment, TagGenre}))
    MemoInf->appendPlainText(ToQt(line));
}

void TFormMV::ReadTagsByExtension(const std::string& path) {
  // OpenNextAhead may have had these tags read already; the else branch runs when Take has nothing
  // for this path.
  if (auto ahead = tagsAhead_.Take(path))
    SetTagStrings(*ahead);
  else
    SetTagStrings(summary::ReadTagsByExtension(path));
}

void TFormMV::ReadMp3Tags(const std::string& path) {
  SetTagStrings(summary::ReadMp3Tags(path));
}

void TFormMV::ReadOggTags(const std::string& path) {
  SetTagStrings(summary::ReadOggTags(path));
}

void TFormMV::ReadId3v1Tags(const std::string& path) {
  SetTagStrings(summary::ReadId3v1Tags(path));
}

// Decides whether OpenAndPlay shows the memo or GBoxWM, and keeps sound files out of OpenAhead.
bool TFormMV::IsAudioFile(const std::string& path) {
  return summary::IsAudioFile(path);
}
