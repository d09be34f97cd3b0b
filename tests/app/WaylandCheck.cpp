// Checks the program natively on a Wayland compositor (run by
// wayland_check.sh under a headless weston): the main window comes up, the
// list fills, a video plays in the pane and full screen, an MP3 shows its
// tags, the move-and-rename and new-folder dialogs open and close, a
// message box shows, and closing the window writes the settings.
//
//   app_wayland_check <folder with a.avi and b.mp3>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/Application.h"
#include "app/DesktopIntegration.h"
#include "app/FileListView.h"
#include "app/Main.h"
#include "dialogs/CNewDir.h"
#include "dialogs/MoveRenFile.h"
#include "media/DSTrackBar.h"
#include "media/MediaSetup.h"
#include "media/VideoWindow.h"
#include "platform/CodePage.h"
#include "qtbase/MessageBox.h"
#include "tests/support/Deadline.h"

namespace {

// How long each step may take on the compositor: a window or dialog to
// show, the list to fill, the video to draw or change its size, the
// program to end after its window closed.
constexpr int kShowTimeoutMs = 5000;
constexpr int kListTimeoutMs = 10000;
constexpr int kResizeTimeoutMs = 3000;
constexpr int kExitTimeoutMs = 10000;

bool Report(const char* what, bool ok) {
  std::printf("%s: %s\n", what, ok ? "ok" : "FAILED");
  return ok;
}

// The share of pixels of the widget's own drawing that are not black.
double LitShare(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  int lit = 0, all = 0;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3, ++all)
      if (qGray(image.pixel(x, y)) > 40) ++lit;
  return all ? double(lit) / all : 0;
}

// Runs `check` on the modal window that `open` shows, then closes it with
// Esc; true when the check held and the window went away.
template <class Open, class Check>
bool OnModal(Open open, Check check) {
  bool held = false, shown = false;
  QTimer::singleShot(0, [&] {
    const bool opened = QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; },
                                        testsupport::Scaled(kShowTimeoutMs));
    QWidget* modal = QApplication::activeModalWidget();
    shown = opened && modal && QTest::qWaitForWindowExposed(modal, testsupport::Scaled(5000));
    held = shown && check(modal);
    if (modal) QTest::keyClick(modal, Qt::Key_Escape);
    if (QApplication::activeModalWidget() == modal && modal) modal->close();
  });
  open();
  return shown && held && QApplication::activeModalWidget() == nullptr;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  const std::string ops = folder + "/ops.txt";
  {
    std::ofstream out(ops, std::ios::binary);
    out << "EditDir.Text=" << folder << "/src\r\nEditDelDir.Text=" << folder
        << "/del\r\nEditMask.Text=*.avi;*.mp3\r\nEditBibl.Text=" << folder << "/lib\r\n";
  }
  media::PrepareApplication();
  TApplication app(argc, argv);
  FollowDesktopConventions(app);
  bool ok = Report("Wayland platform", QGuiApplication::platformName() == "wayland");

  auto form = std::make_unique<TFormMV>(platform::Cp1251FromUtf8(ops));
  TOKRightDlg okRightDlg;
  TFormCreateDir formCreateDir;
  form->show();
  ok &= Report("main window shown",
               QTest::qWaitForWindowExposed(form.get(), testsupport::Scaled(5000)));
  ok &= Report("window icon", !form->windowIcon().isNull());

  form->RefreshFileList();
  const bool listed =
      QTest::qWaitFor([&] { return !form->FileListBusy() && form->RowCount() == 2; },
                      testsupport::Scaled(kListTimeoutMs));
  ok &= Report("file list", listed && form->RowText(0) == "/a.avi");

  form->LBoxFiles->setFocus();
  form->SelectRow(0);
  QTest::keyRelease(form->LBoxFiles, Qt::Key_Return);
  const bool drawn = QTest::qWaitFor([&] { return LitShare(form->VideoWindow) > 0.3; },
                                     testsupport::Scaled(kShowTimeoutMs));
  std::printf("lit pixels in the pane: %.0f %%\n", LitShare(form->VideoWindow) * 100);
  ok &= Report("video in the pane", drawn);

  // A click on the video asks for full screen; the next position report
  // shows it.
  QTest::mouseClick(form->VideoWindow, Qt::LeftButton);
  ok &= Report("full screen", QTest::qWaitFor([&] { return form->VideoWindow->ShowsFullScreen(); },
                                              testsupport::Scaled(kResizeTimeoutMs)));
  form->VideoWindow->SetFullScreen(false);
  form->WantFullScreen = false;
  ok &= Report("back in the pane",
               QTest::qWaitFor([&] { return !form->VideoWindow->ShowsFullScreen(); },
                               testsupport::Scaled(kResizeTimeoutMs)));

  form->SelectRow(1);
  QTest::keyRelease(form->LBoxFiles, Qt::Key_Return);
  ok &= Report("MP3 tags shown", QTest::qWaitFor([&] { return form->MemoInf->isVisible(); },
                                                 testsupport::Scaled(kShowTimeoutMs)));

  ok &=
      Report("move-and-rename dialog",
             OnModal([&] { QTest::keyRelease(form->LBoxFiles, Qt::Key_Insert, Qt::ShiftModifier); },
                     [](QWidget* modal) { return modal->objectName() == "OKRightDlg"; }));
  ok &= Report("message box",
               OnModal([] { ShowMessage(std::string("x"), QMessageBox::Warning); },
                       [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal); }));
  ok &=
      Report("new-folder dialog", OnModal([&] { formCreateDir.exec(); },
                                          [&](QWidget* modal) { return modal == &formCreateDir; }));

  QTimer::singleShot(0, [&] { form->close(); });
  QTimer::singleShot(kExitTimeoutMs, [] { QApplication::exit(3); });
  const int status = app.exec();
  form->FormDestroy();
  ok &= Report("closed", status == 0 && !form->isVisible());
  ok &= Report("settings written",
               ReadAll(ops).find("EditMask.Text=*.avi;*.mp3\r\n") != std::string::npos);
  form.reset();
  return ok ? 0 : 1;
}
