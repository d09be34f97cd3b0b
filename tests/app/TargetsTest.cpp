// The digit keys: each moves the selected file into its target folder as
// Delete does into the deleted-files folder.

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "dialogs/TargetFoldersDialog.h"
#include "platform/CodePage.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/CountedBeep.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/ScopedMount.h"

namespace fs = std::filesystem;

namespace {

// Whether a thread of this process waits in the kernel for a FUSE daemon.
bool WaitsOnFuse() {
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream wchan(task.path() / "wchan");
    std::string where;
    std::getline(wchan, where);
    if (where.find("fuse") != std::string::npos || where == "request_wait_answer") return true;
  }
  return false;
}

}  // namespace

class TargetsTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    for (auto f : {"src/a.avi", "src/a.avi.seg", "src/b.avi", "src/c.avi", "src/d.avi"})
      dir.WriteFile(f, f);
    for (auto f : {"t1", "t3", "t9"}) dir.MakeDir(f);
  }

  void Start(const std::string& targets) {
    dir.WriteFile("config/sortelka/targets", targets);
    StartOn("src");
    form->EditMask->setText("*.avi");
    Refresh();
  }
  bool At(const std::string& rel) const { return fs::exists(dir.NativePath(rel)); }

  int beepsAtStart = BeepsSoFar();
  int Beeps() const { return BeepsSoFar() - beepsAtStart; }
};

