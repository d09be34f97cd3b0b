// Shift+Insert in the file list: the move-and-rename dialog is filled from
// the selected file, answered from a timer, and the file goes under its new
// name into the folder chosen there.

#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <functional>

#include "dialogs/CNewDir.h"
#include "dialogs/FolderBrowser.h"
#include "dialogs/MoveRenFile.h"
#include "media/VideoWindow.h"
#include "platform/CodePage.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/CountedBeep.h"
#include "tests/support/Deadline.h"
#include "tests/support/ModalWatcher.h"

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

namespace {

// An MP3 that is only an ID3v2.3 tag with the given text frames.
std::string Id3v2Only(const std::vector<std::pair<std::string, std::string>>& frames) {
  std::string body;
  for (const auto& [id, text] : frames) {
    const size_t n = text.size() + 1;
    body += id + std::string{0, 0, static_cast<char>(n >> 8), static_cast<char>(n)} +
            std::string(2, '\0') + std::string(1, '\0') + text;
  }
  const size_t n = body.size();
  return "ID3" +
         std::string{3, 0, 0, 0, 0, static_cast<char>(n >> 7), static_cast<char>(n & 0x7F)} + body +
         std::string(64, '\xFF');
}

const std::string kSongTags =
    Id3v2Only({{"TYER", "1999"}, {"TPE1", "Band"}, {"TIT2", "Song"}});  // no album

std::string WorkingFolder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}

// What the dialog showed when it came up.
struct Shown {
  std::string lon, en, title, artist, album, year, folder;
};

}  // namespace

class SaveAsTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    for (auto f : {"src/clip.avi", "src/clip.avi.seg", "src/next.avi", "src/README",
                   "src/README.seg", "lib/taken.avi"})
      dir.WriteFile(f, f);
    dir.WriteFile("src/song.mp3", kSongTags);
    dir.WriteFile("src/SHOUT.MP3", kSongTags);
    dir.MakeDir("lib/Target");
    StartOn("src");
    form->EditMask->setText("*.avi;*.mp3;README");
    Refresh();
    // As the program entry does: the dialogs come right after the window.
    okRight = std::make_unique<TOKRightDlg>();
    createDir = std::make_unique<TFormCreateDir>();
    ASSERT_EQ(Rows().size(), 5);
  }

  int RowOf(const char* row) const { return Rows().indexOf(row); }
  bool At(const std::string& rel) const { return fs::exists(dir.NativePath(rel)); }

  /// Previews `row` in full screen, then runs Shift+Insert on it as SaveAs
  /// does; true when the full-screen video covered the dialog.
  bool SaveAsFromFullScreen(const char* row, const std::function<void(TOKRightDlg&)>& answer) {
    form->show();
    Release(Qt::Key_F11);
    Preview(RowOf(row));
    EXPECT_TRUE(form->VideoWindow->ShowsFullScreen());
    bool covered = true;
    SaveAs(
        row,
        [&](TOKRightDlg& dlg) {
          covered = form->VideoWindow->ShowsFullScreen();
          answer(dlg);
        },
        /*preview=*/false);
    return covered;
  }

  /// Previews `row`, then runs Shift+Insert on it; `answer` gets the dialog
  /// once it is up and closes it (by default: OK with the name `name`).
  void SaveAs(const char* row, const std::function<void(TOKRightDlg&)>& answer,
              bool preview = true) {
    if (preview) Preview(RowOf(row));
    Select(RowOf(row));
    graph->ClearCalls();
    shownTimes = 0;
    ModalWatcher watcher([&](QDialog* d) {
      auto* dlg = qobject_cast<TOKRightDlg*>(d);
      if (!dlg) return d->reject();
      ++shownTimes;
      shown = {TOKRightDlg::Text(dlg->LON), TOKRightDlg::Text(dlg->EN),  TOKRightDlg::Text(dlg->LT),
               TOKRightDlg::Text(dlg->LA),  TOKRightDlg::Text(dlg->LAl), TOKRightDlg::Text(dlg->LY),
               dlg->LabelND->Path()};
      answer(*dlg);
      if (dlg->isVisible()) dlg->reject();
    });
    Release(Qt::Key_Insert, Qt::ShiftModifier);
    messages = watcher.messages;
  }

  /// The answer that names the file `name` in folder `folder` and presses OK.
  static std::function<void(TOKRightDlg&)> Confirm(const std::string& name,
                                                   const std::string& folder = {}) {
    return [=](TOKRightDlg& dlg) {
      if (!folder.empty()) dlg.DLBox->OpenFolder(folder);
      TOKRightDlg::SetText(dlg.EN, name);
      dlg.OKBtn->click();
    };
  }

  std::unique_ptr<TOKRightDlg> okRight;
  std::unique_ptr<TFormCreateDir> createDir;
  Shown shown;
  int shownTimes = 0;
  QStringList messages;
};

