// A sorting session into five target folders with the digit keys, beside
// the same session with Delete alone, in the same run, rounds interleaved:
// each round sorts one file by a digit in one window and one by Delete in
// the other. Four targets lie on the source's tmpfs, the fifth on another
// file system (a move there copies). The Delete session's deleted-files
// folder is set, untimed, before each file to a folder of its own beside the
// one the digit takes that file to: both sessions make the same moves across
// the same file systems. The time of a key runs until the event loop is
// idle; the stand-in media graph leaves the window's own work.
//   targets_bench <tmpfs folder> <other file system's folder> <files>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/FileListView.h"
#include "app/Main.h"
#include "bench/BenchStats.h"
#include "media/MediaSetup.h"
#include "tests/support/RecordingGraph.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kTargets = 5;

void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

void MakeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) Fail(path);
}

void Release(TFormMV& form, int key) {
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(form.LBoxFiles, &release);
}

// A window on `files` small files in `root`/`tag`, a file previewed.
std::unique_ptr<TFormMV> Window(const std::string& root, const std::string& tag, int files) {
  const std::string src = root + "/src-" + tag, del = root + "/del-" + tag;
  MakeDir(src);
  MakeDir(del);
  for (int i = 0; i < files; ++i) {
    const std::string name = src + "/f" + std::to_string(i) + ".avi";
    if (!testsupport::WriteFile(name, std::string(4096, 'x'))) Fail(name);
  }
  const std::string ops = root + "/ops-" + tag + ".txt";
  testsupport::WriteFile(ops, "EditDir.Text=" + src + "\r\nEditDelDir.Text=" + del +
                                  "\r\nEditMask.Text=*.avi\r\nEditBibl.Text=" + del + "\r\n");
  auto form = std::make_unique<TFormMV>(
      ops, [](TVideoWindow*, QObject* p) { return new RecordingGraph(p); });
  form->show();
  if (!QTest::qWaitFor([&] { return !form->FileListBusy(); }, 60000) ||
      form->RowCount() != files) {
    std::fprintf(stderr, "targets bench: the list was not built\n");
    std::exit(1);
  }
  form->SelectRow(0);
  Release(*form, Qt::Key_Return);  // the first preview: from now on the keys act
  return form;
}

double UntilIdle(TFormMV& form, int key) {
  QElapsedTimer t;
  t.start();
  Release(form, key);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <tmpfs folder> <other file system's folder> <files>\n",
                 argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  media::PrepareApplication();
  QApplication app(argc, argv);
  media::ApplicationCreated();
  const int files = std::atoi(argv[3]);

  testsupport::TempFolder root(argv[1]), other(argv[2]);
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString(root.path() + "/state"));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root.path() + "/config"));
  std::string targets;
  std::vector<QString> trash;  // the Delete session's folder beside each target
  for (int k = 1; k <= kTargets; ++k) {
    const std::string place = k == kTargets ? other.path() : root.path();
    const std::string folder = place + "/t" + std::to_string(k);
    MakeDir(folder);
    MakeDir(place + "/d" + std::to_string(k));
    trash.push_back(QString::fromStdString(place + "/d" + std::to_string(k)));
    // With its mount point, as an assignment records it: each key checks it.
    targets += std::to_string(k) + "\t" + folder + "\t" + TargetFolderAt(folder).MountPoint + "\n";
  }
  MakeDir(root.path() + "/config");
  MakeDir(root.path() + "/config/sortelka");
  testsupport::WriteFile(root.path() + "/config/sortelka/targets", targets);

  auto digits = Window(root.path(), "digits", files);
  // No targets in the Delete session: its strip makes no look of its own.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root.path() + "/config-delete"));
  auto deletes = Window(root.path(), "delete", files);
  for (const auto& target : deletes->Targets())
    if (target) {
      std::fprintf(stderr, "targets bench: the Delete session has targets\n");
      return 1;
    }
  for (int k = 0; k < kTargets; ++k)
    if (!digits->Targets()[static_cast<std::size_t>(k)]) {
      std::fprintf(stderr, "targets bench: target %d was not read\n", k + 1);
      return 1;
    }

  bench::Rounds digit, del;
  for (int i = 0; i < files - 1; ++i) {
    deletes->EditDelDir->setText(trash[static_cast<std::size_t>(i % kTargets)]);
    QCoreApplication::processEvents();
    // Which goes first alternates: the second of a pair finds warmer caches.
    if (i % 2) del.Add(UntilIdle(*deletes, Qt::Key_Delete));
    digit.Add(UntilIdle(*digits, Qt::Key_1 + i % kTargets));
    if (i % 2 == 0) del.Add(UntilIdle(*deletes, Qt::Key_Delete));
  }
  if (digits->RowCount() != 1 || deletes->RowCount() != 1) {
    std::fprintf(stderr, "targets bench: not every file was sorted (%d, %d rows left)\n",
                 digits->RowCount(), deletes->RowCount());
    return 1;
  }
  std::size_t deleted = 0;
  for (const QString& folder : trash)
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(folder.toStdString()))
      ++deleted;
  if (deleted != static_cast<std::size_t>(files - 1)) {
    std::fprintf(stderr, "targets bench: %zu files in the Delete session's folders\n", deleted);
    return 1;
  }
  struct stat a{}, b{};
  const bool apart = ::stat(root.path().c_str(), &a) == 0 && ::stat(other.path().c_str(), &b) == 0 &&
                     a.st_dev != b.st_dev;
  bench::PrintFigure(std::string("a session into five targets (") +
                         (apart ? "one on another file system" : "all on the source's") +
                         "), per file",
                     "the same session with Delete alone", digit, del, "ms", "<= 1.05", 1e3);
  digits.reset();
  deletes.reset();
  return 0;
}
