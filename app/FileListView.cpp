/*
 * Draws a one-column list whose rows share one height, and describes it to assistive technology.
 * The vertical scroll bar counts rows, so its value is the top row; painting, hit testing and
 * selection work from it and RowHeight(). Row changes end in RowsChanged, which resets the scroll
 * ranges and repaints, while the widest row is learnt during painting. The first view made
 * installs a factory for FileListAccessible, which creates row items on demand and renumbers them
 * from the model's signals. Caret and selection changes are announced by row number, which is also
 * the accessible child index.
 */
#include "app/FileListView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <map>
#include <vector>

namespace {

// A client that walks every row of a long list would otherwise keep an item
// per row; beyond this many the items farthest from the one asked for go.
constexpr size_t kMaxRowItems = 4096;

class FileListAccessible;

// One row as assistive technology sees it: a list item named by the row's
// text. The list keeps its items by row and moves them along as rows come
// and go.
class FileRowAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  FileRowAccessible(TFileListView* view, int row) : view_(view), row_(row) {}

  void SetRow(int row) { row_ = row; }
  int Row() const { return row_; }

  // Clients may hold an item while the view goes away or the list shrinks. Index() dereferences
  // the view and its model unchecked, so the other methods ask here first.
  bool isValid() const override {
    return view_ && view_->model() && row_ >= 0 && row_ < view_->model()->rowCount();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(view_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) return {};
    return Index().data(Qt::DisplayRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    // Clipped to the viewport: a row scrolled out of sight gives an empty rectangle, which state()
    // reports as offscreen.
    const QRect local = view_->visualRect(Index()).intersected(view_->viewport()->rect());
    if (local.isEmpty()) return {};
    return {view_->viewport()->mapToGlobal(local.topLeft()), local.size()};
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State st;
    if (!isValid()) {
      st.invalid = true;
      return st;
    }
    st.selectable = true;
    st.focusable = true;
    st.selected = isSelected();
    st.focused = view_->hasFocus() && view_->currentIndex() == Index();
    if (rect().isEmpty()) st.offscreen = true;
    if (!view_->isEnabled()) st.disabled = true;
    return st;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cast matters: the result travels as void*, and the table cell base lies at another
    // address than the object's first base.
    if (t == QAccessible::TableCellInterface)
      return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
  }

  bool isSelected() const override {
    return isValid() && view_->selectionModel() && view_->selectionModel()->isSelected(Index());
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return 0; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  QModelIndex Index() const { return view_->model()->index(row_, 0); }

  QPointer<TFileListView> view_;
  int row_;
};

// The list: one item per row and nothing else (the scroll bars are the
// list's own business), with the table interface through which clients
// read a long list's selection without walking its rows.
class FileListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit FileListAccessible(TFileListView* view) : QAccessibleWidget(view, QAccessible::List) {
    QAbstractItemModel* model = view->model();
    if (!model) return;
    // Straight from the model, not from the accessibility events: those
    // come only while a client listens, and items made meanwhile must
    // follow the rows all the same.
    connections_ = {
        QObject::connect(
            model, &QAbstractItemModel::rowsRemoved, view,
            [this](const QModelIndex&, int first, int last) { RowsRemoved(first, last); }),
        QObject::connect(
            model, &QAbstractItemModel::rowsInserted, view,
            [this](const QModelIndex&, int first, int last) { RowsInserted(first, last); }),
        QObject::connect(model, &QAbstractItemModel::modelReset, view, [this] { Clear(); }),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, view, [this] { Clear(); }),
    };
  }
  // The lambdas capture this while their context object is the view, which can outlive this
  // interface, so they are disconnected by hand before the items go.
  ~FileListAccessible() override {
    for (const auto& c : connections_) QObject::disconnect(c);
    Clear();
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  int childCount() const override { return rowCount(); }
  QAccessibleInterface* child(int index) const override { return Item(index); }
  // The role check has to precede the static_cast. Comparing with the registered interface then
  // turns away a row item that has the same row number but belongs to another list.
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || child->role() != QAccessible::ListItem) return -1;
    const auto* row = static_cast<const FileRowAccessible*>(child);
    const auto found = items_.find(row->Row());
    return found != items_.end() && QAccessible::accessibleInterface(found->second) == child
               ? row->Row()
               : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = View()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = View()->indexAt(local);
    return index.isValid() ? Item(index.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = View()->currentIndex();
    return View()->hasFocus() && current.isValid() ? Item(current.row()) : nullptr;
  }

