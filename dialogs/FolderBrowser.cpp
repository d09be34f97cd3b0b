#include "dialogs/FolderBrowser.h"

#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "qtbase/KeyReleases.h"
#include "qtbase/WidgetText.h"

using platform::kSeparator;

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != kSeparator) path += kSeparator;
  while (!name.empty() && name.front() == kSeparator) name.remove_prefix(1);
  path += name;
  return path;
}

namespace {

std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find(kSeparator, pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    pos = end + 1;
  }
  return parts;
}

std::vector<std::string> EntryNames(std::string_view folder, bool folders) {
  std::vector<platform::FolderEntry> entries;
  std::vector<std::string> names;
  if (!platform::ListFolder(folder, entries)) return names;
  for (const auto& e : entries)
    if (!e.hidden && (folders ? e.folder : e.regularFile)) names.push_back(e.name);
  return names;
}

std::string DecodeMountPath(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view oct = field.substr(i + 1, 3);
      if (std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>((oct[0] - '0') * 64 + (oct[1] - '0') * 8 + (oct[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool Browsable(const std::string& mount) {
  auto under = [&](std::string_view prefix) {
    return mount.size() > prefix.size() && mount.compare(0, prefix.size(), prefix) == 0;
  };
  return mount == "/" || mount == "/home" || under("/home/") || under("/media/") ||
         under("/mnt/") || under("/run/media/");
}

QByteArray Bytes(const std::string& s) {
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}
std::string FromBytes(const QVariant& v) {
  return v.toByteArray().toStdString();
}

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

// Indents each folder row by its depth, as a tree would.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    indented.rect.adjust(kIndent * index.data(kDepthRole).toInt(), 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += kIndent * index.data(kDepthRole).toInt();
    return size;
  }

 private:
  static constexpr int kIndent = 12;
};

}  // namespace

std::string NormalFolderPath(std::string_view path) {
  std::string out;
  for (const auto& part : PathParts(path)) out += kSeparator + part;
  return out.empty() ? std::string(1, kSeparator) : out;
}

std::vector<std::string> SubfolderNames(std::string_view folder) {
  return EntryNames(folder, true);
}

std::vector<std::string> FileNames(std::string_view folder) {
  return EntryNames(folder, false);
}

std::vector<FolderRow> BuildFolderRows(const std::string& folder, int* currentRow) {
  std::vector<FolderRow> rows{{std::string(1, kSeparator), std::string(1, kSeparator)}};
  std::string path;
  for (const auto& part : PathParts(folder)) {
    path += kSeparator + part;
    rows.push_back({part, path});
  }
  if (currentRow) *currentRow = static_cast<int>(rows.size()) - 1;
  const std::string current = rows.back().path;
  std::vector<std::string> subfolders = SubfolderNames(current);
  std::sort(subfolders.begin(), subfolders.end(), platform::LessNoCase);
  for (auto& name : subfolders) rows.push_back({name, JoinPath(current, name)});
  return rows;
}

std::vector<std::string> BrowsableMounts(std::string_view mountinfo) {
  std::vector<std::string> mounts{std::string(1, kSeparator)};
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, devNo, root, mountPoint;
    if (!(fields >> id >> parent >> devNo >> root >> mountPoint)) continue;
    const auto name = platform::ExactCp1251FromUtf8(DecodeMountPath(mountPoint));
    if (name && Browsable(*name)) mounts.push_back(*name);
  }
  std::sort(mounts.begin(), mounts.end());
  mounts.erase(std::unique(mounts.begin(), mounts.end()), mounts.end());
  return mounts;
}

std::vector<std::string> BrowsableMounts() {
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream text;
  text << file.rdbuf();
  return BrowsableMounts(text.str());
}

// --- TDriveComboBox ---

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  Reload();
  connect(this, &QComboBox::activated, this, [this] { emit DriveChosen(Drive()); });
}

void TDriveComboBox::Reload() {
  const std::string shown = Drive();
  clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  for (const auto& mount : BrowsableMounts()) addItem(icon, ToQt(mount), Bytes(mount));
  const int row = findData(Bytes(shown));
  setCurrentIndex(row >= 0 ? row : 0);
}

void TDriveComboBox::showPopup() {
  Reload();
  QComboBox::showPopup();
}

// The Enter that picks a drive closes the list on its press; its release
// belongs to the list, not to the dialog, which would accept.
// (Hiding the box hides the list too, with no list shown.)
void TDriveComboBox::hidePopup() {
  const bool shown = view()->isVisible();
  QComboBox::hidePopup();
  if (shown) keys::SwallowReleasesOfHeldKeys();
}

std::string TDriveComboBox::Drive() const {
  return currentIndex() < 0 ? std::string() : FromBytes(currentData());
}

void TDriveComboBox::ShowMountOf(const std::string& folder) {
  const std::string path = NormalFolderPath(folder);
  int best = -1;
  size_t bestLength = 0;
  for (int i = 0; i < count(); ++i) {
    const std::string mount = FromBytes(itemData(i));
    const bool holds = mount == "/" || path == mount ||
                       (path.compare(0, mount.size(), mount) == 0 && path[mount.size()] == '/');
    if (holds && (best < 0 || mount.size() > bestLength)) {
      best = i;
      bestLength = mount.size();
    }
  }
  if (best >= 0) setCurrentIndex(best);
}

// --- TDirectoryListBox ---

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new IndentDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { OpenFolder(RowPath(row(item))); });
}

bool TDirectoryListBox::OpenFolder(const std::string& folder) {
  if (!platform::FolderExists(folder)) return false;
  const std::string path = NormalFolderPath(folder);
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
  if (selected >= 0 && selected < count()) setCurrentRow(selected);
}

void TDirectoryListBox::ShowRows() {
  int current = 0;
  const auto rows = BuildFolderRows(directory_, &current);
  clear();
  const QIcon drive = style()->standardIcon(QStyle::SP_DriveHDIcon);
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    auto* item = new QListWidgetItem(i == 0 ? drive : (i <= current ? open : closed),
                                     ToQt(rows[i].text), this);
    item->setData(kPathRole, Bytes(rows[i].path));
    item->setData(kDepthRole, std::min(i, current + 1));
  }
  setCurrentRow(current);
  scrollToItem(item(current), QAbstractItemView::PositionAtCenter);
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
  directory_ = folder;
  clear();
  for (const auto& name : FileNames(folder)) addItem(ToQt(name));
}

std::string TFileListBox::FileName() const {
  const auto selected = selectedItems();
  if (selected.isEmpty()) return {};
  return JoinPath(directory_, FromQt(selected.front()->text()));
}

// --- TPathLabel ---

TPathLabel::TPathLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);  // a folder may be called "<b>"
}

void TPathLabel::SetPath(const std::string& path) {
  setText(ToQt(path));
  setToolTip(text());
}

std::string TPathLabel::Path() const {
  return FromQt(text());
}

QSize TPathLabel::minimumSizeHint() const {
  return {40, QLabel::minimumSizeHint().height()};
}

void TPathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
  painter.drawText(area, static_cast<int>(alignment()), shown);
}