// Ctrl+digit gives the key the folder of the last Shift+Insert move, kept
// in the targets file; before any such move it beeps.
TEST_F(SaveAsTest, CtrlDigitAssignsTheFolderOfTheLastMove) {
  const int beepsBefore = BeepsSoFar();
  const auto beeps = [&] { return BeepsSoFar() - beepsBefore; };
  Release(Qt::Key_4, Qt::ControlModifier);
  EXPECT_EQ(beeps(), 1);
  EXPECT_FALSE(form->Targets()[3]);

  SaveAs("/clip.avi", Confirm("Kept", dir.Path("lib/Target")));
  ASSERT_TRUE(At("lib/Target/Kept.avi"));
  Release(Qt::Key_4, Qt::ControlModifier);
  EXPECT_EQ(beeps(), 1);
  ASSERT_TRUE(form->Targets()[3]);
  EXPECT_EQ(form->Targets()[3]->Folder, dir.Path("lib/Target"));
  // In a chroot the mount table may name no mount above the folder: then
  // the line carries no mount point.
  const std::string mount = TargetFolderAt(dir.Path("lib/Target")).MountPoint;
  EXPECT_EQ(testsupport::ReadFile(dir.NativePath("config/sortelka/targets")),
            "4\t" + dir.Path("lib/Target") + (mount.empty() ? "" : "\t" + mount) + "\n");

  Preview(RowOf("/next.avi"));
  Release(Qt::Key_4);
  EXPECT_TRUE(At("lib/Target/next.avi"));
}

TEST_F(SaveAsTest, ConfirmedNameMovesTheFileAndItsCompanion) {
  QStringList rest = Rows();
  const int row = RowOf("/clip.avi");
  rest.removeAt(row);
  SaveAs("/clip.avi", Confirm("Best Take", dir.Path("lib/Target")));
  EXPECT_EQ(shown.lon, dir.Path("src/clip.avi"));
  EXPECT_EQ(shown.en, "clip");  // no tags: the base name is proposed
  EXPECT_EQ(shown.title + shown.artist + shown.album + shown.year, "");
  EXPECT_EQ(shown.folder, dir.Path("lib"));  // the library root opens
  EXPECT_TRUE(At("lib/Target/Best Take.avi") && At("lib/Target/Best Take.avi.seg"));
  EXPECT_FALSE(At("src/clip.avi") || At("src/clip.avi.seg"));
  EXPECT_EQ(graph->Calls(), (Calls{"GraphStop()", "GraphClear()"}));
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(Rows(), rest);
  EXPECT_EQ(form->SelectedRow(), std::min(row, 3));  // the row that took the moved file's place
}

// Rows may shift while the dialog is up (a row put back above it): the
// move takes out the moved file's row, not the one at its old index.
TEST_F(SaveAsTest, TheMovedRowIsFoundAgainAfterTheRowsShifted) {
  QStringList rest = Rows();
  rest.removeAll("/clip.avi");
  rest.prepend("/back.avi");
  SaveAs("/clip.avi", [&](TOKRightDlg& dlg) {
    form->InsertRow(0, "/back.avi");
    Confirm("Moved")(dlg);
  });
  EXPECT_TRUE(At("lib/Moved.avi"));
  EXPECT_EQ(Rows(), rest);
}

// The dialog over the full-screen video: the video steps aside while it
// is up, and comes back when it is cancelled and the file plays on.
TEST_F(SaveAsTest, TheFullScreenVideoStepsAsideForTheDialog) {
  EXPECT_FALSE(SaveAsFromFullScreen("/clip.avi", [](TOKRightDlg& dlg) { dlg.reject(); }));
  EXPECT_EQ(graph->State(), GraphState::Playing);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->VideoWindow->ShowsFullScreen(); },
                              testsupport::Scaled(2000)))
      << "full screen did not come back";
}

TEST_F(SaveAsTest, AListRebuiltMeanwhileLosesNoOtherRow) {
  SaveAs("/clip.avi", [&](TOKRightDlg& dlg) {
    while (form->RowCount() > 0) form->RemoveRow(0);
    for (const char* row : {"/next.avi", "/clip.avi", "/song.mp3"})
      form->InsertRow(form->RowCount(), row);
    Confirm("Moved")(dlg);
  });
  EXPECT_TRUE(At("lib/Moved.avi"));
  // A fresh list holds new rows: none of them is the captured one.
  EXPECT_EQ(Rows(), (QStringList{"/next.avi", "/clip.avi", "/song.mp3"}));
}

