#include "app/FileListBuilder.h"

#include <algorithm>

#include "platform/FileMove.h"
#include "platform/WidgetText.h"
#include "util/FolderGraph.h"
#include "util/ParallelChunks.h"
#include "util/UnitFindFiles.h"

namespace {

// The rows as the list shows them. After the walk, turning a million paths
// into UTF-16 is most of what is left, so it is shared out too.
QStringList ListRows(const StringList& found, size_t cut) {
  const size_t parts = found.size() < 4096 ? 1 : FolderListingThreads();
  std::vector<QStringList> pieces(parts);
  ForEachPart(found.size(), parts, [&](size_t begin, size_t end, size_t part) {
    pieces[part].reserve(static_cast<qsizetype>(end - begin));
    for (size_t i = begin; i < end; ++i)
      pieces[part].push_back(
          ToQt(std::string_view(found[i]).substr(std::min(cut, found[i].size()))));
  });
  QStringList rows;
  rows.reserve(static_cast<qsizetype>(found.size()));
  for (auto& piece : pieces) rows.append(std::move(piece));
  return rows;
}

}  // namespace

TFileListBuilder::TFileListBuilder(QObject* parent)
    : QObject(parent), receiver_(std::make_shared<Receiver>(this)) {}

TFileListBuilder::~TFileListBuilder() {
  {
    const std::lock_guard lock(receiver_->mutex);
    receiver_->builder = nullptr;
  }
  // A stopped walk ends at its next folder; one blocked in the kernel may
  // never return, and the process ends without it.
  for (auto& job : jobs_) {
    job.thread.request_stop();
    if (!job.done->load()) job.thread.detach();
  }
}

void TFileListBuilder::Start(std::string base, std::vector<std::string> masks, bool subDirs,
                             size_t cut) {
  for (auto& job : jobs_) job.thread.request_stop();
  std::erase_if(jobs_, [](const Job& j) { return j.done->load(); });
  const uint64_t generation = ++generation_;
  busy_ = true;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread([receiver = receiver_, generation, done, base = std::move(base),
                       masks = std::move(masks), subDirs, cut](std::stop_token stop) {
    QStringList rows;
    try {
      platform::CleanUpAfterKilledMoves(base);
      StringList found;
      FindFilesForMasks(base, masks, subDirs, found, stop);
      rows = ListRows(found, cut);
    } catch (const std::exception&) {
      rows.clear();  // out of memory on a huge tree: an empty list, as for a missing folder
    }
    const std::lock_guard lock(receiver->mutex);
    if (TFileListBuilder* builder = receiver->builder; builder && !stop.stop_requested())
      QMetaObject::invokeMethod(
          builder, [builder, generation, rows] { builder->Deliver(generation, rows); },
          Qt::QueuedConnection);
    done->store(true);
  });
  jobs_.push_back({std::move(thread), done});
}

void TFileListBuilder::Deliver(uint64_t generation, const QStringList& rows) {
  if (generation != generation_) return;  // superseded
  busy_ = false;
  emit Finished(rows);
}
