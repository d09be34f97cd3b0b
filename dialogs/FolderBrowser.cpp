/*
 * Supplies the widgets for browsing folders: a box of mounted file systems, a list showing the way
 * down to a folder with its subfolders, a list of file names, and a label for long paths. The
 * folder list keeps one current folder; OpenFolder changes it, rebuilds the rows and then emits
 * FolderChanged. The widgets do not call one another, so their owner joins them through the
 * DriveChosen and FolderChanged signals and calls such as ShowMountOf and SetDirectory. Rows carry
 * their paths as raw bytes beside the text shown, and paths are read back from those bytes.
 */
#include "dialogs/FolderBrowser.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Mounts.h"
#include "qtbase/KeyReleases.h"
#include "qtbase/WidgetText.h"
#include "util/FolderPaths.h"

namespace {

// Copies by length, so the path comes back from FromBytes byte for byte, with no conversion to
// Unicode and back.
QByteArray Bytes(const std::string& s) {
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}
std::string FromBytes(const QVariant& v) {
  return v.toByteArray().toStdString();
}

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kKeyRole = Qt::UserRole + 2;  // the function key that opens the row
// F2 to F8 open the first seven subfolders of the folder shown.
constexpr int kSubfolderKeys = 7;

// Indents each folder row by its depth, as a tree would, and writes the
// function key that opens it at its right end.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    // The left edge moves 12 pixels for each level, so a row at depth 3 starts 36 pixels in. The
    // base class paints within the narrowed rectangle and its text cannot run under the key name.
    indented.rect.adjust(kIndent * index.data(kDepthRole).toInt(), 0, 0, 0);
    const QString key = index.data(kKeyRole).toString();
    if (!key.isEmpty()) indented.rect.adjust(0, 0, -KeyWidth(option), 0);
    QStyledItemDelegate::paint(painter, indented, index);
    if (key.isEmpty()) return;
    const bool selected = option.state & QStyle::State_Selected;
    // The painter is shared with the other rows, so the pen is put back afterwards.
    painter->save();
    painter->setPen(
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    // This uses the row's full rectangle, not the indented one, so the key names line up at the
    // right edge whatever the depth.
    painter->drawText(option.rect.adjusted(0, 0, -kKeyMargin, 0), Qt::AlignRight | Qt::AlignVCenter,
                      key);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The hint must add just what paint takes away, or a row would get too little width for its
    // text.
    size.rwidth() += kIndent * index.data(kDepthRole).toInt();
    if (!index.data(kKeyRole).toString().isEmpty()) size.rwidth() += KeyWidth(option);
    return size;
  }

 private:
  static int KeyWidth(const QStyleOptionViewItem& option) {
    // One width, measured on "F8", serves all the keys, so each row with a key gives up the same
    // space.
    return option.fontMetrics.horizontalAdvance("F8") + 2 * kKeyMargin;
  }
  static constexpr int kIndent = 12;
  static constexpr int kKeyMargin = 4;
};

}  // namespace

// --- TDriveComboBox ---

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  // The box and its drop-down list both say what they offer.
  setAccessibleName(Ru("Файловые системы"));
  view()->setAccessibleName(accessibleName());
  Reload();
  // Qt emits activated only when the user picks a row, so Reload and ShowMountOf can change the
  // current row without emitting DriveChosen.
  connect(this, &QComboBox::activated, this, [this] { emit DriveChosen(Drive()); });
}

void TDriveComboBox::Reload() {
  // The choice must be read before clear, which leaves no current row. If that file system is gone
  // from the new list, the first row is taken.
  const std::string shown = Drive();
  clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  for (const auto& mount : platform::BrowsableMounts()) addItem(icon, ToQt(mount), Bytes(mount));
  const int row = findData(Bytes(shown));
  setCurrentIndex(row >= 0 ? row : 0);
}

void TDriveComboBox::showPopup() {
  // The list is read again at each opening, so file systems mounted since the last time are
  // offered.
  Reload();
  QComboBox::showPopup();
}

// The Enter that picks a drive closes the list on its press; its release
// belongs to the list, not to the dialog, which would accept.
// (Hiding the box hides the list too, with no list shown.)
void TDriveComboBox::hidePopup() {
  // This must be read before the base class hides the list; afterwards it would be false every
  // time.
  const bool shown = view()->isVisible();
  QComboBox::hidePopup();
  if (shown) keys::SwallowReleasesOfHeldKeys();
}

std::string TDriveComboBox::Drive() const {
  return currentIndex() < 0 ? std::string() : FromBytes(currentData());
}

