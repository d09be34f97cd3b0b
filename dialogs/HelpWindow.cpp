/*
 * Builds a scrolling window of key tables, one heading and one table for each entry parsed from
 * the built-in key data. The constructor does all the work: it fills a page widget, puts that in a
 * scroll area and adds a Close button below. The tables stay reachable through a list kept in
 * parse order.
 */
#include "dialogs/HelpWindow.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "qtbase/WidgetText.h"
#include "util/KeyTable.h"

namespace {

// Makes a read-only table with one row per key and no selection. It is sized to its contents, so
// the page around it does the scrolling.
QTableWidget* MakeTable(const KeyTable& keys, QWidget* parent) {
  auto* table = new QTableWidget(static_cast<int>(keys.Rows.size()), 2, parent);
  table->setObjectName(ToQt(keys.Id));
  table->setAccessibleName(ToQt(keys.Heading));
  table->setHorizontalHeaderLabels({Ru("Клавиша"), Ru("Действие")});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setWordWrap(true);
  // Tab moves on to the next control instead of walking through the cells.
  table->setTabKeyNavigation(false);
  for (int row = 0; row < table->rowCount(); ++row) {
    table->setItem(row, 0, new QTableWidgetItem(ToQt(keys.Rows[row].Key)));
    table->setItem(row, 1, new QTableWidgetItem(ToQt(keys.Rows[row].Does)));
  }
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  // Row heights follow the wrapped text, which changes as the stretched second column gets wider
  // or narrower.
  table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  return table;
}

}  // namespace

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("HelpWindow");
  setWindowTitle(Ru("Клавиши Sortelka"));
  setAccessibleName(windowTitle());
  // Created without a parent: the scroll area takes ownership in setWidget.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  for (const KeyTable& keys : ParseKeyTables(BuiltInKeyTables(), KeyLanguage::Russian)) {
    auto* heading = new QLabel(ToQt(keys.Heading));
    heading->setWordWrap(true);
    column->addWidget(heading);
    QTableWidget* table = MakeTable(keys, page);
    heading->setBuddy(table);
    column->addWidget(table);
    tables_ << table;
  }
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidget(page);
  scroll->setWidgetResizable(true);
  scroll->setAccessibleName(Ru("Таблицы клавиш"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  buttons->button(QDialogButtonBox::Close)->setText(Ru("Закрыть"));
  // Close has the reject role, so its click arrives as rejected, not accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(buttons);
  resize(640, 520);
}
