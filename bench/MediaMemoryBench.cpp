// Memory over a long sorting evening: the resident size of a process whose
// media graph has previewed mixed clips (SD to 1080p H.264 and MP3, in
// the pane and at full-screen size, the next file held ahead as the window
// does) 10 times, against the same after many more previews; beside a
// libmpv client doing the same opens with one core and one core holding
// the next file. And what holding the next 1080p file ahead adds. Each
// figure is measured in a fresh process, so no heap carries over.
//
//   media_memory_bench <rounds> <previews> <sd> <720p> <1080p> <mp3>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/MpvPeer.h"
#include "bench/PaneGraph.h"
#include "media/MediaSetup.h"

namespace {

constexpr int kFewPreviews = 10;
constexpr int kAheadPreviews = 20;  // 1080p opens for the cost of the file ahead
const QSize kPane(420, 380), kFullScreen(1920, 1080);

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

struct Clip {
  std::string path;
  bool video;
};

// The resident MiB after kFewPreviews and at the end, from a child process
// that runs `previews` with a QApplication of its own.
std::pair<double, double> InChild(const std::function<void(const std::function<void(int)>&)>& run) {
  int ends[2];
  if (::pipe(ends) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    int argc = 1;
    char name[] = "media_memory_bench";
    char* argv[] = {name, nullptr};
    media::PrepareApplication();
    QApplication app(argc, argv);
    media::ApplicationCreated();
    long sizes[2] = {0, 0};
    run([&](int done) {
      if (done == kFewPreviews) sizes[0] = ResidentKiB();
    });
    sizes[1] = ResidentKiB();
    if (::write(ends[1], sizes, sizeof sizes) != sizeof sizes) std::_Exit(1);
    std::_Exit(0);
  }
  ::close(ends[1]);
  long sizes[2];
  const bool read = ::read(ends[0], sizes, sizeof sizes) == sizeof sizes;
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "media memory bench: the measuring process failed\n");
    std::exit(1);
  }
  return {sizes[0] / 1024.0, sizes[1] / 1024.0};
}

// Ours: the window's steps on the graph, the next clip held ahead.
void OursPreview(const std::vector<Clip>& clips, int previews, bool ahead,
                 const std::function<void(int)>& after) {
  bench::PaneGraph graph;
  for (int i = 0; i < previews; ++i) {
    const Clip& clip = clips[size_t(i) % clips.size()];
    graph.Resize(i % 4 == 1 ? kFullScreen : kPane);
    graph.Open(clip.path, clip.video);
    const Clip& next = clips[size_t(i + 1) % clips.size()];
    if (ahead) graph.OpenAhead(next.video ? next.path : std::string());
    after(i + 1);
  }
  graph.Close();
}

// The peer: one core shows, the other holds the next video; they swap.
void PeerPreview(const std::vector<Clip>& clips, int previews,
                 const std::function<void(int)>& after) {
  bench::MpvPeer cores[2] = {bench::MpvPeer(kPane), bench::MpvPeer(kPane)};
  int shown = 0;
  bool held = false;
  for (int i = 0; i < previews; ++i) {
    const Clip& clip = clips[size_t(i) % clips.size()];
    const QSize size = i % 4 == 1 ? kFullScreen : kPane;
    if (held) {
      shown = 1 - shown;
      cores[shown].Resize(size);
      cores[shown].PlayHeld();
    } else {
      cores[shown].Resize(size);
      cores[shown].OpenKept(clip.path, clip.video);
    }
    const Clip& next = clips[size_t(i + 1) % clips.size()];
    held = next.video;
    if (held) cores[1 - shown].Hold(next.path);
    after(i + 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int rounds = std::max(1, std::atoi(argv[1]));
  const int previews = std::max(kFewPreviews, std::atoi(argv[2]));
  const std::string sd = argv[3], hd = argv[4], fullHd = argv[5], mp3 = argv[6];
  const std::vector<Clip> mixed = {{sd, true}, {hd, true},     {fullHd, true}, {mp3, false},
                                   {hd, true}, {fullHd, true}, {sd, true}};
  const std::vector<Clip> only1080 = {{fullHd, true}};
  bench::Rounds few, many, peer, without, with;
  for (int r = 0; r < rounds; ++r) {
    const auto ours =
        InChild([&](const auto& after) { OursPreview(mixed, previews, true, after); });
    few.Add(ours.first);
    many.Add(ours.second);
    peer.Add(InChild([&](const auto& after) { PeerPreview(mixed, previews, after); }).second);
    const auto none = [](int) {};
    without.Add(
        InChild([&](const auto&) { OursPreview(only1080, kAheadPreviews, false, none); }).second);
    with.Add(
        InChild([&](const auto&) { OursPreview(only1080, kAheadPreviews, true, none); }).second);
  }
  const std::string after =
      "resident memory after " + std::to_string(previews) + " previews of mixed clips";
  bench::PrintFigure(after, "the same process after " + std::to_string(kFewPreviews) + " previews",
                     many, few, "MiB", "<= 1.20");
  bench::PrintFigure(after, "libmpv client, one core and one holding the next file", many, peer,
                     "MiB", "<= 1.30");
  bench::PrintFigure("resident memory with the next 1080p file held ahead",
                     "the same previews without", with, without, "MiB", "<= 80 mib extra");
  return 0;
}
