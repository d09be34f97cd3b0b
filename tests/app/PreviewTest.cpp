/*
 * Drives the main window by clicks, key releases and direct calls, then checks what a preview does
 * to the playback graph, the volume slider, the video pane and the tag memo. The graph records the
 * calls it gets, in order, so many tests compare that list and empty it with ClearCalls() before
 * the step under test. State carries over within a test: the first open, a stop or a failed open
 * changes what the next open or button press does. Tag parsing is checked on small MP3 files built
 * in memory as bytes.
 */
#include <QAccessible>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include "media/DSTrackBar.h"
#include "media/FilterGraph.h"
#include "media/VideoWindow.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/Deadline.h"
#include "tests/support/ModalWatcher.h"

using Calls = std::vector<std::string>;

namespace {

// An MP3 made of an ID3v2.3 tag with a title and a comment only, and an
// ID3v1 tag behind the (absent) audio.
std::string Mp3WithTags(const std::string& v2Title, const std::string& v1Title) {
  // A frame is a four-letter id, a four-byte big-endian size, two zero flag bytes and the body.
  // The upper two size bytes are fixed at 0, so a body must stay below 65536 bytes.
  auto frame = [](const std::string& id, const std::string& body) {
    const size_t n = body.size();
    return id + std::string{0, 0, static_cast<char>(n >> 8), static_cast<char>(n)} +
           std::string(2, '\0') + body;
  };
  std::string frames;
  // The leading zero byte marks the text as Latin-1. An empty title leaves the whole frame out,
  // which is what brings on the fallback to ID3v1.
  if (!v2Title.empty()) frames += frame("TIT2", std::string(1, '\0') + v2Title);
  // The body is the encoding byte, the language "eng", a zero that ends an empty description, then
  // the text. The explicit length 9 is needed because a plain C string would end at the first
  // zero.
  frames += frame("COMM", std::string("\0eng\0note", 9));
  frames += frame("TCON", std::string("\0(17)", 5));
  const size_t n = frames.size();
  // Unlike the frame sizes, the tag size holds 7 bits per byte. With the title "Song" the frames
  // take 15 + 19 + 15 = 49 bytes, written as 0, 49; two such bytes reach up to 16383.
  std::string tag =
      "ID3" + std::string{3, 0, 0, 0, 0, static_cast<char>(n >> 7), static_cast<char>(n & 0x7F)} +
      frames;
  std::string v1 = "TAG" + v1Title;
  // An ID3v1 tag is exactly 128 bytes at the very end of the file: 127 here, zero-padded, plus the
  // genre byte, where 17 is Rock.
  v1.resize(127, '\0');
  v1[127 - 1] = 0;
  v1 += static_cast<char>(17);
  return tag + std::string(64, '\xFF') + v1;
}

}  // namespace

class PreviewTest : public MainWindowFixture {
 protected:
  // The tests address rows by number, so the order is asserted here: 0 is the video, 1 and 2 are
  // audio. Empty files are enough because the graph does not decode them.
  void SetUp() override {
    dir.WriteFile("src/a.avi", "");
    dir.WriteFile("src/b.mp3", "");
    dir.WriteFile("src/c.MP3", "");
    StartOn("src");
    ASSERT_EQ(Rows(), (QStringList{"/a.avi", "/b.mp3", "/c.MP3"}));
  }
};

TEST_F(PreviewTest, FirstOpenCutsTheVolumeToASixthAndLaterOnesKeepIt) {
  Preview(0);
  const std::string a = dir.Path("src/a.avi");
  // 1666 is 10000 / 6 in whole numbers. The volume is cut before rendering and sent again after
  // it, ahead of play. With nothing loaded yet there is no GraphStop(), unlike in the second open
  // below.
  EXPECT_EQ(graph->Calls(),
            (Calls{"GraphSetVolume(1666)", "SetActive(false)", "SetActive(true)",
                   "GraphRenderFile(" + a + ")", "GraphSetVolume(1666)", "GraphPlay()"}));
  EXPECT_EQ(form->SoundLevel->value(), 1666);
  EXPECT_TRUE(form->GBoxWM->isVisibleTo(form.get()));
  EXPECT_FALSE(form->MemoInf->isVisibleTo(form.get()));

  graph->ClearCalls();
  Preview(1);
  EXPECT_EQ(graph->Calls(),
            (Calls{"GraphStop()", "SetActive(false)", "SetActive(true)",
                   "GraphRenderFile(" + dir.Path("src/b.mp3") + ")", "GraphPlay()"}));
  EXPECT_EQ(graph->GraphVolume(), 1666);
  EXPECT_TRUE(form->MemoInf->isVisibleTo(form.get()));
  EXPECT_FALSE(form->GBoxWM->isVisibleTo(form.get()));

  Preview(0);
  EXPECT_FALSE(form->MemoInf->isVisibleTo(form.get()));
  Preview(2);  // an upper-case .MP3 is audio too: its tags, no black pane
  EXPECT_TRUE(form->MemoInf->isVisibleTo(form.get()));
  EXPECT_FALSE(form->GBoxWM->isVisibleTo(form.get()));
}

