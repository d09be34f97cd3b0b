// Ctrl+Z at a long file list beside the Delete that it reverses, in one
// run: both move one file and journal it; the undo must cost no more. The
// rows are listed from small subfolders, since a move reads its target
// folder for what a killed move left there: both moves then cost the same
// whatever the list's length, and the figure is what the list and the
// journal add.
//   undo_bench <folder> <rows> <rounds>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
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
#include "bench/BenchStats.h"
#include "tests/support/RecordingGraph.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <folder> <rows> <rounds>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  const int rows = std::atoi(argv[2]), rounds = std::atoi(argv[3]);
  fs::create_directories(root / "src");
  fs::create_directories(root / "del");
  constexpr int kFilesPerFolder = 100;
  for (int i = 0; i < rows; ++i) {
    const fs::path folder = root / "src" / ("d" + std::to_string(i / kFilesPerFolder));
    if (i % kFilesPerFolder == 0) fs::create_directories(folder);
    std::ofstream(folder / ("clip" + std::to_string(i) + ".avi"));
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("XDG_STATE_HOME", (root / "state").c_str());
  TApplication app(argc, argv);
  std::ofstream(root / "ops.txt") << "EditDir.Text=" << (root / "src").string()
                                  << "\r\nEditDelDir.Text=" << (root / "del").string()
                                  << "\r\nEditMask.Text=*.avi\r\nEditBibl.Text=\r\n";
  TFormMV form((root / "ops.txt").string(),
               [](TVideoWindow*, QObject* parent) { return new RecordingGraph(parent); });
  form.CBoxSubDir->setChecked(true);
  form.RefreshFileList();
  if (!QTest::qWaitFor([&] { return !form.FileListBusy(); }, 120000) ||
      form.RowCount() != rows) {
    std::fprintf(stderr, "the list did not fill\n");
    return 1;
  }
  QCoreApplication::processEvents();
  form.SelectRow(0);
  QTest::keyRelease(form.LBoxFiles, Qt::Key_Return);  // the first preview makes the graph

  bench::Rounds deletes, undos;
  for (int r = 0; r < rounds; ++r) {
    form.SelectRow(rows / 2 + r % 7);
    deletes.Add(bench::Seconds([&] { QTest::keyRelease(form.LBoxFiles, Qt::Key_Delete); }));
    undos.Add(
        bench::Seconds([&] { QTest::keyRelease(form.LBoxFiles, Qt::Key_Z, Qt::ControlModifier); }));
    if (form.RowCount() != rows) {
      std::fprintf(stderr, "the undo did not put the row back\n");
      return 1;
    }
  }
  bench::PrintFigure("an undo at " + std::to_string(rows) + " rows",
                     "the Delete it reverses", undos, deletes, "us",
                     "<= 1.00", 1e6);
  return 0;
}
