#include <QGroupBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "media/VideoWindow.h"
#include "platform/FileSystem.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/ModalWatcher.h"

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

namespace {
const QString kMoveError = QString::fromUtf8("Ошибка переноса файла!(Error) ");
}

class SortingTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    for (auto f :
         {"src/a.avi", "src/a.avi.seg", "src/b.avi", "src/c.seg", "src/x/d.avi", "src/x/d.avi.seg"})
      dir.WriteFile(f, f);
    StartOn("src", /*subDirs=*/true);
    form->EditMask->setText("*.avi");
    Refresh();
    ASSERT_EQ(Rows(), (QStringList{"/a.avi", "/b.avi", "/x/d.avi"}));
  }
  bool At(const std::string& rel) const { return fs::exists(dir.NativePath(rel)); }
};

TEST_F(SortingTest, NothingHappensBeforeTheFirstPreview) {
  Select(0);
  Release(Qt::Key_Delete);
  Release(Qt::Key_Insert);
  QTest::mouseClick(form->ButtonDel, Qt::LeftButton);
  QTest::mouseClick(form->ButtonSave, Qt::LeftButton);
  EXPECT_TRUE(graph->Calls().empty());
  EXPECT_EQ(Rows().size(), 3);
  EXPECT_TRUE(At("src/a.avi"));
}

TEST_F(SortingTest, DeleteMovesTheFileAndItsCompanionAndSelectsTheNextRow) {
  Preview(0);
  graph->ClearCalls();
  Release(Qt::Key_Delete,
          Qt::ControlModifier | Qt::ShiftModifier);  // only Shift counts; ignored here
  EXPECT_EQ(graph->Calls(), Calls{"GraphClear()"});
  EXPECT_TRUE(At("del/a.avi") && At("del/a.avi.seg"));
  EXPECT_FALSE(At("src/a.avi") || At("src/a.avi.seg"));
  EXPECT_TRUE(At("src/c.seg"));  // no companion of anything listed
  EXPECT_EQ(Rows(), (QStringList{"/b.avi", "/x/d.avi"}));
  EXPECT_EQ(form->SelectedRow(), 0);
  EXPECT_TRUE(form->GBoxWM->isVisibleTo(form.get()));  // panes stay as they were
}

// What undoing a move will need: the row back at the index it had.
TEST_F(SortingTest, ARowPutBackAtItsIndexIsListedAndSelectableThere) {
  Preview(1);
  Release(Qt::Key_Delete);
  ASSERT_EQ(Rows(), (QStringList{"/a.avi", "/x/d.avi"}));
  for (int row : {1, 0, 3}) form->InsertRow(row, "/b.avi");
  EXPECT_EQ(Rows(), (QStringList{"/b.avi", "/a.avi", "/b.avi", "/b.avi", "/x/d.avi"}));
  form->SelectRow(2);
  EXPECT_EQ(form->SelectedRow(), 2);
  EXPECT_EQ(form->RowPath(2), dir.Path("src") + "/b.avi");
}

TEST_F(SortingTest, InsertKeepsTheFileFlatInTheLibraryAndHidesThePreview) {
  Preview(2);
  graph->ClearCalls();
  Release(Qt::Key_Insert, Qt::ControlModifier);  // Ctrl+Insert acts as Insert
  EXPECT_EQ(graph->Calls(), (Calls{"GraphStop()", "GraphClear()"}));
  EXPECT_TRUE(At("lib/d.avi") && At("lib/d.avi.seg"));
  EXPECT_EQ(Rows(), (QStringList{"/a.avi", "/b.avi"}));
  EXPECT_EQ(form->SelectedRow(), 1);  // the last row took the place
  EXPECT_FALSE(form->GBoxWM->isVisibleTo(form.get()));
  EXPECT_FALSE(form->MemoInf->isVisibleTo(form.get()));
}

TEST_F(SortingTest, GuardsInTheirOrder) {
  Preview(0);
  form->LBoxFiles->clearSelection();
  graph->ClearCalls();
  Release(Qt::Key_Delete);  // no row: not even the preview is released
  EXPECT_TRUE(graph->Calls().empty());

  Select(0);
  form->EditDelDir->setText(ToQt(dir.Path("missing")));
  Release(Qt::Key_Delete);  // no target folder: released, nothing moved
  EXPECT_EQ(graph->Calls(), Calls{"GraphClear()"});
  form->EditDelDir->setText(ToQt(dir.Path("src/a.avi")));  // a file, not a folder
  form->EditDelDir->setText("");
  QTest::mouseClick(form->ButtonDel, Qt::LeftButton);
  EXPECT_TRUE(At("src/a.avi"));
  EXPECT_EQ(Rows().size(), 3);
}

TEST_F(SortingTest, AnExistingTargetIsReportedAndBothFilesStay) {
  dir.WriteFile("del/b.avi", "older");
  Preview(1);
  ModalWatcher watcher;
  Release(Qt::Key_Delete);
  EXPECT_EQ(watcher.messages, QStringList{kMoveError + ToQt(dir.Path("src/b.avi"))});
  EXPECT_EQ(Rows().size(), 3);
  EXPECT_EQ(form->SelectedRow(), 1);
  EXPECT_EQ(testsupport::ReadFile(dir.NativePath("del/b.avi")), "older");
  EXPECT_TRUE(At("src/b.avi"));
}

