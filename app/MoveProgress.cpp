// The held window of a long move: the move runs on a thread of its own while
// the GUI thread waits in a local event loop that drops the user's input.

#include "app/MoveProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/Application.h"
#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "qtbase/KeyReleases.h"
#include "qtbase/WidgetText.h"
#include "util/TextUtils.h"

namespace {

// A rename ends well within this; waiting for it without an event loop keeps
// a fast move as synchronous as a plain call.
constexpr auto kQuickWait = std::chrono::milliseconds(20);
constexpr int kShowAfterMs = 500;
// Progress comes every few MiB, far more often than a bar needs repainting.
constexpr int kRefreshMs = 50;
constexpr int kBarSteps = 1000;

struct MoveState {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;  // under `mutex`, as are the two below
  bool ok = false;
  int error = 0;
  std::vector<platform::StrandedFile> stranded;
  // The latest figures of the copy; the window reads them at its own pace.
  std::atomic<std::uint64_t> copied{0};
  std::atomic<std::uint64_t> total{0};
};

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// The window that `watched` belongs to, for widgets and their QWindows.
QObject* WindowOf(QObject* watched) {
  if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window();
  if (auto* window = qobject_cast<QWindow*>(watched)) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->windowHandle() == window) return top;
  }
  return watched;
}

// Drops the user's input to every window, and the user's attempts to close
// one. Dropped rather than deferred (as ExcludeUserInputEvents would): a
// Delete pressed twice during a long copy must not dispose of the next file,
// and its release must not either, even after the hold has ended. A modal
// box or dialog that opens during the hold (an error report) takes its
// input as usual: it would otherwise wait forever.
class InputHold : public QObject {
 public:
  InputHold() : modalBefore_(QApplication::activeModalWidget()) { qApp->installEventFilter(this); }
  ~InputHold() override { qApp->removeEventFilter(this); }

  void SetProgressWindow(QWidget* window) { progress_ = window; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (IsUserInput(event->type())) {
      if (ForModalOpenedMeanwhile(watched)) return false;
      if (event->type() == QEvent::KeyPress)
        keys::SwallowReleaseOf(static_cast<QKeyEvent*>(event)->key());
      return true;
    }
    if (event->type() == QEvent::Close && event->spontaneous() && watched->isWidgetType()) {
      event->ignore();
      return true;
    }
    return false;
  }

 private:
  bool ForModalOpenedMeanwhile(QObject* watched) const {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == modalBefore_ || modal == progress_) return false;
    return WindowOf(watched) == modal;
  }

  QPointer<QWidget> modalBefore_;
  QPointer<QWidget> progress_;
};

QString MiB(std::uint64_t bytes, bool fraction) {
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  return fraction ? QString::number(mib, 'f', 1).replace('.', ',')
                  : QString::number(static_cast<std::uint64_t>(mib));
}

// Not a QDialog: it has nothing to accept or reject, and no key of the user's
// closes it.
class ProgressWindow : public QWidget {
 public:
  ProgressWindow(QWidget* owner, const std::string& fileName, const MoveState& state)
      : QWidget(owner ? owner->window() : nullptr,
                Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
        state_(state) {
    setWindowTitle(Ru("Перенос файла"));
    setWindowModality(Qt::ApplicationModal);
    setObjectName("MoveProgress");
    auto* layout = new QVBoxLayout(this);
    name_ = new QLabel;
    name_->setObjectName("FileName");
    bar_ = new QProgressBar;
    bar_->setTextVisible(false);
    // Without its text the bar still tells a screen reader what it measures.
    bar_->setAccessibleName(windowTitle());
    amount_ = new QLabel;
    amount_->setObjectName("Amount");
    layout->addWidget(name_);
    layout->addWidget(bar_);
    layout->addWidget(amount_);
    constexpr int kWidth = 420;
    const QString name = ToQt(fileName);
    const QMargins margins = layout->contentsMargins();
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideMiddle,
                                                   kWidth - margins.left() - margins.right()));
    name_->setToolTip(name);
    amount_->setText(" ");  // keeps its line before the first figures
    setFixedSize(kWidth, sizeHint().height());
    Refresh();
    connect(&refresh_, &QTimer::timeout, this, &ProgressWindow::Refresh);
    refresh_.start(kRefreshMs);
  }

  void Refresh() {
    const std::uint64_t total = state_.total.load();
    const std::uint64_t copied = state_.copied.load();
    if (total == 0) {  // nothing copied yet, or a slow rename: no figures
      bar_->setRange(0, 0);
      amount_->clear();
      return;
    }
    bar_->setRange(0, kBarSteps);
    bar_->setValue(static_cast<int>(std::min(copied, total) * kBarSteps / total));
    const bool fraction = total < std::uint64_t{10} << 20;
    amount_->setText(MiB(copied, fraction) + Ru(" из ") + MiB(total, fraction) + Ru(" МБ"));
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (!event->spontaneous()) return QWidget::closeEvent(event);
    event->ignore();
  }

 private:
  const MoveState& state_;
  QLabel* name_;
  QProgressBar* bar_;
  QLabel* amount_;
  QTimer refresh_;
};

// Another program's file that the move had to take aside: the user must
// know where it is now.
void ReportStrandedFile(const platform::StrandedFile& file) {
  ShowErrorReport(std::runtime_error(platform::Utf8FromCp1251(file.name) +
                                     ": файл не удалось вернуть под его имя, он сохранён как " +
                                     platform::Utf8FromCp1251(file.hidden)));
}

void LogFailedMove(const std::string& source, const std::string& target, int error) {
  platform::DebugLog(
      "move", platform::Utf8FromCp1251(source + " -> " + target) + ": " + std::strerror(error));
}

}  // namespace

bool MoveWithProgress(QWidget* owner, const std::string& source, const std::string& target,
                      const FileMover& move) {
  MoveState state;
  QEventLoop loop;
  QObject relay;  // receives the end of the move on the GUI thread
  std::thread worker([&] {
    const platform::MoveProgress progress = [&](std::uint64_t copied, std::uint64_t total) {
      state.total.store(total);
      state.copied.store(copied);
    };
    const bool ok = move(source, target, progress);
    const int error = errno;
    {
      std::lock_guard lock(state.mutex);
      state.ok = ok;
      state.error = error;
      state.stranded = platform::TakeStrandedFiles();
      state.done = true;
    }
    state.ended.notify_all();
    QMetaObject::invokeMethod(
        &relay, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });

  std::unique_lock lock(state.mutex);
  if (!state.ended.wait_for(lock, kQuickWait, [&] { return state.done; })) {
    lock.unlock();
    InputHold hold;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPointer<ProgressWindow> window;  // its owner may go first
    QTimer::singleShot(kShowAfterMs - static_cast<int>(kQuickWait.count()), &relay, [&] {
      window = new ProgressWindow(owner, ExtractFileName(source), state);
      hold.SetProgressWindow(window);
      if (owner) window->move(owner->window()->geometry().center() - window->rect().center());
      window->show();
    });
    loop.exec();
    // The loop ends early only when the application quits; the move is
    // still waited for, it is not to be cut short.
    lock.lock();
    state.ended.wait(lock, [&] { return state.done; });
    if (window) {
      window->hide();
      delete window;
    }
    QApplication::restoreOverrideCursor();
  }
  const bool ok = state.ok;
  const int error = state.error;
  const auto stranded = std::move(state.stranded);
  lock.unlock();
  worker.join();
  for (const auto& file : stranded) ReportStrandedFile(file);
  if (!ok) LogFailedMove(source, target, error);
  errno = error;
  return ok;
}