TEST_F(TargetsTest, EachDigitMovesIntoItsFolderAndAnUnassignedOneBeeps) {
  Start("# mine\n1\t" + dir.Path("t1") + "\n3\t" + dir.Path("t3") + "\t" +
        TargetFolderAt(dir.Path("t3")).MountPoint + "\n9\t" + dir.Path("t9") + "\n");
  Select(0);
  Release(Qt::Key_1);  // before the first preview: nothing, silently
  EXPECT_TRUE(At("src/a.avi"));
  EXPECT_EQ(Beeps(), 0);

  Preview(0);
  graph->ClearCalls();
  Release(Qt::Key_1);
  EXPECT_EQ(graph->Calls(), std::vector<std::string>{"GraphClear()"});
  EXPECT_TRUE(At("t1/a.avi") && At("t1/a.avi.seg"));
  EXPECT_EQ(Rows(), (QStringList{"/b.avi", "/c.avi", "/d.avi"}));
  EXPECT_EQ(form->SelectedRow(), 0);

  Release(Qt::Key_3, Qt::KeypadModifier);  // the keypad's digit with Num Lock
  EXPECT_TRUE(At("t3/b.avi"));
  Release(Qt::Key_9, Qt::ShiftModifier);  // Shift held since the press changes nothing
  EXPECT_TRUE(At("t9/c.avi"));

  Release(Qt::Key_2);
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(Rows(), QStringList{"/d.avi"});

  // Ctrl+Z takes the target moves back, newest first.
  Release(Qt::Key_Z, Qt::ControlModifier);
  Release(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(At("src/b.avi") && At("src/c.avi"));
  EXPECT_FALSE(At("t3/b.avi") || At("t9/c.avi"));
}

TEST_F(TargetsTest, AFolderGoneOrUnmountedIsRefusedAndNothingMoves) {
  Start("1\t" + dir.Path("gone") + "\n2\t" + dir.Path("t1") + "\t/media/usb-unplugged\n");
  Preview(0);
  const QString refused = QString::fromUtf8("Папка назначения не доступна: ");
  for (auto [key, folder] : {std::pair{Qt::Key_1, "gone"}, {Qt::Key_2, "t1"}}) {
    ModalWatcher watcher;
    Release(key);
    EXPECT_EQ(watcher.messages, QStringList{refused + ToQt(dir.Path(folder))});
  }
  EXPECT_TRUE(At("src/a.avi"));
  EXPECT_FALSE(At("t1/a.avi"));
  EXPECT_EQ(Rows().size(), 4);  // a.avi.seg is no row: the mask is *.avi
}

TEST_F(TargetsTest, DigitsTypedIntoABoxStayText) {
  Start("1\t" + dir.Path("t1") + "\n");
  Preview(0);
  form->EditMask->setFocus();
  form->EditMask->setText("*.av");
  QTest::keyClick(form->EditMask, Qt::Key_1);
  EXPECT_EQ(form->EditMask->text(), "*.av1");
  EXPECT_TRUE(At("src/a.avi"));
}

TEST_F(TargetsTest, ABadLineIsReportedOnceAtStart) {
  ModalWatcher watcher;
  Start("# comment\n1\t" + dir.Path("t1") + "\nnot a target\n0\t/zero\n4\trelative\n");
  EXPECT_EQ(watcher.messages,
            (QStringList{QString::fromUtf8("Строка файла папок назначения пропущена: 3"),
                         QString::fromUtf8("Строка файла папок назначения пропущена: 4"),
                         QString::fromUtf8("Строка файла папок назначения пропущена: 5")}));
  ASSERT_TRUE(form->Targets()[0]);
  EXPECT_EQ(form->Targets()[0]->Folder, dir.Path("t1"));
  EXPECT_FALSE(form->Targets()[3]);
}

TEST_F(TargetsTest, TheStripShowsTheAssignedKeysAndAClickActsAsTheKey) {
  StartOn("src");
  EXPECT_FALSE(form->TargetStrip->isVisibleTo(form.get()));
  const int described = form->height();
  form.reset();

  stateHome = dir.Path("state-again");  // no saved size of the first window
  Start("1\t" + dir.Path("t1") + "/\n3\t" + dir.Path("t3") + "\n");
  ASSERT_TRUE(form->TargetStrip->isVisibleTo(form.get()));
  EXPECT_GE(form->height(), described + form->TargetStrip->sizeHint().height());
  const auto& buttons = form->TargetButtons;
  EXPECT_EQ(buttons[0]->text(), "1 t1");
  EXPECT_EQ(buttons[0]->toolTip(), ToQt(dir.Path("t1") + "/"));
  EXPECT_EQ(buttons[2]->accessibleName(), ToQt(dir.Path("t3")));
  for (int k : {1, 3, 4, 5, 6, 7, 8}) EXPECT_FALSE(buttons[k]->isVisibleTo(form.get())) << k;

  Preview(0);
  QTest::mouseClick(buttons[2], Qt::LeftButton);
  EXPECT_TRUE(At("t3/a.avi"));
}

// Ctrl+0 opens the dialog; what OK leaves in the boxes becomes the targets,
// and a line added by hand meanwhile stays in the file.
TEST_F(TargetsTest, TheDialogSetsAndClearsRowsAndKeepsAnEditByHand) {
  Start("1\t" + dir.Path("t1") + "\n");
  const std::string file = dir.NativePath("config/sortelka/targets");
  dir.WriteFile("config/sortelka/targets", testsupport::ReadFile(file) + "5\t/by/hand\n");
  auto answer = [&](bool ok) {
    return ModalWatcher([=, this](QDialog* d) {
      auto* dialog = qobject_cast<TTargetFoldersDialog*>(d);
      if (!dialog) return d->reject();
      EXPECT_EQ(dialog->Boxes[0]->text(), ToQt(dir.Path("t1")));
      dialog->ClearButtons[0]->click();
      SetBoxText(dialog->Boxes[1], dir.Path("t9"));
      (ok ? dialog->OKBtn : dialog->CancelBtn)->click();
    });
  };
  {
    auto watcher = answer(false);
    Release(Qt::Key_0, Qt::ControlModifier);
  }
  EXPECT_TRUE(form->Targets()[0]);
  EXPECT_FALSE(form->Targets()[1]);
  {
    auto watcher = answer(true);
    Release(Qt::Key_0, Qt::ControlModifier);
  }
  EXPECT_FALSE(form->Targets()[0]);
  ASSERT_TRUE(form->Targets()[1]);
  EXPECT_EQ(form->Targets()[1]->Folder, dir.Path("t9"));
  ASSERT_TRUE(form->Targets()[4]);  // the line by hand, read again before the write
  std::vector<int> bad;
  const TargetFolderSet kept = ParseTargetFolders(testsupport::ReadFile(file), bad);
  EXPECT_EQ(kept, form->Targets());
  EXPECT_EQ(form->TargetButtons[1]->text(), "2 t9");
  EXPECT_FALSE(form->TargetButtons[0]->isVisibleTo(form.get()));
}

// A target that already holds the selected row's name is marked, from a
// look off the GUI thread; the marks follow the selection.
TEST_F(TargetsTest, ATargetHoldingTheSelectedNameIsMarked) {
  dir.WriteFile("t3/b.avi", "older");
  Start("1\t" + dir.Path("t1") + "\n3\t" + dir.Path("t3") + "\n");
  const auto& buttons = form->TargetButtons;
  QSignalSpy checked(form.get(), &TFormMV::TargetCollisionsChecked);
  auto selectAndWait = [&](int row) {
    checked.clear();
    Select(row);
    ASSERT_TRUE(checked.wait(10000));
  };
  const QString taken = QString::fromUtf8("Уже есть файл с таким именем");
  for (auto [row, marked] : {std::pair{1, true}, {0, false}, {1, true}, {2, false}}) {
    selectAndWait(row);
    EXPECT_EQ(buttons[2]->text(), marked ? "3! t3" : "3 t3") << row;
    EXPECT_EQ(buttons[2]->accessibleDescription(), marked ? taken : QString()) << row;
    EXPECT_EQ(buttons[0]->text(), "1 t1") << row;
    EXPECT_EQ(buttons[0]->accessibleDescription(), QString()) << row;
  }

  // A move selects the next row, an undo the row put back: the marks follow.
  selectAndWait(0);
  Preview(0);
  Release(Qt::Key_1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return buttons[2]->text() == "3! t3"; }, 10000));
  checked.clear();
  Release(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(checked.wait(10000));
  EXPECT_EQ(ToQt(form->RowText(form->SelectedRow())), "/a.avi");
  EXPECT_EQ(buttons[2]->text(), "3 t3");

  // The key still refuses the collision: nothing is replaced.
  selectAndWait(1);
  Preview(1);
  ModalWatcher watcher;
  Release(Qt::Key_3);
  EXPECT_EQ(testsupport::ReadFile(dir.NativePath("t3/b.avi")), "older");
  EXPECT_TRUE(At("src/b.avi"));
}

