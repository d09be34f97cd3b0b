// The file list rebuild on a generated tree, beside `find` listing the same
// files with the same patterns, and beside a plain `find -type f` walk of
// the tree. Prints one line per figure.
//   filelist_bench <files> <folders> <rounds> <goal vs the plain walk>

#include <sys/resource.h>
#include <unistd.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/FileListModel.h"
#include "app/Main.h"
#include "bench/BenchStats.h"
#include "qtbase/WidgetText.h"

namespace fs = std::filesystem;

namespace {

// `folders` folders in two levels, the files spread over them; a third of
// the names match each design mask, a few match none.
void MakeTree(const fs::path& root, int files, int folders) {
  const char* exts[] = {".avi", ".mpg", ".wmv", ".txt"};
  std::vector<fs::path> dirs;
  for (int i = 0; i < folders; ++i) {
    dirs.push_back(root / ("g" + std::to_string(i % 100)) / ("d" + std::to_string(i)));
    fs::create_directories(dirs.back());
  }
  for (int i = 0; i < files; ++i)
    std::ofstream(dirs[i % folders] / ("clip" + std::to_string(i) + exts[i % 4]));
}

// Seconds of a find over the tree, its output counted as lines.
double FindSeconds(const fs::path& root, const std::string& tests, long& count) {
  const std::string cmd = "find '" + root.string() + "' " + tests + " | wc -l";
  QElapsedTimer t;
  t.start();
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p || std::fscanf(p, "%ld", &count) != 1) count = -1;
  if (p) ::pclose(p);
  return t.nsecsElapsed() / 1e9;
}

fs::path MakeTempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/sortelka-bench-XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return tmpl;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <files> <folders> <rounds> <goal vs find -type f>\n", argv[0]);
    return 2;
  }
  const int files = std::atoi(argv[1]), folders = std::atoi(argv[2]);
  const int rounds = std::atoi(argv[3]);
  const std::string walkGoal = argv[4];
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);

  const fs::path root = MakeTempRoot();
  MakeTree(root / "tree", files, folders);

  bench::Rounds ours, masked, walk, fill;
  long found = 0, all = 0;
  int rows = 0;
  {
    // Gone before the tree, with the settings file it writes at its end.
    TFormMV form((root / "ops.txt").string());
    form.CBoxSubDir->setChecked(true);
    form.EditMask->setText("*.avi;*.mpg;*wmv");
    for (int r = 0; r < rounds + 1; ++r) {  // the first round warms the caches
      QEventLoop loop;
      QObject::connect(&form, &TFormMV::FileListReady, &loop, &QEventLoop::quit);
      QElapsedTimer t;
      t.start();
      form.EditDir->setText(ToQt((root / "tree").string() + (r % 2 ? "/" : "")));
      loop.exec();
      const double total = t.nsecsElapsed() / 1e9;
      rows = form.RowCount();

      QStringList texts;
      for (int i = 0; i < rows; ++i) texts << ToQt(form.RowText(i));
      TFileListModel list;
      t.restart();
      list.SetRows(texts);
      const double filled = t.nsecsElapsed() / 1e9;
      const double findMasked =
          FindSeconds(root / "tree",
                      "-type f \\( -iname '*.avi' -o -iname '*.mpg' -o -iname '*wmv' \\)", found);
      const double findAll = FindSeconds(root / "tree", "-type f", all);
      if (r == 0) continue;
      ours.Add(total);
      fill.Add(filled / total);
      masked.Add(findMasked);
      walk.Add(findAll);
    }
  }
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  fs::remove_all(root);

  const std::string what = "rebuild of " + std::to_string(files) + " files in " +
                           std::to_string(folders) + " folders, 3 masks (" + std::to_string(rows) +
                           " rows)";
  bench::PrintFigure(what, "find -iname x3, " + std::to_string(found) + " found", ours, masked, "s",
                     "<= 1.00");
  bench::PrintFigure(what, "find -type f, " + std::to_string(all) + " files", ours, walk, "s",
                     walkGoal);
  std::printf(
      "rows into the list as a share of the rebuild, %d files (peer: none): ours %s, peer -, "
      "ratio %.3f, goal < 0.25\n",
      files, bench::MedianAndMin(fill, "%", 100).c_str(), fill.Median());
  std::printf(
      "peak memory of the rebuild process, %d files (peer: none): ours %.1f MiB, peer -, ratio -, "
      "goal -\n",
      files, usage.ru_maxrss / 1024.0);
  return rows == found ? 0 : 1;
}
