#include "app/TagSummary.h"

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

template <class Reader>
std::optional<TagStrings> LoadTags(const std::string& path) {
  try {
    if (!platform::FileExists(path)) return std::nullopt;
    Reader tag;
    tag.Load(path);  // a file without such a tag leaves the fields empty
    return TagStrings{tag.Title, tag.Artist, tag.Album, tag.Year, tag.Comment, TextGenre(tag)};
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

std::optional<TagStrings> ReadTagsByExtension(const std::string& path) {
  const std::string ext = FileExtension(path);
  if (ext == ".mp3") return ReadMp3Tags(path);
  if (ext == ".ogg") return ReadOggTags(path);
  return std::nullopt;
}

bool IsAudioFile(const std::string& path) {
  const std::string ext = FileExtension(path);
  return ext == ".mp3" || ext == ".ogg";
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
