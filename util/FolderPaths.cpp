/*
 * Works on folder paths as text and lists what a folder holds. Paths are cut into parts with "."
 * and ".." already resolved, and both the normal form and the rows of a folder list are built from
 * those parts. Only the listing of names asks the file system.
 */
#include "util/FolderPaths.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

using platform::kSeparator;

namespace {

std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find(kSeparator, pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    // At the root there is nothing left to drop, so "/a/../../b" gives just "b".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    pos = end + 1;
  }
  return parts;
}

std::vector<std::string> EntryNames(std::string_view folder, bool folders) {
  std::vector<platform::FolderEntry> entries;
  std::vector<std::string> names;
  // A folder that cannot be listed looks the same to callers as an empty one.
  if (!platform::ListFolder(folder, entries)) return names;
  for (const auto& e : entries)
    if (!e.hidden && (folders ? e.folder : e.regularFile)) names.push_back(e.name);
  return names;
}

}  // namespace

// Exactly one separator joins the two: "/a/" and "/b" give "/a/b", and an empty folder counts as
// the root.
std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != kSeparator) path += kSeparator;
  while (!name.empty() && name.front() == kSeparator) name.remove_prefix(1);
  path += name;
  return path;
}

// A relative path is taken from the root: "a//b/./c/.." becomes "/a/b".
std::string NormalFolderPath(std::string_view path) {
  std::string out;
  for (const auto& part : PathParts(path)) out += kSeparator + part;
  return out.empty() ? std::string(1, kSeparator) : out;
}

std::vector<std::string> SubfolderNames(std::string_view folder) {
  return EntryNames(folder, true);
}

std::vector<std::string> FileNames(std::string_view folder) {
  return EntryNames(folder, false);
}

std::vector<FolderRow> BuildFolderRows(const std::string& folder, int* currentRow) {
  std::vector<FolderRow> rows{{std::string(1, kSeparator), std::string(1, kSeparator)}};
  std::string path;
  for (const auto& part : PathParts(folder)) {
    path += kSeparator + part;
    rows.push_back({part, path});
  }
  // Taken before the subfolders are added: "/home/me" gives rows "/", "/home" and "/home/me", so
  // the current row is 2.
  if (currentRow) *currentRow = static_cast<int>(rows.size()) - 1;
  // A copy, since the push_back calls below may move the rows in memory.
  const std::string current = rows.back().path;
  std::vector<std::string> subfolders = SubfolderNames(current);
  std::sort(subfolders.begin(), subfolders.end(), platform::LessNoCase);
  for (auto& name : subfolders) rows.push_back({name, JoinPath(current, name)});
  return rows;
}
