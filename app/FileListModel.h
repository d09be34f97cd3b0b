#pragma once
// The rows of the file list. They are held in chunks of about a thousand,
// so that taking one row out of a million moves a chunk's worth of entries
// and a count per chunk, not the whole list.

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <vector>

class TFileListModel final : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit TFileListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  /// Replaces every row (a model reset).
  void SetRows(const QStringList& rows);
  /// `row` must lie in 0..rowCount() - 1.
  const QString& Row(int row) const;
  void RemoveRow(int row);
  /// Inserts `text` so that it becomes row `row` (0..rowCount()).
  void InsertRow(int row, const QString& text);

 private:
  struct Place {
    size_t chunk;
    int offset;
  };
  Place Locate(int row) const;
  /// Recounts the first rows of the chunks from `chunk` on.
  void Renumber(size_t chunk);

  std::vector<std::vector<QString>> chunks_;
  std::vector<int> firstRows_;  // the first row of each chunk
  int count_ = 0;
};
