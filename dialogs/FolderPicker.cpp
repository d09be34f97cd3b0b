/*
 * Runs a modal folder tree on the stack and returns the picked path in the program's own encoding.
 * The tree reads the disk through a read-only file system model wrapped in a filtering proxy, so
 * an index taken from the tree belongs to the proxy and must be mapped before the model can use
 * it. OK follows the tree's current row.
 */
#include "dialogs/FolderPicker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "qtbase/WidgetText.h"

namespace {

// Leaves out folders whose names have no cp1251 form: the program could
// not name them.
class Cp1251NamesOnly : public QSortFilterProxyModel {
 protected:
  // A rejected row takes its whole subtree out of the tree, since the proxy reaches children only
  // through accepted parents.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const QString name = sourceModel()->index(row, 0, parent).data().toString();
    return name == "/" || platform::ExactCp1251FromUtf8(name.toStdString()).has_value();
  }
};

}  // namespace

std::optional<std::string> SelectDirectory(QWidget* owner, const std::string& caption,
                                           const std::string& startFolder) {
  QDialog dialog(owner);
  dialog.setObjectName("FolderPicker");
  dialog.setWindowTitle(ToQt(caption));
  dialog.resize(420, 460);

  QFileSystemModel model;
  model.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model.setReadOnly(true);
  model.setRootPath("/");
  Cp1251NamesOnly names;
  names.setSourceModel(&model);

  auto* tree = new QTreeView(&dialog);
  tree->setObjectName("FolderTree");
  tree->setAccessibleName(Ru("Папки"));
  tree->setModel(&names);
  for (int c = 1; c < model.columnCount(); ++c) tree->hideColumn(c);
  tree->header()->hide();
  // The parent of "/" is the invalid index, the model's own root, so "/" itself appears as the top
  // row and can be chosen.
  tree->setRootIndex(names.mapFromSource(model.index("/").parent()));
  if (platform::FolderExists(startFolder)) {
    const QModelIndex start = names.mapFromSource(model.index(ToQt(startFolder)));
    tree->setCurrentIndex(start);
    tree->scrollTo(start);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tree);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto updateOk = [&] {
    buttons->button(QDialogButtonBox::Ok)->setEnabled(tree->currentIndex().isValid());
  };
  QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, &dialog, updateOk);
  // The start folder became current before the signal was connected, so the button's first state
  // is set by hand.
  updateOk();

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    dialog.move(screen->availableGeometry().center() - dialog.rect().center());
  // The second test keeps an invalid index from reaching the mapping below.
  if (dialog.exec() != QDialog::Accepted || !tree->currentIndex().isValid()) return std::nullopt;
  return FromQt(model.filePath(names.mapToSource(tree->currentIndex())));
}
