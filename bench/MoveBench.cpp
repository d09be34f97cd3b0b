// Moves a large file from one folder onto another file system beside two
// peers doing the same in the same run: cp + `sync FILE DIR` + rm, which
// flushes what our move flushes, and cp + rm. Each timed operation starts
// from a fresh source file, after an untimed global sync and, as root, with
// the page cache dropped, so none pays for another's dirty pages or reads
// another's cached source; the three take turns going first.
//   move_bench <MiB> <rounds> <direction> <source folder> <target folder>
//              <goal vs cp + sync + rm> <goal vs cp + rm>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "platform/CodePage.h"
#include "platform/FileMove.h"

extern char** environ;

namespace {

void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

void MakeFile(const std::string& path, size_t mib, unsigned seed) {
  std::vector<char> block(size_t{1} << 20);
  std::mt19937_64 random(seed);
  for (auto& c : block) c = static_cast<char>(random());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) Fail(path);
  for (size_t i = 0; i < mib; ++i) {
    block[i % block.size()] ^= 1;  // no two blocks alike
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) Fail(path);
  }
  if (::fsync(fd) != 0) Fail(path);
  ::close(fd);
}

bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Untimed: nothing dirty is left for the next operation, and as root the
// cache of the disk's files is gone for all alike (a tmpfs keeps its own).
void Settle() {
  ::sync();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (::write(fd, "3\n", 2) != 2) {
    // not allowed here: the cache stays for all
  }
  ::close(fd);
}

struct Mover {
  const char* name;
  std::function<bool(const std::string& from, const std::string& to, const std::string& toDir)>
      move;
  bench::Rounds rounds{};
};

std::vector<Mover> Movers() {
  return {
      {"ours",
       [](const std::string& from, const std::string& to, const std::string&) {
         return platform::MoveFileNoReplace(platform::Cp1251FromUtf8(from),
                                            platform::Cp1251FromUtf8(to));
       }},
      {"cp + sync FILE DIR + rm",
       [](const std::string& from, const std::string& to, const std::string& toDir) {
         return Run({"cp", "--", from, to}) && Run({"sync", "--", to, toDir}) &&
                Run({"rm", "--", from});
       }},
      {"cp + rm",
       [](const std::string& from, const std::string& to, const std::string&) {
         return Run({"cp", "--", from, to}) && Run({"rm", "--", from});
       }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: %s <MiB> <rounds> <direction> <source folder> <target folder> "
                 "<goal vs cp + sync + rm> <goal vs cp + rm>\n",
                 argv[0]);
    return 2;
  }
  const size_t mib = std::strtoul(argv[1], nullptr, 10);
  const int rounds = std::atoi(argv[2]);
  const std::string direction = argv[3], from = argv[4], to = argv[5];
  std::vector<Mover> movers = Movers();
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < movers.size(); ++k) {
      Mover& m = movers[(k + r) % movers.size()];
      const std::string source = from + "/move.bin", target = to + "/move.bin";
      MakeFile(source, mib, static_cast<unsigned>(r * 7 + k));
      Settle();
      m.rounds.Add(bench::Seconds([&] {
        if (!m.move(source, target, to)) Fail(m.name);
      }));
      ::unlink(target.c_str());
    }
  }
  const std::string what = "move " + std::to_string(mib) + " MiB " + direction;
  bench::PrintFigure(what, movers[1].name, movers[0].rounds, movers[1].rounds, "s", argv[6]);
  bench::PrintFigure(what, movers[2].name, movers[0].rounds, movers[2].rounds, "s", argv[7]);
  return 0;
}
