// Long random sorting sessions, then every move undone: every file must be
// back as it was at the start, and no file replaced on the way. Also with
// the program killed at random moments and started again.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "tests/util/UndoTestSupport.h"

using namespace undotest;
using testsupport::TempFolder;
using Outcome = UndoResult::Outcome;

namespace {

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

// The first line of every file names it: "file-N" or "seg-N".
std::string TagOf(const std::string& path) {
  const std::string content = testsupport::ReadFile(path);
  return content.substr(0, content.find('\n'));
}

std::string TagsOf(const std::string& path) {
  return TagOf(path) + " " + TagOf(path + ".seg");
}

// Folders as a user sorts them: the source with subfolders (whose files
// land flat, so names collide), the deleted-files folder (on another file
// system where one is at hand), the library, and the folders that the
// new-folder dialog made in it.
class Session {
 public:
  Session(const std::string& root, const std::string& trash, unsigned seed)
      : root_(root), trash_(trash), random_(seed) {}

  void MakeFiles(int count) {
    std::mt19937 r(7);
    for (int i = 0; i < count; ++i) {
      const std::string folder = i % 4 == 0 ? "src/sub" + std::to_string(i % 3) : "src";
      const std::string path = root_ + "/" + folder + "/" + Name(i % 40);
      if (fs::exists(path)) continue;
      const mode_t modes[] = {0600, 0640, 0644, 0604};
      const timespec time{kTime.tv_sec + static_cast<time_t>(r() % 100000),
                          static_cast<long>(r() % 1000000000)};
      MakeFile(path, "file-" + std::to_string(i) + "\n" + std::string(r() % 300, 'x'),
               modes[r() % 4], time);
      if (i % 3 == 0) MakeFile(path + ".seg", "seg-" + std::to_string(i) + "\n", 0600, time);
    }
    // Files that were in the targets before: more collisions.
    for (int i = 0; i < 8; ++i) {
      MakeFile((i % 2 ? trash_ : root_ + "/lib") + "/" + Name(i * 5),
               "file-old" + std::to_string(i) + "\n");
      MakeFile((i % 2 ? root_ + "/lib" : trash_) + "/" + Name(i * 3) + ".seg",
               "seg-old" + std::to_string(i) + "\n");
    }
  }

  /// One Delete, Insert or Shift+Insert on a random file of a random
  /// folder; true when the file moved. `starting` hears the tags of the
  /// file and its companion before they move.
  bool Act(MoveUndo& undo, const std::function<void(const std::string&)>& starting = {}) {
    const std::string folders[] = {root_ + "/src", trash_, root_ + "/lib"};
    const std::vector<std::string> files = Listed(folders[random_() % 3]);
    if (files.empty()) return false;
    const std::string& source = files[random_() % files.size()];
    std::string target;
    switch (random_() % 3) {
      case 0:
        target = trash_ + "/" + fs::path(source).filename().string();
        break;
      case 1:
        target = root_ + "/lib/" + fs::path(source).filename().string();
        break;
      default: {
        std::string folder = root_ + "/lib";
        if (random_() % 3 == 0) {
          folder += "/new" + std::to_string(random_() % 4);
          platform::CreateFolder(folder);
        }
        target = folder + "/" + Name(random_() % 40);
      }
    }
    if (starting) starting(TagsOf(source));
    return platform::FolderExists(fs::path(target).parent_path().string()) &&
           SortingMove(undo, source, target) != 0;
  }

  bool Chance(unsigned percent) { return random_() % 100 < percent; }

 private:
  static std::string Name(int n) { return "clip" + std::to_string(n) + (n % 5 ? ".avi" : ".mp3"); }

