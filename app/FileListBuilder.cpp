#include "app/FileListBuilder.h"

#include <algorithm>

#include "platform/DebugLog.h"
#include "platform/FileMove.h"
#include "qtbase/WidgetText.h"
#include "util/UnitFindFiles.h"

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
    StringList leftOut;
    try {
      platform::CleanUpAfterKilledMoves(base);
      // Made straight from the walk's listing, on its threads: no second
      // copy of a million paths is ever held.
      QString* made = nullptr;
      ForEachRowForMasks(
          base, masks, subDirs,
          [&](size_t count) {
            rows.resize(static_cast<qsizetype>(count));
            made = rows.data();
          },
          [&](size_t i, std::string_view folder, std::string_view name) {
            const std::string path = std::string(folder).append(name);
            made[i] = ToQt(std::string_view(path).substr(std::min(cut, path.size())));
          },
          stop, &leftOut);
    } catch (const std::exception&) {
      rows.clear();  // out of memory on a huge tree: an empty list, as for a missing folder
      leftOut.clear();
    }
    for (const auto& path : leftOut)
      platform::DebugLog("list", "not shown (no cp1251 name): " + path);
    const qsizetype notShown = static_cast<qsizetype>(leftOut.size());
    const std::lock_guard lock(receiver->mutex);
    if (TFileListBuilder* builder = receiver->builder; builder && !stop.stop_requested())
      QMetaObject::invokeMethod(
          builder,
          [builder, generation, rows, notShown] { builder->Deliver(generation, rows, notShown); },
          Qt::QueuedConnection);
    done->store(true);
  });
  jobs_.push_back({std::move(thread), done});
}

void TFileListBuilder::Deliver(uint64_t generation, const QStringList& rows, qsizetype notShown) {
  if (generation != generation_) return;  // superseded
  busy_ = false;
  emit Finished(rows, notShown);
}
