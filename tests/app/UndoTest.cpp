// Ctrl+Z in the main window: the newest move goes back, file and companion,
// and the list follows.

#include <fcntl.h>
#include <sys/stat.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <cstring>
#include <filesystem>

#include "media/DSTrackBar.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {
const QString kMoveError = QString::fromUtf8("Ошибка переноса файла!(Error) ");
}

class UndoTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    for (auto f : {"src/a.avi", "src/a.avi.seg", "src/b.avi", "src/x/d.avi"}) dir.WriteFile(f, f);
    Start();
  }
  void Start(const QStringList& rows = {"/a.avi", "/b.avi", "/x/d.avi"}) {
    StartOn("src", /*subDirs=*/true);
    form->EditMask->setText("*.avi");
    Refresh();
    ASSERT_EQ(Rows(), rows);
    Preview(0);
  }
  void Undo(QWidget* on = nullptr) {
    QTest::keyRelease(on ? on : form->LBoxFiles, Qt::Key_Z, Qt::ControlModifier);
  }
  bool At(const std::string& rel) const { return fs::exists(dir.NativePath(rel)); }
};

TEST_F(UndoTest, TheRowComesBackSelectedAndNothingPlays) {
  ModalWatcher watcher;
  Select(1);
  Release(Qt::Key_Delete);
  Select(0);
  Release(Qt::Key_Insert);
  ASSERT_EQ(Rows(), (QStringList{"/x/d.avi"}));
  graph->ClearCalls();

  // An auto-repeated release does nothing.
  QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier, {}, /*autorep=*/true);
  QCoreApplication::sendEvent(form->LBoxFiles, &repeated);
  EXPECT_TRUE(At("lib/a.avi"));

  Undo();
  EXPECT_TRUE(At("src/a.avi") && At("src/a.avi.seg"));
  EXPECT_FALSE(At("lib/a.avi") || At("lib/a.avi.seg"));
  EXPECT_EQ(Rows(), (QStringList{"/a.avi", "/x/d.avi"}));
  EXPECT_EQ(form->SelectedRow(), 0);
  Undo();
  EXPECT_TRUE(At("src/b.avi"));
  EXPECT_EQ(Rows(), (QStringList{"/a.avi", "/b.avi", "/x/d.avi"}));
  EXPECT_EQ(form->SelectedRow(), 1);
  EXPECT_TRUE(graph->Calls().empty()) << "no preview started";

  Undo();  // nothing left: a beep, nothing else
  EXPECT_TRUE(watcher.messages.isEmpty());
  EXPECT_EQ(Rows().size(), 3);
}

TEST_F(UndoTest, AfterARebuildTheListIsBuiltAgainAndTheFileSelected) {
  ModalWatcher watcher;
  Select(1);
  Release(Qt::Key_Delete);
  dir.WriteFile("src/aa.avi", "new");
  Refresh();  // "r": the old row index means nothing now
  Undo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->FileListBusy(); }, 10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(Rows(), (QStringList{"/a.avi", "/aa.avi", "/b.avi", "/x/d.avi"}));
  EXPECT_EQ(form->SelectedRow(), 2);
}

TEST_F(UndoTest, AfterARestartTooNewestFirst) {
  ModalWatcher watcher;
  Select(0);
  Release(Qt::Key_Delete);
  Release(Qt::Key_Delete);
  form.reset();
  Start({"/x/d.avi"});
  Undo(form->ButtonDel);  // also from a button of the window
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->FileListBusy(); }, 10000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(At("src/b.avi"));
  EXPECT_FALSE(At("src/a.avi"));
  EXPECT_EQ(Rows(), (QStringList{"/b.avi", "/x/d.avi"}));
  EXPECT_EQ(form->SelectedRow(), 0);
}

TEST_F(UndoTest, ARefusedUndoIsReportedAndPassedOver) {
  Select(0);
  Release(Qt::Key_Delete);
  Release(Qt::Key_Delete);  // b.avi
  dir.WriteFile("src/b.avi", "a new b");
  ModalWatcher watcher;
  Undo();
  EXPECT_EQ(watcher.messages, QStringList{kMoveError + ToQt(dir.Path("del/b.avi"))});
  EXPECT_TRUE(At("del/b.avi"));
  EXPECT_EQ(testsupport::ReadFile(dir.NativePath("src/b.avi")), "a new b");
  Undo();
  EXPECT_TRUE(At("src/a.avi") && At("src/a.avi.seg"));
  EXPECT_EQ(watcher.messages.size(), 1);
}

