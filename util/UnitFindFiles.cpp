#include "util/UnitFindFiles.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "util/FolderGraph.h"
#include "util/ForEachPart.h"
#include "util/TextUtils.h"

using platform::FolderEntry;
using platform::FolderId;

namespace {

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

  explicit SubfolderWalk(Visitor visitor)
      : visit_(std::move(visitor)), pseudo_(platform::PseudoFileSystems::Mounted()) {}

  void Run(const std::string& folder) {
    std::vector<FolderEntry> entries;
    FolderId id;
    if (!ListFolderByName(folder, entries, &id)) return;
    entered_.insert({id.device, id.inode});
    Descend(folder, entries);
  }

 private:
  void Descend(const std::string& folder, const std::vector<FolderEntry>& entries) {
    for (const auto& e : entries) {
      if (!e.folder || e.hidden) continue;
      const std::string sub = folder + e.name + platform::kSeparator;
      std::vector<FolderEntry> subEntries;
      FolderId id;
      if (!ListFolderByName(sub, subEntries, &id)) continue;
      if (pseudo_.Contains(id) || !entered_.insert({id.device, id.inode}).second) continue;
      visit_(sub, subEntries);
      Descend(sub, subEntries);
    }
  }

  Visitor visit_;
  platform::PseudoFileSystems pseudo_;
  std::set<std::pair<uint64_t, uint64_t>> entered_;
};

// The folders of a listed graph in the walk's order: depth first, in
// pre-order, each folder by its first way in.
struct Visit {
  std::string folder;
  uint32_t node;
};

void VisitBelow(const std::vector<FolderNode>& graph, const Visit& at, std::vector<bool>& entered,
                std::vector<Visit>& order) {
  for (const auto& way : graph[at.node].subfolders) {
    if (way.node == FolderNode::kNone || entered[way.node]) continue;
    entered[way.node] = true;
    const Visit sub{at.folder + way.name + platform::kSeparator, way.node};
    order.push_back(sub);
    VisitBelow(graph, sub, entered, order);
  }
}

std::vector<Visit> PreOrder(const std::vector<FolderNode>& graph, const std::string& root) {
  std::vector<Visit> order;
  if (graph.empty()) return order;
  std::vector<bool> entered(graph.size());
  entered[0] = true;
  const Visit top{root, 0};
  order.push_back(top);
  VisitBelow(graph, top, entered, order);
  return order;
}

void CollectLeftOut(const std::vector<FolderNode>& graph, const std::vector<Visit>& order,
                    const std::vector<std::optional<platform::WildcardMask>>& wildcards,
                    StringList& leftOut) {
  for (const Visit& v : order) {
    for (const FolderEntry& e : graph[v.node].leftOut) {
      const std::string shown = platform::Cp1251FromUtf8(e.name);
      const bool listed =
          e.folder || std::any_of(wildcards.begin(), wildcards.end(),
                                  [&](const auto& w) { return w && w->Matches(shown); });
      if (listed) leftOut.push_back(platform::Utf8FromCp1251(v.folder) + e.name);
    }
  }
}

}  // namespace

void FindFiles(const std::string& folder, const std::string& mask, StringList& list) {
  if (mask.empty()) return;
  std::vector<FolderEntry> entries;
  if (!ListFolderByName(folder, entries)) return;
  AppendMatches(folder, entries, platform::WildcardMask(mask), list);
}

void FindFilesInSubDirs(const std::string& folder, const std::string& mask, StringList& list) {
  const platform::WildcardMask wildcard(mask);
  SubfolderWalk walk([&](const std::string& sub, const std::vector<FolderEntry>& entries) {
    if (!mask.empty()) AppendMatches(sub, entries, wildcard, list);
  });
  walk.Run(folder);
}

