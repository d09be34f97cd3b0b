// The file list's row store and its view: the rows stay exactly those
// edited in, and the view moves, selects and paints like a list box while
// touching only the rows in sight.

#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QSignalSpy>
#include <QTest>
#include <random>
#include <vector>

#include "app/FileListModel.h"
#include "app/FileListView.h"
#include "tests/support/Deadline.h"
#include "tests/support/QtPrinters.h"

namespace {

QStringList Numbered(int count) {
  QStringList rows;
  for (int i = 0; i < count; ++i) rows << QString("/f%1.avi").arg(i);
  return rows;
}

std::vector<QString> RowsOf(const TFileListModel& model) {
  std::vector<QString> rows;
  for (int i = 0; i < model.rowCount(); ++i) rows.push_back(model.Row(i));
  return rows;
}

// A model of many rows that counts how often the view asks for one (a
// layout pass asks for an index per row even where it reads no data).
class CountingModel : public QAbstractListModel {
 public:
  explicit CountingModel(int rows) : rows_(rows) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : rows_;
  }
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    ++reads;
    return QAbstractListModel::index(row, column, parent);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    ++reads;
    return role == Qt::DisplayRole ? QVariant(QString("/f%1.avi").arg(index.row())) : QVariant();
  }
  void RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    --rows_;
    endRemoveRows();
  }
  mutable long reads = 0;

 private:
  int rows_;
};

// Runs the event loop until a pass delivers nothing more.
void Settle() {
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
}

}  // namespace

// Edits at random places, enough to split chunks and empty others, against
// a plain vector doing the same.
TEST(FileListModelTest, KeepsTheRowsOfAnyEditSequence) {
  std::mt19937 random(13);
  for (int start : {0, 1, 5000}) {
    TFileListModel model;
    model.SetRows(Numbered(start));
    std::vector<QString> expected = RowsOf(model);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    int removals = 0, insertions = 0;
    for (int step = 0; step < 6000; ++step) {
      const int count = static_cast<int>(expected.size());
      // Phases of mostly inserting and mostly removing.
      const bool insert = count == 0 || (random() % 100) < ((step / 1500) % 2 ? 25 : 75);
      if (insert) {
        const int row = static_cast<int>(random() % (count + 1));
        const QString text = QString("/n%1.avi").arg(step);
        model.InsertRow(row, text);
        expected.insert(expected.begin() + row, text);
        ++insertions;
      } else {
        const int row = static_cast<int>(random() % count);
        model.RemoveRow(row);
        expected.erase(expected.begin() + row);
        ++removals;
      }
    }
    EXPECT_EQ(RowsOf(model), expected) << "starting from " << start << " rows";
    EXPECT_EQ(removed.count(), removals);
    EXPECT_EQ(inserted.count(), insertions);
  }
}

TEST(FileListModelTest, RefusesRowsOutsideTheList) {
  TFileListModel model;
  model.SetRows({"/a.avi", "/b.avi"});
  model.RemoveRow(2);
  model.RemoveRow(-1);
  model.InsertRow(3, "/c.avi");
  model.InsertRow(-1, "/c.avi");
  EXPECT_EQ(RowsOf(model), (std::vector<QString>{"/a.avi", "/b.avi"}));
  model.InsertRow(2, "/c.avi");  // at the end
  model.SetRows({});
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
}

class FileListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.SetRows(Numbered(1000));
    view.setModel(&model);
    view.resize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, testsupport::Scaled(5000)));
    view.setFocus();
  }
  int Current() const { return view.currentIndex().row(); }
  int Selected() const {
    const auto rows = view.selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
  }
  bool InSight(int row) const {
    return view.viewport()->rect().contains(view.visualRect(model.index(row)));
  }
  int RowsInSight() const {
    return view.viewport()->height() / view.visualRect(model.index(0)).height();
  }

  TFileListModel model;
  TFileListView view;
};

TEST_F(FileListViewTest, KeysMoveTheSelectionAsInAListBox) {
  const int page = RowsInSight() - 1;
  struct Case {
    int from;
    Qt::Key key;
    int to;
  } cases[] = {
      {0, Qt::Key_Down, 1},        {5, Qt::Key_Up, 4},           {0, Qt::Key_Up, 0},
      {999, Qt::Key_Down, 999},    {500, Qt::Key_Home, 0},       {5, Qt::Key_End, 999},
      {0, Qt::Key_PageDown, page}, {990, Qt::Key_PageDown, 999}, {500, Qt::Key_PageUp, 500 - page},
      {3, Qt::Key_PageUp, 0},
  };
  for (const Case& c : cases) {
    view.selectionModel()->setCurrentIndex(model.index(c.from),
                                           QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(&view, c.key);
    EXPECT_EQ(Current(), c.to) << c.from << " key " << c.key;
    EXPECT_EQ(Selected(), c.to) << c.from << " key " << c.key;
    EXPECT_TRUE(InSight(c.to)) << c.from << " key " << c.key;
  }
}

// The caret on a row that is not selected (as the list takes the focus):
// a key that leaves the caret where it is still selects that row.
TEST_F(FileListViewTest, AKeyThatKeepsTheCaretSelectsItsRow) {
  const struct {
    int current;
    Qt::Key key;
  } cases[] = {{0, Qt::Key_Home}, {0, Qt::Key_Up}, {999, Qt::Key_End}, {999, Qt::Key_PageDown}};
  for (const auto& c : cases) {
    view.selectionModel()->clearSelection();
    view.selectionModel()->setCurrentIndex(model.index(c.current), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(Selected(), -1);
    QTest::keyClick(&view, c.key);
    EXPECT_EQ(Selected(), c.current) << "key " << c.key;
  }
}

TEST_F(FileListViewTest, AClickSelectsTheRowUnderIt) {
  view.scrollTo(model.index(700), QAbstractItemView::PositionAtTop);
  const QRect row = view.visualRect(model.index(703));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(Selected(), 703);
  EXPECT_EQ(view.indexAt(row.topLeft()).row(), 703);
  EXPECT_EQ(view.indexAt(row.bottomLeft() + QPoint(0, 1)).row(), 704);
}

TEST_F(FileListViewTest, TheListEndStaysInSightAfterARemovalThere) {
  view.selectionModel()->setCurrentIndex(model.index(999), QItemSelectionModel::ClearAndSelect);
  Settle();
  model.RemoveRow(999);
  Settle();
  EXPECT_EQ(Current(), 998);
  EXPECT_TRUE(InSight(998));
  // No gap below the last row: the top row moved up by one too.
  EXPECT_EQ(view.indexAt(QPoint(1, 1)).row(), 998 - RowsInSight() + 1);
}

// A removal in a list of a million rows reads only the rows in sight: the
// view keeps no place per row that it would have to lay out again.
TEST(FileListViewCostTest, ARemovalReadsOnlyTheRowsInSight) {
  CountingModel model(1000000);
  TFileListView view;
  view.setModel(&model);
  view.resize(200, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, testsupport::Scaled(5000)));
  view.selectionModel()->setCurrentIndex(model.index(500000, 0),
                                         QItemSelectionModel::ClearAndSelect);
  Settle();
  for (int i = 0; i < 3; ++i) {
    model.reads = 0;
    model.RemoveRow(500000);
    view.selectionModel()->setCurrentIndex(model.index(500000, 0),
                                           QItemSelectionModel::ClearAndSelect);
    Settle();
    EXPECT_GT(model.reads, 0);  // it did paint
    EXPECT_LT(model.reads, 2000);
  }
}