TEST_F(PreviewTest, VolumeSetBeforeTheFirstOpenIsDividedToo) {
  struct Case {
    int bar, expected;
  } cases[] = {{5, 0}, {9000, 1500}};
  for (const auto& c : cases) {
    // The division belongs to the first open of a window, so each case needs a new one. 5 / 6
    // drops to 0 and 9000 / 6 gives 1500.
    form.reset();
    StartOn("src");
    form->SoundLevel->setValue(c.bar);
    EXPECT_EQ(graph->Calls(), (Calls{"GraphSetVolume(" + std::to_string(c.bar) + ")"}));
    Preview(0);
    EXPECT_EQ(graph->GraphVolume(), c.expected);
    EXPECT_EQ(form->SoundLevel->value(), c.expected);
  }
}

TEST_F(PreviewTest, AFileThatCannotBePlayedIsReportedAndTheNextOpenWorks) {
  // The code is shown as 32-bit two's complement in hex, so -17 becomes FFFFFFEF. The failure is
  // armed for one call and has to be armed again for the next open.
  graph->FailOn("GraphRenderFile", GraphError("unrecognized file format", -17), 1);
  ModalWatcher watcher;
  Preview(1);
  ASSERT_EQ(watcher.messages, QStringList{"unrecognized file format ($FFFFFFEF)."});
  // The first open of a run hides nothing; the memo has the new lines.
  EXPECT_TRUE(form->GBoxWM->isVisibleTo(form.get()));
  EXPECT_FALSE(form->MemoInf->isVisibleTo(form.get()));
  // The tags are read even though rendering fails, so the hidden memo already holds the new text.
  EXPECT_TRUE(form->MemoInf->toPlainText().startsWith("Title- "));
  EXPECT_FALSE(form->RefocusPending);
  EXPECT_EQ(graph->GraphVolume(), 1666);
  EXPECT_EQ(form->SoundLevel->value(), 1000);  // not set yet

  graph->FailOn("GraphRenderFile", GraphError("loading failed", -13), 1);
  Preview(0);
  EXPECT_EQ(watcher.messages.size(), 2);
  EXPECT_FALSE(form->GBoxWM->isVisibleTo(form.get()));  // stopped: both hidden
  EXPECT_FALSE(form->MemoInf->isVisibleTo(form.get()));

  graph->ClearCalls();
  Preview(0);
  EXPECT_EQ(watcher.messages.size(), 2);
  EXPECT_EQ(graph->Calls().back(), "GraphPlay()");
  // The failed first open has already used up the division; a second one would give 1666 / 6 =
  // 277. The slider catches up only now, on the first open that succeeds.
  EXPECT_EQ(graph->GraphVolume(), 1666);  // divided once only
  EXPECT_EQ(form->SoundLevel->value(), 1666);
  EXPECT_TRUE(form->RefocusPending);
}