// With "Сразу открывать следующий" the row that took the file's place
// plays, in full screen again once the dialog has gone (the full-screen
// video steps aside while it is up, so that it is seen); a row that is no
// longer listed left no place to take.
TEST_F(SaveAsTest, WithOpenNextTheRowThatTookItsPlacePlays) {
  form->CBoxOpenNext->setChecked(true);
  EXPECT_FALSE(SaveAsFromFullScreen("/clip.avi", Confirm("Best Take")));
  EXPECT_TRUE(form->VideoWindow->ShowsFullScreen());
  const std::string next = dir.Path("src") + FromQt(Rows()[form->SelectedRow()]);
  EXPECT_EQ(graph->Calls(),
            (Calls{"GraphStop()", "GraphClear()", "GraphStop()", "SetActive(false)",
                   "SetActive(true)", "GraphRenderFile(" + next + ")", "GraphPlay()"}));
  EXPECT_EQ(graph->State(), GraphState::Playing);

  SaveAs("/next.avi", [&](TOKRightDlg& dlg) {
    form->RefreshFileList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->FileListBusy(); }, 10000));
    QCoreApplication::processEvents();
    Select(0);
    Confirm("Moved")(dlg);
  });
  EXPECT_TRUE(At("lib/Moved.avi"));
  EXPECT_EQ(graph->Calls(), (Calls{"GraphStop()", "GraphClear()"}));
}

