#pragma once
// The media benchmarks' peer: an in-process libmpv client with the media
// graph's own engine options (the timing offset of the render API too:
// with mpv's default one the first frame waits for its display time, and
// a peer is bimodal), drawing through the software render API into an
// image of a given size, waiting on mpv's events without polling.
//
//   bench::MpvPeer peer({420, 380});
//   double cold = peer.OpenCold(path);  // a new core for the file
//   double kept = peer.OpenKept(path);  // `loadfile replace` into one core
//   peer.Play(0.5);                     // draws the frames of half a second

#include <mpv/client.h>
#include <mpv/render.h>

#include <QImage>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace bench {

class MpvPeer {
 public:
  explicit MpvPeer(QSize size) : frame_(size, QImage::Format_RGB32) {}
  ~MpvPeer() { Destroy(); }
  MpvPeer(const MpvPeer&) = delete;
  MpvPeer& operator=(const MpvPeer&) = delete;

  /// Seconds from the start of a new core to the file's first frame drawn.
  double OpenCold(const std::string& path) {
    Destroy();
    const auto start = Clock::now();
    Create();
    Load(path);
    return Since(start);
  }

  /// Seconds from `loadfile replace` into the kept core to the first frame
  /// (to the file loaded, for a sound).
  double OpenKept(const std::string& path, bool video = true) {
    if (!handle_) Create();
    const auto start = Clock::now();
    Load(path, video);
    return Since(start);
  }

  /// Stops the file, then times `loadfile` into the kept core as the graph
  /// loads after a sorting move: paused, then played, to the first frame.
  double OpenAfterStop(const std::string& path) {
    if (handle_) {
      const char* stop[] = {"stop", nullptr};
      mpv_command(handle_, stop);
      Wait([](const mpv_event& e) { return e.event_id == MPV_EVENT_END_FILE; });
    } else {
      Create();
    }
    const auto start = Clock::now();
    Set("pause", "yes");
    const char* load[] = {"loadfile", path.c_str(), "replace", nullptr};
    if (mpv_command(handle_, load) < 0) Fail("loadfile");
    Wait([](const mpv_event& e) { return e.event_id == MPV_EVENT_FILE_LOADED; });
    const long before = frames_;
    Set("pause", "no");
    Wait([&](const mpv_event&) { return frames_ > before; });
    return Since(start);
  }

  /// Plays on for `seconds`, drawing every frame.
  void Play(double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    Wait([&](const mpv_event&) { return Clock::now() >= end; }, end);
  }

  /// Holds `path` ready, paused and without sound, as the graph does ahead.
  void Hold(const std::string& path) {
    if (!handle_) Create();
    Set("pause", "yes");
    Set("aid", "no");
    const char* load[] = {"loadfile", path.c_str(), "replace", nullptr};
    if (mpv_command(handle_, load) < 0) Fail("loadfile");
    Wait([](const mpv_event& e) { return e.event_id == MPV_EVENT_FILE_LOADED; });
  }

  /// Plays what Hold loaded, with sound, until a frame is drawn.
  void PlayHeld() {
    Set("aid", "auto");
    const long before = frames_;
    Set("pause", "no");
    Wait([&](const mpv_event&) { return frames_ > before; });
  }

  void Resize(QSize size) { frame_ = QImage(size, QImage::Format_RGB32); }

  // Stops, frees the render context once the video output is gone, then
  // destroys the core, as the mpv documentation advises.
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
  using Clock = std::chrono::steady_clock;

  static double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  static void Fail(const char* what) {
    std::fprintf(stderr, "libmpv peer: %s failed\n", what);
    std::exit(1);
  }

  void Set(const char* name, const char* value) {
    if (mpv_set_property_string(handle_, name, value) < 0) Fail(name);
  }

  void Create() {
    handle_ = mpv_create();
    if (!handle_) Fail("mpv_create");
    const char* options[][2] = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"audio-fallback-to-null", "yes"},
        {"keep-open", "yes"},
        {"idle", "yes"},
        {"vo", "libmpv"},
        {"ao", "null"},
        {"audio-display", "no"},
        {"video-timing-offset", "0"},
        {"keep-open-pause", "no"},
        {"terminal", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"resume-playback", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"cover-art-auto", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"hwdec", "no"},
    };
    for (const auto& [name, value] : options)
      if (mpv_set_option_string(handle_, name, value) < 0) Fail(name);
    mpv_set_wakeup_callback(handle_, &MpvPeer::Wake, this);
    if (mpv_initialize(handle_) < 0) Fail("mpv_initialize");
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&render_, handle_, params) < 0) Fail("render context");
    mpv_render_context_set_update_callback(render_, &MpvPeer::Wake, this);
  }

  // Until the new file has loaded and then its first frame is drawn.
  void Load(const std::string& path, bool video = true) {
    const char* load[] = {"loadfile", path.c_str(), "replace", nullptr};
    if (mpv_command(handle_, load) < 0) Fail("loadfile");
    Wait([](const mpv_event& e) { return e.event_id == MPV_EVENT_FILE_LOADED; });
    if (!video) return;
    const long before = frames_;
    Wait([&](const mpv_event&) { return frames_ > before; });
  }

  static void Wake(void* self) {
    auto* c = static_cast<MpvPeer*>(self);
    {
      std::lock_guard lock(c->mutex_);
      c->woken_ = true;
    }
    c->wake_.notify_one();
  }

  // Drains events and draws frames until `done` accepts an event (or, after
  // a frame or at `until`, the empty event).
  template <typename Done>
  void Wait(Done done, Clock::time_point until = Clock::time_point::max()) {
    for (;;) {
      for (mpv_event* e = mpv_wait_event(handle_, 0); e->event_id != MPV_EVENT_NONE;
           e = mpv_wait_event(handle_, 0))
        if (done(*e)) return;
      if (mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME) {
        Draw();
        if (done(mpv_event{})) return;
      }
      std::unique_lock lock(mutex_);
      if (until == Clock::time_point::max()) {
        wake_.wait(lock, [this] { return woken_; });
      } else if (!wake_.wait_until(lock, until, [this] { return woken_; })) {
        lock.unlock();
        if (done(mpv_event{})) return;
        continue;
      }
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
  QImage frame_;
  long frames_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

}  // namespace bench
