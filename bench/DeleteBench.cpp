// Delete in the real main window, on lists of growing length, beside the
// same Delete on a list of 100 rows in the same run: the key release goes
// through the window's key handler, and the time runs on until the event
// loop is idle, so that work the list view defers to later passes counts.
// The stand-in media graph leaves only the window's own work (the line
// under the list included, which each round checks); the files lie on a
// tmpfs.
//   delete_bench <tmpfs folder> <rounds> <rows>...  (the first size is the peer)
//
// With --accessibility it runs on the X server it is given, whose AT-SPI
// bus a screen reader has enabled, and times each Delete with the
// accessibility bridge active beside the same Delete with it off, rounds
// interleaved: the rows' items and events must not slow the list down.
//   delete_bench --accessibility <tmpfs folder> <rounds> <rows>...

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/FileListView.h"
#include "app/Main.h"
#include "bench/BenchStats.h"
#include "media/MediaSetup.h"
#include "qtbase/WidgetText.h"
#include "tests/support/RecordingGraph.h"
#include "tests/support/TempFolder.h"

namespace {

// Counts every event that the application delivers.
class EventCounter : public QObject {
 public:
  long count = 0;
  bool eventFilter(QObject*, QEvent*) override {
    ++count;
    return false;
  }
};

// Runs the event loop until two passes in a row deliver nothing: posted
// events, zero timers (the list view lays out in such passes) and paints
// all done.
void RunUntilIdle(const EventCounter& counter) {
  for (int quiet = 0; quiet < 2;) {
    const long before = counter.count;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    quiet = counter.count == before ? quiet + 1 : 0;
  }
}

void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// A window on a folder of `rows` files (links to one empty file, so a
// million cost little on the tmpfs), its list built and a file previewed.
struct Window {
  Window(const std::string& root, int rows) : rows(rows) {
    const std::string tag = std::to_string(rows);
    const std::string src = root + "/src" + tag, del = root + "/del" + tag;
    if (::mkdir(src.c_str(), 0755) != 0 || ::mkdir(del.c_str(), 0755) != 0) Fail(src);
    const std::string first = src + "/f0.avi";
    if (!testsupport::WriteFile(first, "")) Fail(first);
    for (int i = 1; i < rows; ++i) {
      const std::string name = src + "/f" + std::to_string(i) + ".avi";
      if (::link(first.c_str(), name.c_str()) != 0) Fail(name);
    }
    testsupport::WriteFile(root + "/ops" + tag + ".txt",
                           "EditDir.Text=" + src + "\r\nEditDelDir.Text=" + del +
                               "\r\nEditMask.Text=*.avi\r\nEditBibl.Text=" + del + "\r\n");
    form = std::make_unique<TFormMV>(root + "/ops" + tag + ".txt", [](TVideoWindow*, QObject* p) {
      return new RecordingGraph(p);
    });
    form->show();
    if (!QTest::qWaitFor([&] { return !form->FileListBusy(); }, 120000) ||
        form->RowCount() != rows) {
      std::fprintf(stderr, "delete bench: the list of %d rows was not built\n", rows);
      std::exit(1);
    }
    form->SelectRow(0);
    Release(Qt::Key_Return);  // the first preview: from now on Delete acts
  }

  void Release(int key) {
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(form->LBoxFiles, &release);
  }

