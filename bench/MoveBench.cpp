// Moves a large file from one folder onto another file system beside two
// peers doing the same in the same run: cp + `sync FILE DIR` + rm, which
// flushes what our move flushes, and cp + rm. The peers run in this
// process and make the system calls that coreutils 9.1's cp, sync and rm
// make (strace shows them), so no figure includes a process start. Each
// timed operation starts from a fresh source file, after an untimed global
// sync, so none pays for another's dirty pages; with
// SORTELKA_BENCH_DROP_CACHES=1 (bench/run.sh --drop-caches, full size only)
// the page cache is dropped too, so none reads another's cached source. The
// three take turns going first.
//   move_bench <MiB> <rounds> <direction> <source folder> <target folder>
//              <goal vs cp + sync + rm> <goal vs cp + rm>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "platform/CodePage.h"
#include "platform/FileMove.h"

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

// cp SOURCE TARGET onto a name that is free: a clone, else
// copy_file_range, else reads and writes of 128 KiB.
bool Cp(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) return false;
  struct stat st;
  const int out = ::fstat(in, &st) == 0
                      ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 07777)
                      : -1;
  bool ok = out >= 0;
  if (ok && ::ioctl(out, FICLONE, in) != 0) {
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, SSIZE_MAX, 0);
    while (n > 0) n = ::copy_file_range(in, nullptr, out, nullptr, SSIZE_MAX, 0);
    if (n < 0) {
      std::vector<char> buffer(128 * 1024);
      while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
        if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) break;
    }
    ok = n == 0;
  }
  if (out >= 0 && ::close(out) != 0) ok = false;
  ::close(in);
  return ok;
}

// sync FILE...: each opened and flushed.
bool Sync(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) return false;
  }
  return true;
}

bool Rm(const std::string& path) { return ::unlinkat(AT_FDCWD, path.c_str(), 0) == 0; }

// Untimed: nothing dirty is left for the next operation, and when asked
// for (as root) the cache of the disk's files is gone for all alike (a
// tmpfs keeps its own).
void Settle() {
  ::sync();
  const char* drop = std::getenv("SORTELKA_BENCH_DROP_CACHES");
  if (!drop || std::strcmp(drop, "1") != 0) return;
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
         return Cp(from, to) && Sync({to, toDir}) && Rm(from);
       }},
      {"cp + rm",
       [](const std::string& from, const std::string& to, const std::string&) {
         return Cp(from, to) && Rm(from);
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
