#pragma once
// The key=value settings file: four lines of cp1251 text.

#include <string>
#include <string_view>
#include <vector>

/// Cuts the file's text into lines: a line ends at CR, LF or CR LF, a final
/// break adds no empty line, and a NUL byte ends the text.
std::vector<std::string> SplitSettingsLines(std::string_view content);

/// The text after the first "=" of the first line whose name (the text
/// before that "=") equals the key without regard to case; empty when no
/// line matches.
std::string SettingsValue(const std::vector<std::string>& lines, std::string_view key);

/// Reads the whole file; throws std::system_error when it cannot be read.
std::string ReadSettingsFile(const std::string& path);

/// Replaces the file with the content: written to a temporary file beside
/// it, flushed to disk and renamed over it, so a failed write leaves the
/// old file whole. Throws std::system_error on failure. `writeChunk` is the
/// writer (tests inject failures through it).
using ChunkWriter = long (*)(int fd, const char* data, unsigned long size);
void WriteSettingsFile(const std::string& path, std::string_view content,
                       ChunkWriter writeChunk = nullptr);
