// Which key releases act in the file list: one per held key, none whose
// press closed a message box; and what closing the window does.

#include <QKeyEvent>
#include <QMessageBox>
#include <QSessionManager>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "dialogs/HelpWindow.h"
#include "media/GraphError.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/TempFolder.h"
#include "util/KeyTable.h"

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

namespace {

int Count(const Calls& calls, const std::string& prefix) {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                        [&](const auto& c) { return c.rfind(prefix, 0) == 0; }));
}

}  // namespace

class KeyReleaseTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    for (auto f : {"src/a.avi", "src/b.avi", "src/c.avi", "src/d.avi"}) dir.WriteFile(f, f);
    StartOn("src");
    ASSERT_EQ(Rows().size(), 4);
  }

  void Send(QEvent::Type type, Qt::Key key, bool autoRepeat) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(form->LBoxFiles, &event);
  }

  /// A new window on the same tree and state, as the next run starts.
  void Restart() {
    form = std::make_unique<TFormMV>(dir.Path("ops.txt"), [this](TVideoWindow*, QObject* parent) {
      graph = new RecordingGraph(parent);
      return graph;
    });
  }

  int Trashed() const {
    return static_cast<int>(
        std::distance(fs::directory_iterator(dir.NativePath("del")), fs::directory_iterator()));
  }
};

// X repeats a held key as press and release pairs marked auto-repeated;
// only the last release is the real one.
TEST_F(KeyReleaseTest, AHeldKeyActsOnceOnItsLastRelease) {
  struct Case {
    Qt::Key key;
    const char* folder;
  } cases[] = {{Qt::Key_Delete, "del"}, {Qt::Key_Insert, "lib"}};
  for (const auto& c : cases) {
    Preview(0);
    const int before = Rows().size();
    Send(QEvent::KeyPress, c.key, false);
    for (int i = 0; i < 5; ++i) {
      Send(QEvent::KeyRelease, c.key, true);
      Send(QEvent::KeyPress, c.key, true);
    }
    EXPECT_EQ(Rows().size(), before) << c.folder;
    Send(QEvent::KeyRelease, c.key, false);
    EXPECT_EQ(Rows().size(), before - 1) << c.folder;
  }
  EXPECT_EQ(Trashed(), 1);
}

// Enter on a file that cannot be played shows the error; the Enter that
// dismisses the box must not open the file again on its release.
TEST_F(KeyReleaseTest, TheReleaseOfTheKeyThatClosedAMessageBoxDoesNothing) {
  graph->FailOn("GraphRenderFile", GraphError("loading failed", -13), 1);
  int boxes = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes;
      QTest::keyPress(box, Qt::Key_Return);  // closes it; the release comes later
    }
  });
  poll.start(10);
  Select(1);
  Release(Qt::Key_Return);
  ASSERT_EQ(boxes, 1);
  graph->ClearCalls();
  Release(Qt::Key_Return);  // the release of the press that closed the box
  EXPECT_EQ(Count(graph->Calls(), "GraphRenderFile"), 0);

  QTest::keyPress(form->LBoxFiles, Qt::Key_Return);  // the next Enter acts again
  Release(Qt::Key_Return);
  EXPECT_EQ(Count(graph->Calls(), "GraphRenderFile"), 1);
  EXPECT_EQ(boxes, 1);
}

// A box closed by a click leaves the keys alone.
TEST_F(KeyReleaseTest, ABoxClosedByTheMouseSwallowsNoRelease) {
  graph->FailOn("GraphRenderFile", GraphError("loading failed", -13), 1);
  ModalWatcher watcher;
  Select(1);
  Release(Qt::Key_Return);
  ASSERT_EQ(watcher.messages.size(), 1);
  graph->ClearCalls();
  QTest::keyPress(form->LBoxFiles, Qt::Key_Return);
  Release(Qt::Key_Return);
  EXPECT_EQ(Count(graph->Calls(), "GraphRenderFile"), 1);
}

TEST_F(KeyReleaseTest, ClosingReleasesTheFileBeforeTheSettingsAreWritten) {
  Preview(0);
  const std::string before = testsupport::ReadFile(dir.NativePath("ops.txt"));
  graph->ClearCalls();
  EXPECT_TRUE(form->close());
  EXPECT_EQ(graph->Calls(), Calls{"GraphClear()"});
  EXPECT_EQ(testsupport::ReadFile(dir.NativePath("ops.txt")), before);  // not yet
  form->EditMask->setText("*.new");
  form.reset();
  EXPECT_NE(testsupport::ReadFile(dir.NativePath("ops.txt")).find("EditMask.Text=*.new\r\n"),
            std::string::npos);
}