TEST_F(UndoTest, InAnEditBoxCtrlZUndoesTheTyping) {
  ModalWatcher watcher;
  Select(1);
  Release(Qt::Key_Delete);
  form->EditMask->setFocus();
  QTest::keyClicks(form->EditMask, "x");
  QTest::keyClick(form->EditMask, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form->EditMask->text(), "*.avi");
  EXPECT_TRUE(At("del/b.avi"));
}

TEST_F(UndoTest, AnUnwritableJournalIsSaidOnceAndSortingGoesOn) {
  form.reset();
  stateHome = dir.Path("ops.txt");  // a file: no folder can be made in it
  Start();
  ModalWatcher watcher;
  Release(Qt::Key_Delete);
  Release(Qt::Key_Delete);
  EXPECT_TRUE(At("del/a.avi") && At("del/a.avi.seg") && At("del/b.avi"));
  EXPECT_EQ(
      watcher.messages,
      QStringList{QString::fromUtf8("Журнал переносов недоступен, отмена переноса невозможна: ") +
                  QString::fromStdString(stateHome + "/sortelka/moves.journal") + " (" +
                  QString::fromUtf8(std::strerror(ENOTDIR)) + ")"});
  Undo();
  EXPECT_TRUE(At("del/b.avi"));
  EXPECT_EQ(watcher.messages.size(), 1);
}

// Many let go of Ctrl a moment before the letter.
TEST_F(UndoTest, TheZReleaseCountsWhenItsPressCameWithCtrl) {
  ModalWatcher watcher;
  Select(1);
  Release(Qt::Key_Delete);
  QTest::keyPress(form->LBoxFiles, Qt::Key_Z);
  Release(Qt::Key_Z);  // a plain z
  EXPECT_TRUE(At("del/b.avi"));
  QTest::keyPress(form->LBoxFiles, Qt::Key_Z, Qt::ControlModifier);
  Release(Qt::Key_Control, Qt::ControlModifier);
  Release(Qt::Key_Z);
  EXPECT_TRUE(At("src/b.avi"));
  // The same key under the Russian layout.
  Select(0);
  Release(Qt::Key_Delete);
  QKeyEvent ya(QEvent::KeyRelease, 0x042f, Qt::ControlModifier, QString::fromUtf8("Я"));
  QCoreApplication::sendEvent(form->LBoxFiles, &ya);
  EXPECT_TRUE(At("src/a.avi"));
}

// Ctrl+Z acts whichever control has the focus (at start the subfolder box
// has it), but for the edit boxes, where it undoes the typing.
TEST_F(UndoTest, CtrlZActsFromEveryControlButTheEditBoxes) {
  ModalWatcher watcher;
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  for (QWidget* control : std::initializer_list<QWidget*>{
           form->CBoxSubDir, form->CBoxOpenNext, form->SoundLevel, form->DSTrackBar, form->BitBtnRefresh,
           form->BitBtnGetDir, form->ButtonSave, form->BitBtnPlay, form->LBoxFiles}) {
    SCOPED_TRACE(control->objectName().toStdString());
    Select(1);
    Release(Qt::Key_Delete);
    ASSERT_TRUE(At("del/b.avi"));
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(At("src/b.avi"));
    EXPECT_EQ(Rows(), (QStringList{"/a.avi", "/b.avi", "/x/d.avi"}));
    EXPECT_EQ(form->SelectedRow(), 1);
  }
  EXPECT_TRUE(watcher.messages.isEmpty());
}

