#pragma once
// A list box over a model of uniform rows that lays out nothing: a row's
// place follows from its index and the row height, so a removal costs the
// same in a list of a hundred rows as in one of a million (QListView keeps
// a position per row and lays all of them out again after every removal).
// It paints only the rows in sight; keys, clicks and selection are those of
// QAbstractItemView, as in a QListView.
//
// Qt tells assistive technology about lists only for its own item views, so
// the view brings its own: a list with one item per row (named by the row's
// text), selected and focused states, and the selection and focus changes
// announced. Items are made only for the rows asked about.

#include <QAbstractItemView>

class TFileListView final : public QAbstractItemView {
  Q_OBJECT
 public:
  explicit TFileListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void reset() override;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void paintEvent(QPaintEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void changeEvent(QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int RowCount() const;
  int RowHeight() const;
  int TopRow() const;
  /// Rows wholly inside the viewport (at least 1).
  int RowsInSight() const;
  int ContentWidth() const;
  QRect RowRect(int row) const;
  void RowsChanged();
  /// Tells assistive technology that the current row has the focus.
  void AnnounceFocusedRow();

  mutable int rowHeight_ = 0;  // 0: to be measured
  int widest_ = 0;             // the widest row painted since the last reset
};