// The end of the desktop session, as Qt hands it over: the session manager
// may end the process once the data is committed, so by then the file is
// free and the settings are on disk, written after the release.
TEST_F(KeyReleaseTest, TheEndOfTheSessionReleasesTheFileAndThenWritesTheSettings) {
  Preview(0);
  form->EditMask->setText("*.session");
  auto* manager = qApp->findChild<QSessionManager*>();
  ASSERT_NE(manager, nullptr) << "Qt was built without session management";
  bool writtenAtRelease = true;
  QObject::connect(graph, &TFilterGraph::StateChanged, [&] {
    writtenAtRelease =
        testsupport::ReadFile(dir.NativePath("ops.txt")).find("*.session") != std::string::npos;
  });
  graph->ClearCalls();
  emit qApp->commitDataRequest(*manager);
  EXPECT_EQ(graph->Calls(), Calls{"GraphClear()"});
  EXPECT_TRUE(graph->LoadedFile().empty());
  EXPECT_FALSE(writtenAtRelease);
  EXPECT_NE(testsupport::ReadFile(dir.NativePath("ops.txt")).find("EditMask.Text=*.session\r\n"),
            std::string::npos);
}

TEST_F(KeyReleaseTest, ClosingIsAllowedEvenWhenReleasingFails) {
  Preview(0);
  graph->FailOn("GraphClear", GraphError("refused", -1), 1);
  ModalWatcher watcher;
  EXPECT_TRUE(form->close());
  EXPECT_EQ(watcher.messages, QStringList{"refused ($FFFFFFFF)."});
}

// Ctrl+Q is the close box, from the list as from an edit box.
TEST_F(KeyReleaseTest, CtrlQClosesTheWindowAsTheCloseBoxDoes) {
  for (QWidget* focus :
       {static_cast<QWidget*>(form->LBoxFiles), static_cast<QWidget*>(form->EditMask)}) {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Preview(0);
    focus->setFocus();
    graph->ClearCalls();
    QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form->isVisible()) << focus->objectName().toStdString();
    EXPECT_EQ(graph->Calls(), Calls{"GraphClear()"});
  }
}

// F1 opens the key tables in Russian, those of data/keys.tsv; the small
// buttons say what they do.
TEST_F(KeyReleaseTest, F1ShowsTheKeyTablesAndTheSmallButtonsSayWhatTheyDo) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QTest::keyClick(form->LBoxFiles, Qt::Key_F1);
  auto* help = form->findChild<THelpWindow*>();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle(), QString::fromUtf8("Клавиши Sortelka"));
  const auto tables = ParseKeyTables(BuiltInKeyTables(), KeyLanguage::Russian);
  ASSERT_EQ(help->Tables().size(), static_cast<qsizetype>(tables.size()));
  for (size_t t = 0; t < tables.size(); ++t) {
    QTableWidget* shown = help->Tables()[static_cast<int>(t)];
    EXPECT_EQ(FromQt(shown->accessibleName()), tables[t].Heading);
    ASSERT_EQ(shown->rowCount(), static_cast<int>(tables[t].Rows.size()));
    for (int row = 0; row < shown->rowCount(); ++row) {
      EXPECT_EQ(FromQt(shown->item(row, 0)->text()), tables[t].Rows[row].Key);
      EXPECT_EQ(FromQt(shown->item(row, 1)->text()), tables[t].Rows[row].Does);
    }
  }
  EXPECT_EQ(help->Tables()[0]->item(0, 1)->text(), QString::fromUtf8("просмотреть выбранный файл"));
  help->close();

  struct Case {
    QToolButton* button;
    const char* tip;
  } cases[] = {{form->BitBtnRefresh, "Обновить список"},
               {form->BitBtnGetDir, "Выбрать папку"},
               {form->BitBtnDelDir, "Выбрать папку"},
               {form->BitBtnBibl, "Выбрать папку"}};
  for (const auto& c : cases)
    EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.tip))
        << c.button->objectName().toStdString();
}

// Closing writes the window's size, place and its two boxes; the next
// start takes them back, but a place that lies on no screen. ops.txt keeps
// its four lines.
TEST_F(KeyReleaseTest, TheWindowComesBackAsItWasClosed) {
  form->show();
  form->resize(610, 470);
  form->move(30, 40);
  form->CBoxSubDir->setChecked(true);
  form->CBoxOpenNext->setChecked(true);
  ASSERT_TRUE(form->close());
  const std::string file =
      stateHome.empty() ? dir.NativePath("state/sortelka/window") : stateHome + "/sortelka/window";
  EXPECT_NE(testsupport::ReadFile(file).find("size=610x470\n"), std::string::npos)
      << testsupport::ReadFile(file);

  form.reset();
  const std::string ops = testsupport::ReadFile(dir.NativePath("ops.txt"));
  EXPECT_EQ(std::count(ops.begin(), ops.end(), '\n'), 4) << ops;
  Restart();
  EXPECT_EQ(form->size(), QSize(610, 470));
  EXPECT_EQ(form->pos(), QPoint(30, 40));
  EXPECT_TRUE(form->CBoxSubDir->isChecked());
  EXPECT_TRUE(form->CBoxOpenNext->isChecked());
  EXPECT_FALSE(form->isMaximized());

  testsupport::WriteFile(
      file, "size=500x400\nposition=90000,90000\nmaximised=1\nsubfolders=0\nopennext=0\n");
  form.reset();
  Restart();
  EXPECT_NE(form->pos(), QPoint(90000, 90000)) << "a place on no screen is dropped";
  EXPECT_TRUE(form->isMaximized() || form->windowState() & Qt::WindowMaximized);
  EXPECT_FALSE(form->CBoxSubDir->isChecked());
  EXPECT_FALSE(form->CBoxOpenNext->isChecked());
}
