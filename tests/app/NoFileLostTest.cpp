// A long random session of previews, keys and clicks with the real media
// engine: afterwards every file is found exactly once, nothing was
// replaced, and a companion is apart from its file only where the user was
// told so.

#include <QKeyEvent>
#include <QPushButton>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "media/MpvGraph.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/Deadline.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A short silent WAV; bytes after its data chunk make each copy unique and
// are ignored by players.
std::string Wav(const std::string& tail) {
  const uint32_t samples = 800, rate = 8000, data = samples * 2;
  auto u32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
         u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data) + std::string(data, '\0') + tail;
}

std::string Content(const fs::path& p) {
  return testsupport::ReadFile(p.string());
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

size_t FilesIn(const fs::path& folder) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

// Counts, per key, the releases after which the key's target folder held
// more files than before: the filter sends the release on itself, so that
// its move has ended when the filter looks again.
class KeyMoves : public QObject {
 public:
  explicit KeyMoves(std::map<int, fs::path> targets) : targets_(std::move(targets)) {}
  std::map<int, int> moved;  // key -> releases that moved a file

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyRelease || inside_) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const auto it = targets_.find(key);
    if (it == targets_.end()) return false;
    const fs::path& target = it->second;
    const size_t before = FilesIn(target);
    inside_ = true;
    QCoreApplication::sendEvent(watched, event);  // on through the window's own filter
    inside_ = false;
    if (FilesIn(target) > before) ++moved[key];
    return true;
  }

 private:
  std::map<int, fs::path> targets_;
  bool inside_ = false;
};

}  // namespace

class NoFileLostTest : public MainWindowFixture {};

