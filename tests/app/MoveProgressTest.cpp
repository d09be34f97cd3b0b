// The held window of a long move: a copy onto another file system, slowed
// down at chosen chunks, shows the progress window; a rename shows nothing;
// the user's input does not reach the window while a move runs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/Main.h"
#include "app/MoveProgress.h"
#include "qtbase/MessageBox.h"
#include "qtbase/WidgetText.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingGraph.h"
#include "tests/support/TempFolder.h"

using testsupport::ReadFile;
using testsupport::TempFolder;

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// Holds the copy before the chunks that begin at `stops` until the GUI side
// lets it go on; fails the chunk at `failAt` with `error`.
class SlowCopy {
 public:
  explicit SlowCopy(std::set<std::uint64_t> stops, std::uint64_t failAt = ~0ull, int error = 0)
      : stops_(std::move(stops)), failAt_(failAt), error_(error) {}

  FileMover Mover() {
    return [this](std::string_view source, std::string_view target,
                  const platform::MoveProgress& progress) {
      return platform::MoveFileNoReplaceWithCopyFault(
          source, target, [this](std::uint64_t copied) { return Chunk(copied); }, progress);
    };
  }

  /// Where the copy is held now, if it is.
  std::optional<std::uint64_t> HeldAt() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  int Chunk(std::uint64_t copied) {
    if (stops_.count(copied)) {
      std::unique_lock lock(mutex_);
      held_ = copied;
      // Bounded, so that a window that never shows fails the test instead
      // of hanging it.
      changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
      released_ = false;
      held_.reset();
    }
    return copied == failAt_ ? error_ : 0;
  }
  const std::set<std::uint64_t> stops_;
  const std::uint64_t failAt_;
  const int error_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::uint64_t> held_;
  bool released_ = false;
};

// Stands for the main window: counts the input that reaches it.
class Owner : public QWidget {
 public:
  int inputs = 0;
  void PostKey() {
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, {}));
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Delete, {}));
  }

 protected:
  void keyPressEvent(QKeyEvent*) override { ++inputs; }
  void keyReleaseEvent(QKeyEvent*) override { ++inputs; }
};

struct Seen {
  QString title, name, amount;
  int bar = 0;
  // The bar as a screen reader has it.
  QString barName;
  int barValue = -1;
};

Seen Look(QWidget* window) {
  auto* bar = window->findChild<QProgressBar*>();
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(bar);
  return {window->windowTitle(),
          window->findChild<QLabel*>("FileName")->text(),
          window->findChild<QLabel*>("Amount")->text(),
          bar->value(),
          spoken->text(QAccessible::Name),
          spoken->valueInterface()->currentValue().toInt()};
}

// Counts the progress windows that were ever shown, however briefly.
class ShowCounter : public QObject {
 public:
  ShowCounter() { qApp->installEventFilter(this); }
  ~ShowCounter() override { qApp->removeEventFilter(this); }
  int shown = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->windowTitle() == Ru("Перенос файла"))
      ++shown;
    return false;
  }
};

bool AnyProgressWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == Ru("Перенос файла")) return true;
  return false;
}

std::string Content(std::uint64_t bytes) {
  std::string content(bytes, '\0');
  for (std::uint64_t i = 0; i < bytes; ++i) content[i] = static_cast<char>(i * 7 + i / 4093);
  return content;
}

class MoveProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat a, b;
    ASSERT_EQ(::stat(disk.path().c_str(), &a), 0);
    ASSERT_EQ(::stat(shm.path().c_str(), &b), 0);
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is not another file system here";
    content = Content(12 * kMiB);
    ASSERT_TRUE(testsupport::WriteFile(source, content));
    owner.show();
  }

  /// Runs `tick` every few milliseconds while the move runs.
  bool Move(const FileMover& mover, std::function<void()> tick) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, tick);
    poll.start(5);
    return MoveWithProgress(&owner, source, target, mover);
  }

  TempFolder disk;
  TempFolder shm{"/dev/shm"};
  const std::string source = disk / "clip.avi";
  const std::string target = shm / "clip.avi";
  std::string content;
  Owner owner;
};

TEST_F(MoveProgressTest, ASlowCopyShowsItsProgressAndHoldsTheWindowUntilItEnds) {
  SlowCopy copy({4 * kMiB, 8 * kMiB});
  std::vector<Seen> seen;
  std::set<std::uint64_t> looked;  // the stops where the window was seen
  bool keyBeforeWindow = false;
  const bool ok = Move(copy.Mover(), [&] {
    const auto held = copy.HeldAt();
    QWidget* window = QApplication::activeModalWidget();
    if (held == 4 * kMiB && !window && !keyBeforeWindow) {
      owner.PostKey();
      keyBeforeWindow = true;
    }
    if (!window || !held || looked.count(*held)) return;
    const Seen now = Look(window);
    if (now.amount != QString("%1").arg(*held / kMiB) + Ru(" из 12 МБ")) return;
    seen.push_back(now);
    looked.insert(*held);
    owner.PostKey();
    // Queued behind the keys, so they are handled while the copy is held.
    QMetaObject::invokeMethod(
        qApp, [&] { copy.Release(); }, Qt::QueuedConnection);
  });

  EXPECT_TRUE(ok);
  EXPECT_TRUE(keyBeforeWindow);
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.title, Ru("Перенос файла"));
    EXPECT_EQ(s.name, "clip.avi");
    EXPECT_EQ(s.barName, Ru("Перенос файла"));
    EXPECT_EQ(s.barValue, s.bar);
  }
  EXPECT_GT(seen[0].bar, 0);
  EXPECT_GT(seen[1].bar, seen[0].bar);
  EXPECT_FALSE(AnyProgressWindow());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(owner.inputs, 0) << "input during the move reached the window";
  EXPECT_EQ(ReadFile(target), content);
  EXPECT_FALSE(std::filesystem::exists(source));
}

