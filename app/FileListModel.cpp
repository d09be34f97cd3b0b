/*
 * Stores a long list of texts in chunks and serves it to Qt views as a flat, one-column model.
 * firstRows_ runs parallel to chunks_ and holds the row each chunk starts at: Locate searches it
 * to turn a row into a chunk and an offset, and Renumber rebuilds it from the first chunk a change
 * touched. Every change runs between Qt's begin and end calls, and chunks_, firstRows_ and count_
 * must agree again before the end call, since views read the model from its signal.
 */
#include "app/FileListModel.h"

#include <algorithm>

namespace {

// A chunk is split once it holds twice this many rows.
constexpr int kChunkRows = 1024;

}  // namespace

TFileListModel::TFileListModel(QObject* parent) : QAbstractListModel(parent) {}

int TFileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count_;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count_) return {};
  return Row(index.row());
}

void TFileListModel::SetRows(const QStringList& rows) {
  beginResetModel();
  chunks_.clear();
  for (qsizetype i = 0; i < rows.size(); i += kChunkRows)
    chunks_.emplace_back(rows.begin() + i, rows.begin() + std::min(i + kChunkRows, rows.size()));
  count_ = static_cast<int>(rows.size());
  Renumber(0);
  endResetModel();
}

const QString& TFileListModel::Row(int row) const {
  const Place at = Locate(row);
  return chunks_[at.chunk][at.offset];
}

void TFileListModel::RemoveRow(int row) {
  if (row < 0 || row >= count_) return;
  beginRemoveRows({}, row, row);
  const Place at = Locate(row);
  auto& chunk = chunks_[at.chunk];
  chunk.erase(chunk.begin() + at.offset);
  if (chunk.empty()) {
    chunks_.erase(chunks_.begin() + at.chunk);
    firstRows_.erase(firstRows_.begin() + at.chunk);
  }
  --count_;
  // If the chunk just dropped was the last one, at.chunk equals chunks_.size() and Renumber merely
  // shortens firstRows_.
  Renumber(at.chunk);
  endRemoveRows();
}

void TFileListModel::InsertRow(int row, const QString& text) {
  if (row < 0 || row > count_) return;
  beginInsertRows({}, row, row);
  if (chunks_.empty()) chunks_.emplace_back();
  // The end of the list belongs to the last chunk.
  const Place at = row == count_
                       ? Place{chunks_.size() - 1, static_cast<int>(chunks_.back().size())}
                       : Locate(row);
  auto& chunk = chunks_[at.chunk];
  chunk.insert(chunk.begin() + at.offset, text);
  // A chunk that reaches 2048 rows becomes two of 1024.
  if (chunk.size() >= 2 * kChunkRows) {
    std::vector<QString> back(std::make_move_iterator(chunk.begin() + kChunkRows),
                              std::make_move_iterator(chunk.end()));
    chunk.resize(kChunkRows);
    chunks_.insert(chunks_.begin() + at.chunk + 1, std::move(back));
  }
  ++count_;
  Renumber(at.chunk);
  endInsertRows();
}

// Needs 0 <= row < count_. firstRows_ starts with 0, so the search stops past the first entry at
// the earliest. With first rows 0, 1024 and 2048, row 1500 stops at 2048, which gives chunk 1,
// offset 476.
TFileListModel::Place TFileListModel::Locate(int row) const {
  const auto after = std::upper_bound(firstRows_.begin(), firstRows_.end(), row);
  const size_t chunk = static_cast<size_t>(after - firstRows_.begin()) - 1;
  return {chunk, row - firstRows_[chunk]};
}

void TFileListModel::Renumber(size_t chunk) {
  firstRows_.resize(chunks_.size());
  int first = chunk == 0 ? 0 : firstRows_[chunk - 1] + static_cast<int>(chunks_[chunk - 1].size());
  for (size_t i = chunk; i < chunks_.size(); ++i) {
    firstRows_[i] = first;
    first += static_cast<int>(chunks_[i].size());
  }
}
