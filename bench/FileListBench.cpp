// The file list rebuild on a generated tree, beside `find` listing the same
// files with the same patterns. Prints one line per figure.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Main.h"
#include "platform/WidgetText.h"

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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double FindSeconds(const fs::path& root, long& count) {
  const std::string cmd =
      "find '" + root.string() +
      "' -type f \\( -iname '*.avi' -o -iname '*.mpg' -o -iname '*wmv' \\) | wc -l";
  QElapsedTimer t;
  t.start();
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p || std::fscanf(p, "%ld", &count) != 1) count = -1;
  if (p) ::pclose(p);
  return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::string(argv[1]) == "smoke";
  const int files = smoke ? 2000 : 100000;
  const int folders = smoke ? 200 : 10000;
  const int runs = smoke ? 1 : 5;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);

  char tmpl[] = "/tmp/sortelka-bench-XXXXXX";
  const fs::path root = ::mkdtemp(tmpl);
  MakeTree(root / "tree", files, folders);

  TFormMV form((root / "ops.txt").string());
  form.CBoxSubDir->setChecked(true);
  form.EditMask->setText("*.avi;*.mpg;*wmv");
  std::vector<double> ours, peer, insert;
  long found = 0;
  int rows = 0;
  for (int r = 0; r < runs + 1; ++r) {  // the first round warms the caches
    QEventLoop loop;
    QObject::connect(&form, &TFormMV::FileListReady, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    form.EditDir->setText(ToQt((root / "tree").string() + (r % 2 ? "/" : "")));
    loop.exec();
    const double total = t.nsecsElapsed() / 1e9;
    rows = form.LBoxFiles->count();

    QStringList texts;
    for (int i = 0; i < rows; ++i) texts << form.LBoxFiles->item(i)->text();
    QListWidget list;
    list.setUniformItemSizes(true);
    t.restart();
    list.addItems(texts);
    const double fill = t.nsecsElapsed() / 1e9;
    const double walk = FindSeconds(root / "tree", found);
    if (r == 0) continue;
    ours.push_back(total);
    insert.push_back(fill);
    peer.push_back(walk);
  }
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  fs::remove_all(root);

  const double o = Median(ours), p = Median(peer), f = Median(insert);
  std::printf(
      "rebuild of %d files in %d folders (%d rows; find: %ld): ours %.3f s, peer (find) %.3f s, "
      "ratio %.2f, goal <= 1.00\n",
      files, folders, rows, found, o, p, o / p);
  std::printf(
      "rows into the list box as a share of the rebuild: ours %.1f%%, peer -, ratio %.3f, goal < "
      "0.25\n",
      100 * f / o, f / o);
  std::printf("peak memory of the rebuild process: ours %.1f MiB, peer -, ratio -, goal bounded\n",
              usage.ru_maxrss / 1024.0);
  return rows == found ? 0 : 1;
}
