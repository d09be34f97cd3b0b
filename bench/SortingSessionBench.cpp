// A sorting session in the real main window with the libmpv graph: rows of
// 720p and 1080p H.264 clips, MP3 and JPEG, each step "Delete, then Enter
// on the row that took its place", the user looking at each file for a
// while. Timed from the Enter release to the first frame drawn in the pane,
// for the H.264 rows; the Delete on its own line. The window runs once
// with the next file opened ahead and once with one engine only. The peers
// in the same run are libmpv clients with the graph's engine options on
// the same clips: one opening each clip in a new core, one keeping its one
// core (`loadfile replace`).
//
//   sorting_session_bench <clips folder> <work folder> <rows> <look ms>
// The clips folder holds v720.mp4, v1080.mp4, tone.mp3 and still.jpg.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/FileListView.h"
#include "app/Main.h"
#include "bench/BenchStats.h"
#include "bench/MpvPeer.h"
#include "media/MediaSetup.h"
#include "media/MpvGraph.h"
#include "media/VideoWindow.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The rows repeat this order: mostly video, as a folder of clips is.
const char* const kPattern[] = {"v720.mp4", "v1080.mp4", "v720.mp4",
                                "tone.mp3", "v1080.mp4", "still.jpg"};

bool TimedRow(const std::string& clip) {
  return clip.rfind(".mp4") != std::string::npos;
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "sorting session bench: %s\n", what.c_str());
  std::exit(1);
}

struct Session {
  bench::Rounds enter, del;
  QSize pane;
};

// Notes when the pane's first new frame reaches the screen: the paint
// event after it was drawn, which may come inside the Enter handler.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(const TVideoWindow& pane) : pane_(pane) { qApp->installEventFilter(this); }
  ~FirstPaint() override { qApp->removeEventFilter(this); }
  void Arm() {
    drawn_ = pane_.FramesDrawn();
    at_.reset();
  }
  const std::optional<Clock::time_point>& At() const { return at_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (!at_ && event->type() == QEvent::Paint && pane_.FramesDrawn() > drawn_) at_ = Clock::now();
    return false;
  }

 private:
  const TVideoWindow& pane_;
  long drawn_ = 0;
  std::optional<Clock::time_point> at_;
};

void Release(TFormMV& form, int key) {
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(form.LBoxFiles, &release);
}

// The window on its own copy of the rows, previewing the first one, then
// sorting each into the trash.
Session RunWindow(const std::string& clips, const fs::path& work, const char* name,
                  const std::vector<std::string>& rows, double look, bool openAhead) {
  const fs::path src = work / name, del = work / (std::string(name) + "-del");
  fs::create_directories(src);
  fs::create_directories(del);
  for (size_t i = 0; i < rows.size(); ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "%04zu-%s", i, rows[i].c_str());
    fs::copy_file(clips + "/" + rows[i], src / file);
  }
  const fs::path ops = work / (std::string(name) + "-ops.txt");
  std::ofstream(ops) << "EditDir.Text=" << src.string() << "\r\nEditDelDir.Text=" << del.string()
                     << "\r\nEditMask.Text=*.*\r\nEditBibl.Text=" << del.string() << "\r\n";
  MpvGraph* graph = nullptr;
  TFormMV form(ops.string(), [&](TVideoWindow* pane, QObject* parent) {
    MpvGraphOptions options;
    options.audioOutput = "null";
    options.openAhead = openAhead;
    graph = new MpvGraph(pane, options, parent);
    return graph;
  });
  form.show();
  form.RefreshFileList();
  if (!QTest::qWaitFor([&] { return form.RowCount() == int(rows.size()); }, 6000))
    Fail("the list was not built: " + std::to_string(form.RowCount()) + " rows in " +
         TFormMV::Text(form.EditDir) + " mask " + TFormMV::Text(form.EditMask));
  Session session;
  session.pane = form.VideoWindow->size();
  FirstPaint painted(*form.VideoWindow);
  form.SelectRow(0);
  Release(form, Qt::Key_Return);
  for (size_t i = 1; i < rows.size(); ++i) {
    QTest::qWait(int(look * 1000));
    auto start = Clock::now();
    Release(form, Qt::Key_Delete);
    session.del.Add(Since(start));
    if (form.RowCount() != int(rows.size() - i)) Fail("a Delete moved nothing");
    painted.Arm();
    start = Clock::now();
    Release(form, Qt::Key_Return);
    if (!TimedRow(rows[i])) continue;
    if (!QTest::qWaitFor([&] { return painted.At().has_value(); }, 10000))
      Fail("no frame of " + rows[i]);
    session.enter.Add(std::chrono::duration<double>(*painted.At() - start).count());
  }
  QTest::qWait(int(look * 1000));
  return session;
}

// A peer over the same clips in the same order, looking as long.
enum class PeerOpen { Cold, Kept, AfterStop };

bench::Rounds RunPeer(const std::string& clips, const std::vector<std::string>& rows, QSize pane,
                      double look, PeerOpen how) {
  bench::MpvPeer peer(pane);
  bench::Rounds opened;
  for (const std::string& row : rows) {
    const std::string path = clips + "/" + row;
    if (!TimedRow(row)) continue;
    const double seconds = how == PeerOpen::Cold   ? peer.OpenCold(path)
                           : how == PeerOpen::Kept ? peer.OpenKept(path)
                                                   : peer.OpenAfterStop(path);
    opened.Add(seconds);
    peer.Play(look);
  }
  return opened;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <clips> <work> <rows> <look ms>\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  media::PrepareApplication();
  QApplication app(argc, argv);
  media::ApplicationCreated();
  const std::string clips = argv[1];
  const fs::path work = argv[2];
  const int count = std::max(3, std::atoi(argv[3]));
  const double look = std::atoi(argv[4]) / 1000.0;
  // The moves are journalled for Ctrl+Z: here, never in the user's journal.
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString((work / "state").string()));
  std::vector<std::string> rows;
  for (int i = 0; i < count; ++i) rows.emplace_back(kPattern[i % std::size(kPattern)]);

  const Session ahead = RunWindow(clips, work, "ahead", rows, look, true);
  const Session oneEngine = RunWindow(clips, work, "one", rows, look, false);
  const bench::Rounds cold = RunPeer(clips, rows, ahead.pane, look, PeerOpen::Cold);
  const bench::Rounds kept = RunPeer(clips, rows, ahead.pane, look, PeerOpen::Kept);
  const bench::Rounds stopped = RunPeer(clips, rows, ahead.pane, look, PeerOpen::AfterStop);

  const std::string step = "Enter after Delete, to the first frame (720p/1080p H.264, " +
                           std::to_string(count) + " rows)";
  bench::PrintFigure(step + ", one engine", "libmpv client keeping one core", oneEngine.enter, kept,
                     "ms", "<= 1.20", 1e3);
  bench::PrintFigure(step + ", one engine",
                     "libmpv client keeping one core, the file stopped first", oneEngine.enter,
                     stopped, "ms", "-", 1e3);
  bench::PrintFigure(step + ", one engine, rows not held ahead", "libmpv client, a core per file",
                     oneEngine.enter, cold, "ms", "<= 1.00", 1e3);
  bench::PrintFigure(step + ", the next file held ahead", "libmpv client, a core per file",
                     ahead.enter, cold, "ms", "<= 0.15", 1e3);
  bench::PrintFigure("Delete in the session, the next file held ahead",
                     "the same Delete with one engine", ahead.del, oneEngine.del, "ms", "-", 1e3);
  return 0;
}
