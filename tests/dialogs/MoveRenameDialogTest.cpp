/*
 * Drives the move-and-rename dialog with real key and mouse events and checks the name it
 * composes, the folder it opens and whether it counts as accepted. Most tests pass their steps to
 * the fixture's Run, which opens the start folder and lets the steps work while the dialog is
 * shown modally; the last test uses the dialog's own Run, with a request and a result. One dialog
 * object serves all cases of a table, so texts, ticks and the open folder carry over from case to
 * case unless something sets them again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "dialogs/CNewDir.h"
#include "dialogs/FolderBrowser.h"
#include "dialogs/MoveRenFile.h"
#include "platform/FileSystem.h"
#include "qtbase/WidgetText.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/support/Deadline.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

namespace {

class MoveRenameDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // lib gets eight subfolders, one more than F2 to F8 can reach. They are made out of order and
    // one has a capital, so the tests also see that the list sorts them without regard to case.
    for (auto d : {"lib/s3", "lib/s1", "lib/S2", "lib/s4", "lib/s5", "lib/s6", "lib/s7", "lib/s8",
                   "lib/s1/inner", "few/one", "few/two"})
      dir.MakeDir(d);
    for (auto f : {"lib/track01.mp3", "lib/noext", "lib/a.b.ogg", "lib/a.b:c"})
      dir.WriteFile(f, "");
  }

  // Fills and shows the dialog as the main window does before a move.
  void Run(const std::string& start, const std::function<void()>& steps) {
    // Closing the window by its close box leaves Accepted as it was, so a true from the case
    // before would otherwise pass for this one's result.
    dlg.Accepted = false;
    dlg.StartFolder = start;
    // With a start folder that does not exist the list stays on the folder it showed before; the
    // F1 test without a start folder relies on this.
    if (platform::FolderExists(start)) dlg.DLBox->OpenFolder(start);
    RunModal(dlg, steps, &leftOpen);
  }

  // Goes to the focused control, as a real key would, so it also tests that the control lets the
  // key through to the window.
  void Release(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyRelease(KeyTarget(&dlg), key, modifiers);
  }

  TempDir dir;
  TOKRightDlg dlg;
  // Not handed to dlg, yet the new-folder button shows this very object, so it must exist whenever
  // that button is clicked.
  TFormCreateDir newDir;
  bool leftOpen = false;
};

}  // namespace

TEST_F(MoveRenameDialogTest, ComposeNameFromTheTickedTags) {
  // An unticked tag adds nothing, but a ticked empty one still adds its space: 1999, no album,
  // Band and Song give two spaces after the year. Blanks around a tag and at the ends of the name
  // are trimmed.
  struct Case {
    bool y, al, a, t;
    const char *year, *album, *artist, *title, *name;
  } cases[] = {
      {true, true, true, true, " 1999 ", "Best", "Band", "Song", "1999 Best Band Song"},
      {true, true, true, true, "1999", "", "Band", "Song", "1999  Band Song"},
      {true, true, true, true, "", "", "", "Song", "Song"},
      {false, false, false, false, "1999", "Best", "Band", "Song", ""},
      {false, false, false, true, "1999", "Best", "Band", "", ""},
      {true, false, true, false, "1999", "Best", "Band", "Song", "1999 Band"},
      {false, true, false, true, "", "Альбом", "", "Песня", "Альбом Песня"},
  };
  for (const auto& c : cases) {
    for (auto* box : {dlg.CBY, dlg.CBAl, dlg.CBA, dlg.CBT}) box->setChecked(true);
    TOKRightDlg::SetText(dlg.LY, Cp(c.year));
    TOKRightDlg::SetText(dlg.LAl, Cp(c.album));
    TOKRightDlg::SetText(dlg.LA, Cp(c.artist));
    TOKRightDlg::SetText(dlg.LT, Cp(c.title));
    dlg.CBY->setChecked(c.y);
    dlg.CBAl->setChecked(c.al);
    dlg.CBA->setChecked(c.a);
    dlg.CBT->setChecked(c.t);
    dlg.ComposeName();
    EXPECT_EQ(TOKRightDlg::Text(dlg.EN), Cp(c.name)) << c.name;
  }
  // A tick rebuilds the name from nothing: what was typed is lost.
  TOKRightDlg::SetText(dlg.LY, "1999");
  dlg.EN->setText("typed");
  // The last case left the year unticked with album and title ticked, so this click ticks the year
  // and all three make up the name.
  dlg.CBY->click();
  EXPECT_EQ(TOKRightDlg::Text(dlg.EN), Cp("1999 Альбом Песня"));
}

TEST_F(MoveRenameDialogTest, AcceptedOnlyForANonBlankNameConfirmed) {
  struct Case {
    const char* name;
    // Null stands for closing the window without a button.
    QPushButton* button;
    bool accepted;
  } cases[] = {{"x", dlg.OKBtn, true},      {"", dlg.OKBtn, false},
               {" \t ", dlg.OKBtn, false},  {"track01 ", dlg.OKBtn, true},
               {"x", dlg.CancelBtn, false}, {"x", nullptr, true}};  // close box: untouched
  for (const auto& c : cases) {
    Run("", [&] {
      // For a button, Accepted starts as the opposite of what is expected, so the button has to
      // set it either way. For the close box it starts as true and must stay so.
      dlg.Accepted = c.button ? !c.accepted : true;
      dlg.EN->setText(c.name);
      if (c.button)
        QTest::mouseClick(c.button, Qt::LeftButton);
      else
        dlg.close();
    });
    EXPECT_EQ(dlg.Accepted, c.accepted) << c.name;
    // A blank name closes the dialog too; it only is not accepted.
    EXPECT_FALSE(leftOpen) << c.name;
    // The name is left as typed: the trailing blank of "track01 " stays in the box.
    EXPECT_EQ(dlg.EN->text(), c.name);
  }
}

TEST_F(MoveRenameDialogTest, DoubleClickOnAFilePutsItsBaseNameInFront) {
  Run(dir.Path("lib"), [&] {
    // front() needs a match, so the name asked for must be in the list.
    auto row = [&](const char* name) {
      return dlg.FileListBox->row(dlg.FileListBox->findItems(name, Qt::MatchExactly).front());
    };
    // A failed ASSERT leaves only this lambda; RunModal then still closes the dialog and the test
    // goes on after Run.
    ASSERT_EQ(dlg.FileListBox->count(), 4);
    dlg.EN->setText("Song");
    DoubleClickRow(dlg.FileListBox, row("track01.mp3"));
    EXPECT_EQ(dlg.EN->text(), "track01 Song");
    // Only the last extension goes, and the base name is put before what is already there, with a
    // space between.
    DoubleClickRow(dlg.FileListBox, row("a.b.ogg"));
    EXPECT_EQ(dlg.EN->text(), "a.b track01 Song");
    dlg.EN->clear();
    DoubleClickRow(dlg.FileListBox, row("noext"));
    EXPECT_EQ(dlg.EN->text(), "noext ");
    dlg.EN->clear();
    DoubleClickRow(dlg.FileListBox, row("a.b:c"));  // ":" is no drive letter here
    EXPECT_EQ(dlg.EN->text(), "a ");
    Release(Qt::Key_Return);
  });
  EXPECT_TRUE(dlg.Accepted);
}

TEST_F(MoveRenameDialogTest, FunctionKeysOpenTheStartFolderAndItsSubfolders) {
  const std::string lib = dir.Path("lib");
  // The keys are released one after another in a single showing; folder is where the list must
  // stand at the end.
  struct Case {
    std::vector<Qt::Key> keys;
    std::string folder;
  } cases[] = {
      {{Qt::Key_F2}, lib + "/s1"},
      {{Qt::Key_F3}, lib + "/S2"},
      {{Qt::Key_F8}, lib + "/s7"},
      {{Qt::Key_F2, Qt::Key_F1}, lib},
      {{Qt::Key_F1}, lib},
      // F2 to F8 count from the folder shown now: from s1, F2 is its first child.
      {{Qt::Key_F2, Qt::Key_F2}, lib + "/s1/inner"},
      {{Qt::Key_F2, Qt::Key_F3}, lib + "/s1"},  // past its last subfolder
      {{Qt::Key_F3, Qt::Key_F1, Qt::Key_F4}, lib + "/s3"},
      {{Qt::Key_F2, Qt::Key_F2, Qt::Key_F2}, lib + "/s1/inner"},  // inner has none
  };
  for (const auto& c : cases) {
    // Moves the list away, so that Run opens lib anew and nothing of the last case's folder stays.
    dlg.DLBox->OpenFolder("/");
    Run(lib, [&] {
      for (auto key : c.keys) Release(key);
      EXPECT_EQ(dlg.DLBox->Directory(), c.folder);
      EXPECT_EQ(dlg.LabelND->Path(), c.folder);
      EXPECT_TRUE(dlg.isVisible());
    });
  }
}

// The folder list shows which key opens which row: the first seven
// subfolders of the folder shown, counted anew in each folder.
TEST_F(MoveRenameDialogTest, TheFolderListShowsTheFunctionKeyOfEachSubfolder) {
  const std::string lib = dir.Path("lib");
  Run(lib, [&] {
    // Each row becomes its text, "=" and its key, so one comparison covers order, names and keys.
    // A row without a key ends in "=".
    auto keys = [&] {
      std::vector<std::string> shown;
      for (int row = 0; row < dlg.DLBox->count(); ++row)
        shown.push_back(dlg.DLBox->RowText(row) + "=" + dlg.DLBox->RowKey(row).toStdString());
      return shown;
    };
    std::vector<std::string> expected;
    // The rows down to the open folder itself lead upwards and carry no key; the count starts just
    // below them.
    for (int row = 0; row <= dlg.DLBox->CurrentFolderRow(); ++row)
      expected.push_back(dlg.DLBox->RowText(row) + "=");
    for (const char* row : {"s1=F2", "S2=F3", "s3=F4", "s4=F5", "s5=F6", "s6=F7", "s7=F8", "s8="})
      expected.push_back(row);
    EXPECT_EQ(keys(), expected);
    Release(Qt::Key_F2);
    EXPECT_EQ(keys().back(), "inner=F2");
    EXPECT_EQ(dlg.DLBox->RowKey(dlg.DLBox->CurrentFolderRow()), "");
  });
}

TEST_F(MoveRenameDialogTest, FunctionKeysPastTheLastSubfolderOrOnAVanishedOne) {
  const std::string few = dir.Path("few");
  Run(few, [&] {
    // A function key aims at a row counted from here: F2 at base + 1, F3 at base + 2, F4 at base +
    // 3. With two subfolders the last row is base + 2, so F4, F5 and F8 find nothing and the
    // selection stays.
    const int base = dlg.BaseRow;
    EXPECT_EQ(base, dlg.DLBox->currentRow());
    for (auto key : {Qt::Key_F4, Qt::Key_F5, Qt::Key_F8}) Release(key);
    EXPECT_EQ(dlg.DLBox->Directory(), few);
    EXPECT_EQ(dlg.DLBox->currentRow(), base);
    // The list has already been read, so it still shows a row for the folder removed here.
    std::filesystem::remove(dir.NativePath("few/two"));
    Release(Qt::Key_F3);  // the row stays; its folder is gone
    EXPECT_EQ(dlg.DLBox->Directory(), few);
    // The selection moves to the row although its folder could not be opened.
    EXPECT_EQ(dlg.DLBox->currentRow(), base + 2);
  });
  // F1 without a start folder does nothing.
  Run(dir.Path("none"), [&] {
    Release(Qt::Key_F1);
    EXPECT_EQ(dlg.DLBox->Directory(), few);
  });
}

TEST_F(MoveRenameDialogTest, ReleasesReachTheWindowFromEveryControl) {
  const std::string lib = dir.Path("lib");
  // A control that kept the release of a key to itself would make the function keys and Enter dead
  // while it has the focus.
  QWidget* controls[] = {dlg.EN,   dlg.CBA,   dlg.CBY,          dlg.OKBtn,      dlg.CancelBtn,
                         dlg.DBox, dlg.DLBox, dlg.ButtonNewDir, dlg.FileListBox};
  for (QWidget* control : controls) {
    Run(lib, [&] {
      control->setFocus();
      // The press must not act in the control either (F4 opens a drive list).
      QTest::keyPress(control, Qt::Key_F4);
      QTest::keyRelease(control, Qt::Key_F4);
      EXPECT_EQ(dlg.DLBox->Directory(), lib + "/s3") << control->objectName().toStdString();
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << control->objectName().toStdString();
      // Keeps a popup opened by one control from taking the keys meant for the next.
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      // A blank name would not be accepted, whichever control sends the Enter.
      dlg.EN->setText("name");
      control->setFocus();  // F2 put the focus on the name
      // A release of Enter confirms even with Shift and even from the Cancel button, whereas a
      // press with Shift does nothing, as the next test shows.
      QTest::keyRelease(control, Qt::Key_Return, Qt::ShiftModifier);
    });
    EXPECT_FALSE(leftOpen) << control->objectName().toStdString();
    EXPECT_TRUE(dlg.Accepted) << control->objectName().toStdString();
  }
}

TEST_F(MoveRenameDialogTest, PressesOfEnterAndEscOnlyWithoutModifiers) {
  // The keypad's Enter carries KeypadModifier, which must not count as a modifier; Shift, Ctrl and
  // Alt must. Enter on the focused Cancel button presses that button, not OK.
  struct Case {
    QWidget* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool closes, accepted;
  } cases[] = {
      {dlg.EN, Qt::Key_Return, Qt::NoModifier, true, true},
      {dlg.DLBox, Qt::Key_Enter, Qt::KeypadModifier, true, true},
      {dlg.CancelBtn, Qt::Key_Return, Qt::NoModifier, true, false},  // the focused button
      {dlg.EN, Qt::Key_Escape, Qt::NoModifier, true, false},
      {dlg.EN, Qt::Key_Return, Qt::ShiftModifier, false, false},
      {dlg.OKBtn, Qt::Key_Return, Qt::ControlModifier, false, false},
      {dlg.EN, Qt::Key_Escape, Qt::AltModifier, false, false},
  };
  for (const auto& c : cases) {
    Run("", [&] {
      dlg.EN->setText("name");
      c.focus->setFocus();
      // Only the press is sent: a release would confirm by itself and hide a press that did
      // nothing.
      QTest::keyPress(c.focus, c.key, c.modifiers);
    });
    EXPECT_EQ(leftOpen, !c.closes) << c.focus->objectName().toStdString();
    EXPECT_EQ(dlg.Accepted, c.accepted) << c.focus->objectName().toStdString();
  }
}

TEST_F(MoveRenameDialogTest, NewFolderDialogThenTheReleaseOfItsKey) {
  const std::string lib = dir.Path("lib");
  ModalWatcher watcher([](QDialog*) {});  // leaves the dialogs to the steps
  struct Case {
    Qt::Key key;
    // Both tell about the move dialog; the new-folder dialog closes in either case.
    bool closes, accepted;
    std::string folder;
  } cases[] = {// Enter's release confirms the folder just made; Esc's does nothing here.
               {Qt::Key_Return, true, true, lib + "/New"},
               {Qt::Key_Escape, false, false, lib}};
  for (const auto& c : cases) {
    Run(lib, [&] {
      dlg.EN->setText("name");
      // Queued before the click, because the click returns only when the new-folder dialog has
      // closed; these steps run while it is open. In the second case the empty box shows that the
      // " New " typed before was cleared.
      QTimer::singleShot(0, &newDir, [&] {
        EXPECT_EQ(newDir.LabelRootDir->Path(), lib);
        EXPECT_EQ(newDir.EditNewDir->text(), "");
        // The blanks around the name are trimmed: the folder made is "New".
        QTest::keyClicks(newDir.EditNewDir, " New ");
        QTest::keyPress(newDir.EditNewDir, c.key);  // closes it
      });
      QTest::mouseClick(dlg.ButtonNewDir, Qt::LeftButton);
      EXPECT_EQ(dlg.DLBox->Directory(), c.folder);
      EXPECT_EQ(dlg.LabelND->Path(), c.folder);
      dlg.activateWindow();  // a window manager would; the offscreen platform does not
      ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg, testsupport::Scaled(5000)));
      // The key was pressed in the new-folder dialog, but its release arrives here. After Enter it
      // confirms the move into the new folder; after Esc it must leave this dialog open with its
      // name kept.
      Release(c.key);  // comes up in this window
      if (!c.closes) {
        EXPECT_EQ(dlg.EN->text(), "name");
      }
    });
    EXPECT_EQ(leftOpen, !c.closes);
    EXPECT_EQ(dlg.Accepted, c.accepted);
  }
  EXPECT_TRUE(platform::FolderExists(lib + "/New"));
}

TEST_F(MoveRenameDialogTest, StartsInTheWorkingFolderAndKeepsItsStateBetweenShowings) {
  const auto before = std::filesystem::current_path();
  // The constructor takes the working folder as its first folder, so it is changed just around
  // that and put back for the tests that follow.
  std::filesystem::current_path(dir.Root());
  TOKRightDlg fresh;
  std::filesystem::current_path(before);
  EXPECT_EQ(fresh.LabelND->Path(), dir.Root().string());
  // The global pointer follows the dialog built last, not the one in the fixture.
  EXPECT_EQ(OKRightDlg, &fresh);
  EXPECT_EQ(fresh.windowTitle(),
            QString::fromUtf8("Перенос медиа-файлов ( выбери папку куда перенести файл и его)"));

  dir.MakeDir("added");
  RunModal(fresh, [&] {
    // What the folder holds is read again at the showing.
    EXPECT_EQ(fresh.DLBox->findItems("added", Qt::MatchExactly).size(), 1);
    fresh.CBA->setChecked(false);
    fresh.EN->setText("kept");
  });
  RunModal(fresh, [&] {
    EXPECT_FALSE(fresh.CBA->isChecked());
    EXPECT_EQ(fresh.EN->text(), "kept");
    EXPECT_EQ(fresh.LabelND->Path(), dir.Root().string());
    EXPECT_EQ(QApplication::focusWidget(), fresh.EN);
  });
}

TEST_F(MoveRenameDialogTest, LongTextsKeepTheWindowWidthAndStayWhole) {
  const std::string path = "/home/user/" + std::string(400, 'p') + "/clip.avi";
  const std::string title(400, 't');
  TOKRightDlg::SetText(dlg.LON, path);
  TOKRightDlg::SetText(dlg.LT, title);
  dlg.DLBox->OpenFolder(dir.Path("lib"));
  // Even at 3 pixels a letter, 400 letters would need 1200, so a label asking for its full width
  // would push the window past this bound.
  Run("", [&] { EXPECT_LT(dlg.width(), 800); });
  EXPECT_EQ(TOKRightDlg::Text(dlg.LON), path);
  EXPECT_EQ(TOKRightDlg::Text(dlg.LT), title);
}

// Enter in the drive list picks a drive on its press and closes the list;
// its release must not confirm the dialog (the file would land in the
// drive's root unseen). The next Enter confirms as usual.
TEST_F(MoveRenameDialogTest, TheEnterThatPicksADriveDoesNotConfirm) {
  // Both start with the failing value, so an ASSERT that ends the steps early cannot let the
  // checks below pass.
  bool acceptedByPick = true, openAfterPick = false;
  Run(dir.Path("lib"), [&] {
    dlg.EN->setText("name");
    dlg.DBox->setFocus();
    dlg.DBox->showPopup();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dlg.DBox->view()->isVisible(); }, testsupport::Scaled(2000)));
    // The press goes to the open list and closes it, so the release that follows lands in the
    // dialog, where it looks like any other Enter.
    QTest::keyPress(dlg.DBox->view(), Qt::Key_Return);
    ASSERT_FALSE(dlg.DBox->view()->isVisible());
    Release(Qt::Key_Return);
    acceptedByPick = dlg.Accepted;
    openAfterPick = dlg.isVisible();
    // A new press has to come first: it makes the next release count again.
    QTest::keyPress(KeyTarget(&dlg), Qt::Key_Return, Qt::ShiftModifier);  // presses no button
    Release(Qt::Key_Return, Qt::ShiftModifier);
  });
  EXPECT_FALSE(acceptedByPick);
  EXPECT_TRUE(openAfterPick);
  EXPECT_FALSE(leftOpen);
  EXPECT_TRUE(dlg.Accepted);
}

// The main window's side: a request fills the dialog, the result is what
// the user left in it. The base name stands in only for a blank tag name.
TEST_F(MoveRenameDialogTest, ARequestFillsTheDialogAndTheResultIsTheChoice) {
  const std::string lib = dir.Path("lib");
  // Album and artist are empty but ticked, so each keeps its space and 1999 and Song end up three
  // spaces apart. With a blank title and no year nothing is left of the name, and the base name
  // "clip" takes its place.
  struct Case {
    const char *title, *year;
    std::string start;
    QPushButton* button;
    const char* shownName;
    MoveRenameResult result;
  } cases[] = {
      {"Song", "1999", lib, dlg.OKBtn, "1999   Song", {true, lib + "/s1", "1999   Song"}},
      {" ", "", lib, dlg.OKBtn, "clip", {true, lib + "/s1", "clip"}},
      // The close box right after an OK: what the last file chose does not carry over.
      {"Song", "", lib, nullptr, "Song", {false, lib + "/s1", "Song"}},
      {"Song", "", dir.Path("none"), dlg.CancelBtn, "Song", {false, lib + "/s1", "Song"}},
  };
  for (const auto& c : cases) {
    std::string shownFile, shownTitle, shownName;
    // The dialog's Run returns only after closing, so what it shows at the start is noted here,
    // before the steps change anything.
    QTimer::singleShot(0, &dlg, [&] {
      shownFile = TOKRightDlg::Text(dlg.LON);
      shownTitle = TOKRightDlg::Text(dlg.LT);
      shownName = TOKRightDlg::Text(dlg.EN);
      // The last case has no valid start folder and opens none, so its result still names s1,
      // where the case before left the list.
      if (dlg.StartFolder == lib) dlg.DLBox->OpenFolder(lib + "/s1");
      if (c.button)
        c.button->click();
      else
        dlg.close();
    });
    const MoveRenameResult result = dlg.Run({.File = lib + "/clip.avi",
                                             .Title = c.title,
                                             .Artist = "",
                                             .Album = "",
                                             .Year = c.year,
                                             .BaseName = "clip",
                                             .StartFolder = c.start});
    EXPECT_EQ(shownFile, lib + "/clip.avi");
    EXPECT_EQ(shownTitle, c.title);
    EXPECT_EQ(shownName, c.shownName);
    // After an accepted case the close box must give false, so the dialog's Run has to clear
    // Accepted itself: closing alone does not touch it.
    EXPECT_EQ(result.Accepted, c.result.Accepted) << c.shownName;
    EXPECT_EQ(result.Folder, c.result.Folder) << c.shownName;
    EXPECT_EQ(result.Name, c.result.Name) << c.shownName;
    EXPECT_EQ(dlg.Accepted, result.Accepted);
  }
}