  // The table: one column, a row per file.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    return column == 0 ? Item(row) : nullptr;
  }
  // With a single column, cells and rows count the same.
  int selectedCellCount() const override { return selectedRowCount(); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows()) cells.append(Item(row));
    return cells;
  }
  QString columnDescription(int) const override { return {}; }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  int columnCount() const override { return 1; }
  int rowCount() const override { return View()->model() ? View()->model()->rowCount() : 0; }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    QList<int> rows;
    if (!View()->selectionModel()) return rows;
    for (const QItemSelectionRange& range : View()->selectionModel()->selection())
      for (int row = range.top(); row <= range.bottom(); ++row) rows.append(row);
    return rows;
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override {
    return View()->selectionModel() &&
           View()->selectionModel()->isRowSelected(row, View()->rootIndex());
  }
  // Moves the caret along with the selection and replaces what was selected before, as a click on
  // the row would.
  bool selectRow(int row) override {
    if (row < 0 || row >= rowCount()) return false;
    View()->selectionModel()->setCurrentIndex(View()->model()->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect);
    return true;
  }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override {
    if (!isRowSelected(row)) return false;
    View()->selectionModel()->select(View()->model()->index(row, 0), QItemSelectionModel::Deselect);
    return true;
  }
  bool unselectColumn(int) override { return false; }
  // The items follow the model's own signals (see the constructor).
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

 private:
  TFileListView* View() const { return static_cast<TFileListView*>(widget()); }

  // Returns the item for a row, making and registering it on first request; nullptr outside the
  // list. Registering hands the object to Qt's accessibility cache, so the map keeps just its id,
  // and an item must be removed through deleteAccessibleInterface.
  QAccessibleInterface* Item(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    if (const auto found = items_.find(row); found != items_.end())
      return QAccessible::accessibleInterface(found->second);
    // Makes room before the new item is added, so the map holds at most kMaxRowItems entries.
    if (items_.size() >= kMaxRowItems) DropFarthestFrom(row);
    auto* item = new FileRowAccessible(View(), row);
    items_.emplace(row, QAccessible::registerAccessibleInterface(item));
    return item;
  }

  // The map is ordered by row, so the farthest item is at one of its ends. With items for rows 0
  // to 4095, asking for row 5000 compares 5000 with -905 and drops row 0; with 100 to 4195, asking
  // for row 10 compares -90 with 4185 and drops row 4195. The map must not be empty.
  void DropFarthestFrom(int row) const {
    const auto first = items_.begin(), last = std::prev(items_.end());
    const auto far = row - first->first > last->first - row ? first : last;
    QAccessible::deleteAccessibleInterface(far->second);
    items_.erase(far);
  }

  // Items of the removed rows are deleted, and those behind them move up. With items at 3, 5 and
  // 8, removing rows 4 to 6 deletes item 5 and turns 8 into 5, while 3 stays.
  void RowsRemoved(int first, int last) {
    const int count = last - first + 1;
    auto it = items_.lower_bound(first);
    while (it != items_.end() && it->first <= last) {
      QAccessible::deleteAccessibleInterface(it->second);
      it = items_.erase(it);
    }
    Shift(it, -count);
  }

  // The item at the insertion point moves too, since its row is now one of those behind the new
  // ones: after one row is inserted at 5, item 5 becomes 6.
  void RowsInserted(int first, int last) { Shift(items_.lower_bound(first), last - first + 1); }

  // Moves the items from `from` on by `by` rows: only the items that exist,
  // whatever the list's length.
  void Shift(std::map<int, QAccessible::Id>::iterator from, int by) {
    // Map keys can't be changed in place, so the shifted entries are gathered in a second map.
    // They arrive in ascending order, which makes the end the right hint.
    std::map<int, QAccessible::Id> moved;
    for (auto it = from; it != items_.end(); ++it) {
      static_cast<FileRowAccessible*>(QAccessible::accessibleInterface(it->second))
          ->SetRow(it->first + by);
      moved.emplace_hint(moved.end(), it->first + by, it->second);
    }
    // The old entries must go before the merge, because merge leaves out a key that is already
    // present. After a removal the shifted keys cannot meet the remaining ones: they are at least
    // the first removed row, and the remaining ones lie below it.
    items_.erase(from, items_.end());
    items_.merge(moved);
  }

  void Clear() {
    for (const auto& [row, id] : items_) QAccessible::deleteAccessibleInterface(id);
    items_.clear();
  }

  // Row number to the id in Qt's accessibility cache. Mutable because the const queries create
  // items as clients ask for them.
  mutable std::map<int, QAccessible::Id> items_;
  std::vector<QMetaObject::Connection> connections_;
};

