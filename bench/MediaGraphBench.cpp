// The media graph against the mpv command-line player, both with null
// outputs: opening a file in a freshly built graph until playback runs, and
// building plus destroying an empty graph.
//
//   media_graph_bench <rounds> <video> <mp3>
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "media/MediaSetup.h"
#include "media/MpvGraph.h"
#include "media/VideoWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double MedianMs(int rounds, const std::function<void()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto t = Clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  return Median(ms);
}

void Figure(const char* what, double ours, double peer, double goal) {
  std::printf("%s: ours %.1f ms, peer %.1f ms, ratio %.2f, goal %.2f\n", what, ours, peer,
              ours / peer, goal);
}

std::string Mpv(const std::string& args) {
  return "mpv --no-config --really-quiet --vo=null --ao=null " + args + " >/dev/null 2>&1";
}

// One run of the peer; a failed one would be timed as a fast one.
void RunPeer(const std::string& args) {
  const std::string command = Mpv(args);
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "the peer failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// A fresh graph, the file loaded and playing until its position moves.
void OpenAndPlay(MpvGraph& graph, const std::string& path) {
  graph.SetActive(false);
  graph.SetActive(true);
  graph.GraphRenderFile(path);
  graph.GraphPlay();
  (void)QTest::qWaitFor([&] { return graph.CurrentPosition() > 0; }, 5000);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  media::PrepareApplication();
  QApplication app(argc, argv);
  media::ApplicationCreated();
  if (argc < 4) return 2;
  const int rounds = std::max(1, std::atoi(argv[1]));
  const std::string video = argv[2], mp3 = argv[3];

  MpvGraphOptions nulls;
  nulls.videoOutput = "null";
  nulls.audioOutput = "null";
  MpvGraph graph(nullptr, nulls);
  struct Open {
    const char* what;
    std::string path, peerArgs;
  };
  for (const Open& o : {Open{"open a video until it plays", video, "--frames=1 "},
                        Open{"open an mp3 until it plays", mp3, "--end=0.01 "}}) {
    OpenAndPlay(graph, o.path);  // warm the file cache
    const double ours = MedianMs(rounds, [&] { OpenAndPlay(graph, o.path); });
    const double peer = MedianMs(rounds, [&] { RunPeer(o.peerArgs + o.path); });
    Figure(o.what, ours, peer, 1.5);
  }
  graph.SetActive(false);
  const double cycle = MedianMs(rounds, [&] {
    graph.SetActive(true);
    graph.SetActive(false);
  });
  const double start = MedianMs(rounds, [] { RunPeer("--idle=no"); });
  Figure("build and destroy an empty graph (peer: mpv starting without a file)", cycle, start, 1.0);

  // Into a pane, each open replacing a graph that plays video: a stall in
  // tearing down the video output shows here.
  TVideoWindow pane(nullptr, TVideoWindow::Renderer::Software);
  pane.resize(320, 240);
  pane.show();
  MpvGraphOptions drawn;
  drawn.audioOutput = "null";
  MpvGraph shown(&pane, drawn);
  OpenAndPlay(shown, video);
  const double replace = MedianMs(rounds, [&] { OpenAndPlay(shown, video); });
  const double peer = MedianMs(rounds, [&] { RunPeer("--frames=1 " + video); });
  Figure("open a video into a pane while another plays", replace, peer, 1.5);
  return 0;
}
