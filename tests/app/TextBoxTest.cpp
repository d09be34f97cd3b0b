// What the keyboard and the clipboard may put into the edit boxes: only
// text that cp1251 holds, so nothing silently becomes "?".

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "app/Main.h"
#include "dialogs/CNewDir.h"
#include "dialogs/MoveRenFile.h"
#include "qtbase/WidgetText.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/CountedBeep.h"
#include "tests/support/TempDir.h"
#include "util/SettingsFile.h"

namespace {

// Builds the main window on an empty settings file with both dialogs beside it, so that one table
// of edits runs over boxes from all three.
class TextBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.WriteFile("ops.txt", "");
    form = std::make_unique<TFormMV>(dir.Path("ops.txt"));
  }

  // Built anew on each call, because a test may replace form: the pointers last only as long as
  // the window they came from.
  std::vector<QLineEdit*> Boxes() const {
    return {form->EditDir,  form->EditMask, form->EditDelDir,
            form->EditBibl, dlg.EN,         newDir.EditNewDir};
  }

  // A key whose text a keyboard layout or an input method produced.
  static void Type(QLineEdit* box, const QString& text) {
    // The unknown key code leaves the box only the text to act on.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
  }

  static void Paste(QLineEdit* box, const QString& clip) {
    QGuiApplication::clipboard()->setText(clip);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  }

  // Declared before form and so destroyed after it: the settings path given to the window lies in
  // here.
  TempDir dir;
  std::unique_ptr<TFormMV> form;
  TOKRightDlg dlg;
  TFormCreateDir newDir;
  // Beeps() counts from this mark; moving the mark forgets the beeps before it.
  int beepsAtStart = BeepsSoFar();
  int Beeps() const { return BeepsSoFar() - beepsAtStart; }
};

}  // namespace

TEST_F(TextBoxTest, WhatCp1251LacksIsRefusedAndControlsAreDroppedWithOneBeep) {
  const QString ya = Ru("\xd1\x8f");  // я, which cp1251 holds
  // Each case starts from "*." and gives the whole text expected after the edit. A paste with one
  // letter that does not fit is refused whole, while "a\r\nv\ti\n" loses only its four control
  // characters and leaves "avi", with one beep for the lot.
  struct Case {
    const char* name;
    std::function<void(QLineEdit*)> edit;
    QString text;
    int beeps;
  } cases[] = {
      {"typed letter of cp1251", [&](QLineEdit* b) { Type(b, ya); }, "*." + ya, 0},
      {"typed letter cp1251 lacks", [](QLineEdit* b) { Type(b, QString::fromUtf8("ā")); }, "*.", 1},
      {"typed character beyond 16 bits",
       [](QLineEdit* b) { Type(b, QString::fromUtf8("\xf0\x9f\x98\x80")); }, "*.", 1},
      {"two refused keys", [](QLineEdit* b) { Type(b, "\u0101"), Type(b, "\u0113"); }, "*.", 2},
      {"Tab", [](QLineEdit* b) { QTest::keyClick(b, Qt::Key_Tab); }, "*.", 0},
      {"plain paste", [](QLineEdit* b) { Paste(b, "avi"); }, "*.avi", 0},
      {"paste with a letter cp1251 lacks",
       [](QLineEdit* b) { Paste(b, QString::fromUtf8("avi;*.ā")); }, "*.", 1},
      {"paste with line breaks and a tab", [](QLineEdit* b) { Paste(b, "a\r\nv\ti\n"); }, "*.avi",
       1},
  };
  for (auto* box : Boxes()) {
    for (const auto& c : cases) {
      box->setText("*.");
      box->setFocus();
      box->end(false);
      // Marked after the set-up, so that only beeps of the edit itself count.
      beepsAtStart = BeepsSoFar();
      c.edit(box);
      const std::string where = box->objectName().toStdString() + ": " + c.name;
      EXPECT_EQ(box->text(), c.text) << where;
      EXPECT_EQ(Beeps(), c.beeps) << where;
    }
  }
}

TEST_F(TextBoxTest, APasteIntoTheMiddleKeepsBothSidesAndTheCursorAfterIt) {
  auto* box = form->EditBibl;
  box->setText("/ab");
  box->setCursorPosition(2);
  // The cursor stands between "a" and "b". Of the five characters pasted two remain, so it must
  // end at 2 + 2 = 4; counting the dropped line breaks would give 7 and put the "z" in the wrong
  // place.
  Paste(box, "\nx\ny\n");
  EXPECT_EQ(box->text(), "/axyb");
  EXPECT_EQ(box->cursorPosition(), 4);
  Type(box, "z");
  EXPECT_EQ(box->text(), "/axyzb");
}

TEST_F(TextBoxTest, LoadedValuesStayWholeAndTheFileKeepsItsFourLines) {
  // Longer than the 32767 characters a QLineEdit holds by default, so a box left at that limit
  // would cut the folder short.
  const std::string longFolder = "/" + std::string(40000, 'd');
  const std::string withTab = "/music\tlive";
  dir.WriteFile("ops.txt", "EditDir.Text=\r\nEditDelDir.Text=" + longFolder +
                               "\r\nEditMask.Text=*.avi\r\nEditBibl.Text=" + withTab + "\r\n");
  form = std::make_unique<TFormMV>(dir.Path("ops.txt"));
  EXPECT_EQ(TFormMV::Text(form->EditDelDir), longFolder);
  EXPECT_EQ(TFormMV::Text(form->EditBibl), withTab);
  EXPECT_EQ(Beeps(), 0);

  // An edit elsewhere in the box leaves the loaded tab alone.
  form->EditBibl->end(false);
  Type(form->EditBibl, "2");
  EXPECT_EQ(TFormMV::Text(form->EditBibl), withTab + "2");
  form->EditMask->end(false);
  // The pasted line breaks must go: kept, they would end the mask's line in the settings file and
  // turn the rest into a second EditDir entry.
  Paste(form->EditMask, ";*.mkv\r\nEditDir.Text=/etc\r\n");
  // Writes the settings, so it has to come before the file is read back.
  form->FormDestroy();
  EXPECT_EQ(ReadSettingsFile(dir.Path("ops.txt")),
            "EditDir.Text=\r\nEditDelDir.Text=" + longFolder +
                "\r\nEditMask.Text=*.avi;*.mkvEditDir.Text=/etc\r\nEditBibl.Text=" + withTab +
                "2\r\n");
}
