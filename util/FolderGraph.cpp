#include "util/FolderGraph.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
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

// Each thread walks depth first from a stack of its own, and hands the
// older half of it (the folders nearest the root, the largest subtrees) to
// a shared queue whenever another thread stands idle: the shared lock is
// taken rarely.
class GraphListing {
 public:
  explicit GraphListing(std::stop_token stop)
      : stop_(stop), pseudo_(platform::PseudoFileSystems::Mounted()) {}

  std::vector<FolderNode> Run(const std::string& root, unsigned threads) {
    Listed top = List({root, nullptr, 0});
    if (!top.node) return {};
    queue_ = Claim(std::move(top));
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
    return Graph();
  }

 private:
  struct Task {
    std::string path;
    FolderNode* parent;
    uint32_t way;
  };
  struct Listed {
    Task task;
    FolderId id;
    std::unique_ptr<FolderNode> node;  // none when the folder is not to be entered
    std::vector<Task> subfolders;      // the first one last
  };

  void Work() {
    std::vector<Task> mine;
    bool busy = false;  // counted in busy_
    try {
      while (Take(mine, busy)) {
        while (!mine.empty() && !stop_.stop_requested() && !failed_) {
          Task task = std::move(mine.back());
          mine.pop_back();
          for (auto& t : Claim(List(std::move(task)))) mine.push_back(std::move(t));
          if (idle_ > 0 && mine.size() > 1) Share(mine);
        }
        mine.clear();
      }
    } catch (...) {
      const std::lock_guard lock(queueMutex_);
      if (!failure_) failure_ = std::current_exception();
      failed_ = true;
      if (busy) --busy_;
      wake_.notify_all();
    }
  }

  // Ends the thread's turn and waits for tasks of the shared queue; false
  // when the walk is over (nothing queued, nobody busy), stopped or failed.
  bool Take(std::vector<Task>& mine, bool& busy) {
    std::unique_lock lock(queueMutex_);
    if (busy && --busy_ == 0) wake_.notify_all();
    busy = false;
    ++idle_;
    const bool go =
        wake_.wait(lock, stop_, [&] { return !queue_.empty() || busy_ == 0 || failed_; });
    --idle_;
    if (!go || queue_.empty() || failed_) return false;
    ++busy_;
    busy = true;
    mine.swap(queue_);  // all of it: whoever waits for more soon gets a share
    return true;
  }

  void Share(std::vector<Task>& mine) {
    const size_t half = mine.size() / 2;
    const std::lock_guard lock(queueMutex_);
    for (size_t i = 0; i < half; ++i) queue_.push_back(std::move(mine[i]));
    mine.erase(mine.begin(), mine.begin() + static_cast<ptrdiff_t>(half));
    wake_.notify_all();
  }

  // Off the lock: the listing, and the tasks of its subfolders.
  Listed List(Task task) {
    Listed out{std::move(task), {}, nullptr, {}};
    std::vector<FolderEntry> entries, leftOut;
    if (!ListFolderByName(out.task.path, entries, &out.id, &leftOut) || pseudo_.Contains(out.id))
      return out;
    out.node = std::make_unique<FolderNode>();
    FolderNode& node = *out.node;
    KeepListableLeftOut(leftOut);
    node.leftOut = std::move(leftOut);
    for (auto& e : entries) {
      if (e.hidden) continue;
      if (e.regularFile)
        node.files.push_back(std::move(e));
      else if (e.folder)
        node.subfolders.push_back({std::move(e.name)});
    }
    node.files.shrink_to_fit();
    for (uint32_t i = static_cast<uint32_t>(node.subfolders.size()); i-- > 0;)
      out.subfolders.push_back(
          {out.task.path + node.subfolders[i].name + platform::kSeparator, &node, i});
    return out;
  }

  // The first listing of a folder becomes its node and brings the tasks of
  // its subfolders; a later one only names it. Identities are claimed in
  // shards, so that threads seldom wait for each other there.
  std::vector<Task> Claim(Listed listed) {
    if (!listed.node) return {};
    Shard& shard = shards_[FolderIdHash()(listed.id) % shards_.size()];
    const std::lock_guard lock(shard.mutex);
    const auto [known, fresh] = shard.ids.try_emplace(listed.id, 0);
    if (fresh) {
      known->second = nodeCount_++;
      shard.nodes.emplace_back(known->second, std::move(listed.node));
    }
    if (listed.task.parent) listed.task.parent->subfolders[listed.task.way].node = known->second;
    return fresh ? std::move(listed.subfolders) : std::vector<Task>{};
  }

  std::vector<FolderNode> Graph() {
    std::vector<FolderNode> graph(nodeCount_);
    for (auto& shard : shards_)
      for (auto& [index, node] : shard.nodes) graph[index] = std::move(*node);
    return graph;
  }

  std::stop_token stop_;
  const platform::PseudoFileSystems pseudo_;
  std::mutex queueMutex_;
  std::condition_variable_any wake_;
  std::vector<Task> queue_;
  unsigned busy_ = 0;  // threads with tasks of their own
  std::atomic<unsigned> idle_ = 0;
  std::atomic<bool> failed_ = false;
  std::exception_ptr failure_;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<FolderId, uint32_t, FolderIdHash> ids;
    std::vector<std::pair<uint32_t, std::unique_ptr<FolderNode>>> nodes;
  };
  std::array<Shard, 64> shards_;
  std::atomic<uint32_t> nodeCount_ = 0;  // the root comes first, as node 0
};

}  // namespace

// NTFS lists a folder by name, and users expect that order; the kernel's
// own order here is a hash order.
void KeepListableLeftOut(std::vector<FolderEntry>& leftOut) {
  std::erase_if(leftOut,
                [](const FolderEntry& e) { return e.hidden || !(e.regularFile || e.folder); });
}

bool ListFolderByName(const std::string& folder, std::vector<FolderEntry>& entries, FolderId* id,
                      std::vector<FolderEntry>* leftOut) {
  if (!platform::ListFolder(folder, entries, id, leftOut)) return false;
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
