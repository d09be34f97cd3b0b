// Checks the OpenGL video path on a real X display (run under xvfb-run
// with a window manager, see gl_check.sh): the pane draws the SMPTE bars of
// a test video on screen, in the pane and full screen.
//
//   media_gl_check <video> [--hold <ms>]   (--hold: stay on screen for a screenshot)
#include <QApplication>
#include <QGroupBox>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

#include "media/DSTrackBar.h"
#include "media/MediaSetup.h"
#include "media/MpvGraph.h"
#include "media/VideoWindow.h"
#include "tests/support/Deadline.h"

namespace {

bool IsBar(QRgb c) {  // yellow, cyan or magenta
  const bool r = qRed(c) > 150, g = qGreen(c) > 150, b = qBlue(c) > 150;
  const bool r0 = qRed(c) < 60, g0 = qGreen(c) < 60, b0 = qBlue(c) < 60;
  return (r && g && b0) || (r0 && g && b) || (r && g0 && b);
}

// The share of bar-coloured pixels in a rectangle of the screen.
double BarShare(const QRect& area) {
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  int bars = 0, all = 0;
  for (int y = area.top(); y <= area.bottom(); y += 3)
    for (int x = area.left(); x <= area.right(); x += 3, ++all)
      if (shot.valid(x, y) && IsBar(shot.pixel(x, y))) ++bars;
  return all ? double(bars) / all : 0;
}

// What the engine and the window manager do on request (show, draw, go
// full screen and back) comes well within this.
constexpr int kScreenDeadlineMs = 5000;

bool Report(const char* what, bool ok) {
  std::printf("%s: %s\n", what, ok ? "ok" : "FAILED");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  media::PrepareApplication();
  QApplication app(argc, argv);
  media::ApplicationCreated();
  if (argc < 2) return 2;
  const int hold = argc > 3 && QByteArray(argv[2]) == "--hold" ? atoi(argv[3]) : 0;

  QWidget window;
  window.setWindowTitle("Sortelka media check");
  auto* layout = new QVBoxLayout(&window);
  auto* group = new QGroupBox("GBoxWM", &window);
  auto* inner = new QVBoxLayout(group);
  inner->setContentsMargins(2, 2, 2, 2);
  auto* pane = new TVideoWindow(group);
  inner->addWidget(pane);
  auto* bar = new TDSTrackBar(&window);
  layout->addWidget(group, 1);
  layout->addWidget(bar);
  window.resize(480, 400);

  MpvGraphOptions options;
  options.audioOutput = "null";
  MpvGraph graph(pane, options);
  pane->SetFilterGraph(&graph);
  bar->SetFilterGraph(&graph);
  int clicks = 0;
  QObject::connect(pane, &TVideoWindow::clicked, [&] { ++clicks; });

  bool ok = Report("OpenGL renderer", pane->ActiveRenderer() == TVideoWindow::Renderer::OpenGL);
  window.show();  // as the main window shows the pane at start
  ok &= Report("window shown", QTest::qWaitForWindowExposed(&window, testsupport::Scaled(5000)));
  graph.SetActive(true);
  graph.GraphRenderFile(argv[1]);
  graph.GraphPlay();
  const QRect paneOnScreen(pane->mapToGlobal(QPoint(0, 0)), pane->size());
  const QRect paneTop = paneOnScreen.adjusted(0, 0, 0, -paneOnScreen.height() / 3);
  const bool drawn = QTest::qWaitFor([&] { return BarShare(paneTop) > 0.2; },
                                     testsupport::Scaled(kScreenDeadlineMs));
  std::printf("bar colours in the pane: %.0f %%\n", BarShare(paneTop) * 100);
  ok &= Report("video in the pane", drawn);
  QTest::qWait(hold);

  graph.SetCurrentPosition(0);
  pane->SetFullScreen(true);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect screenTop = screen.adjusted(0, 0, 0, -screen.height() / 3);
  const bool full =
      QTest::qWaitFor([&] { return pane->ShowsFullScreen() && BarShare(screenTop) > 0.2; },
                      testsupport::Scaled(kScreenDeadlineMs));
  std::printf("bar colours on the screen: %.0f %%\n", BarShare(screenTop) * 100);
  ok &= Report("full screen", full);
  QTest::qWait(hold);
  if (QWidget* full = QApplication::widgetAt(screen.center()))
    QTest::mouseClick(full, Qt::LeftButton);
  ok &= Report("click on the full-screen video", clicks == 1);
  pane->SetFullScreen(false);
  ok &= Report(
      "back in the pane",
      QTest::qWaitFor([&] { return !pane->ShowsFullScreen() && BarShare(paneOnScreen) > 0.1; },
                      testsupport::Scaled(kScreenDeadlineMs)));

  // An audio file hid the group; the next open builds its graph while the
  // pane is hidden and shows the group after Play.
  group->hide();
  graph.SetActive(false);
  graph.SetActive(true);
  graph.GraphRenderFile(argv[1]);
  graph.GraphPlay();
  ok &= Report("playing while the pane is hidden",
               QTest::qWaitFor([&] { return graph.CurrentPosition() > 0; },
                               testsupport::Scaled(kScreenDeadlineMs)));
  group->show();
  ok &= Report("a graph built while the pane was hidden",
               QTest::qWaitFor([&] { return BarShare(paneOnScreen) > 0.1; },
                               testsupport::Scaled(kScreenDeadlineMs)));
  graph.SetActive(false);
  return ok ? 0 : 1;
}
