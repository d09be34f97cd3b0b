// Memory growth per open: the resident size of a process whose media graph
// has opened files into a pane 10 times, against the same after many more
// opens (video and mp3 in turn, as a user goes through a folder). Each
// round is a fresh process, so one round's heap does not carry into the
// next.
//
//   media_memory_bench <rounds> <opens> <video> <mp3>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/BenchStats.h"
#include "bench/PaneGraph.h"
#include "media/MediaSetup.h"

namespace {

constexpr int kFewOpens = 10;

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// In a child process: the resident KiB after kFewOpens and after `opens`.
void MeasureInChild(int opens, const std::string& video, const std::string& mp3, int out) {
  int argc = 1;
  char name[] = "media_memory_bench";
  char* argv[] = {name, nullptr};
  media::PrepareApplication();
  QApplication app(argc, argv);
  media::ApplicationCreated();
  bench::PaneGraph graph;
  long sizes[2] = {0, 0};
  for (int i = 1; i <= opens; ++i) {
    graph.Open(i % 2 ? video : mp3, i % 2);
    if (i == kFewOpens) sizes[0] = ResidentKiB();
  }
  sizes[1] = ResidentKiB();
  graph.Close();
  if (::write(out, sizes, sizeof sizes) != sizeof sizes) std::_Exit(1);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int rounds = std::max(1, std::atoi(argv[1]));
  const int opens = std::max(kFewOpens, std::atoi(argv[2]));
  bench::Rounds few, many;
  for (int r = 0; r < rounds; ++r) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeEnds[0]);
      MeasureInChild(opens, argv[3], argv[4], pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    long sizes[2];
    const bool read = ::read(pipeEnds[0], sizes, sizeof sizes) == sizeof sizes;
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "media memory bench: the measuring process failed\n");
      return 1;
    }
    few.Add(sizes[0] / 1024.0);
    many.Add(sizes[1] / 1024.0);
  }
  bench::PrintFigure("resident memory after " + std::to_string(opens) + " opens",
                     "the same process after " + std::to_string(kFewOpens) + " opens", many, few,
                     "MiB", "<= 1.05");
  return 0;
}