  int rows;
  std::unique_ptr<TFormMV> form;
};

struct Position {
  const char* name;
  int (*row)(int count);
};

const Position kPositions[] = {
    {"top", [](int) { return 0; }},
    {"middle", [](int count) { return count / 2; }},
    {"end", [](int count) { return count - 1; }},
};

struct Timings {
  bench::Rounds handler, idle;
};

// QAccessible::setActive only tells observers; the bridge's own switch is
// what every accessibility event of Qt and of the list asks first.
QPlatformAccessibility* Bridge() {
  QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
  return platform ? platform->accessibility() : nullptr;
}

void SetAccessibility(bool on) {
  Bridge()->setActive(on);
  if (QAccessible::isActive() != on) {
    std::fprintf(stderr, "delete bench: accessibility did not turn %s\n", on ? "on" : "off");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool accessibility = argc > 1 && std::string(argv[1]) == "--accessibility";
  const int first = accessibility ? 2 : 1;
  if (argc < first + 3) {
    std::fprintf(stderr, "usage: %s [--accessibility] <tmpfs folder> <rounds> <rows>...\n",
                 argv[0]);
    return 2;
  }
  if (!accessibility) qputenv("QT_QPA_PLATFORM", "offscreen");
  media::PrepareApplication();
  QApplication app(argc, argv);
  media::ApplicationCreated();
  const int rounds = std::atoi(argv[first + 1]);
  std::vector<int> sizes;
  for (int i = first + 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  // The bridge asks the bus for its address and turns on when it answers.
  if (accessibility &&
      (!Bridge() || !QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))) {
    std::fprintf(stderr,
                 "delete bench: no active AT-SPI bridge (run under X, with the bus's "
                 "ScreenReaderEnabled set before the start)\n");
    return 1;
  }

  testsupport::TempFolder root(argv[first]);
  // A real Delete journals its move for Ctrl+Z: on the same tmpfs, and never
  // into the user's own journal.
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString(root.path() + "/state"));
  std::vector<std::unique_ptr<Window>> windows;
  for (int rows : sizes) windows.push_back(std::make_unique<Window>(root.path(), rows));
  EventCounter counter;
  app.installEventFilter(&counter);

  // timings[size][position]; rounds interleave sizes and positions (and
  // accessibility off and on: timings[sizes.size() + size] are those on).
  const int passes = accessibility ? 2 : 1;
  std::vector<std::vector<Timings>> timings(sizes.size() * passes, std::vector<Timings>(3));
  for (int r = 0; r < rounds; ++r) {
    for (int p = 0; p < 3; ++p) {
      for (size_t s = 0; s < windows.size() * passes; ++s) {
        Window& w = *windows[s % windows.size()];
        if (accessibility) {
          SetAccessibility(s >= windows.size());
          // The list has the focus, as when the user sorts: its focus
          // changes are announced too.
          QApplication::setActiveWindow(w.form.get());
          w.form->LBoxFiles->setFocus();
        }
        const int row = kPositions[p].row(w.form->RowCount());
        w.form->SelectRow(row);
        RunUntilIdle(counter);
        QElapsedTimer t;
        t.start();
        w.Release(Qt::Key_Delete);
        const double handler = t.nsecsElapsed() / 1e9;
        RunUntilIdle(counter);
        const double idle = t.nsecsElapsed() / 1e9;
        if (w.form->SelectedRow() != std::min(row, w.form->RowCount() - 1)) {
          std::fprintf(stderr, "delete bench: the next row was not selected\n");
          return 1;
        }
        if (FromQt(w.form->LabelCount->text()) !=
            ListPlaceText(w.form->SelectedRow(), w.form->RowCount(), 0)) {
          std::fprintf(stderr, "delete bench: the line under the list is wrong: %s\n",
                       qPrintable(w.form->LabelCount->text()));
          return 1;
        }
        timings[s][p].handler.Add(handler);
        timings[s][p].idle.Add(idle);
      }
    }
  }
  app.removeEventFilter(&counter);

  if (accessibility) {
    // The three places together: each alone is too few rounds against the
    // X server's own noise.
    for (size_t s = 0; s < sizes.size(); ++s) {
      bench::Rounds on, off;
      for (int p = 0; p < 3; ++p) {
        std::printf("  delete at the %s of %d rows, accessibility on: until idle %s (off: %s)\n",
                    kPositions[p].name, sizes[s],
                    bench::MedianAndMin(timings[sizes.size() + s][p].idle, "ms", 1e3).c_str(),
                    bench::MedianAndMin(timings[s][p].idle, "ms", 1e3).c_str());
        on.AddAll(timings[sizes.size() + s][p].idle);
        off.AddAll(timings[s][p].idle);
      }
      bench::PrintFigure("Delete -> next row selected, " + std::to_string(sizes[s]) +
                             " rows, until idle, accessibility active (top, middle, end)",
                         "the same Delete with accessibility off", on, off, "ms",
                         sizes[s] >= 1000000 ? "<= 1.10" : "-", 1e3);
    }
    windows.clear();
    return 0;
  }

  const std::string peer = "the same Delete at " + std::to_string(sizes[0]) + " rows";
  for (size_t s = 0; s < sizes.size(); ++s) {
    int worst = 0;
    for (int p = 0; p < 3; ++p) {
      std::printf("  delete at the %s of %d rows: key handler %s, until idle %s\n",
                  kPositions[p].name, sizes[s],
                  bench::MedianAndMin(timings[s][p].handler, "ms", 1e3).c_str(),
                  bench::MedianAndMin(timings[s][p].idle, "ms", 1e3).c_str());
      if (timings[s][p].idle.Median() / timings[0][p].idle.Median() >
          timings[s][worst].idle.Median() / timings[0][worst].idle.Median())
        worst = p;
    }
    if (s == 0) continue;
    const char* goal = sizes[s] >= 1000000 ? "<= 1.50" : sizes[s] >= 100000 ? "<= 1.20" : "-";
    bench::PrintFigure("Delete -> next row selected, " + std::to_string(sizes[s]) +
                           " rows, until idle, at the " + kPositions[worst].name + " (the worst)",
                       peer, timings[s][worst].idle, timings[0][worst].idle, "ms", goal, 1e3);
  }
  windows.clear();
  return 0;
}