  static std::vector<std::string> Listed(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file() && e.path().extension() != ".seg") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string root_, trash_;
  std::mt19937 random_;
};

size_t CountFiles(const std::vector<std::string>& roots) {
  size_t n = 0;
  for (const auto& root : roots)
    for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file();
  return n;
}

class UndoSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat a, b;
    const bool otherDisk = ::stat(root.path().c_str(), &a) == 0 &&
                           ::stat(shm.path().c_str(), &b) == 0 && a.st_dev != b.st_dev;
    trash = otherDisk ? shm.path() : root / "del";
    fs::create_directories(trash);
    fs::create_directories(root / "lib");
    fs::create_directories(root / "state");
  }
  std::string Journal() const { return root / "state/sortelka/moves.journal"; }
  // Folders that only the new-folder dialog made may stay.
  std::pair<Tree, Tree> Files() const {
    return {Snapshot(root.path(), {"state", "del"}), Snapshot(trash)};
  }
  size_t Count() const { return CountFiles({root / "src", root / "lib", trash}); }

  TempFolder root;
  TempFolder shm{"/dev/shm"};
  std::string trash;
};

}  // namespace

TEST_F(UndoSessionTest, UndoingEveryMoveRestoresEveryFile) {
  const int actions = EnvInt("SORTELKA_UNDO_SOAK_ACTIONS", 2000);
  Session session(root.path(), trash, EnvInt("SORTELKA_SOAK_SEED", 1207));
  session.MakeFiles(EnvInt("SORTELKA_UNDO_SOAK_FILES", 150));
  const auto start = Files();
  const size_t files = Count();
  MoveUndo undo(Journal());
  int moved = 0, undone = 0;
  for (int a = 0; a < actions; ++a) {
    if (session.Chance(10)) {
      undone += undo.UndoNewest(kMove).outcome == Outcome::kUndone;
    } else {
      moved += session.Act(undo);
    }
    ASSERT_EQ(Count(), files) << "a file was replaced at action " << a;
  }
  MoveUndo restarted(Journal());
  restarted.Load();
  for (UndoResult r; (r = restarted.UndoNewest(kMove)).outcome != Outcome::kNothingToUndo;) {
    ASSERT_EQ(r.outcome, Outcome::kUndone) << r.failedPath;
    ++undone;
  }
  EXPECT_EQ(Files(), start);
  EXPECT_EQ(undone, moved);
  EXPECT_GT(moved, actions / 5);
  RecordProperty("moved", moved);
}

namespace {

// A program that sorts (or undoes) until it is killed; it reports on a
// pipe which file each step is about and when the step has ended.
struct Victim {
  pid_t pid = -1;
  int pipe = -1;
};

Victim Start(const std::function<int(int report)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::_exit(body(fds[1]));
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

void Say(int fd, const std::string& text) {
  const std::string line = text + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
}

void AddTags(std::set<std::string>& tags, const std::string& line) {
  for (size_t start = 0; start < line.size();) {
    const size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) tags.insert(line.substr(start, end - start));
    start = end + 1;
  }
}

// Kills it after `delay` unless it ended before; true when it was killed.
// `cutShort` receives the tags of a step that the kill interrupted.
bool KillAfter(const Victim& v, std::chrono::microseconds delay, std::set<std::string>& cutShort,
               std::set<std::string>& refused) {
  const auto deadline = std::chrono::steady_clock::now() + delay;
  int status = 0;
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline)
    if ((ended = ::waitpid(v.pid, &status, WNOHANG) == v.pid)) break;
  if (!ended) {
    ::kill(v.pid, SIGKILL);
    ::waitpid(v.pid, &status, 0);
  }
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = ::read(v.pipe, buf, sizeof buf)) > 0;) said.append(buf, n);
  ::close(v.pipe);
  std::string open;
  for (size_t start = 0, end; (end = said.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = said.substr(start, end - start);
    if (line.starts_with("A ")) open = line.substr(2);
    if (line.starts_with("R ")) AddTags(refused, line.substr(2));
    if (line == "D") open.clear();
  }
  AddTags(cutShort, open);
  return !ended || !WIFEXITED(status);
}

}  // namespace

