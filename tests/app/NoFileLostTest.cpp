// A long random session of previews, keys and clicks with the real media
// engine: afterwards every file is found exactly once, nothing was
// replaced, and a companion is apart from its file only where the user was
// told so.

#include <QKeyEvent>
#include <QPushButton>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "media/MpvGraph.h"
#include "tests/app/MainWindowFixture.h"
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

}  // namespace

class NoFileLostTest : public MainWindowFixture {};

TEST_F(NoFileLostTest, RandomSessionLosesAndReplacesNothing) {
  const int files = EnvInt("SORTELKA_SOAK_FILES", 150);
  const int actions = EnvInt("SORTELKA_SOAK_ACTIONS", 1500);
  std::mt19937 rng(EnvInt("SORTELKA_SOAK_SEED", 20261222));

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
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->FileListBusy(); }, 10000));
  QCoreApplication::processEvents();
  ModalWatcher watcher;

  auto post = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QCoreApplication::postEvent(form->LBoxFiles, new QKeyEvent(type, key, mods));
  };
  // When the list runs dry the user goes on sorting from another of the
  // three folders, so files also travel back and collide with themselves.
  const std::string folders[] = {"src", "del", "lib"};
  auto reopen = [&] {
    form->EditDir->setText(ToQt(dir.Path(folders[rng() % 3])));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->FileListBusy(); }, 10000));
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
      case 5:
        (rng() % 2 ? form->ButtonDel : form->ButtonSave)->click();
        break;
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
  RecordProperty("messages", watcher.messages.size());
  RecordProperty("previews", previews);
  EXPECT_GT(previews, 0);
}