TEST_F(SortingTest, ACompanionThatCannotMoveIsReportedAfterTheFileMoved) {
  dir.WriteFile("lib/a.avi.seg", "taken");
  Preview(0);
  ModalWatcher watcher;
  QTest::mouseClick(form->ButtonSave, Qt::LeftButton);
  EXPECT_EQ(watcher.messages, QStringList{kMoveError + ToQt(dir.Path("src/a.avi.seg"))});
  EXPECT_TRUE(At("lib/a.avi"));
  EXPECT_TRUE(At("src/a.avi.seg"));
  EXPECT_EQ(Rows(), (QStringList{"/b.avi", "/x/d.avi"}));
}

TEST_F(SortingTest, RemovingTheOnlyRowLeavesNoSelection) {
  form->EditMask->setText("b.avi");
  Refresh();
  form->EditDelDir->setText(ToQt(dir.Path("del") + "/"));  // a doubled separator is fine
  Preview(0);
  Release(Qt::Key_Delete);
  EXPECT_TRUE(At("del/b.avi"));
  EXPECT_EQ(form->RowCount(), 0);
  EXPECT_EQ(form->SelectedRow(), -1);
}

// Keys and clicks that the window system delivers while an action lets
// events run arrive inside it; a zero timer stands in for them.
TEST_F(SortingTest, APressWhileAnActionRunsIsIgnored) {
  Preview(0);
  ModalWatcher watcher;
  QTimer::singleShot(0, form.get(), [&] {
    Release(Qt::Key_Delete);
    Release(Qt::Key_Insert);
    QTest::mouseClick(form->ButtonDel, Qt::LeftButton);
  });
  Release(Qt::Key_Delete);
  QCoreApplication::processEvents();
  EXPECT_EQ(Rows(), (QStringList{"/b.avi", "/x/d.avi"}));
  EXPECT_TRUE(At("src/b.avi"));
  EXPECT_EQ(fs::exists(dir.NativePath("lib/b.avi")), false);
}

TEST_F(SortingTest, TheMovedRowLeavesEvenWhenAKeyMovesTheSelectionMeanwhile) {
  Preview(0);
  ModalWatcher watcher;
  bool ran = false;
  QTimer::singleShot(0, form.get(), [&] {
    QTest::keyClick(form->LBoxFiles, Qt::Key_Down);
    ran = form->SelectedRow() == 1;
  });
  Release(Qt::Key_Delete);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(At("del/a.avi"));
  EXPECT_EQ(Rows(), (QStringList{"/b.avi", "/x/d.avi"}));
}

TEST_F(SortingTest, MovesOntoAnotherFileSystem) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TempDir shm;  // may be on the same file system as the tree: then fine too
  char tmpl[] = "/dev/shm/sortelka-test-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string other = tmpl;
  form->EditBibl->setText(ToQt(other));
  Preview(0);
  Release(Qt::Key_Insert);
  EXPECT_TRUE(fs::exists(other + "/a.avi") && fs::exists(other + "/a.avi.seg"));
  EXPECT_FALSE(At("src/a.avi"));
  fs::remove_all(other);
}

// "Сразу открывать следующий": every successful move opens the row that
// took the file's place as Enter does, and full screen stays up from the
// move to the next file.
class OpenNextTest : public SortingTest {
 protected:
  void SetUp() override {
    SortingTest::SetUp();
    for (auto f : {"src/e.avi", "src/f.avi"}) dir.WriteFile(f, f);
    Refresh();
    ASSERT_EQ(Rows(), (QStringList{"/a.avi", "/b.avi", "/e.avi", "/f.avi", "/x/d.avi"}));
    form->CBoxOpenNext->setChecked(true);
    form->show();
    Preview(0);
    Release(Qt::Key_F11);
    ASSERT_TRUE(form->VideoWindow->ShowsFullScreen());
    QObject::connect(graph, &TFilterGraph::StateChanged, form.get(), [this] {
      if (!form->VideoWindow->ShowsFullScreen()) ++fullScreenLeft;
    });
    graph->ClearCalls();
  }
  // What the graph hears from Enter on `row` after a file was previewed.
  Calls Opened(const char* row) const {
    return {"GraphStop()", "SetActive(false)", "SetActive(true)",
            "GraphRenderFile(" + dir.Path("src") + row + ")", "GraphPlay()"};
  }
  static Calls Then(Calls first, const Calls& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
  }
  int fullScreenLeft = 0;  // graph changes seen without full screen
};

