#include "util/UnitFindFiles.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "util/TextUtils.h"

using platform::FolderEntry;
using platform::FolderId;

namespace {

// NTFS lists a folder by name, and users expect that order; the kernel's
// own order here is a hash order.
bool ListByName(const std::string& folder, std::vector<FolderEntry>& entries,
                FolderId* id = nullptr) {
  if (!platform::ListFolder(folder, entries, id)) return false;
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    return platform::LessNoCase(a.name, b.name);
  });
  return true;
}

bool IsListedFile(const FolderEntry& e) {
  return e.regularFile && !e.hidden;
}

void AppendMatches(const std::string& folder, const std::vector<FolderEntry>& entries,
                   const platform::WildcardMask& mask, StringList& list) {
  for (const auto& e : entries)
    if (IsListedFile(e) && mask.Matches(e.name)) list.push_back(folder + e.name);
}

// Walks the folders below a folder in pre-order, handing each one's text
// and listing to the visitor. Each folder is entered once, by its first way
// in: links that lead back up the tree, or to one folder by several ways,
// would otherwise make the walk endless or exponential.
class SubfolderWalk {
 public:
  using Visitor = std::function<void(const std::string&, const std::vector<FolderEntry>&)>;

  SubfolderWalk(Visitor visitor, std::stop_token stop)
      : visit_(std::move(visitor)), stop_(stop), pseudo_(platform::PseudoFileSystems::Mounted()) {}

  // Walks below `folder`; with `visitSelf` the folder itself is visited first.
  void Run(const std::string& folder, bool visitSelf = false) {
    std::vector<FolderEntry> entries;
    FolderId id;
    if (!ListByName(folder, entries, &id)) return;
    if (visitSelf) visit_(folder, entries);
    entered_.insert({id.device, id.inode});
    Descend(folder, entries);
  }

 private:
  void Descend(const std::string& folder, const std::vector<FolderEntry>& entries) {
    for (const auto& e : entries) {
      if (stop_.stop_requested()) return;
      if (!e.folder || e.hidden) continue;
      const std::string sub = folder + e.name + platform::kSeparator;
      std::vector<FolderEntry> subEntries;
      FolderId id;
      if (!ListByName(sub, subEntries, &id)) continue;
      if (pseudo_.Contains(id) || !entered_.insert({id.device, id.inode}).second) continue;
      visit_(sub, subEntries);
      Descend(sub, subEntries);
    }
  }

  Visitor visit_;
  std::stop_token stop_;
  platform::PseudoFileSystems pseudo_;
  std::set<std::pair<uint64_t, uint64_t>> entered_;
};

}  // namespace

void FindFiles(const std::string& folder, const std::string& mask, StringList& list) {
  if (mask.empty()) return;
  std::vector<FolderEntry> entries;
  if (!ListByName(folder, entries)) return;
  AppendMatches(folder, entries, platform::WildcardMask(mask), list);
}

void FindFilesInSubDirs(const std::string& folder, const std::string& mask, StringList& list) {
  const platform::WildcardMask wildcard(mask);
  SubfolderWalk walk(
      [&](const std::string& sub, const std::vector<FolderEntry>& entries) {
        if (!mask.empty()) AppendMatches(sub, entries, wildcard, list);
      },
      {});
  walk.Run(folder);
}

void FindFilesForMasks(const std::string& folder, const std::vector<std::string>& masks,
                       bool subDirs, StringList& list, std::stop_token stop) {
  // Every folder is listed once; the rows are then laid out mask by mask
  // exactly as separate searches per mask would give them.
  struct Listed {
    std::string folder;
    std::vector<FolderEntry> files;
  };
  std::vector<Listed> folders;
  auto keep = [&](const std::string& f, const std::vector<FolderEntry>& entries) {
    Listed l{f, {}};
    for (const auto& e : entries)
      if (IsListedFile(e)) l.files.push_back(e);
    folders.push_back(std::move(l));
  };
  if (subDirs) {
    SubfolderWalk(keep, stop).Run(folder, /*visitSelf=*/true);
  } else if (std::vector<FolderEntry> own; ListByName(folder, own)) {
    keep(folder, own);
  }

  for (const auto& mask : masks) {
    if (mask.empty()) continue;
    const platform::WildcardMask wildcard(mask);
    for (const auto& l : folders) {
      if (stop.stop_requested()) return;
      AppendMatches(l.folder, l.files, wildcard, list);
    }
  }
}

std::string CleanFileName(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    switch (c) {
      case 27:
      case 10:
      case 13:
      case 9:
      case ':':
      case ';':
      case '\\':
      case '/':
      case '\'':
      case '!':
      case '?':
      case '"':
      case 7:
        c = ' ';
        break;
      case '<':
      case '>':
        c = '-';
        break;
      default:
        break;
    }
  }
  std::string squeezed;
  squeezed.reserve(s.size());
  for (char c : s)
    if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
  return Trim(squeezed);
}
