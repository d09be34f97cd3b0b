#pragma once
// The key=value settings file: four lines of cp1251 text.

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

/// Cuts the file's text into lines: a UTF-8 byte-order mark at the start is
/// skipped, a line ends at CR, LF or CR LF, a final break adds no empty
/// line, and a NUL byte ends the text.
std::vector<std::string> SplitSettingsLines(std::string_view content);

/// The text after the first "=" of the first line whose name (the text
/// before that "=") equals the key without regard to case; empty when no
/// line matches.
std::string SettingsValue(const std::vector<std::string>& lines, std::string_view key);

/// No settings file is this large; a larger one is no settings file.
constexpr size_t kMaxSettingsFileBytes = 16u << 20;

/// A file at the settings path that is no settings file: not a regular file
/// (a folder, a device, a FIFO, a link to one), or larger than the bound.
/// The design values stand, and the file is left as it is.
class NotASettingsFile : public std::system_error {
 public:
  using std::system_error::system_error;
};

// Paths here are the kernel's (bytes as the file system holds them), never
// cp1251: the settings file's folder may have a name that cp1251 lacks.

/// Something that is no folder lies at the path (a folder counts as no file).
bool SettingsFileExists(const std::string& path);

/// Reads the whole file; throws NotASettingsFile as said above, and
/// std::system_error when it cannot be read.
std::string ReadSettingsFile(const std::string& path);

/// Replaces the file with the content: written to a temporary file beside
/// it, flushed to disk and renamed over it (the folder flushed too), so a
/// failed write leaves the old file whole. A symbolic link is written
/// through to its target when that is a regular file or does not exist yet;
/// a link to anything else, or anything else than a regular file, throws
/// NotASettingsFile and nothing is replaced. The file keeps its mode and
/// owner. Where the folder takes no new file but the file is writable, the
/// file is rewritten in place. Throws std::system_error on failure.
/// `writeChunk` is the writer (tests inject failures through it).
/// Makes the folders of the path that do not exist yet (an installed
/// program keeps the file in a folder of the user's configuration).
void MakeSettingsFolder(const std::string& path);

using ChunkWriter = long (*)(int fd, const char* data, unsigned long size);
void WriteSettingsFile(const std::string& path, std::string_view content,
                       ChunkWriter writeChunk = nullptr);