TEST_F(SaveAsTest, NamesAreCleanedBeforeTheTargetIsFormed) {
  const struct {
    const char* typed;
    const char* file;  // under lib/; empty: nothing is moved
  } cases[] = {
      {"  Best Take  ", "Best Take.avi"},
      {"a:b/c?d<e>f", "a b c d-e-f.avi"},
      {".hidden name", "hidden name.avi"},  // a leading dot would hide it
      {"..:. x", "x.avi"},
      {"Best*Of|Live", "BestOfLive.avi"},  // exFAT and FAT refuse "*" and "|"
      {":/?;", ""},                        // nothing left: as if cancelled
      {"...", ""},
      {" . . ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SaveAs("/clip.avi", Confirm(c.typed));
    EXPECT_TRUE(messages.isEmpty());
    if (*c.file) {
      EXPECT_TRUE(At(std::string("lib/") + c.file) && At(std::string("lib/") + c.file + ".seg"));
      fs::rename(dir.NativePath(std::string("lib/") + c.file), dir.NativePath("src/clip.avi"));
      fs::rename(dir.NativePath(std::string("lib/") + c.file + ".seg"),
                 dir.NativePath("src/clip.avi.seg"));
      Refresh();
    } else {
      EXPECT_TRUE(graph->Calls().empty());
      EXPECT_TRUE(At("src/clip.avi") && At("src/clip.avi.seg"));
      EXPECT_EQ(Rows().size(), 5);
      EXPECT_FALSE(At("lib/.avi"));
    }
  }
}

// A key acts with the modifiers held at its press: Shift let go a moment
// before Insert still opens the dialog; Shift pressed after Insert does not.
TEST_F(SaveAsTest, InsertActsWithTheModifiersOfItsPress) {
  enum Step { kShiftDown, kShiftUp, kInsertDown, kInsertUp };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool dialog;
  } cases[] = {
      {"Shift let go early", {kShiftDown, kInsertDown, kShiftUp, kInsertUp}, true},
      {"Shift let go late", {kShiftDown, kInsertDown, kInsertUp, kShiftUp}, true},
      {"Shift pressed after Insert", {kInsertDown, kShiftDown, kInsertUp, kShiftUp}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Preview(RowOf("/clip.avi"));
    Select(RowOf("/clip.avi"));
    ModalWatcher watcher;  // cancels the dialog
    bool shift = false;
    for (const Step step : c.steps) {
      QWidget* list = form->LBoxFiles;
      const Qt::KeyboardModifiers held = shift ? Qt::ShiftModifier : Qt::NoModifier;
      switch (step) {
        case kShiftDown:
          shift = true;
          QTest::keyPress(list, Qt::Key_Shift, Qt::ShiftModifier);
          break;
        case kShiftUp:
          shift = false;
          QTest::keyRelease(list, Qt::Key_Shift, Qt::NoModifier);
          break;
        case kInsertDown:
          QTest::keyPress(list, Qt::Key_Insert, held);
          break;
        case kInsertUp:
          QTest::keyRelease(list, Qt::Key_Insert, held);
          break;
      }
    }
    EXPECT_EQ(watcher.dialogs, c.dialog ? 1 : 0);
    EXPECT_EQ(At("lib/clip.avi"), !c.dialog);
    EXPECT_EQ(At("src/clip.avi"), c.dialog);
  }
}

TEST_F(SaveAsTest, AnExistingTargetIsReportedAndNothingMoves) {
  const struct {
    const char* typed;
    const char* folder;
    const char* target;
  } cases[] = {
      {"taken", "lib", "lib/taken.avi"},
      {"<taken>", "lib", "lib/-taken-.avi"},  // the check is made on the cleaned name
      {"clip", "src", "src/clip.avi"},        // its own folder and name
  };
  dir.WriteFile("lib/-taken-.avi", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SaveAs("/clip.avi", Confirm(c.typed, dir.Path(c.folder)));
    EXPECT_EQ(messages,
              QStringList{QString::fromUtf8(" Ошибка ! файл ") + ToQt(dir.Path(c.target)) +
                          QString::fromUtf8(" уже существует, пренос НЕ ВОЗМОЖЕН !")});
    EXPECT_TRUE(graph->Calls().empty());  // the preview goes on
    EXPECT_TRUE(At("src/clip.avi") && At("src/clip.avi.seg"));
    EXPECT_EQ(Rows().size(), 5);
  }
}

TEST_F(SaveAsTest, AFileWithoutExtensionKeepsNone) {
  SaveAs("/README", Confirm("Notes"));
  EXPECT_EQ(shown.en, "README");
  EXPECT_TRUE(At("lib/Notes") && At("lib/Notes.seg"));
  EXPECT_FALSE(At("src/README") || At("src/README.seg"));
}

TEST_F(SaveAsTest, Mp3InAnyCaseGetsTagTexts) {
  SaveAs("/song.mp3", [](TOKRightDlg& dlg) { dlg.CancelBtn->click(); });
  EXPECT_EQ(shown.title, "Song");
  EXPECT_EQ(shown.artist, "Band");
  EXPECT_EQ(shown.year, "1999");
  EXPECT_EQ(shown.en, "1999  Band Song");  // the empty album keeps its space

  SaveAs("/SHOUT.MP3", Confirm("Loud"));
  EXPECT_EQ(shown.title, "Song");
  EXPECT_EQ(shown.en, "1999  Band Song");
  EXPECT_TRUE(At("lib/Loud.MP3"));  // the extension byte for byte
}

TEST_F(SaveAsTest, WithoutLibraryRootTheDialogStaysWhereItWas) {
  form->EditBibl->setText(ToQt(dir.Path("missing")));
  SaveAs("/clip.avi", [&](TOKRightDlg& dlg) {
    dlg.DLBox->OpenFolder(dir.Path("lib/Target"));
    dlg.CancelBtn->click();
  });
  EXPECT_EQ(shown.folder, platform::Cp1251FromUtf8(WorkingFolder()));  // first showing

  form->EditBibl->clear();
  SaveAs("/clip.avi", Confirm("Kept"));
  EXPECT_EQ(shown.folder, dir.Path("lib/Target"));
  EXPECT_TRUE(At("lib/Target/Kept.avi"));
}

TEST_F(SaveAsTest, NothingMovesUnlessConfirmedWithAPreviewRunning) {
  const struct {
    const char* what;
    bool preview;
    std::function<void(TOKRightDlg&)> answer;
  } cases[] = {
      {"no preview yet", false, Confirm("Best Take")},
      {"Cancel", true, [](TOKRightDlg& dlg) { dlg.CancelBtn->click(); }},
      {"blank name", true, Confirm("   ")},
      {"close box", true, [](TOKRightDlg& dlg) { dlg.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SaveAs("/clip.avi", c.answer, c.preview);
    EXPECT_EQ(shownTimes, 1);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(graph->Calls().empty());
    EXPECT_TRUE(At("src/clip.avi") && At("src/clip.avi.seg"));
    EXPECT_FALSE(At("lib/Best Take.avi"));
    EXPECT_EQ(Rows().size(), 5);
  }
}

TEST_F(SaveAsTest, TheDialogKeepsItsTicksBetweenShowings) {
  SaveAs("/song.mp3", [](TOKRightDlg& dlg) {
    dlg.CBY->setChecked(false);
    dlg.CBA->setChecked(false);
    dlg.CancelBtn->click();
  });
  SaveAs("/song.mp3", [](TOKRightDlg& dlg) { dlg.CancelBtn->click(); });
  EXPECT_FALSE(okRight->CBY->isChecked() || okRight->CBA->isChecked());
  EXPECT_TRUE(okRight->CBT->isChecked() && okRight->CBAl->isChecked());
  EXPECT_EQ(shown.en, "Song");
}