TEST_F(NoFileLostTest, RandomSessionLosesAndReplacesNothing) {
  const int files = EnvInt("SORTELKA_SOAK_FILES", 150);
  const int actions = EnvInt("SORTELKA_SOAK_ACTIONS", 1500);
  const int seed = EnvInt("SORTELKA_SOAK_SEED", 20261222);
  std::cout << "SORTELKA_SOAK_SEED=" << seed << " replays this session\n";
  SCOPED_TRACE("SORTELKA_SOAK_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  // Originals: some in subfolders (landing flat, so names collide), some
  // with companions, some unplayable; and files already in the targets.
  std::map<std::string, std::string> originals;      // content -> first path
  std::map<std::string, std::string> companionOf;    // file content -> companion content
  std::map<std::string, std::string> companionPath;  // companion content -> its source path
  std::map<std::string, std::string> preexisting;    // path -> content
  for (int i = 0; i < files; ++i) {
    const std::string sub = i % 5 == 0 ? "sub" + std::to_string(i % 3) + "/" : "";
    const std::string name = "clip" + std::to_string(i % 120) + (i % 7 == 0 ? ".txt" : ".wav");
    const std::string rel = "src/" + sub + name;
    if (fs::exists(dir.NativePath(rel))) continue;
    const std::string content =
        i % 7 == 0 ? "not media " + std::to_string(i) : Wav("file-" + std::to_string(i));
    dir.WriteFile(rel, content);
    originals[content] = rel;
    if (i % 3 == 0) {
      const std::string seg = "seg-" + std::to_string(i);
      dir.WriteFile(rel + ".seg", seg);
      companionOf[content] = seg;
      companionPath[seg] = dir.Path(rel + ".seg");
    }
  }
  for (int i = 0; i < 10; ++i) {
    const std::string rel = (i % 2 ? "del/clip" : "lib/clip") + std::to_string(i * 11) + ".wav";
    preexisting[rel] = "older " + std::to_string(i);
    dir.WriteFile(rel, preexisting[rel]);
    const std::string seg = (i % 2 ? "lib/clip" : "del/clip") + std::to_string(i * 7) + ".wav.seg";
    preexisting[seg] = "older seg " + std::to_string(i);
    dir.WriteFile(seg, preexisting[seg]);
  }

  // Two digit keys: one into a folder the session sorts from, one away.
  dir.MakeDir("tgt");
  dir.WriteFile("config/sortelka/targets",
                "1\t" + dir.Path("lib") + "\n2\t" + dir.Path("tgt") + "\n");
  qputenv("XDG_CONFIG_HOME", dir.Path("config").c_str());
  form = std::make_unique<TFormMV>(dir.Path("ops.txt"), [](TVideoWindow*, QObject* parent) {
    return new MpvGraph(nullptr, {.videoOutput = "null", .audioOutput = "null"}, parent);
  });
  form->EditDelDir->setText(ToQt(dir.Path("del")));
  form->EditBibl->setText(ToQt(dir.Path("lib")));
  form->EditMask->setText("*.wav;*.txt");
  form->CBoxSubDir->setChecked(true);
  form->EditDir->setText(ToQt(dir.Path("src")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->FileListBusy(); }, testsupport::Scaled(10000)));
  QCoreApplication::processEvents();
  ModalWatcher watcher;
  KeyMoves keyMoves({{Qt::Key_Delete, dir.NativePath("del")},
                     {Qt::Key_Insert, dir.NativePath("lib")},
                     {Qt::Key_1, dir.NativePath("lib")},
                     {Qt::Key_2, dir.NativePath("tgt")}});
  form->LBoxFiles->installEventFilter(&keyMoves);
  std::map<QPushButton*, int> buttonMoves;  // clicks that moved a file

  auto post = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QCoreApplication::postEvent(form->LBoxFiles, new QKeyEvent(type, key, mods));
  };
  // When the list runs dry the user goes on sorting from another of the
  // three folders, so files also travel back and collide with themselves.
  const std::string folders[] = {"src", "del", "lib"};
  auto reopen = [&] {
    form->EditDir->setText(ToQt(dir.Path(folders[rng() % 3])));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->FileListBusy(); }, testsupport::Scaled(10000)));
  };
  int previews = 0;
  for (int a = 0; a < actions; ++a) {
    if (form->RowCount() == 0) reopen();
    if (form->RowCount() == 0) continue;
    switch (rng() % 12) {
      case 0:
      case 1:
      case 2:
        post(QEvent::KeyRelease, Qt::Key_Return);
        ++previews;
        break;
      case 3:
        post(QEvent::KeyRelease, Qt::Key_Delete);
        break;
      case 4:
        post(QEvent::KeyRelease, Qt::Key_Insert, rng() % 4 ? Qt::NoModifier : Qt::ControlModifier);
        break;
      case 5: {
        QPushButton* button = rng() % 2 ? form->ButtonDel : form->ButtonSave;
        const fs::path target = dir.NativePath(button == form->ButtonDel ? "del" : "lib");
        const size_t before = FilesIn(target);
        button->click();
        if (FilesIn(target) > before) ++buttonMoves[button];
        break;
      }
      case 6:
      case 7:
        post(QEvent::KeyPress, rng() % 2 ? Qt::Key_Down : Qt::Key_Up);
        break;
      case 8:
        form->SelectRow(static_cast<int>(rng() % form->RowCount()));
        break;
      case 9:
        post(QEvent::KeyRelease, Qt::Key_Plus, Qt::KeypadModifier);
        break;
      case 10:
        post(QEvent::KeyRelease, Qt::Key_1 + static_cast<int>(rng() % 2));
        break;
      default:
        break;  // let the queue run
    }
    if (rng() % 3 == 0) QCoreApplication::processEvents();
  }
  QCoreApplication::processEvents();
  EXPECT_GT(keyMoves.moved[Qt::Key_Delete], 0) << "Delete moved nothing";
  EXPECT_GT(keyMoves.moved[Qt::Key_Insert], 0) << "Insert moved nothing";
  EXPECT_GT(keyMoves.moved[Qt::Key_1] + keyMoves.moved[Qt::Key_2], 0)
      << "the digit keys moved nothing";
  EXPECT_GT(buttonMoves[form->ButtonDel], 0) << "the delete button moved nothing";
  EXPECT_GT(buttonMoves[form->ButtonSave], 0) << "the save button moved nothing";
  form.reset();

  // Every original content exactly once; nothing that was there replaced.
  std::map<std::string, std::vector<fs::path>> found;
  for (const auto& e : fs::recursive_directory_iterator(dir.Root()))
    if (e.is_regular_file()) found[Content(e.path())].push_back(e.path());
  for (const auto& [content, rel] : originals) {
    ASSERT_EQ(found[content].size(), 1u) << rel;
    if (auto c = companionOf.find(content); c != companionOf.end()) {
      ASSERT_EQ(found[c->second].size(), 1u) << rel << ".seg";
      const bool apart = found[c->second][0].parent_path() != found[content][0].parent_path();
      // The message names the companion where it stood then: match its name.
      const QString name = ToQt("/" + fs::path(companionPath[c->second]).filename().string());
      if (apart) {
        EXPECT_FALSE(watcher.messages.filter(name).isEmpty())
            << rel << " and its companion were parted without a message";
      }
    }
  }
  // Files that were there before may have travelled as companions, but
  // none was overwritten.
  for (const auto& [rel, content] : preexisting) EXPECT_EQ(found[content].size(), 1u) << rel;
  // And the folders hold nothing else: no copy, no half of a move.
  std::set<std::string> known;
  for (const auto& [content, rel] : originals) known.insert(content);
  for (const auto& [content, seg] : companionOf) known.insert(seg);
  for (const auto& [rel, content] : preexisting) known.insert(content);
  size_t inFolders = 0;
  for (const std::string folder : {"src", "del", "lib", "tgt"})
    for (const auto& e : fs::recursive_directory_iterator(dir.NativePath(folder)))
      if (!e.is_directory()) {
        ++inFolders;
        EXPECT_TRUE(e.is_regular_file() && known.contains(Content(e.path()))) << e.path();
      }
  EXPECT_EQ(inFolders, known.size());
  RecordProperty("messages", watcher.messages.size());
  RecordProperty("previews", previews);
  EXPECT_GT(previews, 0);
}
