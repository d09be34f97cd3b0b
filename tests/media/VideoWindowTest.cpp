// The video pane: the software render path with the real engine, and the
// full-screen rule, the click and the keys with the recording stand-in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "media/MpvGraph.h"
#include "media/VideoWindow.h"
#include "tests/media/MediaFiles.h"
#include "tests/support/Deadline.h"
#include "tests/support/RecordingGraph.h"

namespace {

// The pane shows a frame, or black again, well within this.
constexpr int kDrawDeadlineMs = 3000;
// That nothing is drawn once the graph is gone is watched this long.
constexpr int kNothingDrawnWatchMs = 50;

// The colours of the SMPTE bars' top row that a grab must show.
struct Hue {
  const char* name;
  bool (*match)(QRgb);
};
const Hue kBarColours[] = {
    {"yellow", [](QRgb c) { return qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) < 60; }},
    {"cyan", [](QRgb c) { return qRed(c) < 60 && qGreen(c) > 150 && qBlue(c) > 150; }},
    {"magenta", [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 60 && qBlue(c) > 150; }},
};

bool Shows(const QImage& image, const Hue& hue) {
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (hue.match(image.pixel(x, y))) return true;
  return false;
}

TEST(VideoWindow, SoftwareRendererDrawsTheVideo) {
  const MediaFiles& files = MediaFiles::Get();
  if (files.video.empty()) GTEST_SKIP() << "ffmpeg could not make the test media";
  TVideoWindow pane(nullptr, TVideoWindow::Renderer::Software);
  ASSERT_EQ(pane.ActiveRenderer(), TVideoWindow::Renderer::Software);
  pane.resize(320, 240);
  pane.show();
  MpvGraphOptions options;
  options.audioOutput = "null";
  MpvGraph graph(&pane, options);
  pane.SetFilterGraph(&graph);

  QImage before = pane.grab().toImage();
  EXPECT_EQ(before.pixel(160, 120), qRgb(0, 0, 0));  // a black pane
  EXPECT_EQ(pane.FramesDrawn(), 0);
  graph.SetActive(true);
  graph.GraphRenderFile(files.video);
  graph.GraphPlay();
  QImage frame;
  const bool coloured = QTest::qWaitFor(
      [&] {
        frame = pane.grab().toImage();
        for (const Hue& h : kBarColours)
          if (!Shows(frame, h)) return false;
        return true;
      },
      testsupport::Scaled(kDrawDeadlineMs));
  EXPECT_TRUE(coloured);
  for (const Hue& h : kBarColours) EXPECT_TRUE(Shows(frame, h)) << h.name;
  EXPECT_GT(pane.FramesDrawn(), 0);
  graph.SetActive(false);
  const long drawn = pane.FramesDrawn();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return pane.grab().toImage().pixel(160, 120) == qRgb(0, 0, 0); },
                      testsupport::Scaled(kDrawDeadlineMs)))
      << "not black again";
  EXPECT_FALSE(QTest::qWaitFor([&] { return pane.FramesDrawn() != drawn; },
                               testsupport::Scaled(kNothingDrawnWatchMs)))
      << "drawn without a graph";
}

// Between two files of one core: the file is closed at once, the pane
// stays black and counts no frame, and the next file's frames are drawn.
TEST(VideoWindow, BetweenFilesTheFileIsClosedAndNothingIsDrawn) {
  const MediaFiles& files = MediaFiles::Get();
  if (files.video.empty()) GTEST_SKIP() << "ffmpeg could not make the test media";
  TVideoWindow pane(nullptr, TVideoWindow::Renderer::Software);
  pane.resize(320, 240);
  pane.show();
  MpvGraphOptions options;
  options.audioOutput = "null";
  MpvGraph graph(&pane, options);
  pane.SetFilterGraph(&graph);
  graph.SetActive(true);
  for (const char* round : {"the first file", "the next file"}) {
    SCOPED_TRACE(round);
    const long before = pane.FramesDrawn();
    graph.GraphRenderFile(files.video);
    graph.GraphPlay();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shows(pane.grab().toImage(), kBarColours[0]); },
                                testsupport::Scaled(kDrawDeadlineMs)))
        << "no frame drawn";
    EXPECT_GT(pane.FramesDrawn(), before);
    graph.GraphClear();
    EXPECT_EQ(OpenDescriptorsOf(files.video), 0) << "held open after the clear";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return pane.grab().toImage().pixel(160, 120) == qRgb(0, 0, 0); },
                        testsupport::Scaled(kDrawDeadlineMs)))
        << "not black between files";
    const long drawn = pane.FramesDrawn();
    EXPECT_FALSE(QTest::qWaitFor([&] { return pane.FramesDrawn() != drawn; },
                                 testsupport::Scaled(kNothingDrawnWatchMs)))
        << "drawn between files";
  }
  EXPECT_EQ(MpvGraphSeams::EnginesCreated(graph), 1);
}

