#include "app/FileListView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

TFileListView::TFileListView(QWidget* parent) : QAbstractItemView(parent) {
  setSelectionMode(SingleSelection);
  setVerticalScrollMode(ScrollPerItem);
  setHorizontalScrollMode(ScrollPerPixel);
}

void TFileListView::setModel(QAbstractItemModel* model) {
  QAbstractItemView::setModel(model);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &TFileListView::RowsChanged);
}

int TFileListView::RowCount() const {
  return model() ? model()->rowCount(rootIndex()) : 0;
}

int TFileListView::RowHeight() const {
  if (rowHeight_ > 0) return rowHeight_;
  // Measured on the first row once there is one.
  if (RowCount() == 0) return std::max(1, fontMetrics().height());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  rowHeight_ =
      std::max(1, itemDelegate()->sizeHint(option, model()->index(0, 0, rootIndex())).height());
  return rowHeight_;
}

int TFileListView::TopRow() const {
  return verticalScrollBar()->value();
}

int TFileListView::RowsInSight() const {
  return std::max(1, viewport()->height() / RowHeight());
}

int TFileListView::ContentWidth() const {
  return std::max(viewport()->width(), widest_);
}

QRect TFileListView::RowRect(int row) const {
  return {-horizontalOffset(), (row - TopRow()) * RowHeight(), ContentWidth(), RowHeight()};
}

QRect TFileListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.parent() != rootIndex()) return {};
  return RowRect(index.row());
}

void TFileListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  const int row = index.row(), top = TopRow(), sight = RowsInSight();
  int newTop = top;
  switch (hint) {
    case PositionAtTop:
      newTop = row;
      break;
    case PositionAtBottom:
      newTop = row - sight + 1;
      break;
    case PositionAtCenter:
      newTop = row - sight / 2;
      break;
    case EnsureVisible:
      if (row < top)
        newTop = row;
      else if (row >= top + sight)
        newTop = row - sight + 1;
      break;
  }
  verticalScrollBar()->setValue(newTop);
}

QModelIndex TFileListView::indexAt(const QPoint& point) const {
  if (point.y() < 0) return {};
  const int row = TopRow() + point.y() / RowHeight();
  return row < RowCount() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

void TFileListView::reset() {
  QAbstractItemView::reset();
  rowHeight_ = 0;
  widest_ = 0;
  RowsChanged();
}

QModelIndex TFileListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int count = RowCount();
  if (count == 0) return {};
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return model()->index(0, 0, rootIndex());
  const int row = current.row(), page = std::max(1, RowsInSight() - 1);
  int to = row;
  switch (action) {
    case MoveUp:
    case MovePrevious:
      to = row - 1;
      break;
    case MoveDown:
    case MoveNext:
      to = row + 1;
      break;
    case MovePageUp:
      to = row - page;
      break;
    case MovePageDown:
      to = row + page;
      break;
    case MoveHome:
      to = 0;
      break;
    case MoveEnd:
      to = count - 1;
      break;
    case MoveLeft:
    case MoveRight:
      break;
  }
  return model()->index(std::clamp(to, 0, count - 1), 0, rootIndex());
}

int TFileListView::horizontalOffset() const {
  return horizontalScrollBar()->value();
}

int TFileListView::verticalOffset() const {
  return TopRow() * RowHeight();
}

void TFileListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  const QRect rows = rect.normalized();
  const int count = RowCount();
  const int first = std::max(0, TopRow() + rows.top() / RowHeight());
  const int last = std::min(count - 1, TopRow() + rows.bottom() / RowHeight());
  QItemSelection selection;
  if (rows.bottom() >= 0 && first <= last)
    selection.select(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
  selectionModel()->select(selection, command);
}

QRegion TFileListView::visualRegionForSelection(const QItemSelection& selection) const {
  // Only the rows in sight: a range far off would give rectangles far
  // outside the viewport.
  const int top = TopRow(), bottom = top + RowsInSight();
  QRegion region;
  for (const QItemSelectionRange& range : selection) {
    const int first = std::max(range.top(), top), last = std::min(range.bottom(), bottom);
    if (first <= last) region += RowRect(first).united(RowRect(last));
  }
  return region;
}

void TFileListView::paintEvent(QPaintEvent* event) {
  const int count = RowCount();
  const int top = TopRow();
  const int first = top + std::max(0, event->rect().top()) / RowHeight();
  const int last = std::min(count - 1, top + event->rect().bottom() / RowHeight());
  QStyleOptionViewItem option;
  initViewItemOption(&option);

  // Rows wider than the list give it a horizontal scroll bar as they come
  // into sight; measuring every row of a long list would take long.
  int widest = widest_;
  for (int row = first; row <= last; ++row)
    widest = std::max(widest, itemDelegate()->sizeHint(option, model()->index(row, 0)).width());
  if (widest > widest_) {
    widest_ = widest;
    updateGeometries();
  }

  QPainter painter(viewport());
  const QStyle::State state = option.state;
  const QModelIndex current = currentIndex();
  const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    option.rect = RowRect(row);
    option.state = state;
    if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    if (focus && index == current) option.state |= QStyle::State_HasFocus;
    option.palette.setCurrentColorGroup(isEnabled() ? QPalette::Normal : QPalette::Disabled);
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
}

void TFileListView::updateGeometries() {
  const int count = RowCount();
  QScrollBar* vertical = verticalScrollBar();
  vertical->setSingleStep(1);
  vertical->setPageStep(RowsInSight());
  vertical->setRange(0, std::max(0, count - RowsInSight()));
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
  horizontal->setPageStep(viewport()->width());
  horizontal->setRange(0, std::max(0, widest_ - viewport()->width()));
  QAbstractItemView::updateGeometries();
}

void TFileListView::scrollContentsBy(int, int) {
  viewport()->update();
}

void TFileListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  RowsChanged();
}

void TFileListView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) rowHeight_ = 0;
  QAbstractItemView::changeEvent(event);
}

void TFileListView::RowsChanged() {
  updateGeometries();
  viewport()->update();
}
