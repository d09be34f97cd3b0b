/*
 * Cuts texts and paths down to one part, returned as an owning copy that never points into the
 * caller's buffer.
 */
#include "util/TextUtils.h"

#include "platform/FileSystem.h"
#include "platform/Trim.h"

std::string Trim(std::string_view text) {
  return std::string(platform::Trim(text));
}

std::string FileExtension(std::string_view path) {
  // ":" is an ordinary character of a name here, no drive letter.
  const size_t dot = path.find_last_of(std::string{'.', platform::kSeparator});
  // A name whose only dot comes first, ".txt", is returned whole.
  if (dot == std::string_view::npos || path[dot] != '.') return {};
  return std::string(path.substr(dot));
}

std::string ExtractFileName(std::string_view path) {
  const size_t sep = path.rfind(platform::kSeparator);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}