TEST_F(PreviewTest, PlayPauseAndStopFollowTheStates) {
  QTest::mouseClick(form->BitBtnStop, Qt::LeftButton);  // no graph: hides both panes
  EXPECT_FALSE(form->GBoxWM->isVisibleTo(form.get()));
  QTest::mouseClick(form->BitBtnPause, Qt::LeftButton);
  QTest::mouseClick(form->BitBtnPlay, Qt::LeftButton);  // no row selected
  EXPECT_EQ(graph->Calls(), (Calls{"GraphStop()", "GraphPause()"}));

  Select(0);
  QTest::mouseClick(form->BitBtnPlay, Qt::LeftButton);  // opens the selected row
  EXPECT_EQ(graph->LoadedFile(), dir.Path("src/a.avi"));
  QTest::mouseClick(form->BitBtnStop, Qt::LeftButton);
  EXPECT_EQ(graph->State(), GraphState::Stopped);
  // Another row is selected so that resuming can be told from opening: after a stop, Play
  // continues the loaded file and ignores the selection. The panes hidden by Stop stay hidden.
  Select(1);
  graph->ClearCalls();
  QTest::mouseClick(form->BitBtnPlay, Qt::LeftButton);  // resumes the loaded file
  EXPECT_EQ(graph->Calls(), Calls{"GraphPlay()"});
  EXPECT_EQ(graph->LoadedFile(), dir.Path("src/a.avi"));
  EXPECT_FALSE(form->GBoxWM->isVisibleTo(form.get()));
  EXPECT_FALSE(form->MemoInf->isVisibleTo(form.get()));
}

TEST_F(PreviewTest, SeekKeysMoveByAFractionWithClamps) {
  Release(Qt::Key_Plus, Qt::KeypadModifier);  // no graph yet: nothing
  EXPECT_TRUE(graph->Calls().empty());
  Preview(0);
  // The step is a tenth of the duration, or a fiftieth with Shift: for 1000 that is 100 or 20. The
  // result is held between 1 and the duration, so 50 - 100 gives 1 and 950 + 100 gives 1000. With
  // a duration of 0 the upper bound wins and the result is 0.
  struct Case {
    int64_t duration, position;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int64_t expected;
  } cases[] = {
      {1000, 500, Qt::Key_Plus, Qt::KeypadModifier, 600},
      {1000, 500, Qt::Key_Plus, Qt::KeypadModifier | Qt::ShiftModifier, 520},
      {1000, 950, Qt::Key_Plus, Qt::KeypadModifier, 1000},
      {1000, 500, Qt::Key_Minus, Qt::KeypadModifier, 400},
      {1000, 500, Qt::Key_Minus, Qt::KeypadModifier | Qt::ShiftModifier, 480},
      {1000, 50, Qt::Key_Minus, Qt::KeypadModifier, 1},
      {0, 500, Qt::Key_Plus, Qt::KeypadModifier, 0},
  };
  for (const auto& c : cases) {
    graph->SetDuration(c.duration);
    graph->SetPosition(c.position);
    graph->ClearCalls();
    Release(c.key, c.mods);
    EXPECT_EQ(graph->Calls(), Calls{"SetCurrentPosition(" + std::to_string(c.expected) + ")"})
        << c.position << " of " << c.duration;
  }
  graph->ClearCalls();
  Release(Qt::Key_Plus);  // the main keyboard's plus does nothing
  Release(Qt::Key_Shift, Qt::ShiftModifier);
  Release(Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(graph->Calls().empty());
}

TEST_F(PreviewTest, PositionReportWritesTheStatusAndAppliesFullScreen) {
  Preview(0);
  form->VideoWindow->clicked();
  EXPECT_TRUE(form->WantFullScreen);
  EXPECT_FALSE(form->VideoWindow->FullScreen());  // only at the next report
  // Both arguments are milliseconds: 83456 is 1 minute 23 seconds with the rest dropped, and 25
  // hours show as 01:00:00.
  form->DSTrackBar->Timer(83456, 25 * 3600000u);  // wraps at 24 hours
  EXPECT_EQ(form->statusBar()->currentMessage(), "Position: 00:01:23 Duration: 01:00:00");
  // A screen reader on the position bar says the same.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form->DSTrackBar)->text(QAccessible::Description),
            "Position: 00:01:23 Duration: 01:00:00");
  EXPECT_TRUE(form->VideoWindow->FullScreen());
  // Two clicks between reports turn the wish off and on again, so the next report finds it set and
  // full screen stays.
  form->VideoWindow->clicked();
  form->VideoWindow->clicked();
  form->DSTrackBar->Timer(0, 0);
  EXPECT_TRUE(form->VideoWindow->FullScreen());
  form->VideoWindow->SetFullScreen(false);
}