// A modal window never opens under the full-screen video: the video steps
// aside while it is up, and comes back after it if it still plays; a video
// that has gone meanwhile stays in the pane.
TEST(VideoWindow, AModalWindowOpensOverTheFullScreenVideo) {
  QWidget window;
  auto* pane = new TVideoWindow(&window);
  window.resize(320, 240);
  window.show();
  RecordingGraph graph;
  pane->SetFilterGraph(&graph);
  pane->SetFullScreen(true);
  for (const bool videoStays : {true, false}) {
    SCOPED_TRACE(videoStays ? "the video plays on" : "the video has gone");
    graph.SetActive(true);
    graph.SetVideoOnRender(true);
    graph.GraphRenderFile("/m/film.avi");
    graph.GraphPlay();
    ASSERT_TRUE(pane->ShowsFullScreen());
    QDialog dialog(&window);
    bool covered = true;
    QTimer::singleShot(0, &dialog, [&] {
      covered = pane->ShowsFullScreen();
      if (!videoStays) graph.SetActive(false);
      dialog.reject();
    });
    dialog.exec();
    EXPECT_FALSE(covered) << "the dialog opened under the full-screen video";
    EXPECT_EQ(QTest::qWaitFor([&] { return pane->ShowsFullScreen(); },
                              testsupport::Scaled(kNothingDrawnWatchMs * 4)),
              videoStays);
  }
}

class PaneTest : public testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    edit = new QLineEdit(&window);
    pane = new TVideoWindow(&window);
    layout->addWidget(edit);
    layout->addWidget(pane);
    window.resize(320, 280);
    window.show();
    edit->setFocus();
    pane->SetFilterGraph(&graph);
  }
  void OpenAndPlay(bool video) {
    graph.SetActive(false);
    graph.SetActive(true);
    graph.SetVideoOnRender(video);
    graph.GraphRenderFile(video ? "/m/film.avi" : "/m/song.mp3");
    graph.GraphPlay();
  }
  QWidget* FullScreenWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &window && w->isVisible()) return w;
    return nullptr;
  }
  QWidget window;
  QLineEdit* edit = nullptr;
  TVideoWindow* pane = nullptr;
  RecordingGraph graph;
};

TEST_F(PaneTest, FullScreenIsStoredAndAppliedWhenVideoPlaybackStarts) {
  pane->SetFullScreen(true);  // no graph: stored only
  EXPECT_TRUE(pane->FullScreen());
  EXPECT_FALSE(pane->ShowsFullScreen());
  graph.SetActive(true);
  graph.GraphRenderFile("/m/film.avi");
  EXPECT_FALSE(pane->ShowsFullScreen());  // loaded, not playing yet
  graph.GraphPlay();
  EXPECT_TRUE(pane->ShowsFullScreen());
  ASSERT_NE(FullScreenWindow(), nullptr);

  pane->SetFullScreen(false);  // applied at once while a video is there
  EXPECT_FALSE(pane->ShowsFullScreen());
  EXPECT_EQ(FullScreenWindow(), nullptr);
  graph.GraphPause();
  pane->SetFullScreen(true);
  EXPECT_TRUE(pane->ShowsFullScreen());

  graph.GraphClear();  // the video goes: back into the pane, the wish stays
  EXPECT_FALSE(pane->ShowsFullScreen());
  EXPECT_TRUE(pane->FullScreen());
  OpenAndPlay(true);  // carried over to the next video
  EXPECT_TRUE(pane->ShowsFullScreen());
  OpenAndPlay(false);  // no video: nothing to show full screen
  EXPECT_FALSE(pane->ShowsFullScreen());
  EXPECT_TRUE(pane->FullScreen());
}

TEST_F(PaneTest, ClicksEmitClickedAndKeysReachTheWindow) {
  QSignalSpy clicks(pane, &TVideoWindow::clicked);
  QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(clicks.count(), 1);
  QTest::mouseClick(pane, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(pane->focusPolicy(), Qt::NoFocus);
  // A double click is press, release, double click, release: one click.
  QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(clicks.count(), 2);

  pane->SetFullScreen(true);
  OpenAndPlay(true);
  QWidget* full = FullScreenWindow();
  ASSERT_NE(full, nullptr);
  QTest::mouseClick(full, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  QTest::mouseDClick(full, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  EXPECT_EQ(clicks.count(), 3);
  QTest::keyClick(full, Qt::Key_A);  // typed over the full-screen video
  EXPECT_EQ(edit->text(), "a");
}

TEST_F(PaneTest, ThePointerHidesOverTheFullScreenVideoWhenStill) {
  pane->SetFullScreen(true);
  OpenAndPlay(true);
  QWidget* full = FullScreenWindow();
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->cursor().shape(), Qt::ArrowCursor);
  const auto hidden = [&] { return full->cursor().shape() == Qt::BlankCursor; };
  EXPECT_TRUE(QTest::qWaitFor(hidden, testsupport::Scaled(TVideoWindow::kPointerHideMs + 2000)));
  // QTest moves the pointer through the platform, which offscreen does not.
  const QPoint at(40, 40);
  QMouseEvent move(QEvent::MouseMove, at, full->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(full, &move);
  EXPECT_EQ(full->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(QTest::qWaitFor(hidden, testsupport::Scaled(TVideoWindow::kPointerHideMs + 2000)));
  pane->SetFullScreen(false);
  EXPECT_EQ(full->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PaneTest, EscPressedOverTheFullScreenVideoAsksToLeaveIt) {
  QSignalSpy escapes(pane, &TVideoWindow::escapePressed);
  QTest::keyClick(edit, Qt::Key_Escape);  // not full screen: an ordinary key
  EXPECT_EQ(escapes.count(), 0);
  pane->SetFullScreen(true);
  OpenAndPlay(true);
  QTest::keyPress(edit, Qt::Key_Escape);
  EXPECT_EQ(escapes.count(), 1);
  QTest::keyClick(edit, Qt::Key_B);  // other keys go on as before
  EXPECT_EQ(edit->text(), "b");
}

}  // namespace