void TDriveComboBox::ShowMountOf(const std::string& folder) {
  std::vector<std::string> mounts;
  for (int i = 0; i < count(); ++i) mounts.push_back(FromBytes(itemData(i)));
  // The mounts were gathered in row order, so the index returned is also the row to select. A
  // negative one leaves the choice as it was.
  const int holding = platform::MountHolding(mounts, NormalFolderPath(folder));
  if (holding >= 0) setCurrentIndex(holding);
}

// --- TDirectoryListBox ---

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new IndentDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { OpenFolder(RowPath(row(item))); });
}

bool TDirectoryListBox::OpenFolder(const std::string& folder) {
  // A folder that does not exist leaves the rows and the current folder untouched.
  if (!platform::FolderExists(folder)) return false;
  const std::string path = NormalFolderPath(folder);
  // The folder already shown counts as success but emits nothing, so a handler that opens the same
  // folder again does not start a loop.
  if (path == directory_) return true;
  directory_ = path;
  ShowRows();
  emit FolderChanged(directory_);
  return true;
}

void TDirectoryListBox::Refresh() {
  if (directory_.empty()) return;
  const int selected = currentRow();
  ShowRows();
  // ShowRows selects the current folder, so the former row is selected again by its number, not
  // its name. If the list became too short, the current folder stays selected.
  if (selected >= 0 && selected < count()) setCurrentRow(selected);
}

void TDirectoryListBox::ShowRows() {
  int current = 0;
  const auto rows = BuildFolderRows(directory_, &current);
  currentFolderRow_ = current;
  clear();
  const QIcon drive = style()->standardIcon(QStyle::SP_DriveHDIcon);
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    auto* item = new QListWidgetItem(i == 0 ? drive : (i <= current ? open : closed),
                                     ToQt(rows[i].text), this);
    item->setData(kPathRole, Bytes(rows[i].path));
    // Rows down to the current folder step in one level each, and all its subfolders share the
    // next level. With current = 2 the depths run 0, 1, 2, then 3 for every later row.
    item->setData(kDepthRole, std::min(i, current + 1));
    if (i > current && i <= current + kSubfolderKeys) {
      // With current = 2, row 3 gets F2 and row 9 gets F8; row 10 and later get no key.
      const QString key = QString("F%1").arg(i - current + 1);
      item->setData(kKeyRole, key);
      item->setData(Qt::AccessibleDescriptionRole, key);
    }
  }
  setCurrentRow(current);
  scrollToItem(item(current), QAbstractItemView::PositionAtCenter);
}

QString TDirectoryListBox::RowKey(int row) const {
  // QListWidget gives null for a row outside the list, so RowKey, RowText and RowPath answer such
  // a row with an empty string.
  const QListWidgetItem* it = item(row);
  return it ? it->data(kKeyRole).toString() : QString();
}

std::string TDirectoryListBox::RowText(int row) const {
  const QListWidgetItem* it = item(row);
  return it ? FromQt(it->text()) : std::string();
}

std::string TDirectoryListBox::RowPath(int row) const {
  const QListWidgetItem* it = item(row);
  return it ? FromBytes(it->data(kPathRole)) : std::string();
}

// --- TFileListBox ---

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TFileListBox::SetDirectory(const std::string& folder) {
  // The folder is kept as given because the rows hold bare names; FileName joins the two into a
  // full path.
  directory_ = folder;
  clear();
  for (const auto& name : FileNames(folder)) addItem(ToQt(name));
}

std::string TFileListBox::FileName() const {
  const auto selected = selectedItems();
  // With no row selected the result is empty, not the folder's own path.
  if (selected.isEmpty()) return {};
  return JoinPath(directory_, FromQt(selected.front()->text()));
}

// --- TPathLabel ---

TPathLabel::TPathLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);  // a folder may be called "<b>"
}

void TPathLabel::SetPath(const std::string& path) {
  setText(ToQt(path));
  // The painted text may be shortened, so the tooltip gives the whole path.
  setToolTip(text());
}

std::string TPathLabel::Path() const {
  // The text itself is never shortened, only its drawing, so callers get back the full path.
  return FromQt(text());
}

QSize TPathLabel::minimumSizeHint() const {
  // A plain label would ask for the width of its whole text, and a long path would keep the window
  // from being made narrower.
  return {40, QLabel::minimumSizeHint().height()};
}

void TPathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  // Shortened at each paint to the width of the moment, so it follows resizing. Cutting the middle
  // keeps both the start of the path and the last folder in view.
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
  painter.drawText(area, static_cast<int>(alignment()), shown);
}