TEST_F(MoveProgressTest, AFailedCopyReportsItsErrnoAndKeepsTheSource) {
  SlowCopy copy({4 * kMiB}, 4 * kMiB, ENOSPC);
  bool windowSeen = false;
  errno = 0;
  const bool ok = Move(copy.Mover(), [&] {
    if (QApplication::activeModalWidget() && copy.HeldAt()) {
      windowSeen = true;
      copy.Release();
    }
  });
  const int error = errno;

  EXPECT_FALSE(ok);
  EXPECT_EQ(error, ENOSPC);
  EXPECT_TRUE(windowSeen);
  EXPECT_FALSE(AnyProgressWindow());
  EXPECT_EQ(ReadFile(source), content);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A Delete pressed during the copy and released after it: the release must
// not act on the next file either.
TEST_F(MoveProgressTest, TheReleaseOfAPressTheHoldDroppedIsDroppedAfterwards) {
  SlowCopy copy({4 * kMiB});
  bool pressed = false;
  EXPECT_TRUE(Move(copy.Mover(), [&] {
    if (!copy.HeldAt() || pressed) return;
    QCoreApplication::postEvent(&owner, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, {}));
    pressed = true;
    QMetaObject::invokeMethod(
        qApp, [&] { copy.Release(); }, Qt::QueuedConnection);
  }));
  ASSERT_TRUE(pressed);
  QTest::keyRelease(&owner, Qt::Key_Delete);
  EXPECT_EQ(owner.inputs, 0);
  QTest::keyClick(&owner, Qt::Key_Delete);  // a new press and its release act
  EXPECT_EQ(owner.inputs, 2);
}

// An error report that comes up while the move holds the input takes its
// keys: it would otherwise wait for ever.
TEST_F(MoveProgressTest, AMessageBoxInsideTheHoldTakesItsKeys) {
  SlowCopy copy({4 * kMiB});
  bool shown = false, closedByKey = false;
  EXPECT_TRUE(Move(copy.Mover(), [&] {
    if (!copy.HeldAt() || shown) return;
    shown = true;
    QTimer::singleShot(0, qApp, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      QTest::keyClick(box, Qt::Key_Return);
      closedByKey = !box->isVisible();
    });
    // Bounded: a box that ignores its keys fails the test, not hang it.
    QTimer::singleShot(3000, qApp, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
    });
    ShowMessage(QString("a report"), QMessageBox::Critical);
    copy.Release();
  }));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(closedByKey);
  EXPECT_EQ(owner.inputs, 0);
}

TEST_F(MoveProgressTest, ARenameShowsNothing) {
  ShowCounter counter;
  const std::string renamed = disk / "renamed.avi";
  EXPECT_TRUE(MoveWithProgress(&owner, source, renamed));
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.shown, 0);
  EXPECT_EQ(ReadFile(renamed), content);

  // The move's refusals still come through, with their errno.
  ASSERT_TRUE(testsupport::WriteFile(source, "other"));
  errno = 0;
  EXPECT_FALSE(MoveWithProgress(&owner, source, renamed));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadFile(renamed), content);
  EXPECT_EQ(counter.shown, 0);
}

}  // namespace

// SIGTERM while a long move holds the window ends the run as main() ends
// it, once the move has ended: the file arrives whole, the source is gone,
// the settings are written. In a child, since quitting is for good.
TEST_F(MoveProgressTest, ATerminationSignalDuringALongMoveEndsTheRunOnceTheMoveHasEnded) {
  SlowCopy copy({4 * kMiB});
  const std::string ops = disk / "ops.txt";
  const int moved = testsupport::RunInChild([&] {
    TFormMV form(ops, [](TVideoWindow*, QObject* parent) { return new RecordingGraph(parent); });
    form.show();
    std::atomic<bool> closed{false};
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { closed = true; });
    std::thread signaller([&] {
      const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      };
      waitFor([&] { return copy.HeldAt().has_value(); });
      ::kill(::getpid(), SIGTERM);
      waitFor([&] { return closed.load(); });
      copy.Release();
    });
    bool ok = false;
    QTimer::singleShot(0, &form,
                       [&] { ok = MoveWithProgress(&form, source, target, copy.Mover()); });
    QCoreApplication::exec();
    form.FormDestroy();
    signaller.join();
    return ok && closed ? 0 : 1;
  });
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(ReadFile(target), content);
  EXPECT_FALSE(std::filesystem::exists(source));
  EXPECT_NE(ReadFile(ops).find("EditMask.Text=*.avi;*.mpg;*wmv\r\n"), std::string::npos);
}
