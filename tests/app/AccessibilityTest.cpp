// The windows as assistive technology reads them through Qt: the file list
// as a list of its rows that follows deletions, and a name on every control
// that takes the focus. (accessibility_xvfb.sh reads the same over AT-SPI.)

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "dialogs/CNewDir.h"
#include "dialogs/FolderPicker.h"
#include "dialogs/MoveRenFile.h"
#include "media/DSTrackBar.h"
#include "media/VideoWindow.h"
#include "tests/app/MainWindowFixture.h"

namespace {

// Labels a control for a failure message. An interface need not have a QObject behind it, so a
// null one is shown as "?"; the role is printed as its number.
QString Describe(QAccessibleInterface* iface) {
  QObject* object = iface->object();
  return QStringLiteral("%1 (role %2)")
      .arg(object ? object->metaObject()->className() + QStringLiteral(" ") + object->objectName()
                  : QStringLiteral("?"))
      .arg(iface->role());
}

/// Every control under `iface` that takes the focus and has no name. The
/// rows of a list are named by their text and are not walked.
void UnnamedFocusable(QAccessibleInterface* iface, QStringList& found) {
  const QAccessible::State state = iface->state();
  // A name made only of spaces counts as no name. Invisible controls are not reported, though
  // their children are still visited below.
  if (state.focusable && !state.invisible && iface->text(QAccessible::Name).trimmed().isEmpty())
    found << Describe(iface);
  // Stands after the name check, so a list or tree must still have a name of its own although its
  // rows are skipped.
  if (iface->role() == QAccessible::List || iface->role() == QAccessible::Tree) return;
  for (int i = 0; i < iface->childCount(); ++i)
    if (QAccessibleInterface* child = iface->child(i)) UnnamedFocusable(child, found);
}

// Returns descriptions rather than a flag, so a comparison with an empty list prints the controls
// at fault.
QStringList UnnamedIn(QWidget* window) {
  QStringList found;
  UnnamedFocusable(QAccessible::queryAccessibleInterface(window), found);
  return found;
}

QString Name(QWidget* widget) {
  return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

}  // namespace

// Starts each test with the main window shown over four files, and reads the file list through its
// accessible interface, so that the answers can be held against what the fixture reports in
// Rows().
class AccessibilityTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    for (auto f : {"src/a.avi", "src/b.avi", "src/c.avi", "src/d.avi"}) dir.WriteFile(f, f);
    StartOn("src");
    form->show();
    // A fatal failure in SetUp keeps the test body from running, so the tests may address rows 0
    // to 3 without counting them first.
    ASSERT_EQ(Rows().size(), 4);
  }

  QAccessibleInterface* List() const {
    return QAccessible::queryAccessibleInterface(form->LBoxFiles);
  }

  QStringList ItemNames() const {
    QStringList names;
    for (int i = 0; i < List()->childCount(); ++i)
      names << List()->child(i)->text(QAccessible::Name);
    return names;
  }

  // Gives the index of the selected row, or -1 when none is selected. A second selected row fails
  // the test but does not stop the loop, and the last one found is returned.
  int SelectedItem() const {
    int selected = -1;
    for (int i = 0; i < List()->childCount(); ++i)
      if (List()->child(i)->state().selected) {
        EXPECT_EQ(selected, -1) << "two rows selected";
        selected = i;
      }
    return selected;
  }
};

TEST_F(AccessibilityTest, TheFileListIsAListOfItsRowsThatFollowsADelete) {
  ASSERT_EQ(List()->role(), QAccessible::List);
  EXPECT_EQ(ItemNames(), Rows());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(List()->child(i)->role(), QAccessible::ListItem);
  // Fatal, because the pointer is dereferenced on the next line and again after the preview.
  ASSERT_NE(List()->tableInterface(), nullptr);
  EXPECT_EQ(List()->tableInterface()->rowCount(), 4);

  Preview(1);
  EXPECT_EQ(SelectedItem(), 1);
  EXPECT_EQ(List()->tableInterface()->selectedRows(), QList<int>{1});
  // Items a client holds go on standing for their files as rows move.
  QAccessibleInterface* c = List()->child(2);
  QAccessibleInterface* d = List()->child(3);
  // Removes b.avi, the previewed row 1. c.avi moves from row 2 to 1 and d.avi from 3 to 2, so the
  // selection keeps its index 1 but now stands on c.avi. The pointers c and d were taken before
  // the delete on purpose: they must report the new positions.
  Release(Qt::Key_Delete);
  ASSERT_EQ(Rows(), (QStringList{"/a.avi", "/c.avi", "/d.avi"}));
  EXPECT_EQ(ItemNames(), Rows());
  EXPECT_EQ(List()->childCount(), 3);
  EXPECT_EQ(SelectedItem(), 1);
  // Compares pointers, not names: the list has to hand out the very item the client already holds,
  // not a new one with the same text.
  EXPECT_EQ(List()->child(1), c);
  EXPECT_EQ(List()->indexOfChild(c), 1);
  EXPECT_EQ(c->text(QAccessible::Name), "/c.avi");
  EXPECT_TRUE(c->state().selected);
  EXPECT_EQ(List()->indexOfChild(d), 2);
  EXPECT_FALSE(d->state().selected);

  form->LBoxFiles->setFocus();
  // Focus may arrive only after window system events have been handled, so the test runs the event
  // loop for up to five seconds before asking for the focused row.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->LBoxFiles->hasFocus(); }, 5000));
  EXPECT_EQ(List()->focusChild(), c);
  EXPECT_TRUE(c->state().focused);

  // A rebuild leaves no item standing for a row that is gone.
  Refresh();
  // From here on c and d are left alone and the rows are asked for afresh, since the rebuild may
  // have dropped the old items.
  EXPECT_EQ(ItemNames(), Rows());
  EXPECT_EQ(SelectedItem(), -1);
}