TEST_F(OpenNextTest, EveryMoveOpensTheRowThatTookItsPlaceInFullScreen) {
  ModalWatcher watcher;
  struct Case {
    const char* action;
    std::function<void()> act;
    const char* moved;
    Calls release;  // what the move itself asks of the graph
    const char* opened;
  } cases[] = {
      {"Delete", [&] { Release(Qt::Key_Delete); }, "del/a.avi", {"GraphClear()"}, "/b.avi"},
      {"the button",
       [&] { QTest::mouseClick(form->ButtonDel, Qt::LeftButton); },
       "del/b.avi",
       {"GraphClear()"},
       "/e.avi"},
      {"Insert",
       [&] { Release(Qt::Key_Insert); },
       "lib/e.avi",
       {"GraphStop()", "GraphClear()"},
       "/f.avi"},
  };
  int renderedAhead = graph->RenderedAhead();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // The row below the one playing is held ahead, and it is what the move opens.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return graph->OpenedAhead() == dir.Path("src") + c.opened; }, 5000));
    graph->ClearCalls();
    c.act();
    EXPECT_EQ(graph->RenderedAhead(), ++renderedAhead);
    EXPECT_TRUE(At(c.moved));
    EXPECT_EQ(graph->Calls(), Then(c.release, Opened(c.opened)));
    EXPECT_EQ(graph->LoadedFile(), dir.Path("src") + c.opened);
    EXPECT_EQ(graph->State(), GraphState::Playing);
    EXPECT_EQ(ToQt(form->RowText(form->SelectedRow())), c.opened);
    EXPECT_TRUE(form->GBoxWM->isVisibleTo(form.get()));
    EXPECT_TRUE(form->RefocusPending);
    EXPECT_TRUE(form->VideoWindow->ShowsFullScreen());
    EXPECT_EQ(fullScreenLeft, 0);
  }
  EXPECT_TRUE(watcher.messages.isEmpty());
}

// A move that ends with a message box leaves full screen first, so that the
// box is seen; a file moved whose companion stayed still opens the next.
TEST_F(OpenNextTest, AMoveThatFailsOpensNothingAndItsMessageIsSeen) {
  dir.WriteFile("del/a.avi", "older");
  dir.WriteFile("lib/b.avi.seg", "taken");
  dir.WriteFile("src/b.avi.seg", "cut list");
  QStringList boxes;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes << box->text() + (form->VideoWindow->ShowsFullScreen() ? " (under full screen)" : "");
      box->done(QMessageBox::Ok);
    }
  });
  poll.start(10);
  Release(Qt::Key_Delete);
  EXPECT_EQ(boxes, QStringList{kMoveError + ToQt(dir.Path("src/a.avi"))});
  EXPECT_EQ(graph->Calls(), Calls{"GraphClear()"});
  EXPECT_EQ(Rows().size(), 5);
  EXPECT_FALSE(form->VideoWindow->ShowsFullScreen());

  Preview(1);
  ASSERT_TRUE(form->VideoWindow->ShowsFullScreen());  // the wish stayed
  graph->ClearCalls();
  boxes.clear();
  Release(Qt::Key_Insert);
  EXPECT_EQ(boxes, QStringList{kMoveError + ToQt(dir.Path("src/b.avi.seg"))});
  EXPECT_EQ(graph->Calls(), Then({"GraphStop()", "GraphClear()"}, Opened("/e.avi")));
  EXPECT_TRUE(form->VideoWindow->ShowsFullScreen());
}

TEST_F(OpenNextTest, NoFolderOrAnEmptyListOpensNothingAndFullScreenEnds) {
  ModalWatcher watcher;
  form->EditDelDir->setText(ToQt(dir.Path("missing")));
  Release(Qt::Key_Delete);
  EXPECT_EQ(graph->Calls(), Calls{"GraphClear()"});
  EXPECT_EQ(Rows().size(), 5);
  EXPECT_FALSE(form->VideoWindow->ShowsFullScreen());
  EXPECT_TRUE(form->WantFullScreen);

  form->EditDelDir->setText(ToQt(dir.Path("del")));
  form->EditMask->setText("b.avi");
  Refresh();
  Preview(0);
  ASSERT_TRUE(form->VideoWindow->ShowsFullScreen());
  graph->ClearCalls();
  Release(Qt::Key_Delete);
  EXPECT_TRUE(At("del/b.avi"));
  EXPECT_EQ(form->RowCount(), 0);
  EXPECT_EQ(graph->Calls(), Calls{"GraphClear()"});
  EXPECT_FALSE(form->VideoWindow->ShowsFullScreen());
  EXPECT_TRUE(watcher.messages.isEmpty());
}

// Without the box a move ends full screen and opens nothing, as ever.
TEST_F(OpenNextTest, WithTheBoxOffAMoveOpensNothingAndEndsFullScreen) {
  form->CBoxOpenNext->setChecked(false);
  Release(Qt::Key_Delete);
  EXPECT_EQ(graph->Calls(), Calls{"GraphClear()"});
  EXPECT_EQ(form->SelectedRow(), 0);
  EXPECT_FALSE(form->VideoWindow->ShowsFullScreen());
  QCoreApplication::processEvents();
  EXPECT_EQ(graph->Calls(), Calls{"GraphClear()"});
}