// Qt offers each factory a class name and the object; nullptr leaves other classes to the other
// factories.
QAccessibleInterface* FileListAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(TFileListView::staticMetaObject.className()) &&
      object->isWidgetType())
    return new FileListAccessible(static_cast<TFileListView*>(object));
  return nullptr;
}

}  // namespace

TFileListView::TFileListView(QWidget* parent) : QAbstractItemView(parent) {
  // A function-local static, so the factory is installed once per process, however many lists are
  // made.
  static const bool accessible = (QAccessible::installFactory(FileListAccessibleFactory), true);
  Q_UNUSED(accessible);
  setSelectionMode(SingleSelection);
  // TopRow() relies on this mode: the scroll bar's value is a row number, not a pixel offset.
  setVerticalScrollMode(ScrollPerItem);
  setHorizontalScrollMode(ScrollPerPixel);
}

void TFileListView::setModel(QAbstractItemModel* model) {
  QAbstractItemView::setModel(model);
  // Insertions arrive through the virtual rowsInserted. The base class has a virtual only for rows
  // about to be removed, when the count is still the old one, so the signal sent after the removal
  // is used.
  connect(model, &QAbstractItemModel::rowsRemoved, this, &TFileListView::RowsChanged);
}

int TFileListView::RowCount() const {
  return model() ? model()->rowCount(rootIndex()) : 0;
}

// The height of every row, taken from the first one and cached; 0 in rowHeight_ means not yet
// measured. An empty list answers with the font's height without caching it, so that a real row is
// measured later. The result is at least 1, because other methods divide by it.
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

// Counts whole rows: a viewport of 105 pixels with rows of 20 gives 5, and the sixth, cut off at
// the bottom, is left out. At least 1, so that paging and scrolling still move in a very low
// window.
int TFileListView::RowsInSight() const {
  return std::max(1, viewport()->height() / RowHeight());
}

int TFileListView::ContentWidth() const {
  return std::max(viewport()->width(), widest_);
}

// Viewport coordinates. With top row 10 and height 20, row 12 starts at y = 40, and row 9 at -20,
// above the viewport. The width covers the widest row seen so far, so that a selection bar reaches
// the right edge after scrolling sideways.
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
    // Moves as little as needed. With top row 10 and 5 rows in sight, row 17 gives a new top of
    // 13, which shows rows 13 to 17; row 12 leaves the top alone.
    case EnsureVisible:
      if (row < top)
        newTop = row;
      else if (row >= top + sight)
        newTop = row - sight + 1;
      break;
  }
  // The scroll bar clamps the value to its range, so a negative or too large newTop needs no check
  // here.
  verticalScrollBar()->setValue(newTop);
}

QModelIndex TFileListView::indexAt(const QPoint& point) const {
  // Division rounds towards zero, so without this check a point just above the viewport, say y =
  // -5, would hit the top row. The x coordinate plays no part: the space beside a text belongs to
  // its row.
  if (point.y() < 0) return {};
  const int row = TopRow() + point.y() / RowHeight();
  return row < RowCount() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

void TFileListView::reset() {
  QAbstractItemView::reset();
  // Both measurements belong to the old rows. They are cleared before RowsChanged, which computes
  // the scroll ranges from them.
  rowHeight_ = 0;
  widest_ = 0;
  RowsChanged();
}

QModelIndex TFileListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int count = RowCount();
  if (count == 0) return {};
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return model()->index(0, 0, rootIndex());
  // A page is one row less than the rows in sight, so that a row of the old page stays visible:
  // with 5 in sight, Page Down goes from row 10 to 14.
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
  // Steps past either end stop at the first or last row; left and right keep the current one.
  return model()->index(std::clamp(to, 0, count - 1), 0, rootIndex());
}

int TFileListView::horizontalOffset() const {
  return horizontalScrollBar()->value();
}

