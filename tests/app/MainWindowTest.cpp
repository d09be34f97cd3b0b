/*
 * Drives the main window over a temporary tree and checks how the settings file fills the boxes
 * and is written back, when the file list is rebuilt, and what the line under the list says. A
 * test usually writes ops.txt, builds a TFormMV on it and runs the event loop until FileListBusy()
 * turns false, because rows read earlier may belong to an unfinished build. Settings are written
 * as the form goes away, so the tests of writing destroy it, or call FormDestroy(), before they
 * look at the disk. A ModalWatcher has to exist before the step that may open a box, since a modal
 * box holds up the code that opened it. Mask splitting and the text of the line are also checked
 * alone, as tables.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <memory>

#include "app/FileListView.h"
#include "app/Main.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "qtbase/WidgetText.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingGraph.h"
#include "tests/support/TempDir.h"
#include "util/SettingsFile.h"
#include "util/UnitFindFiles.h"

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  // c.avi lies one level down, so it appears in a list only when subfolders are searched; other/
  // gives the tests a second source folder with different rows.
  void SetUp() override {
    for (auto f : {"media/a.avi", "media/b.mkv", "media/sub/c.avi", "other/d.avi"})
      dir.WriteFile(f, "");
  }

  // Null leaves the settings path as the test prepared it, while a pointer to an empty string
  // writes an empty file. The two lead to different boxes: defaults for no file, empty boxes for
  // an empty one.
  std::unique_ptr<TFormMV> Start(const std::string* opsContent) {
    if (opsContent) dir.WriteFile("ops.txt", *opsContent);
    auto form = std::make_unique<TFormMV>(dir.Path("ops.txt"));
    WaitForList(*form);
    return form;
  }

  // Returns void because ASSERT_TRUE needs that. A timeout marks the test as failed but leaves
  // only this helper, so the caller still runs on.
  static void WaitForList(TFormMV& form) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.FileListBusy(); }, 10000));
    QCoreApplication::processEvents();
  }

  // Rows are paths less the text of the source box, hence the leading "/" in the expected values.
  static QStringList Rows(const TFormMV& form) {
    QStringList rows;
    for (int i = 0; i < form.RowCount(); ++i) rows << ToQt(form.RowText(i));
    return rows;
  }

  // The tests that use this text move no files, so /del and /lib need not exist.
  std::string Ops(const std::string& dirValue, const std::string& mask) {
    return "EditDir.Text=" + dirValue + "\r\nEditDelDir.Text=/del\r\nEditMask.Text=" + mask +
           "\r\nEditBibl.Text=/lib\r\n";
  }

  // The forms are locals of the test bodies and go before this member does, so the settings they
  // write on destruction still find the tree.
  TempDir dir;
};

}  // namespace

TEST_F(MainWindowTest, WithoutSettingsFileTheDefaultsApply) {
  auto form = Start(nullptr);
  EXPECT_EQ(TFormMV::Text(form->EditDir), platform::ExecutableFolder());
  EXPECT_EQ(form->EditMask->text(), "*.avi;*.mpg;*wmv");
  EXPECT_EQ(form->EditDelDir->text(), "");
  EXPECT_EQ(form->EditBibl->text(), "");
  EXPECT_FALSE(form->CBoxSubDir->isChecked());
  EXPECT_FALSE(form->CBoxOpenNext->isChecked());
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Сортировка медиа-файлов"));
}

// The first list is built once, after every box is loaded: with the saved
// masks, not the design ones, and also for an empty source folder.
TEST_F(MainWindowTest, TheFirstListIsBuiltOnceWithTheLoadedMasks) {
  // Rows follow the order of the masks, not of the names: "*.mkv;*.avi" puts /b.mkv before /a.avi.
  // The file in media/sub stays out because the subfolder box is off.
  struct Case {
    std::string source, mask;
    QStringList rows;
  } cases[] = {
      {dir.Path("media"), "*.mkv", {"/b.mkv"}},
      {dir.Path("media"), "*.mkv;*.avi", {"/b.mkv", "/a.avi"}},
      {dir.Path("media"), "*.wmv", {}},
      {"", "*.no-such-extension", {}},
  };
  for (const auto& c : cases) {
    dir.WriteFile("ops.txt", Ops(c.source, c.mask));
    TFormMV form(dir.Path("ops.txt"));
    // Counts only from here on, so the first build has to report after the constructor has
    // returned. Start() would wait for the list before a spy could be attached.
    QSignalSpy built(&form, &TFormMV::FileListReady);
    WaitForList(form);
    EXPECT_EQ(built.count(), 1) << c.mask;
    EXPECT_EQ(Rows(form), c.rows) << c.mask;
    EXPECT_EQ(form.SelectedRow(), -1);
  }
}

TEST_F(MainWindowTest, OnlyAChangeOfTheSourceFolderRebuilds) {
  auto form = Start(new std::string(Ops(dir.Path("media"), "*.avi")));
  ASSERT_EQ(Rows(*form), QStringList{"/a.avi"});
  // Neither the subfolder box nor the mask starts a rebuild alone; both take effect with the next
  // one, which the typed slash below brings about.
  form->CBoxSubDir->setChecked(true);
  form->EditMask->setText("*.*");
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->FileListBusy());
  EXPECT_EQ(Rows(*form), QStringList{"/a.avi"});

  // Each keystroke is a change; the latest one wins.
  form->EditDir->setFocus();
  // Puts the caret at the end with nothing selected, so the slash is appended to the folder and
  // replaces no text.
  form->EditDir->end(false);
  QTest::keyClick(form->EditDir, Qt::Key_Slash);
  EXPECT_EQ(form->RowCount(), 0);  // emptied at once
  WaitForList(*form);
  // "media/" + "/" + name, less the box's text: the rows still begin with "/".
  EXPECT_EQ(Rows(*form), (QStringList{"/a.avi", "/b.mkv", "/sub/c.avi"}));
  // The box now ends in "/" and the row begins with one, so joining them gives "media//a.avi",
  // which still names the file.
  EXPECT_EQ(TFormMV::Text(form->EditDir) + form->RowText(0), dir.Path("media//a.avi"));

  // No events run between the two changes, so the second overtakes the first and no row of other/
  // may turn up.
  form->EditDir->setText(ToQt(dir.Path("other")));
  form->EditDir->setText(ToQt(dir.Path("media")));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  WaitForList(*form);
  // Qt stacks override cursors, so null here means that the overtaken rebuild left none behind.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Rows(*form), (QStringList{"/a.avi", "/b.mkv", "/sub/c.avi"}));
}

// Enough folders that the walk and the making of the rows are shared out
// among threads: the rows still come in the order of one search per mask.
TEST_F(MainWindowTest, ARebuildOfManyFoldersKeepsTheOrderOfTheSearch) {
  // Each file gets its own folder: i = 10 makes many/p1/q10/f10.mpg. Odd numbers are .avi and even
  // ones .mpg, 150 of each, and top.avi brings the total to 301.
  for (int i = 0; i < 300; ++i)
    dir.WriteFile("many/p" + std::to_string(i % 9) + "/q" + std::to_string(i) + "/f" +
                      std::to_string(i) + (i % 2 ? ".avi" : ".mpg"),
                  "");
  dir.WriteFile("many/top.avi", "");
  auto form = Start(new std::string(Ops(dir.Path("many"), "*.avi;*.mpg")));
  form->CBoxSubDir->setChecked(true);
  // The first list was built without subfolders, and ticking the box does not rebuild it, so the
  // button has to.
  QTest::mouseClick(form->BitBtnRefresh, Qt::LeftButton);
  WaitForList(*form);
  // The reference order comes from plain searches, one mask after the other, each taking the
  // folder itself before its subfolders.
  StringList search;
  for (auto mask : {"*.avi", "*.mpg"}) {
    FindFiles(dir.Path("many/"), mask, search);
    FindFilesInSubDirs(dir.Path("many/"), mask, search);
  }
  QStringList expected;
  // The search ran on "many/" but the length cut off is that of "many", which keeps the leading
  // "/".
  for (const auto& row : search) expected << ToQt(row.substr(dir.Path("many").size()));
  ASSERT_EQ(expected.size(), 301);
  EXPECT_EQ(Rows(*form), expected);
}

TEST_F(MainWindowTest, SettingsLoadedAsWrittenAndWrittenBackExactly) {
  const std::string cyr = "\xCC\xF3\xE7\xFB\xEA\xE0";  // Музыка
  // Mixes "\n", "\r" and "\r\n" as line ends and spells one key in lower case. The value starts
  // right after the first "=", so its spaces and the second "=" belong to it.
  auto form = Start(new std::string("editdir.text=" + dir.Path("media") +
                                    "\nEditBibl.Text= " + cyr + "=x \rEditMask.Text =*.mkv\r\n"));
  EXPECT_EQ(TFormMV::Text(form->EditBibl), " " + cyr + "=x ");
  // The file exists, so a box whose key is not found in it becomes empty and does not keep the
  // design masks.
  EXPECT_EQ(form->EditMask->text(), "");  // a space before "=" makes another key
  EXPECT_EQ(form->EditDelDir->text(), "");
  form->FormDestroy();
  // Written back in a fixed order, with the usual key spelling and "\r\n" throughout, whatever the
  // file looked like when read.
  EXPECT_EQ(ReadSettingsFile(dir.Path("ops.txt")),
            "EditDir.Text=" + dir.Path("media") + "\r\nEditDelDir.Text=\r\nEditMask.Text=\r\n" +
                "EditBibl.Text= " + cyr + "=x \r\n");
}

TEST_F(MainWindowTest, AnEmptySettingsFileEmptiesEveryBox) {
  auto form = Start(new std::string());
  for (auto* box : {form->EditDir, form->EditMask, form->EditDelDir, form->EditBibl})
    EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
  EXPECT_EQ(form->RowCount(), 0);
}

TEST_F(MainWindowTest, AnUnreadableSettingsFileIsReportedAndTheDesignValuesStay) {
  // Reading /proc/self/mem at offset 0 always fails, even for root.
  std::filesystem::create_symlink("/proc/self/mem", dir.NativePath("ops.txt"));
  ModalWatcher watcher;
  // Null matters here: writing ops.txt would go through the link to its target.
  auto form = Start(nullptr);
  ASSERT_EQ(watcher.messages.size(), 1);
  EXPECT_TRUE(watcher.messages[0].contains("ops.txt")) << watcher.messages[0].toStdString();
  // Differs from a missing file, where this box gets the program's folder.
  EXPECT_EQ(form->EditDir->text(), "");
  EXPECT_EQ(form->EditMask->text(), "*.avi;*.mpg;*wmv");
  EXPECT_EQ(form->RowCount(), 0);
}

// What lies at the settings path but is no settings file is reported,
// stands for no file at all, and is still there after the run.
TEST_F(MainWindowTest, NoSettingsFileAtThePathIsReportedAndLeftAlone) {
  for (const char* target : {"/dev/zero", "big"}) {
    // Removes the link of the round before, not what it points to; in the first round there is
    // nothing to remove.
    std::filesystem::remove(dir.NativePath("ops.txt"));
    // One byte over the limit, the smallest size that is refused.
    dir.WriteFile("big", std::string(kMaxSettingsFileBytes + 1, '\n'));
    std::filesystem::create_symlink(target[0] == '/' ? target : dir.NativePath(target),
                                    dir.NativePath("ops.txt"));
    ModalWatcher watcher;
    auto form = Start(nullptr);
    ASSERT_EQ(watcher.messages.size(), 1) << target;
    EXPECT_TRUE(watcher.messages[0].contains("ops.txt")) << watcher.messages[0].toStdString();
    EXPECT_EQ(TFormMV::Text(form->EditDir), platform::ExecutableFolder()) << target;
    EXPECT_EQ(form->EditMask->text(), "*.avi;*.mpg;*wmv");
    // Destroying the form is the moment settings would be written. The path must still be a link,
    // so it was not replaced, and "big" must keep its size, so nothing was written through it.
    form.reset();
    EXPECT_TRUE(std::filesystem::is_symlink(dir.NativePath("ops.txt"))) << target;
    EXPECT_EQ(std::filesystem::file_size(dir.NativePath("big")), kMaxSettingsFileBytes + 1);
  }
}

TEST_F(MainWindowTest, ASettingsFileWithAByteOrderMarkIsReadWhole) {
  // The mark must not become part of the first key, or EditDir would not be found. The literal is
  // split after \xBF because the "E" that follows is a hex digit and would be read into the
  // escape.
  auto form =
      Start(new std::string("\xEF\xBB\xBF"
                            "EditDir.Text=" +
                            dir.Path("media") + "\r\n"));
  EXPECT_EQ(TFormMV::Text(form->EditDir), dir.Path("media"));
}

TEST_F(MainWindowTest, TheSettingsFolderIsMadeWhenMissingAndAFailedWriteIsReported) {
  auto form = std::make_unique<TFormMV>(dir.Path("config/sortelka/ops.txt"));
  form.reset();
  EXPECT_TRUE(platform::FileExists(dir.Path("config/sortelka/ops.txt")));

  // A plain file where a folder is needed makes creating the path fail.
  dir.WriteFile("file", "");
  form = std::make_unique<TFormMV>(dir.Path("file/sortelka/ops.txt"));
  // Set up after the constructor, so the one message counted is that of the failed write.
  ModalWatcher watcher;
  form.reset();
  EXPECT_EQ(watcher.messages.size(), 1);
}

// "ā" has no cp1251 form: through cp1251 the path would name "?" instead.
TEST_F(MainWindowTest, ASettingsPathThatCp1251CannotNameIsUsedAsTheKernelGivesIt) {
  dir.WriteFile("ā/ops.txt", "EditDir.Text=" + dir.Path("media") + "\r\n");
  auto form = std::make_unique<TFormMV>(dir.NativePath("ā/ops.txt"));
  EXPECT_EQ(TFormMV::Text(form->EditDir), dir.Path("media"));
  // The new form is built before the assignment destroys the old one, which then writes its own
  // ops.txt.
  form = std::make_unique<TFormMV>(dir.NativePath("ā/sortelka/ops.txt"));
  form.reset();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.NativePath("ā/sortelka/ops.txt")));
  // A name that had gone through cp1251 on its way to the disk would show up as an entry with "?"
  // in it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Root()))
    EXPECT_EQ(entry.path().string().find('?'), std::string::npos) << entry.path();

  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", "/home/ā/.config");
  EXPECT_EQ(UserConfigSettingsPath(), "/home/ā/.config/sortelka/ops.txt");
  // The environment belongs to the whole process, so later tests would see the changed folder.
  qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(MainWindowTest, FolderPickerSetsTheBoxOrLeavesItOnCancel) {
  auto form = Start(new std::string(Ops(dir.Path("media"), "*.avi")));
  {
    ModalWatcher cancel;  // rejects the dialog
    QTest::mouseClick(form->BitBtnGetDir, Qt::LeftButton);
    EXPECT_EQ(cancel.dialogs, 1);
  }
  EXPECT_EQ(TFormMV::Text(form->EditDir), dir.Path("media"));
  EXPECT_FALSE(form->FileListBusy());

  QString title;
  bool startSelected = false;
  // Runs while the click below is still waiting for the dialog, so what it sees is stored and
  // checked after the click returns.
  ModalWatcher choose([&](QDialog* d) {
    title = d->windowTitle();
    auto* tree = d->findChild<QTreeView*>("FolderTree");
    startSelected = tree->currentIndex().data().toString() == "media";
    // The file system model fills in folders lazily; asking it for a path
    // makes that folder's row at once.
    auto* names = qobject_cast<QSortFilterProxyModel*>(tree->model());
    auto* files = qobject_cast<QFileSystemModel*>(names->sourceModel());
    // The tree shows a proxy over the file system model, so an index of the latter must be mapped
    // before the tree can take it.
    tree->setCurrentIndex(names->mapFromSource(files->index(ToQt(dir.Path("other")))));
    d->accept();
  });
  QTest::mouseClick(form->BitBtnGetDir, Qt::LeftButton);
  EXPECT_EQ(title,
            " \u0412\u044B\u0431\u043E\u0440 \u043A\u0430\u0442\u0430\u043B\u043E\u0433\u0430 ");
  EXPECT_TRUE(startSelected);
  EXPECT_EQ(TFormMV::Text(form->EditDir), dir.Path("other"));
  WaitForList(*form);
  EXPECT_EQ(Rows(*form), QStringList{"/d.avi"});
}

TEST(SplitMaskList, Table) {
  struct Case {
    std::string text;
    std::vector<std::string> masks;
  } cases[] = {
      {"", {}},
      {"*.avi", {"*.avi"}},
      {"*.avi;*.mpg;", {"*.avi", "*.mpg"}},
      {";;*.avi", {"", "", "*.avi"}},
      {" *.avi ; *.mpg", {" *.avi ", " *.mpg"}},
  };
  for (const auto& c : cases) {
    // The old entry shows that the function replaces the list's contents instead of adding to
    // them. A final ";" yields no mask, while empty masks before others and spaces are kept.
    std::vector<std::string> list{"stale"};
    TFormMV::SplitMaskList(c.text, list);
    EXPECT_EQ(list, c.masks) << c.text;
  }
}

TEST(ErrorReport, AnErrorLeavingAHandlerIsShownAndTheProgramGoesOn) {
  struct Throwing : QObject {
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw std::runtime_error("broken handler");
      return QObject::event(e);
    }
  } object;
  ModalWatcher watcher;
  QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  // The box may open later than the pass that threw, so the message is waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.messages.isEmpty(); }, 5000));
  EXPECT_EQ(watcher.messages, QStringList{"broken handler"});
}

// The selected row counts from 0: 122 of 5000 reads as 123, with 5000 - 123 = 4877 left. Without a
// selection a dash stands for the number, and with no rows that part is dropped, along with the ";
// " before the count of names not shown.
TEST(ListPlace, TheLineUnderTheList) {
  struct Case {
    int selected, rows;
    qsizetype notShown;
    const char* text;
  } cases[] = {
      {122, 5000, 0, "123 из 5000, осталось 4877"},
      {4999, 5000, 0, "5000 из 5000, осталось 0"},
      {0, 1, 0, "1 из 1, осталось 0"},
      {-1, 5000, 0, "— из 5000"},
      {-1, 0, 0, ""},
      {122, 5000, 3, "123 из 5000, осталось 4877; не показано: 3"},
      {-1, 7, 2, "— из 7; не показано: 2"},
      {-1, 0, 3, "не показано: 3"},
      {999999, 1000000, 0, "1000000 из 1000000, осталось 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::Utf8FromCp1251(ListPlaceText(c.selected, c.rows, c.notShown)), c.text);
}

// The line follows every move, undo and rebuild, and counts what was left
// out for its name.
TEST_F(MainWindowTest, TheLineUnderTheListFollowsMovesUndoAndRebuilds) {
  dir.MakeDir("del");
  dir.WriteFile("media/\xC4\x81.avi", "");  // ā: no cp1251 form
  dir.MakeDir("media/\xE6\x97\xA5");        // a folder named in Japanese
  dir.WriteFile("ops.txt", "EditDir.Text=" + dir.Path("media") +
                               "\r\nEditDelDir.Text=" + dir.Path("del") +
                               "\r\nEditMask.Text=*.avi;*.mkv\r\nEditBibl.Text=/\r\n");
  // The recording graph stands in for a player, since the media files here are empty.
  TFormMV form(dir.Path("ops.txt"),
               [](TVideoWindow*, QObject* parent) { return new RecordingGraph(parent); });
  WaitForList(form);
  auto line = [&] { return form.LabelCount->text().toStdString(); };
  ModalWatcher watcher;
  EXPECT_EQ(Rows(form), (QStringList{"/a.avi", "/b.mkv"}));
  // Only the file counts as not shown; the folder is not met until subfolders are searched.
  EXPECT_EQ(line(), "— из 2; не показано: 1");
  form.SelectRow(0);
  EXPECT_EQ(line(), "1 из 2, осталось 1; не показано: 1");
  QTest::keyRelease(form.LBoxFiles, Qt::Key_Return);
  QTest::keyRelease(form.LBoxFiles, Qt::Key_Delete);
  EXPECT_EQ(Rows(form), QStringList{"/b.mkv"});
  EXPECT_EQ(line(), "1 из 1, осталось 0; не показано: 1");
  QTest::keyRelease(form.LBoxFiles, Qt::Key_Z, Qt::ControlModifier);
  // Undo puts the row back at its old place and selects it.
  EXPECT_EQ(line(), "1 из 2, осталось 1; не показано: 1");
  form.CBoxSubDir->setChecked(true);
  form.RefreshFileList();
  EXPECT_EQ(line(), "") << "emptied at once";
  WaitForList(form);
  EXPECT_EQ(line(), "— из 3; не показано: 2");  // the folder counts once
  form.EditDir->setText(ToQt(dir.Path("del")));
  WaitForList(form);
  // The undo emptied del/ again, so there are no rows, and the count of names left out starts anew
  // with the rebuild.
  EXPECT_EQ(line(), "");
  EXPECT_TRUE(watcher.messages.isEmpty());
}
