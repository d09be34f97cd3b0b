/*
 * Drives the new-folder dialog as a user would, against a real folder tree in a temporary
 * directory, and compares list rows, beeps, the modal result, messages and folders on disk with
 * the expected values. The fixture's Run sets the parent, empties the name and plays the given
 * steps while the dialog is modal. Tree and form are new for each test but shared by the runs
 * inside it, so a folder made by one case is still there for the next.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "dialogs/CNewDir.h"
#include "dialogs/FolderBrowser.h"
#include "platform/FileSystem.h"
#include "qtbase/WidgetText.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/CountedBeep.h"
#include "tests/support/TempDir.h"

namespace {

class NewFolderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder .abhidden and the plain file abfile both contain "ab" but stand in no expected
    // list: neither may be offered as a similar folder.
    for (auto d : {"p/Abba", "p/abc", "p/xab", "p/Zab", "p/.abhidden", "p/Музыка", "p/q/Other"})
      dir.MakeDir(d);
    dir.WriteFile("p/abfile", "");
  }

  // Shows the dialog for a parent folder as the move-and-rename dialog does.
  int Run(const std::string& parent, const std::function<void()>& steps) {
    // The parent comes first: clearing a leftover text is a change that recomputes the list, and
    // the new parent should be in place by then.
    form.LabelRootDir->SetPath(parent);
    form.EditNewDir->clear();
    return RunModal(form, steps, &leftOpen);
  }

  // Keeps the order shown, so a comparison checks the sorting too.
  QStringList Similar() const {
    QStringList rows;
    for (int i = 0; i < form.ListBoxPox->count(); ++i) rows << form.ListBoxPox->item(i)->text();
    return rows;
  }

  TempDir dir;
  TFormCreateDir form;
  // BeepsSoFar is a running total, so beeps are counted as the difference from this start.
  int beepsAtStart = BeepsSoFar();
  int Beeps() const { return BeepsSoFar() - beepsAtStart; }
  bool leftOpen = false;
};

}  // namespace

// The window manager sizes the window to at least what the layout needs,
// so the layout must fit the client area, the groups at their heights.
TEST_F(NewFolderDialogTest, TheClientAreaIs600By278WithEveryGroupInside) {
  EXPECT_LE(form.minimumSizeHint().height(), 278);
  EXPECT_LE(form.minimumSizeHint().width(), 600);
  Run(dir.Path("p"), [&] {
    EXPECT_EQ(form.size(), QSize(600, 278));
    EXPECT_EQ(form.GroupBox1->height(), 49);
    EXPECT_EQ(form.GroupBox2->height(), 48);
    EXPECT_EQ(form.GroupBox3->height(), 59);
    // QRect::bottom() is top + height - 1, so 277 is the last pixel row of a client area 278 high.
    EXPECT_LE(form.GroupBox3->geometry().bottom(), 277);
    // A nested widget's geometry() is relative to its own parent, hence mapTo, which gives its
    // corner in the form's coordinates.
    for (QWidget* w : std::initializer_list<QWidget*>{form.EditNewDir, form.ListBoxPox,
                                                      form.RGTipPoisk->Item(1), form.ButtonNew})
      EXPECT_TRUE(form.rect().contains(QRect(w->mapTo(&form, QPoint()), w->size())))
          << w->objectName().toStdString();
    form.reject();
  });
}

TEST_F(NewFolderDialogTest, StartsInAnyPlaceModeWithItsTexts) {
  EXPECT_EQ(FormCreateDir, &form);
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("СОЗДАТЬ НОВУЮ ПАПКУ"));
  EXPECT_EQ(form.RGTipPoisk->ItemIndex(), 1);
  EXPECT_EQ(form.RGTipPoisk->Item(0)->text(), QString::fromUtf8("СЛЕВА- Точное совпадение"));
  EXPECT_EQ(form.ButtonNew->text(), QString::fromUtf8("&создать"));
  EXPECT_EQ(form.ButtonExit->text(), QString::fromUtf8("&отказаться"));
}

// Mode 0 matches the start of a name and mode 1 any part of it, both ignoring case in Latin and
// Cyrillic: "ab" gives Abba and abc in mode 0, and also xab and Zab in mode 1. An empty text lists
// every visible folder in mode 0 but none in mode 1.
TEST_F(NewFolderDialogTest, SimilarFoldersInBothModes) {
  struct Case {
    int mode;
    const char* text;
    QStringList rows;
  } cases[] = {
      {0, "ab", {"Abba", "abc"}},
      {0, "AB", {"Abba", "abc"}},
      {1, "ab", {"Abba", "abc", "xab", "Zab"}},
      {0, "", {"Abba", "abc", "Other", "q", "xab", "Zab", QString::fromUtf8("Музыка")}},
      {1, "", {}},
      {0, "abcd", {}},
      {1, "муз", {QString::fromUtf8("Музыка")}},
      {0, "мУЗЫКА", {QString::fromUtf8("Музыка")}},
      {1, "ЫК", {QString::fromUtf8("Музыка")}},
  };
  // SetUp's Other lies one level down, in p/q; this one sits directly under p, where the empty
  // text in mode 0 must list it.
  dir.MakeDir("p/Other");
  for (const auto& c : cases) {
    QStringList seen;
    Run(dir.Path("p"), [&] {
      form.RGTipPoisk->SetItemIndex(c.mode);
      form.EditNewDir->setText("-");  // a change, so that the next text recomputes
      form.EditNewDir->setText(QString::fromUtf8(c.text));
      seen = Similar();
    });
    EXPECT_EQ(seen, c.rows) << c.mode << " '" << c.text << "'";
  }
}

TEST_F(NewFolderDialogTest, AnotherModeWaitsForTheNextChangeAndANewParentIsReadAtOnce) {
  Run(dir.Path("p"), [&] {
    form.RGTipPoisk->SetItemIndex(1);
    QTest::keyClicks(form.EditNewDir, "ab");
    // The click alone leaves the four rows of mode 1. The two keys after it end on the same text
    // "ab", but each is a change, so the list shrinks to the two rows of mode 0.
    form.RGTipPoisk->Item(0)->click();
    EXPECT_EQ(Similar().size(), 4);
    QTest::keyClick(form.EditNewDir, Qt::Key_Backspace);
    QTest::keyClick(form.EditNewDir, Qt::Key_B);
    EXPECT_EQ(Similar(), (QStringList{"Abba", "abc"}));
  });
  // The list shows the folders of the parent now shown, not those of the last.
  form.RGTipPoisk->SetItemIndex(0);
  Run(dir.Path("p/q"), [&] { EXPECT_EQ(Similar(), QStringList{"Other"}); });
}

// Two beeps go with a blank name or a folder that is already there; the dialog still accepts. A
// message means the folder could not be made, and the dialog stays open. Outer blanks are cut from
// "  New  ". Abba/B works because Abba exists, while Missing/B fails for want of its parent. The
// 300 letters exceed the 255 bytes that common Linux file systems allow for a name.
TEST_F(NewFolderDialogTest, CreatingOrFindingTheFolder) {
  struct Case {
    std::string name;
    int beeps;
    bool message;
    const char* exists;  // what the parent holds afterwards, "" for none
  } cases[] = {
      {"", 2, false, ""},           {"   ", 2, false, ""},
      {"Abba", 2, false, "Abba"},   {"  New  ", 0, false, "New"},
      {"Новая", 0, false, "Новая"}, {"abfile", 0, true, ""},
      {"Missing/B", 0, true, ""},   {"Abba/B", 0, false, "Abba/B"},
      {"..", 2, false, ""},         {std::string(300, 'n'), 0, true, ""},
  };
  for (const auto& c : cases) {
    const std::string name = c.name;
    ModalWatcher watcher;
    // The fixture lives through all the cases, so the baseline is taken again for each.
    beepsAtStart = BeepsSoFar();
    const int result = Run(dir.Path("p"), [&] {
      form.EditNewDir->setText(QString::fromUtf8(name.c_str()));
      QTest::keyClick(form.EditNewDir, Qt::Key_Return);
    });
    EXPECT_EQ(Beeps(), c.beeps) << name;
    EXPECT_EQ(result, c.message ? QDialog::Rejected : QDialog::Accepted) << name;
    EXPECT_EQ(leftOpen, c.message) << name;
    EXPECT_EQ(watcher.messages, c.message
                                    ? QStringList{QString::fromUtf8("Невозможно создать каталог")}
                                    : QStringList{})
        << name;
    if (*c.exists) {
      EXPECT_TRUE(platform::FolderExists(dir.Path("p/" + Cp(c.exists)))) << name;
    }
  }
  // The failed Missing/B must not leave its first part behind.
  EXPECT_FALSE(std::filesystem::exists(dir.NativePath("p/Missing")));
}

// Return creates the folder from the edit, the list, a radio button or ButtonNew, but a plain
// Return on ButtonExit presses that button and rejects (k4). With Alt added, the same key creates
// again (k5).
TEST_F(NewFolderDialogTest, KeysActOnThePressWhateverHasTheFocus) {
  struct Case {
    const char* name;
    QWidget* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool created;
  } cases[] = {
      {"k1", form.EditNewDir, Qt::Key_Return, Qt::ShiftModifier, true},
      {"k2", form.ListBoxPox, Qt::Key_Enter, Qt::KeypadModifier, true},
      {"k3", form.RGTipPoisk->Item(0), Qt::Key_Return, Qt::ControlModifier, true},
      {"k4", form.ButtonExit, Qt::Key_Return, Qt::NoModifier, false},  // the button's own
      {"k5", form.ButtonExit, Qt::Key_Return, Qt::AltModifier, true},
      {"k6", form.ButtonNew, Qt::Key_Return, Qt::NoModifier, true},
      {"k7", form.EditNewDir, Qt::Key_Escape, Qt::NoModifier, false},
      {"k8", form.ButtonNew, Qt::Key_Escape, Qt::ShiftModifier, false},
  };
  for (const auto& c : cases) {
    bool releaseSeen = false;
    const int result = Run(dir.Path("p"), [&] {
      // Each case has its own name, so a folder left by an earlier case cannot satisfy the check
      // on disk.
      form.EditNewDir->setText(c.name);
      c.focus->setFocus();
      // keyPress sends no release, so a form already hidden on the next line was closed by the
      // press itself.
      QTest::keyPress(c.focus, c.key, c.modifiers);
      releaseSeen = form.isVisible();
    });
    EXPECT_FALSE(releaseSeen) << c.name << ": the press closes the dialog";
    EXPECT_EQ(result, c.created ? QDialog::Accepted : QDialog::Rejected) << c.name;
    EXPECT_EQ(platform::FolderExists(dir.Path(std::string("p/") + c.name)), c.created) << c.name;
  }
}

TEST_F(NewFolderDialogTest, DoubleClickOnASimilarFolderPicksIt) {
  const int result = Run(dir.Path("p"), [&] {
    form.RGTipPoisk->SetItemIndex(0);
    QTest::keyClicks(form.EditNewDir, "a");
    // On failure this leaves only the lambda, before a row of a wrong list is clicked.
    ASSERT_EQ(Similar(), (QStringList{"Abba", "abc"}));
    DoubleClickRow(form.ListBoxPox, 1);
  });
  // The folder abc exists already, so picking it accepts with the two beeps of a found folder.
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(Beeps(), 2);
  EXPECT_EQ(form.EditNewDir->text(), "abc");
}

// The move-and-rename dialog's side: the parent goes in, the folder that
// now exists comes out; the parent itself for a blank name.
TEST_F(NewFolderDialogTest, ARequestNamesTheParentAndTheResultTheFolder) {
  const std::string p = dir.Path("p");
  struct Case {
    const char* typed;
    Qt::Key key;
    // Created is also true for abc, which SetUp made, and for the blank name: it tells that the
    // dialog was accepted, not that the folder is new.
    NewFolderResult result;
  } cases[] = {
      {" Fresh ", Qt::Key_Return, {true, p + "/Fresh"}},
      {"abc", Qt::Key_Return, {true, p + "/abc"}},
      {"  ", Qt::Key_Return, {true, p}},
      {"Never", Qt::Key_Escape, {false, ""}},
  };
  for (const auto& c : cases) {
    form.EditNewDir->setText("left from before");
    std::string shownParent;
    QString shownName;
    // Queued beforehand because form.Run blocks; the steps run once its event loop turns.
    QTimer::singleShot(0, &form, [&] {
      shownParent = form.LabelRootDir->Path();
      shownName = form.EditNewDir->text();
      QTest::keyClicks(form.EditNewDir, c.typed);
      QTest::keyPress(form.EditNewDir, c.key);
    });
    const NewFolderResult result = form.Run({.Parent = p});
    EXPECT_EQ(shownParent, p);
    EXPECT_EQ(shownName, "");
    EXPECT_EQ(result.Created, c.result.Created) << c.typed;
    EXPECT_EQ(result.Path, c.result.Path) << c.typed;
  }
  EXPECT_TRUE(platform::FolderExists(p + "/Fresh"));
  EXPECT_FALSE(platform::FolderExists(p + "/Never"));
}