// In pixels, unlike the scroll bar's own value.
int TFileListView::verticalOffset() const {
  return TopRow() * RowHeight();
}

// The rectangle is in viewport coordinates. With top row 10 and height 20, y from 25 to 65 covers
// rows 11 to 13. A rectangle that meets no row still passes an empty selection on, so that a
// command which clears takes effect.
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
  // Only the rows that the exposed rectangle touches are measured and drawn, so the cost does not
  // grow with the list's length.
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
    // Stored first, since updateGeometries reads it for the horizontal range. widest_ only grows
    // here; reset() is what brings it back to 0. All this happens before the painter is opened on
    // the viewport.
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
    // Starts each row from the saved state; otherwise the selected and focus flags of one row
    // would carry over to the next.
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
  // The largest value puts the last row at the bottom: 100 rows with 5 in sight scroll from 0 to
  // 95. A list that fits gets the range 0 to 0.
  vertical->setRange(0, std::max(0, count - RowsInSight()));
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
  horizontal->setPageStep(viewport()->width());
  horizontal->setRange(0, std::max(0, widest_ - viewport()->width()));
  QAbstractItemView::updateGeometries();
}

// The vertical distance arrives in rows rather than pixels, so the contents are not shifted by it;
// the whole viewport is drawn again from the new scroll bar values.
void TFileListView::scrollContentsBy(int, int) {
  viewport()->update();
}

void TFileListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  RowsChanged();
}

void TFileListView::changeEvent(QEvent* event) {
  // Forgotten before the base class handles the event, so that any layout it does measures the row
  // height afresh.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) rowHeight_ = 0;
  QAbstractItemView::changeEvent(event);
}

void TFileListView::RowsChanged() {
  updateGeometries();
  viewport()->update();
}

void TFileListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QAbstractItemView::currentChanged(current, previous);
  // Without the focus, a moving caret is not reported as a focus change; focusInEvent announces
  // the row once the list gets the focus.
  if (hasFocus()) AnnounceFocusedRow();
}

void TFileListView::selectionChanged(const QItemSelection& selected,
                                     const QItemSelection& deselected) {
  QAbstractItemView::selectionChanged(selected, deselected);
  if (!QAccessible::isActive()) return;
  // A client hears "selected" or "not selected" for the rows named here.
  // A row that was taken out has no item left to speak of.
  for (const QItemSelection* change : {&deselected, &selected}) {
    // Naming the first row of each change is enough, because single selection leaves at most one
    // row on each side. The deselected row goes first, so that the newly selected one is heard
    // last.
    if (change->isEmpty() || !change->first().isValid()) continue;
    QAccessibleEvent event(this, QAccessible::Selection);
    event.setChild(change->first().top());
    QAccessible::updateAccessibility(&event);
  }
}

void TFileListView::focusInEvent(QFocusEvent* event) {
  QAbstractItemView::focusInEvent(event);
  // Qt announces the list itself once this handler has returned; the row
  // comes after it, so that the row is what a screen reader speaks.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Asked again because the focus may have moved on before the queued call runs.
        if (hasFocus()) AnnounceFocusedRow();
      },
      Qt::QueuedConnection);
}

void TFileListView::keyPressEvent(QKeyEvent* event) {
  // The base class goes first: it moves the caret through moveCursor, and the check below needs
  // the row where it landed.
  QAbstractItemView::keyPressEvent(event);
  // A list box selects the row its caret lands on, also when the caret
  // stays put: Home on the first row, current but not selected.
  static constexpr int kCaretKeys[] = {Qt::Key_Up,     Qt::Key_Down,     Qt::Key_Home,
                                       Qt::Key_End,    Qt::Key_PageUp,   Qt::Key_PageDown};
  const QModelIndex current = currentIndex();
  if (event->modifiers() == Qt::NoModifier && std::ranges::count(kCaretKeys, event->key()) &&
      current.isValid() && !selectionModel()->isSelected(current))
    selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

void TFileListView::AnnounceFocusedRow() {
  const QModelIndex current = currentIndex();
  if (!QAccessible::isActive() || !current.isValid()) return;
  QAccessibleEvent event(this, QAccessible::Focus);
  // The row number serves as the child index because the list's accessible children are its rows
  // and nothing else.
  event.setChild(current.row());
  QAccessible::updateAccessibility(&event);
}
