// Ctrl+Z at a long file list beside the Delete that it reverses, in one
// run: both move one file and journal it; the undo must cost no more.
// Prints the median microseconds of each.
//   undo_bench <folder> <rows> <rounds>

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/FileListView.h"
#include "app/Main.h"
#include "tests/support/RecordingGraph.h"

namespace fs = std::filesystem;

namespace {

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

template <typename F>
double Microseconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <folder> <rows> <rounds>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  const int rows = std::atoi(argv[2]), rounds = std::atoi(argv[3]);
  fs::create_directories(root / "src");
  fs::create_directories(root / "del");
  for (int i = 0; i < rows; ++i)
    std::ofstream(root / "src" / ("clip" + std::to_string(i) + ".avi"));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("XDG_STATE_HOME", (root / "state").c_str());
  TApplication app(argc, argv);
  std::ofstream(root / "ops.txt") << "EditDir.Text=" << (root / "src").string()
                                  << "\r\nEditDelDir.Text=" << (root / "del").string()
                                  << "\r\nEditMask.Text=*.avi\r\nEditBibl.Text=\r\n";
  TFormMV form((root / "ops.txt").string(),
               [](TVideoWindow*, QObject* parent) { return new RecordingGraph(parent); });
  form.RefreshFileList();
  if (!QTest::qWaitFor([&] { return !form.FileListBusy(); }, 120000) ||
      form.RowCount() != rows) {
    std::fprintf(stderr, "the list did not fill\n");
    return 1;
  }
  QCoreApplication::processEvents();
  form.SelectRow(0);
  QTest::keyRelease(form.LBoxFiles, Qt::Key_Return);  // the first preview makes the graph

  std::vector<double> deletes, undos;
  for (int r = 0; r < rounds; ++r) {
    form.SelectRow(rows / 2 + r % 7);
    deletes.push_back(Microseconds([&] { QTest::keyRelease(form.LBoxFiles, Qt::Key_Delete); }));
    undos.push_back(
        Microseconds([&] { QTest::keyRelease(form.LBoxFiles, Qt::Key_Z, Qt::ControlModifier); }));
    if (form.RowCount() != rows) {
      std::fprintf(stderr, "the undo did not put the row back\n");
      return 1;
    }
  }
  const double ours = Median(undos), peer = Median(deletes);
  std::printf(
      "an undo at %d rows (us, the Delete it reverses as peer): ours %.0f, peer %.0f, "
      "ratio %.2f, goal at most 1\n",
      rows, ours, peer, ours / peer);
  return 0;
}
