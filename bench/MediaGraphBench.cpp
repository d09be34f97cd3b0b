// Opening a file in the media graph against an in-process libmpv client
// doing the same steps with mpv's own defaults: the previous engine
// destroyed, a new one created with a software render context (the pane's
// render path on the offscreen platform), the file loaded paused, then
// played. A video counts until its first frame is drawn; an mp3 until its
// position moves, the first sign from outside that playback has restarted.
// Both wait on the same events, without polling. The peer starts none of
// mpv's scripts either: they only cost it start-up time that ours never
// pays, and would flatter ours by several milliseconds an open.
//
//   media_graph_bench <rounds> <video> <mp3>
#include <mpv/client.h>
#include <mpv/render.h>

#include <QApplication>
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "bench/BenchStats.h"
#include "bench/PaneGraph.h"
#include "media/MediaSetup.h"
#include "media/MpvGraph.h"

namespace {

// The scripts that mpv starts by default (each a Lua thread): user
// interface extras that have no part in playing a file.
void LoadNoScripts(mpv_handle* h) {
  for (const char* option : {"load-scripts", "ytdl", "osc", "load-stats-overlay",
                             "load-osd-console", "load-auto-profiles"})
    mpv_set_option_string(h, option, "no");
}

// The peer: a plain libmpv client drawing through the software render API.
class LibmpvClient {
 public:
  ~LibmpvClient() { Destroy(); }

  // Until the first frame is drawn (video) or the position moves (audio).
  void Open(const std::string& path, bool video) {
    Destroy();
    handle_ = mpv_create();
    mpv_set_option_string(handle_, "ao", "null");
    mpv_set_option_string(handle_, "vo", "libmpv");
    mpv_set_option_string(handle_, "pause", "yes");
    LoadNoScripts(handle_);
    mpv_set_wakeup_callback(handle_, &LibmpvClient::Wake, this);
    if (mpv_initialize(handle_) < 0) Fail("mpv_initialize");
    mpv_observe_property(handle_, 0, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&render_, handle_, params) < 0) Fail("render context");
    mpv_render_context_set_update_callback(render_, &LibmpvClient::Wake, this);
    const char* load[] = {"loadfile", path.c_str(), nullptr};
    mpv_command(handle_, load);
    Wait([](const mpv_event& e) { return e.event_id == MPV_EVENT_FILE_LOADED; });
    int no = 0;
    mpv_set_property(handle_, "pause", MPV_FORMAT_FLAG, &no);
    if (video) {
      const long before = frames_;
      Wait([&](const mpv_event&) { return frames_ > before; });
    } else {
      Wait([](const mpv_event& e) {
        if (e.event_id != MPV_EVENT_PROPERTY_CHANGE) return false;
        const auto* p = static_cast<const mpv_event_property*>(e.data);
        return p->format == MPV_FORMAT_DOUBLE && *static_cast<double*>(p->data) > 0;
      });
    }
  }

  // As the mpv documentation advises: stop, and free the render context
  // only once the video output is gone.
  void Destroy() {
    if (handle_) {
      const char* stop[] = {"stop", nullptr};
      mpv_command(handle_, stop);
      Wait([](const mpv_event& e) { return e.event_id == MPV_EVENT_IDLE; });
    }
    if (render_) mpv_render_context_free(render_);
    render_ = nullptr;
    if (handle_) mpv_terminate_destroy(handle_);
    handle_ = nullptr;
  }

 private:
  static void Fail(const char* what) {
    std::fprintf(stderr, "media graph bench: %s failed\n", what);
    std::exit(1);
  }

  static void Wake(void* self) {
    auto* c = static_cast<LibmpvClient*>(self);
    {
      std::lock_guard lock(c->mutex_);
      c->woken_ = true;
    }
    c->wake_.notify_one();
  }

  // Drains events and draws frames until `done` accepts an event (or, after
  // a frame, the empty event).
  template <typename Done>
  void Wait(Done done) {
    for (;;) {
      for (mpv_event* e = mpv_wait_event(handle_, 0); e->event_id != MPV_EVENT_NONE;
           e = mpv_wait_event(handle_, 0)) {
        if (done(*e)) return;
      }
      if (mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME) {
        Draw();
        if (done(mpv_event{})) return;
      }
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return woken_; });
      woken_ = false;
    }
  }

  void Draw() {
    int size[2] = {frame_.width(), frame_.height()};
    size_t stride = static_cast<size_t>(frame_.bytesPerLine());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, frame_.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(render_, params) >= 0) ++frames_;
  }

  mpv_handle* handle_ = nullptr;
  mpv_render_context* render_ = nullptr;
  QImage frame_{320, 240, QImage::Format_RGB32};
  long frames_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  media::PrepareApplication();
  QApplication app(argc, argv);
  media::ApplicationCreated();
  if (argc < 4) return 2;
  const int rounds = std::max(1, std::atoi(argv[1]));
  const std::string video = argv[2], mp3 = argv[3];

  bench::PaneGraph ours;
  LibmpvClient peer;
  struct Open {
    const char* what;
    std::string path;
    bool video;
  };
  for (const Open& o : {Open{"open a video until its first frame is drawn", video, true},
                        Open{"open an mp3 until it plays", mp3, false}}) {
    ours.Open(o.path, o.video);  // warm the file cache
    peer.Open(o.path, o.video);
    bench::Rounds opened, theirs;
    for (int r = 0; r < rounds; ++r) {  // interleaved, each after the other's teardown
      opened.Add(bench::Seconds([&] { ours.Open(o.path, o.video); }));
      theirs.Add(bench::Seconds([&] { peer.Open(o.path, o.video); }));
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
      mpv_set_option_string(h, "vo", "null");
      mpv_set_option_string(h, "ao", "null");
      LoadNoScripts(h);
      mpv_initialize(h);
      mpv_terminate_destroy(h);
    }));
  }
  bench::PrintFigure("begin and end an empty graph, the engine kept",
                     "mpv_create + initialize + destroy", cycle, plain, "ms", "-", 1e3);
  return 0;
}
