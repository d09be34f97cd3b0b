#include "app/Application.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <system_error>

#include "app/X11Keyboard.h"
#include "media/GraphError.h"
#include "media/MediaSetup.h"
#include "qtbase/KeyReleases.h"
#include "qtbase/ScreenFit.h"
#include "qtbase/WidgetText.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  media::ApplicationCreated();
  AskForOneReleasePerHeldKey();
  QuitOnTerminationSignals();
}

// A logout or `kill` ends the run as closing the window does, so the
// settings are written; the handler only wakes the event loop.
void TApplication::QuitOnTerminationSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
    QApplication::closeAllWindows();
    QApplication::quit();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Once per event: the widgets up the chain see the same event again.
  if (keys::Screen(*event)) return true;
  // Every window and dialog, as it is about to show.
  if (event->type() == QEvent::Show && receiver->isWidgetType() &&
      static_cast<QWidget*>(receiver)->isWindow() && !event->spontaneous())
    FitToScreen(static_cast<QWidget*>(receiver));
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowErrorReport(e);
  }
  return false;
}

void ShowErrorReport(const std::exception& error) {
  // System errors carry the platform's text in the locale's encoding (UTF-8);
  // the media graph's carry the engine's text and code.
  const auto* graphError = dynamic_cast<const GraphError*>(&error);
  const QString text =
      graphError ? ToQt(graphError->ReportText()) : QString::fromUtf8(error.what());
  ShowMessage(text, QMessageBox::Critical);
}
