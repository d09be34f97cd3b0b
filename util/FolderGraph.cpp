#include "util/FolderGraph.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/CodePage.h"

using platform::FolderEntry;
using platform::FolderId;

namespace {

struct FolderIdHash {
  size_t operator()(const FolderId& id) const {
    return std::hash<uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
  }
};

// A work queue of folders to list, taken newest first so that the queue
// stays about as deep as the tree rather than as wide.
class GraphListing {
 public:
  explicit GraphListing(std::stop_token stop)
      : stop_(stop), pseudo_(platform::PseudoFileSystems::Mounted()) {}

  std::vector<FolderNode> Run(const std::string& root, unsigned threads) {
    std::vector<FolderEntry> entries;
    FolderId id;
    if (!ListFolderByName(root, entries, &id)) return {};
    ids_.emplace(id, 0);
    Keep(nodes_.emplace_back(), 0, root, entries);
    {
      std::vector<std::jthread> helpers;
      try {
        while (helpers.size() + 1 < threads) helpers.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        // no more threads to be had: those there are do the work
      }
      Work();
    }
    if (failure_) std::rethrow_exception(failure_);
    std::vector<FolderNode> graph;
    graph.reserve(nodes_.size());
    for (auto& n : nodes_) graph.push_back(std::move(n));
    return graph;
  }

 private:
  struct Task {
    std::string path;
    uint32_t parent;
    uint32_t way;
  };

  void Work() {
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop_, [&] { return !queue_.empty() || busy_ == 0 || failure_; })) {
      if (queue_.empty() || failure_) break;
      Task task = std::move(queue_.back());
      queue_.pop_back();
      ++busy_;
      lock.unlock();
      try {
        List(task);
      } catch (...) {
        const std::lock_guard failed(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
      lock.lock();
      if (--busy_ == 0 || failure_) wake_.notify_all();
    }
    wake_.notify_all();
  }

  void List(const Task& task) {
    std::vector<FolderEntry> entries;
    FolderId id;
    if (!ListFolderByName(task.path, entries, &id) || pseudo_.Contains(id)) return;
    std::unique_lock lock(mutex_);
    const auto [known, fresh] = ids_.try_emplace(id, static_cast<uint32_t>(nodes_.size()));
    const uint32_t index = known->second;
    nodes_[task.parent].subfolders[task.way].node = index;
    if (!fresh) return;                        // listed already, by another way in
    FolderNode& node = nodes_.emplace_back();  // stays put while others are added
    lock.unlock();
    Keep(node, index, task.path, entries);
  }

  // Takes a folder's files and subfolders into its node, then queues the
  // subfolders, the first on top.
  void Keep(FolderNode& node, uint32_t index, const std::string& path,
            std::vector<FolderEntry>& entries) {
    for (auto& e : entries) {
      if (e.hidden) continue;
      if (e.regularFile)
        node.files.push_back(std::move(e));
      else if (e.folder)
        node.subfolders.push_back({std::move(e.name)});
    }
    node.files.shrink_to_fit();
    const std::lock_guard lock(mutex_);
    for (uint32_t i = static_cast<uint32_t>(node.subfolders.size()); i-- > 0;)
      queue_.push_back({path + node.subfolders[i].name + platform::kSeparator, index, i});
    wake_.notify_all();
  }

  std::stop_token stop_;
  const platform::PseudoFileSystems pseudo_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<Task> queue_;
  unsigned busy_ = 0;
  std::exception_ptr failure_;
  std::deque<FolderNode> nodes_;
  std::unordered_map<FolderId, uint32_t, FolderIdHash> ids_;
};

}  // namespace

// NTFS lists a folder by name, and users expect that order; the kernel's
// own order here is a hash order.
bool ListFolderByName(const std::string& folder, std::vector<FolderEntry>& entries, FolderId* id) {
  if (!platform::ListFolder(folder, entries, id)) return false;
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    return platform::LessNoCase(a.name, b.name);
  });
  return true;
}

std::vector<FolderNode> ListFolderGraph(const std::string& root, unsigned threads,
                                        std::stop_token stop) {
  return GraphListing(stop).Run(root, std::max(threads, 1u));
}

unsigned FolderListingThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}
