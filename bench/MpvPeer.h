#pragma once
// The media benchmarks' peer: an in-process libmpv client with the media
// graph's own engine options, taken from the graph (the timing offset of
// the render API too: with mpv's default one the first frame waits for its
// display time, and a peer is bimodal), drawing through the software
// render API into an image of a given size, waiting on mpv's events
// without polling.
//
//   bench::MpvPeer peer({420, 380});
//   double cold = peer.OpenCold(path);  // a new core for the file
//   double kept = peer.OpenKept(path);  // `loadfile replace` into one core
//   peer.Play(0.5);                     // draws the frames of half a second
//   peer.OpenCold(path, true, bench::MpvPeer::Start::Paused);  // as the graph opens

#include <mpv/client.h>
#include <mpv/render.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <semaphore>
#include <string>
#include <string_view>

#include "media/MpvGraph.h"
#include "media/Volume.h"

namespace bench {

/// Sets the media graph's engine options on a core not yet initialized,
/// for mpv's `vo`; the sound goes to the null output, as in the benchmarks'
/// graphs, at the graph's first volume.
inline void SetGraphOptions(mpv_handle* h, const std::string& videoOutput) {
  for (const auto& [name, value] : media::MpvEngineOptions(videoOutput, media::kVolumeMax, "null"))
    if (mpv_set_option_string(h, name.c_str(), value.c_str()) < 0) {
      std::fprintf(stderr, "libmpv peer: option %s=%s refused\n", name.c_str(), value.c_str());
      std::exit(1);
    }
}

class MpvPeer {
 public:
  /// How a file is opened: played as it loads, or loaded paused and then
  /// played, as the graph opens one.
  enum class Start { Playing, Paused };

  explicit MpvPeer(QSize size) : frame_(size, QImage::Format_RGB32) {}
  ~MpvPeer() { Destroy(); }
  MpvPeer(const MpvPeer&) = delete;
  MpvPeer& operator=(const MpvPeer&) = delete;

  /// Seconds from the start of a new core to the file's first frame drawn
  /// (to its position moving, for a sound).
  double OpenCold(const std::string& path, bool video = true, Start start = Start::Playing) {
    Destroy();
    const auto begin = Clock::now();
    Create();
    return Seconds(begin, Load(path, video, start));
  }

  /// Seconds from `loadfile replace` into the kept core to the first frame
  /// (to the position moving, for a sound).
  double OpenKept(const std::string& path, bool video = true) {
    if (!handle_) Create();
    const auto begin = Clock::now();
    return Seconds(begin, Load(path, video, Start::Playing));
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
    const auto begin = Clock::now();
    return Seconds(begin, Load(path, true, Start::Paused));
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
    LoadFile(path);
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

  static double Seconds(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
  }

  static void Fail(const char* what) {
    std::fprintf(stderr, "libmpv peer: %s failed\n", what);
    std::exit(1);
  }

  void Set(const char* name, const char* value) {
    if (mpv_set_property_string(handle_, name, value) < 0) Fail(name);
    if (std::string_view(name) == "pause") paused_ = std::string_view(value) == "yes";
  }

  void Create() {
    handle_ = mpv_create();
    if (!handle_) Fail("mpv_create");
    SetGraphOptions(handle_, "libmpv");
    paused_ = true;
    mpv_set_wakeup_callback(handle_, &MpvPeer::Wake, this);
    if (mpv_initialize(handle_) < 0) Fail("mpv_initialize");
    if (mpv_observe_property(handle_, 0, "time-pos", MPV_FORMAT_DOUBLE) < 0) Fail("time-pos");
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&render_, handle_, params) < 0) Fail("render context");
    mpv_render_context_set_update_callback(render_, &MpvPeer::Wake, this);
  }

  // Until the new file has loaded and then its first frame is drawn (its
  // position moves, for a sound). Played as it loads, the pause is let go
  // only on an idle core: a synchronous call to a core that plays waits
  // for its video output, which waits for this thread to draw.
  // When the first frame was drawn (the position moved, for a sound).
  Clock::time_point Load(const std::string& path, bool video, Start start) {
    if (start == Start::Paused)
      Set("pause", "yes");
    else if (paused_)
      Set("pause", "no");
    LoadFile(path);
    const long before = frames_;
    if (start == Start::Paused) Set("pause", "no");
    if (video) {
      // A core that kept its output draws the last file's picture again
      // while the new file starts: the new file's first frame is the last
      // one drawn before mpv reports its playback restart, which waits for
      // that frame to be drawn.
      bool restarted = false;
      Wait([&](const mpv_event& e) {
        restarted = restarted || e.event_id == MPV_EVENT_PLAYBACK_RESTART;
        return restarted && frames_ > before;
      });
      return drawnAt_;
    }
    Wait([](const mpv_event& e) {
      if (e.event_id != MPV_EVENT_PROPERTY_CHANGE) return false;
      const auto* p = static_cast<const mpv_event_property*>(e.data);
      return std::string_view(p->name) == "time-pos" && p->format == MPV_FORMAT_DOUBLE &&
             *static_cast<double*>(p->data) > 0;
    });
    return Clock::now();
  }

  void LoadFile(const std::string& path) {
    const char* load[] = {"loadfile", path.c_str(), "replace", nullptr};
    if (mpv_command(handle_, load) < 0) Fail("loadfile");
    Wait([](const mpv_event& e) { return e.event_id == MPV_EVENT_FILE_LOADED; });
  }

  static void Wake(void* self) { static_cast<MpvPeer*>(self)->wake_.release(); }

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
      if (until == Clock::time_point::max()) {
        wake_.acquire();
      } else if (!wake_.try_acquire_until(until)) {
        if (done(mpv_event{})) return;
        continue;
      }
      // The wakes meanwhile: one pass serves them all.
      while (wake_.try_acquire()) continue;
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
    if (mpv_render_context_render(render_, params) < 0) return;
    ++frames_;
    drawnAt_ = Clock::now();
  }

  mpv_handle* handle_ = nullptr;
  mpv_render_context* render_ = nullptr;
  QImage frame_;
  long frames_ = 0;
  Clock::time_point drawnAt_;
  bool paused_ = false;
  std::counting_semaphore<> wake_{0};  // mpv's wakeups, from its threads
};

}  // namespace bench