TEST_F(AccessibilityTest, TheBoxesAndButtonsOfTheMainWindowSayWhatTheyAre) {
  const std::vector<std::pair<QWidget*, const char*>> names = {
      {form->EditDir, "Папка с файлами:"},
      {form->EditMask, "Расширения медиа-файлов:"},
      {form->EditDelDir, "Папка для удаляемых файлов:"},
      {form->EditBibl, "Корневая папка медиа-библиотеки:"},
      {form->BitBtnGetDir, "Выбрать папку с файлами"},
      {form->BitBtnDelDir, "Выбрать папку для удаляемых файлов"},
      {form->BitBtnBibl, "Выбрать корневую папку медиа-библиотеки"},
      {form->BitBtnRefresh, "Обновить список"},
      {form->CBoxSubDir, "С влож. папками"},
      {form->CBoxOpenNext, "Сразу открывать следующий"},
      {form->ButtonDel, "Удалить"},
  };
  // The match is exact, down to the colon that ends the names of the four edit fields.
  for (const auto& [widget, name] : names) EXPECT_EQ(Name(widget), Ru(name)) << name;
  for (QWidget* bar : std::initializer_list<QWidget*>{form->SoundLevel, form->DSTrackBar}) {
    auto* iface = QAccessible::queryAccessibleInterface(bar);
    EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << bar->objectName().toStdString();
    // Fatal, since the value interface of SoundLevel is used right below.
    ASSERT_NE(iface->valueInterface(), nullptr);
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form->SoundLevel)
                ->valueInterface()
                ->currentValue()
                .toInt(),
            form->SoundLevel->value());
  for (QWidget* pane : std::initializer_list<QWidget*>{form->MemoInf, form->VideoWindow})
    EXPECT_FALSE(Name(pane).isEmpty()) << pane->objectName().toStdString();
  // Sweeps the whole window, so a focusable control that the table above does not mention is
  // caught too.
  EXPECT_EQ(UnnamedIn(form.get()), QStringList{});
}

TEST_F(AccessibilityTest, EveryControlOfTheDialogsHasAName) {
  TOKRightDlg moveDialog;
  TFormCreateDir newFolderDialog;
  for (QDialog* dialog : std::initializer_list<QDialog*>{&moveDialog, &newFolderDialog}) {
    // The dialog has to be shown before it is read: UnnamedFocusable ignores invisible controls,
    // and a hidden dialog would pass without being examined.
    dialog->show();
    EXPECT_EQ(UnnamedIn(dialog), QStringList{}) << dialog->windowTitle().toStdString();
    dialog->hide();
  }
  // The folder picker is modal: it is read while it waits.
  QStringList unnamed;
  bool seen = false;
  // Queued before SelectDirectory blocks, so it runs inside the picker's own event loop. It may
  // fire before the picker is up, hence the wait; closing the picker is what lets the call below
  // return.
  QTimer::singleShot(0, [&] {
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) return;
    seen = true;
    unnamed = UnnamedIn(QApplication::activeModalWidget());
    QApplication::activeModalWidget()->close();
  });
  SelectDirectory(form.get(), "x", TFormMV::Text(form->EditDir));
  // Tells a picker with no unnamed controls from one that was never read, as the list is empty in
  // both cases.
  EXPECT_TRUE(seen);
  EXPECT_EQ(unnamed, QStringList{});
}

// Without a mouse a control is reached by Tab alone.
TEST_F(AccessibilityTest, TabReachesEveryControlThatTakesTheFocus) {
  // The memo has to be visible to be covered by the comparison and by the last check.
  form->MemoInf->show();
  QSet<QWidget*> chain;
  // The focus chain is a ring, so the walk ends on coming back to CBoxSubDir. That starting
  // control is never inserted and is therefore left out of the comparison below.
  for (QWidget* w = form->CBoxSubDir->nextInFocusChain(); w != form->CBoxSubDir;
       w = w->nextInFocusChain())
    if (w->isVisibleTo(form.get()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
      chain.insert(w);
  QStringList missed;
  // Wider than the condition for the chain: a visible control that takes focus by click only, or
  // that is disabled, is not in the chain and is reported as missed.
  for (QWidget* w : form->findChildren<QWidget*>())
    if (w != form->CBoxSubDir && w->isVisibleTo(form.get()) && w->focusPolicy() != Qt::NoFocus &&
        !chain.contains(w))
      missed << w->metaObject()->className() + QStringLiteral(" ") + w->objectName();
  EXPECT_EQ(missed, QStringList{});
  // A hidden control or one without a focus policy would not show up in missed, so these two are
  // required by name.
  EXPECT_TRUE(chain.contains(form->LBoxFiles));
  EXPECT_TRUE(chain.contains(form->MemoInf));
}
