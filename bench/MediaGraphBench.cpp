// Opening a file in the media graph against an in-process libmpv client
// with the graph's engine options doing the same steps: the previous
// engine destroyed, a new one created with a software render context (the
// pane's render path on the offscreen platform), the file loaded paused,
// then played. A video counts until its first frame is drawn; an mp3 until
// its position moves, the first sign from outside that playback has
// restarted. Both wait on the same events, without polling.
//
//   media_graph_bench <rounds> <video> <mp3>
#include <mpv/client.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "bench/BenchStats.h"
#include "bench/MpvPeer.h"
#include "bench/PaneGraph.h"
#include "media/MediaSetup.h"
#include "media/MpvGraph.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  media::PrepareApplication();
  QApplication app(argc, argv);
  media::ApplicationCreated();
  if (argc < 4) return 2;
  const int rounds = std::max(1, std::atoi(argv[1]));
  const std::string video = argv[2], mp3 = argv[3];

  bench::PaneGraph ours;
  bench::MpvPeer peer({320, 240});
  const auto peerOpen = [&peer](const std::string& path, bool video) {
    peer.OpenCold(path, video, bench::MpvPeer::Start::Paused);
  };
  struct Open {
    const char* what;
    std::string path;
    bool video;
  };
  for (const Open& o : {Open{"open a video until its first frame is drawn", video, true},
                        Open{"open an mp3 until it plays", mp3, false}}) {
    ours.Open(o.path, o.video);  // warm the file cache
    peerOpen(o.path, o.video);
    bench::Rounds opened, theirs;
    for (int r = 0; r < rounds; ++r) {  // interleaved, each after the other's teardown
      opened.Add(bench::Seconds([&] { ours.Open(o.path, o.video); }));
      theirs.Add(bench::Seconds([&] { peerOpen(o.path, o.video); }));
    }
    bench::PrintFigure(o.what, "in-process libmpv client, software render API", opened, theirs,
                       "ms", "<= 1.00", 1e3);
  }
  ours.Close();
  peer.Destroy();

  MpvGraph bare(nullptr, {.videoOutput = "null", .audioOutput = "null"});
  bench::Rounds cycle, plain;
  for (int r = 0; r < rounds; ++r) {
    cycle.Add(bench::Seconds([&] {
      bare.SetActive(true);
      bare.SetActive(false);
    }));
    plain.Add(bench::Seconds([] {
      mpv_handle* h = mpv_create();
      bench::SetGraphOptions(h, "null");
      mpv_initialize(h);
      mpv_terminate_destroy(h);
    }));
  }
  bench::PrintFigure("begin and end an empty graph, the engine kept",
                     "mpv_create + initialize + destroy", cycle, plain, "ms", "-", 1e3);
  return 0;
}
