// Moves a large file onto another file system beside the peer that flushes
// what our move flushes: cp, then sync of the copy and its folder, then rm.
// Every timed operation starts after an untimed global sync and, as root,
// with the page cache dropped, so none pays for another's dirty pages; the
// two take turns going first. Prints the median and min of the rounds.
//   move_flush_bench <label> <MiB> <rounds> <source folder> <target folder>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/FileMove.h"

extern char** environ;

namespace {

void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

void MakeFile(const std::string& path, size_t mib) {
  std::vector<char> block(size_t{1} << 20);
  std::mt19937_64 random(mib);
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

int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Untimed: nothing dirty is left for the next operation, and as root the
// cache of the disk's files is gone for both alike (a tmpfs keeps its own).
void Settle() {
  ::sync();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (::write(fd, "3\n", 2) != 2) {
    // not allowed here: the cache stays for both
  }
  ::close(fd);
}

template <typename F>
double Seconds(F&& f) {
  Settle();
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Min(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <label> <MiB> <rounds> <source folder> <target folder>\n",
                 argv[0]);
    return 2;
  }
  const std::string label = argv[1];
  const size_t mib = std::strtoul(argv[2], nullptr, 10);
  const int rounds = std::atoi(argv[3]);
  const std::string from = argv[4], to = argv[5];
  std::vector<double> ours, peer;
  for (int r = 0; r < rounds; ++r) {
    const std::string a = from + "/ours.bin", b = from + "/peer.bin";
    const std::string copyA = to + "/ours.bin", copyB = to + "/peer.bin";
    MakeFile(a, mib);
    MakeFile(b, mib);
    auto moveOurs = [&] {
      ours.push_back(Seconds([&] {
        if (!platform::MoveFileNoReplace(platform::Cp1251FromUtf8(a),
                                         platform::Cp1251FromUtf8(copyA))) {
          Fail("move");
        }
      }));
    };
    auto movePeer = [&] {
      peer.push_back(Seconds([&] {
        if (Run({"cp", "--", b, copyB}) != 0 || Run({"sync", "--", copyB, to}) != 0 ||
            Run({"rm", "--", b}) != 0) {
          Fail("cp + sync + rm");
        }
      }));
    };
    if (r % 2 == 0) {
      moveOurs();
      movePeer();
    } else {
      movePeer();
      moveOurs();
    }
    ::unlink(copyA.c_str());
    ::unlink(copyB.c_str());
  }
  std::printf(
      "move %zu MiB %s vs cp + sync FILE DIR + rm (s, %d rounds): ours median %.3f min %.3f, "
      "peer median %.3f min %.3f, ratio median %.2f min %.2f, goal <= 0.90\n",
      mib, label.c_str(), rounds, Median(ours), Min(ours), Median(peer), Min(peer),
      Median(ours) / Median(peer), Min(ours) / Min(peer));
  return 0;
}