// The row put back is selected and scrolled into view, wherever the list
// was scrolled meanwhile.
TEST_F(UndoTest, TheRestoredRowIsScrolledIntoView) {
  for (int i = 0; i < 300; ++i) dir.WriteFile("src/m" + std::to_string(1000 + i) + ".avi", "m");
  form.reset();
  StartOn("src");
  form->EditMask->setText("m*.avi");
  Refresh();
  ASSERT_EQ(Rows().size(), 300);
  form->show();
  Preview(250);
  Release(Qt::Key_Delete);
  ASSERT_TRUE(At("del/m1250.avi"));
  form->LBoxFiles->scrollToTop();
  Undo();
  ASSERT_EQ(form->SelectedRow(), 250);
  const QRect shown = form->LBoxFiles->visualRect(form->LBoxFiles->model()->index(250, 0));
  EXPECT_TRUE(form->LBoxFiles->viewport()->rect().contains(shown)) << shown.y();
}

// Onto another disk a move needs hidden names, which only the journal could
// set right after a kill: without it the move is refused and said so (and
// a refused move opens no next file).
TEST_F(UndoTest, WithoutAJournalAMoveOntoAnotherDiskIsRefused) {
  testsupport::TempFolder other("/dev/shm");
  struct stat a, b;
  ASSERT_EQ(::stat(dir.Path("").c_str(), &a), 0);
  ASSERT_EQ(::stat(other.path().c_str(), &b), 0);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm lies on the same file system";
  form.reset();
  stateHome = dir.Path("ops.txt");  // a file: no folder can be made in it
  Start();
  form->EditDelDir->setText(QString::fromStdString(other.path()));
  form->CBoxOpenNext->setChecked(true);
  graph->ClearCalls();
  ModalWatcher watcher;
  Release(Qt::Key_Delete);
  EXPECT_EQ(graph->Calls(), std::vector<std::string>{"GraphClear()"});
  EXPECT_TRUE(At("src/a.avi") && At("src/a.avi.seg"));
  EXPECT_EQ(Rows(), (QStringList{"/a.avi", "/b.avi", "/x/d.avi"}));
  ASSERT_FALSE(watcher.messages.isEmpty());
  EXPECT_EQ(watcher.messages.front(),
            QString::fromUtf8("Журнал переносов недоступен, перенос невозможен: ") +
                QString::fromStdString(stateHome + "/sortelka/moves.journal") + " (" +
                QString::fromUtf8(std::strerror(ENOTDIR)) + ")");
}

// Another file put where the moved one went, with its size and mtime: the
// undo says the file changed, moves nothing and passes the move over.
TEST_F(UndoTest, AnUndoOntoAChangedFileSaysSo) {
  Select(1);
  Release(Qt::Key_Delete);  // b.avi
  const std::string moved = dir.NativePath("del/b.avi");
  struct stat before;
  ASSERT_EQ(::stat(moved.c_str(), &before), 0);
  fs::remove(moved);
  dir.WriteFile("del/b.avi", "src/b.avx");  // the same size
  const struct timespec times[2] = {before.st_mtim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, moved.c_str(), times, 0), 0);
  ModalWatcher watcher;
  Undo();
  EXPECT_EQ(watcher.messages, QStringList{QString::fromUtf8("Отмена переноса невозможна: ") +
                                          ToQt(dir.Path("del/b.avi")) +
                                          QString::fromUtf8(" (файл изменён)")});
  EXPECT_TRUE(At("del/b.avi"));
  EXPECT_FALSE(At("src/b.avi"));
}

// A FIFO planted as the journal never holds the window: it is refused before
// a byte is written, said once with its reason, and sorting goes on.
TEST_F(UndoTest, AFifoJournalIsRefusedAndSortingGoesOn) {
  form.reset();
  stateHome = dir.Path("fifo-state");
  fs::create_directories(stateHome + "/sortelka");
  ::chmod((stateHome + "/sortelka").c_str(), 0700);
  ASSERT_EQ(::mkfifo((stateHome + "/sortelka/moves.journal").c_str(), 0600), 0);
  Start();
  ModalWatcher watcher;
  Release(Qt::Key_Delete);
  Release(Qt::Key_Delete);
  EXPECT_TRUE(At("del/a.avi") && At("del/a.avi.seg") && At("del/b.avi"));
  EXPECT_EQ(watcher.messages,
            QStringList{QString::fromUtf8("Журнал переносов недоступен, отмена переноса невозможна: ") +
                        QString::fromStdString(stateHome + "/sortelka/moves.journal") +
                        QString::fromUtf8(" (не обычный файл)")});
}
