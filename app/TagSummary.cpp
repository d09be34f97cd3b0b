#include "app/TagSummary.h"

#include <utility>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "tags/ID3v1.h"
#include "tags/ID3v2.h"
#include "tags/OggVorbis.h"
#include "util/TextUtils.h"

namespace summary {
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

// The file's existence is asked only when the reader could not read it: a
// reader that read it proves it is there, and a path lookup costs as much
// as reading a small tag.
template <class Reader>
std::optional<TagStrings> LoadTags(const std::string& path) {
  try {
    Reader tag;
    // A file without such a tag leaves the fields empty; one that cannot
    // be read too, when it is there (and not a folder).
    if (!tag.Load(path) && !platform::FileExists(path)) return std::nullopt;
    std::string genre = TextGenre(tag);
    return TagStrings{std::move(tag.Title), std::move(tag.Artist),  std::move(tag.Album),
                      std::move(tag.Year),  std::move(tag.Comment), std::move(genre)};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<TagStrings> ReadMp3Tags(const std::string& path) {
  auto tags = LoadTags<TID3v2>(path);
  if (tags && Trim(tags->Title + tags->Artist + tags->Album + tags->Year).empty()) {
    if (auto v1 = ReadId3v1Tags(path)) return v1;
  }
  return tags;
}

std::optional<TagStrings> ReadOggTags(const std::string& path) {
  return LoadTags<TOggVorbis>(path);
}

std::optional<TagStrings> ReadId3v1Tags(const std::string& path) {
  return LoadTags<TID3v1>(path);
}

// Old Windows rips are full of ".MP3" and ".Ogg": the case does not count.
std::optional<TagStrings> ReadTagsByExtension(const std::string& path) {
  const std::string ext = platform::Cp1251Upper(FileExtension(path));
  if (ext == ".MP3") return ReadMp3Tags(path);
  if (ext == ".OGG") return ReadOggTags(path);
  return std::nullopt;
}

bool IsAudioFile(const std::string& path) {
  const std::string ext = platform::Cp1251Upper(FileExtension(path));
  return ext == ".MP3" || ext == ".OGG";
}

std::vector<std::string> MemoLines(const TagStrings& tags) {
  return {"Title- " + tags.Title, "Artist- " + tags.Artist,   "Album- " + tags.Album,
          "Year- " + tags.Year,   "Comment- " + tags.Comment, "Genre- " + tags.Genre};
}

void TagsAhead::Read(const std::string& path) {
  if (path == path_ && IdentityOf(path) == identity_) return;
  path_.clear();
  if (!IsAudioFile(path)) return;
  identity_ = IdentityOf(path);
  if (!identity_) return;
  tags_ = ReadTagsByExtension(path);
  path_ = path;
}

std::optional<std::optional<TagStrings>> TagsAhead::Take(const std::string& path) {
  if (path_.empty() || path != path_ || IdentityOf(path) != identity_) return std::nullopt;
  return tags_;
}

}  // namespace summary
