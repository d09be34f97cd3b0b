// The playback keys of the file list beside the keypad's: Left and Right
// seek, Space pauses and plays, F11 switches full screen; Esc leaves it on
// its press. They act on releases under the rules of every list key.

#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "media/VideoWindow.h"
#include "qtbase/MessageBox.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/Deadline.h"

using Calls = std::vector<std::string>;

namespace {

constexpr std::int64_t kSecond = 10'000'000;  // 100-ns counts

}  // namespace

class PlaybackKeysTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    dir.WriteFile("src/a.avi", "");
    dir.WriteFile("src/b.avi", "");
    StartOn("src");
    ASSERT_EQ(Rows().size(), 2);
  }
  void Send(QEvent::Type type, Qt::Key key, bool autoRepeat) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(form->LBoxFiles, &event);
  }
  void PreviewShown(int row) {
    form->show();
    Preview(row);
    graph->ClearCalls();
  }
};

TEST_F(PlaybackKeysTest, BeforeTheFirstPreviewTheyDoNothingToTheGraph) {
  for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Space}) Release(key);
  Release(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(graph->Calls(), Calls{});
}

TEST_F(PlaybackKeysTest, LeftAndRightSeekByATenthAndWithShiftByAFiftieth) {
  PreviewShown(0);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::int64_t to;
  } cases[] = {
      {Qt::Key_Right, Qt::NoModifier, 6 * kSecond},
      {Qt::Key_Right, Qt::ShiftModifier, 5 * kSecond + kSecond / 5},
      {Qt::Key_Left, Qt::NoModifier, 4 * kSecond},
      {Qt::Key_Left, Qt::ShiftModifier, 5 * kSecond - kSecond / 5},
  };
  for (const Case& c : cases) {
    graph->SetPosition(5 * kSecond);  // of the 10 s the stand-in's files last
    graph->ClearCalls();
    Release(c.key, c.modifiers);
    EXPECT_EQ(graph->Calls(), Calls{"SetCurrentPosition(" + std::to_string(c.to) + ")"})
        << c.key << " " << c.modifiers;
  }
  // A held key seeks once, on its last release.
  graph->ClearCalls();
  Send(QEvent::KeyPress, Qt::Key_Right, false);
  for (int i = 0; i < 4; ++i) {
    Send(QEvent::KeyRelease, Qt::Key_Right, true);
    Send(QEvent::KeyPress, Qt::Key_Right, true);
  }
  EXPECT_EQ(graph->Calls(), Calls{});
  Send(QEvent::KeyRelease, Qt::Key_Right, false);
  EXPECT_EQ(graph->Calls().size(), 1u);
}

TEST_F(PlaybackKeysTest, SpacePausesAndPlays) {
  PreviewShown(0);
  Release(Qt::Key_Space);
  EXPECT_EQ(graph->State(), GraphState::Paused);
  Release(Qt::Key_Space);
  EXPECT_EQ(graph->State(), GraphState::Playing);
  EXPECT_EQ(graph->Calls(), (Calls{"GraphPause()", "GraphPlay()"}));
  form->StopPlayback();  // stopped: Space plays on, as the Play button does
  Release(Qt::Key_Space);
  EXPECT_EQ(graph->State(), GraphState::Playing);
}

TEST_F(PlaybackKeysTest, F11SwitchesFullScreenAtOnceAndEscLeavesItOnItsPress) {
  PreviewShown(0);
  Release(Qt::Key_F11);
  EXPECT_TRUE(form->WantFullScreen);
  EXPECT_TRUE(form->VideoWindow->ShowsFullScreen());
  Release(Qt::Key_F11);
  EXPECT_FALSE(form->WantFullScreen);
  EXPECT_FALSE(form->VideoWindow->ShowsFullScreen());

  Release(Qt::Key_F11);
  QTest::keyPress(form->LBoxFiles, Qt::Key_Escape);
  EXPECT_FALSE(form->WantFullScreen);
  EXPECT_FALSE(form->VideoWindow->ShowsFullScreen());
  Release(Qt::Key_Escape);  // the release of that press does nothing
  EXPECT_FALSE(form->VideoWindow->ShowsFullScreen());
  // The next position report keeps it left: the wish went with it.
  Preview(1);
  EXPECT_FALSE(form->VideoWindow->ShowsFullScreen());
  EXPECT_EQ(graph->Calls().back(), "GraphPlay()");
}

// An Esc pressed in a message box over the full-screen video closes the
// box only (the video stepped aside for it and comes back); its release in
// the list does nothing.
TEST_F(PlaybackKeysTest, AnEscThatClosesAMessageBoxLeavesFullScreenAlone) {
  PreviewShown(0);
  Release(Qt::Key_F11);
  ASSERT_TRUE(form->VideoWindow->ShowsFullScreen());
  int boxes = 0;
  bool coveredTheBox = true;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes;
      coveredTheBox = form->VideoWindow->ShowsFullScreen();
      QTest::keyPress(box, Qt::Key_Escape);
    }
  });
  poll.start(10);
  ShowMessage(std::string("x"));
  ASSERT_EQ(boxes, 1);
  EXPECT_FALSE(coveredTheBox) << "the box opened under the full-screen video";
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->VideoWindow->ShowsFullScreen(); },
                              testsupport::Scaled(2000)));
  graph->ClearCalls();
  Release(Qt::Key_Escape);
  EXPECT_TRUE(form->VideoWindow->ShowsFullScreen());
  EXPECT_EQ(graph->Calls(), Calls{});
}