TEST_F(PreviewTest, RefocusComesOnceAfterTheLastOpenAndNotOverADialog) {
  EXPECT_TRUE(form->Timer->isActive());
  Preview(0);
  EXPECT_TRUE(form->RefocusPending);
  form->EditMask->setFocus();
  // Emitting the timer's signal by name runs the handler at once, without waiting for the
  // interval.
  QMetaObject::invokeMethod(form->Timer, "timeout");
  EXPECT_FALSE(form->RefocusPending);
  EXPECT_FALSE(form->Timer->isActive());

  Preview(0);
  bool pendingWhileModal = true;
  QDialog dialog(form.get());
  // The zero timer fires inside the event loop of exec(), so the tick arrives while the dialog is
  // up. The flag starts as true, so the check also fails if the lambda never runs.
  QTimer::singleShot(0, &dialog, [&] {
    QMetaObject::invokeMethod(form->Timer, "timeout");
    pendingWhileModal = form->RefocusPending;
    dialog.reject();
  });
  dialog.exec();
  EXPECT_FALSE(pendingWhileModal);  // consumed all the same
  EXPECT_FALSE(form->Timer->isActive());
}

// A double click opens the selected row wherever it lands in the list; a
// click on the empty part below the rows keeps the selection.
TEST_F(PreviewTest, DoubleClickAnywhereOpensTheSelectedRow) {
  form->resize(694, 440);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), testsupport::Scaled(5000)));
  QAbstractItemView* list = form->LBoxFiles;
  QWidget* view = list->viewport();
  const auto rowCenter = [list](int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
  };
  const QPoint below(10, view->height() - 5);
  // The checks below rely on this point lying under the last row, which the window height has to
  // allow.
  ASSERT_FALSE(list->indexAt(below).isValid());

  QTest::mouseClick(view, Qt::LeftButton, {}, rowCenter(2));
  QTest::mouseClick(view, Qt::LeftButton, {}, below);
  EXPECT_EQ(form->SelectedRow(), 2);
  // A person's double click: a click, then the second press.
  QTest::mouseClick(view, Qt::LeftButton, {}, below);
  QTest::mouseDClick(view, Qt::LeftButton, {}, below);
  EXPECT_EQ(graph->LoadedFile(), dir.Path("src/c.MP3"));

  Select(0);
  graph->ClearCalls();
  QTest::mouseClick(view, Qt::LeftButton, {}, rowCenter(0));
  QTest::mouseDClick(view, Qt::LeftButton, {}, rowCenter(0));
  EXPECT_EQ(graph->LoadedFile(), TFormMV::Text(form->EditDir) + form->RowText(0));
  // The click and the double click together must start playback once, not twice.
  EXPECT_EQ(std::count(graph->Calls().begin(), graph->Calls().end(), "GraphPlay()"), 1);

  form->LBoxFiles->clearSelection();
  graph->ClearCalls();
  QTest::mouseClick(view, Qt::LeftButton, {}, below);
  QTest::mouseDClick(view, Qt::LeftButton, {}, below);  // no row: nothing
  EXPECT_TRUE(graph->Calls().empty());
}

TEST_F(PreviewTest, TagSummaryFallsBackToId3v1) {
  // The fallback replaces the whole summary, not just the title: in the second case the ID3v2
  // comment "note" is gone too. Genre reads Rock both times because both tags carry 17.
  struct Case {
    std::string v2Title, v1Title;
    QString memo;
  } cases[] = {
      {"Song", "Old", "Title- Song\nArtist- \nAlbum- \nYear- \nComment- note\nGenre- Rock"},
      {"", "Old", "Title- Old\nArtist- \nAlbum- \nYear- \nComment- \nGenre- Rock"},
  };
  for (const auto& c : cases) {
    dir.WriteFile("src/b.mp3", Mp3WithTags(c.v2Title, c.v1Title));
    form->ReadTags(dir.Path("src/b.mp3"));
    EXPECT_EQ(form->MemoInf->toPlainText(), c.memo);
  }
  // A file that cannot be read clears the fields instead of keeping those of the file before.
  form->ReadTags(dir.Path("src/missing.mp3"));
  EXPECT_EQ(form->MemoInf->toPlainText(), "Title- \nArtist- \nAlbum- \nYear- \nComment- \nGenre- ");
}