// A look slower than 100 ms leaves the strip unmarked, and the window keeps
// answering while it runs: the target is a share that stopped answering (a
// FUSE mount whose daemon is stopped) and already holds the file's name.
TEST_F(TargetsTest, ASlowLookMarksNothingAndNeverHoldsTheWindow) {
  std::string why;
  const auto share = testsupport::ScopedMount::ExFat(dir.NativePath("share.img"),
                                                     dir.NativePath("share"), 8 << 20, why, true);
  if (!share) GTEST_SKIP() << why;
  dir.WriteFile("share/b.avi", "taken");
  const pid_t daemon = share->Daemon();
  ASSERT_GT(daemon, 0) << "no FUSE daemon serves " << share->folder();
  Start("1\t" + dir.Path("share") + "\n");
  struct Stopped {
    pid_t pid;
    ~Stopped() { ::kill(pid, SIGCONT); }
  } stopped{daemon};
  ASSERT_EQ(::kill(daemon, SIGSTOP), 0);

  QSignalSpy checked(form.get(), &TFormMV::TargetCollisionsChecked);
  const auto selected = std::chrono::steady_clock::now();
  Select(1);
  ASSERT_TRUE(QTest::qWaitFor([] { return WaitsOnFuse(); }, testsupport::Scaled(10000)))
      << "the look never reached the share";
  bool answered = false;
  QTimer::singleShot(0, form.get(), [&] { answered = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, testsupport::Scaled(10000)));
  // The share stays stopped past the look's 100 ms, however fast the
  // window answered.
  const auto past = selected + std::chrono::milliseconds(150) - std::chrono::steady_clock::now();
  if (past.count() > 0)
    QTest::qWait(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(past).count()));
  EXPECT_TRUE(checked.isEmpty());
  ASSERT_EQ(::kill(daemon, SIGCONT), 0);
  ASSERT_TRUE(checked.wait(testsupport::Scaled(20000)));
  EXPECT_EQ(form->TargetButtons[0]->text(), "1 share");
  EXPECT_EQ(form->TargetButtons[0]->accessibleDescription(), QString());
}
