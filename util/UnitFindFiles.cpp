#include "util/UnitFindFiles.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "util/FolderGraph.h"
#include "util/ParallelChunks.h"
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

void FindFilesForMasks(const std::string& folder, const std::vector<std::string>& masks,
                       bool subDirs, StringList& list, std::stop_token stop) {
  // Every folder is listed once, by several threads; the rows are then laid
  // out mask by mask exactly as separate searches per mask would give them.
  std::vector<FolderNode> graph;
  if (subDirs) {
    graph = ListFolderGraph(folder, FolderListingThreads(), stop);
  } else if (std::vector<FolderEntry> own; ListFolderByName(folder, own)) {
    std::erase_if(own, [](const FolderEntry& e) { return !IsListedFile(e); });
    graph.push_back({std::move(own), {}});
  }
  if (stop.stop_requested()) return;
  const std::vector<Visit> order = PreOrder(graph, folder);
  // Each part of the folders makes its rows of every mask on its own thread;
  // they are put together mask by mask, part by part.
  const size_t parts = order.size() < 64 ? 1 : FolderListingThreads();
  std::vector<std::vector<StringList>> rows(parts, std::vector<StringList>(masks.size()));
  ForEachPart(order.size(), parts, [&](size_t begin, size_t end, size_t part) {
    for (size_t m = 0; m < masks.size(); ++m) {
      if (masks[m].empty()) continue;
      const platform::WildcardMask wildcard(masks[m]);
      for (size_t v = begin; v < end && !stop.stop_requested(); ++v)
        AppendMatches(order[v].folder, graph[order[v].node].files, wildcard, rows[part][m]);
    }
  });
  if (stop.stop_requested()) return;
  size_t total = list.size();
  for (const auto& part : rows)
    for (const auto& r : part) total += r.size();
  list.reserve(total);
  for (size_t m = 0; m < masks.size(); ++m)
    for (auto& part : rows) std::move(part[m].begin(), part[m].end(), std::back_inserter(list));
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