TEST_F(UndoSessionTest, KilledAndRestartedSessionStillUndoesSafely) {
  const int kills = EnvInt("SORTELKA_UNDO_SOAK_KILLS", 30);
  Session files(root.path(), trash, 1);
  files.MakeFiles(60);
  const auto start = Files();
  std::map<std::string, std::string> startPlace;  // tag number -> where it was
  for (const auto* tree : {&start.first, &start.second})
    for (const auto& [rel, content] : *tree) startPlace[content] = rel;
  std::mt19937 random(EnvInt("SORTELKA_SOAK_SEED", 1207));
  std::set<std::string> cutShort, refused;

  for (int round = 0; round < kills; ++round) {
    const Victim v = Start([&](int report) {
      MoveUndo undo(Journal());
      undo.Load();
      Session session(root.path(), trash, 1000 + round);
      for (int a = 0; a < 200; ++a) {
        if (session.Chance(15)) {
          std::string tags;
          const auto& moves = undo.Ledger().Moves();
          for (auto m = moves.rbegin(); m != moves.rend(); ++m)
            if (m->open) {
              tags = TagsOf(m->file.to);
              break;
            }
          Say(report, "A " + tags);
          if (undo.UndoNewest(kMove).outcome == Outcome::kRefused) Say(report, "R " + tags);
        } else {
          session.Act(undo, [&](const std::string& tags) { Say(report, "A " + tags); });
        }
        Say(report, "D");
      }
      return 0;
    });
    KillAfter(v, std::chrono::microseconds(random() % 20000), cutShort, refused);
  }
  // Then undo all, killed as well, until a run ends by itself.
  for (bool killed = true; killed;) {
    const Victim v = Start([&](int report) {
      MoveUndo undo(Journal());
      undo.Load();
      SortingMoves(undo).Settle();  // as the window does at its start
      for (;;) {
        const auto& moves = undo.Ledger().Moves();
        std::string tag;
        for (auto m = moves.rbegin(); m != moves.rend(); ++m)
          if (m->open) {
            tag = TagsOf(m->file.to);
            break;
          }
        Say(report, "A " + tag);
        const UndoResult r = undo.UndoNewest(kMove);
        if (r.outcome == Outcome::kNothingToUndo) return 0;
        if (r.outcome == Outcome::kRefused) Say(report, "R " + tag);
        Say(report, "D");
      }
    });
    killed = KillAfter(v, std::chrono::microseconds(random() % 20000 + 1000), cutShort, refused);
  }

  MoveUndo after(Journal());
  after.Load();
  SortingMoves(after).Settle();
  EXPECT_FALSE(after.Ledger().Newest()) << "a move left to undo";
  // Every file is whole and found once (more often only where a kill fell
  // between a copy's link and the removal of its source); only files whose
  // step a kill interrupted, or whose undo was refused for that, are out of
  // place.
  std::set<std::string> mayStray = cutShort;
  mayStray.insert(refused.begin(), refused.end());
  const auto end = Files();
  std::map<std::string, std::vector<std::string>> foundAt;
  for (const auto* tree : {&end.first, &end.second})
    for (const auto& [rel, content] : *tree) foundAt[content].push_back(rel);
  for (const auto& [content, place] : startPlace) {
    const std::string tag = content.substr(0, content.find('\n'));
    const auto& at = foundAt[content];
    if (mayStray.count(tag)) {
      EXPECT_GE(at.size(), 1u) << content.substr(0, 12) << " lost";
    } else {
      EXPECT_EQ(at, std::vector<std::string>{place}) << content.substr(0, 12);
    }
  }
  for (const auto& [content, at] : foundAt)
    EXPECT_TRUE(startPlace.count(content)) << "a file that was not there: " << at[0];
  RecordProperty("cut_short", static_cast<int>(cutShort.size()));
  RecordProperty("refused", static_cast<int>(refused.size()));
}