void ForEachRowForMasks(const std::string& folder, const std::vector<std::string>& masks,
                        bool subDirs, const std::function<void(size_t)>& count, const RowMaker& row,
                        std::stop_token stop, StringList* leftOut) {
  // Every folder is listed once, by several threads; the rows are then laid
  // out mask by mask exactly as separate searches per mask would give them.
  std::vector<FolderNode> graph;
  if (subDirs) {
    graph = ListFolderGraph(folder, FolderListingThreads(), stop);
  } else if (std::vector<FolderEntry> own, notShown;
             ListFolderByName(folder, own, nullptr, &notShown)) {
    std::erase_if(own, [](const FolderEntry& e) { return !IsListedFile(e); });
    std::erase_if(notShown, [](const FolderEntry& e) { return !IsListedFile(e); });
    graph.push_back({std::move(own), {}, std::move(notShown)});
  }
  if (stop.stop_requested()) return;
  const std::vector<Visit> order = PreOrder(graph, folder);
  std::vector<std::optional<platform::WildcardMask>> wildcards;
  for (const auto& m : masks)
    wildcards.push_back(m.empty() ? std::nullopt : std::optional(platform::WildcardMask(m)));
  if (leftOut) CollectLeftOut(graph, order, wildcards, *leftOut);

  // Parts of the folders, each on its own thread, count their rows of every
  // mask, so that each row's place is known before any is made.
  const size_t parts = order.size() < 64 ? 1 : FolderListingThreads();
  auto eachMatch = [&](size_t begin, size_t end, size_t mask, auto&& f) {
    if (!wildcards[mask]) return;
    for (size_t v = begin; v < end && !stop.stop_requested(); ++v)
      for (const auto& file : graph[order[v].node].files)
        if (wildcards[mask]->Matches(file.name)) f(order[v].folder, file.name);
  };
  std::vector<std::vector<size_t>> place(parts, std::vector<size_t>(masks.size()));
  ForEachPart(order.size(), parts, [&](size_t begin, size_t end, size_t part) {
    for (size_t m = 0; m < masks.size(); ++m)
      eachMatch(begin, end, m, [&](const std::string&, const std::string&) { ++place[part][m]; });
  });
  if (stop.stop_requested()) return;
  size_t total = 0;
  for (size_t m = 0; m < masks.size(); ++m) {
    for (auto& p : place) {
      const size_t rows = p[m];
      p[m] = total;
      total += rows;
    }
  }
  count(total);
  ForEachPart(order.size(), parts, [&](size_t begin, size_t end, size_t part) {
    for (size_t m = 0; m < masks.size(); ++m) {
      size_t at = place[part][m];
      eachMatch(begin, end, m,
                [&](const std::string& f, const std::string& name) { row(at++, f, name); });
    }
  });
}

void FindFilesForMasks(const std::string& folder, const std::vector<std::string>& masks,
                       bool subDirs, StringList& list, std::stop_token stop) {
  const size_t before = list.size();
  ForEachRowForMasks(
      folder, masks, subDirs, [&](size_t rows) { list.resize(before + rows); },
      [&](size_t i, std::string_view f, std::string_view name) {
        std::string& r = list[before + i];
        r.reserve(f.size() + name.size());
        r.append(f).append(name);
      },
      stop);
  if (stop.stop_requested()) list.resize(before);
}

// Windows file systems (exFAT, FAT, NTFS: a library on a USB disk) refuse
// "*", "|" and every control byte in a name, so those leave it too.
std::string CleanFileName(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case ':':
      case ';':
      case '\\':
      case '/':
      case '\'':
      case '!':
      case '?':
      case '"':
        s += ' ';
        break;
      case '<':
      case '>':
        s += '-';
        break;
      case '*':
      case '|':
        break;
      default:
        s += static_cast<unsigned char>(c) < 32 ? ' ' : c;
        break;
    }
  }
  std::string squeezed;
  squeezed.reserve(s.size());
  for (char c : s)
    if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
  return Trim(squeezed);
}
