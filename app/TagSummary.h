#pragma once
// The tag summary of a file: the six tag texts that the preview shows and
// the move-and-rename dialog proposes a name from, and the memo lines.
// Plain C++: no window is needed to read or test it.

#include <optional>
#include <string>
#include <vector>

#include "util/UndoJournal.h"  // FileIdentity

/// The six tag texts, cp1251 bytes exactly as the readers deliver them.
struct TagStrings {
  std::string Title, Artist, Album, Year, Comment, Genre;
};

namespace summary {

// Each per-format read gives all six texts (empty ones included, so that
// nothing of an earlier file survives) when a file is at `path`, and nothing
// when none is there or its reader fails: the summary never shows a message.

/// The ID3v2 tag; its ID3v1 tag instead when title, artist, album and year
/// are blank together (its comment and genre then replace the ID3v2 ones).
std::optional<TagStrings> ReadMp3Tags(const std::string& path);
/// The Vorbis comments of an Ogg file.
std::optional<TagStrings> ReadOggTags(const std::string& path);
/// The ID3v1 tag; the genre is the name of its number.
std::optional<TagStrings> ReadId3v1Tags(const std::string& path);
/// ReadMp3Tags for ".mp3", ReadOggTags for ".ogg", in any letter case;
/// nothing for any other extension.
std::optional<TagStrings> ReadTagsByExtension(const std::string& path);
/// The extension is ".mp3" or ".ogg", in any letter case.
bool IsAudioFile(const std::string& path);

/// The memo's six lines: "Title- " and the title, and so on to the genre.
std::vector<std::string> MemoLines(const TagStrings& tags);

/// The summary of the file that will likely be previewed next, read before
/// it is asked for. It holds while the file is the same and unchanged (its
/// identity, size and time); a changed one is read again.
class TagsAhead {
 public:
  /// Reads the summary of an audio file now; forgets it for any other.
  void Read(const std::string& path);
  /// What ReadTagsByExtension gives for `path`, if it was read ahead and the
  /// file has not changed since.
  std::optional<std::optional<TagStrings>> Take(const std::string& path);
  void Forget() { path_.clear(); }

 private:
  std::string path_;
  std::optional<FileIdentity> identity_;
  std::optional<TagStrings> tags_;
};

}  // namespace summary
