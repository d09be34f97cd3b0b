/*
 * Checks that the folder list shows one row for each part of the open path and then its
 * subfolders, and that the path label stays narrow yet hands back the whole path.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "dialogs/FolderBrowser.h"
#include "qtbase/WidgetText.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/support/PathParts.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

TEST(FolderBrowserWidgetTest, OpeningRebuildsRowsAndADoubleClickOpensARow) {
  TempDir dir;
  dir.MakeDir("top/mid/low");
  dir.MakeDir("top/mid/zz");
  TDirectoryListBox box;
  box.resize(300, 600);
  box.show();
  // Ends at four: mid, zz, top and the root. The refused folder and the second opening of mid add
  // nothing.
  QSignalSpy changes(&box, &TDirectoryListBox::FolderChanged);

  EXPECT_FALSE(box.OpenFolder(dir.Path("top/none")));
  ASSERT_TRUE(box.OpenFolder(dir.Path("top/mid")));
  // Row 0 is the root. Were the test folder /tmp/t, mid would be row 4, and with low and zz below
  // it the list would have 7 rows.
  const int midRow = static_cast<int>(PathParts(dir.Path("top/mid")).size()) - 1;
  EXPECT_EQ(box.currentRow(), midRow);
  EXPECT_EQ(box.count(), midRow + 3);
  EXPECT_EQ(box.RowText(midRow + 1), "low");
  EXPECT_TRUE(box.OpenFolder(dir.Path("top//mid/")));  // the same folder: no change
  EXPECT_EQ(changes.count(), 1);

  DoubleClickRow(&box, midRow + 2);
  EXPECT_EQ(box.Directory(), dir.Path("top/mid/zz"));
  EXPECT_EQ(box.currentRow(), midRow + 1);
  // Opening zz removed its sibling low, but the rows above kept their places, so top is still one
  // above mid.
  DoubleClickRow(&box, midRow - 1);
  EXPECT_EQ(box.Directory(), dir.Path("top"));
  EXPECT_EQ(box.currentRow(), midRow - 1);
  EXPECT_EQ(box.RowText(midRow), "mid");
  DoubleClickRow(&box, 0);
  EXPECT_EQ(box.Directory(), "/");
  EXPECT_EQ(changes.count(), 4);
}

TEST(FolderBrowserWidgetTest, PathLabelKeepsTheWholePathWhenNarrow) {
  TPathLabel label;
  const std::string path = "/home/user/" + std::string(200, 'x') + "/<b>end</b>";
  label.SetPath(path);
  label.resize(80, 20);
  label.show();
  EXPECT_EQ(label.Path(), path);
  EXPECT_LT(label.minimumSizeHint().width(), 100);
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}
