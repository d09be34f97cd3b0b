// Moves a large file onto another file system and, in the same run, copies
// and removes one of the same size with cp + rm. Prints the median seconds.
//   move_bench <MiB> <rounds> <source folder> <target folder>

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

template <typename F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <MiB> <rounds> <source folder> <target folder>\n", argv[0]);
    return 2;
  }
  const size_t mib = std::strtoul(argv[1], nullptr, 10);
  const int rounds = std::atoi(argv[2]);
  const std::string from = argv[3], to = argv[4];
  std::vector<double> ours, peer;
  for (int r = 0; r < rounds; ++r) {
    const std::string a = from + "/ours.bin", b = from + "/peer.bin";
    MakeFile(a, mib);
    MakeFile(b, mib);
    auto moveOurs = [&] {
      ours.push_back(Seconds([&] {
        if (!platform::MoveFileNoReplace(platform::Cp1251FromUtf8(a),
                                         platform::Cp1251FromUtf8(to + "/ours.bin"))) {
          Fail("move");
        }
      }));
    };
    auto movePeer = [&] {
      peer.push_back(Seconds([&] {
        if (Run({"cp", "--", b, to + "/peer.bin"}) != 0 || Run({"rm", "--", b}) != 0) {
          Fail("cp + rm");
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
    ::unlink((to + "/ours.bin").c_str());
    ::unlink((to + "/peer.bin").c_str());
  }
  const double o = Median(ours), p = Median(peer);
  std::printf(
      "move %zu MiB onto another file system vs cp + rm (s): ours %.3f, peer %.3f, "
      "ratio %.2f, goal <= 1.00\n",
      mib, o, p, o / p);
  return 0;
}
