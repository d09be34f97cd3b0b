#include "media/MpvGraph.h"

#include <mpv/client.h>
#include <sys/stat.h>

#include <QPointer>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "media/MpvVideoSink.h"
#include "media/VideoWindow.h"
#include "media/Volume.h"
#include "platform/DebugLog.h"
#include "platform/FileSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kCountsPerSecond = 1e7;  // 100-ns counts

[[noreturn]] void Raise(int code) {
  throw GraphError(mpv_error_string(code), code);
}

void Check(int code) {
  if (code < 0) Raise(code);
}

std::int64_t CountsFromSeconds(double seconds) {
  return static_cast<std::int64_t>(std::llround(seconds * kCountsPerSecond));
}

// What tells a file opened ahead from the one at its path when it is asked
// for: another file moved there, or the same one rewritten.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::string& nativePath) {
  struct stat st;
  if (::stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size,
                   std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

namespace media {

std::vector<std::pair<std::string, std::string>> MpvEngineOptions(const std::string& videoOutput,
                                                                  int volume,
                                                                  const std::string& audioOutput) {
  std::vector<std::pair<std::string, std::string>> options = {
      {"config", "no"},     {"load-scripts", "no"},
      {"ytdl", "no"},       {"audio-fallback-to-null", "yes"},
      {"keep-open", "yes"}, {"idle", "yes"},
      {"vo", videoOutput},  {"audio-display", "no"},
      {"pause", "yes"},     {"volume", std::to_string(MpvVolumeFromVolume(volume))},
  };
  if (!audioOutput.empty()) options.emplace_back("ao", audioOutput);
  // The pane draws on the GUI thread: no blocking wait there for a frame's
  // display time (the render API's video timing). Only the pane's render
  // path has such a wait; elsewhere the option would just hold back the
  // second frame.
  if (videoOutput == "libmpv") options.emplace_back("video-timing-offset", "0");
  // Mostly libmpv's defaults already; set so that no build differs.
  options.insert(options.end(),
                 {
                     {"keep-open-pause", "no"},  // run on at the end, as DirectShow does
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
                     // Probing hardware decoders and their OpenGL interops loads
                     // vendor libraries that print on stderr where they are
                     // missing (libcuda).
                     {"hwdec", "no"},
                     {"gpu-hwdec-interop", "no"},
                 });
  return options;
}

}  // namespace media

// mpv's video output waits for the pane to draw each frame, and the pane
// draws on the GUI thread. A synchronous mpv call from the GUI thread can
// wait for mpv's core while the core waits for the video output, which
// waits for a frame that the blocked GUI thread cannot draw: mpv breaks
// that only after 200 ms. So the engine never blocks in mpv: requests go
// out asynchronously and their replies are awaited in short slices while
// the pane draws, and positions come from observed properties.
//
// An engine is one mpv core. The graph keeps one for the whole session and
// loads every file into it; a second one may hold the next file ready
// (`ahead`), paused and without sound, and the two swap when that file is
// asked for. An engine ahead reports nothing to the graph.
struct MpvGraph::Engine {
  MpvGraph& graph;
  QPointer<TVideoWindow> pane;
  MpvGraphOptions options;

  mpv_handle* handle = nullptr;
  bool ahead = false;
  // Set by an engine error (an output that failed, a wait that mpv never
  // answered): the core is made anew for the next graph.
  bool broken = false;
  bool soundOff = false;    // "aid" is "no"
  bool fewThreads = false;  // decoding with the threads of a file ahead

  // The file opened ahead: its path as asked for, what it was then, and its
  // playlist entry.
  std::string aheadPath;
  std::optional<FileStamp> aheadStamp;
  std::int64_t aheadEntry = 0;
  bool sinkAttached = false;
  std::atomic<bool> drainPending{false};
  // Raised by mpv's threads (an event, a frame to draw) for WaitEvent.
  std::mutex wakeMutex;
  std::condition_variable wakeUp;
  bool woken = false;

  // The file in the graph: its playlist entry, once FILE_LOADED came.
  std::int64_t entry = 0;
  bool hasVideo = false;
  double duration = 0;                      // observed, seconds
  double timePos = 0;                       // observed, seconds
  std::optional<std::int64_t> pendingSeek;  // read back until mpv is there
  bool seekRestarted = false;

  // What mpv reported about its playlist entries.
  std::int64_t openEntry = 0;    // started and not ended yet
  std::int64_t loadedEntry = 0;  // the last FILE_LOADED
  std::int64_t endedEntry = 0;   // the last END_FILE
  int endReason = 0;
  int endError = 0;
  bool voConfigured = false;  // observed "vo-configured"

  // Replies to requests, by request id. A wait may nest inside another (a
  // handler of an event that arrived in the wait calls the graph), so each
  // request has a record of its own.
  struct Reply {
    bool arrived = false;
    int error = 0;
    double number = 0;
    std::int64_t integer = 0;
  };
  std::uint64_t nextReply = 1;
  std::map<std::uint64_t, Reply> replies;  // the awaited ones

#ifdef SORTELKA_TEST_SEAMS
  std::function<void(int)> afterEvent;  // while this is the graph's engine
  int created = 0;                      // cores made by this engine
#endif

  Engine(MpvGraph& g, TVideoWindow* p, MpvGraphOptions o)
      : graph(g), pane(p), options(std::move(o)) {}

  // ---- lifecycle ----

  void Create() {
    // mpv refuses to start under a locale with another decimal separator.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* h = mpv_create();
    if (!h) Raise(MPV_ERROR_NOMEM);
    try {
      Configure(h);
      Check(mpv_initialize(h));
      Check(mpv_request_log_messages(h, platform::DebugLogEnabled() ? "v" : "no"));
      Check(mpv_observe_property(h, 0, "vo-configured", MPV_FORMAT_FLAG));
      Check(mpv_observe_property(h, 0, "time-pos", MPV_FORMAT_DOUBLE));
      Check(mpv_observe_property(h, 0, "duration", MPV_FORMAT_DOUBLE));
      if (VideoOutput() == "libmpv") {
        sinkAttached = pane && pane->EngineSink() &&
                       pane->EngineSink()->AttachEngine(h, FrameListener{&Engine::Wake, this});
        if (!sinkAttached) SetOption(h, "vo", "null");
      }
    } catch (...) {
      mpv_terminate_destroy(h);
      throw;
    }
    handle = h;
    broken = soundOff = fewThreads = false;
    voConfigured = false;
    openEntry = loadedEntry = endedEntry = 0;
    ForgetAhead();
#ifdef SORTELKA_TEST_SEAMS
    ++created;
#endif
    mpv_set_wakeup_callback(h, &Engine::Wakeup, this);
  }

  MpvVideoSink* Sink() const { return sinkAttached && pane ? pane->EngineSink() : nullptr; }

  // Waits up to `seconds` for the next event. With a pane, a frame that
  // mpv wants drawn meanwhile is drawn as soon as mpv says so: its core may
  // be waiting for that frame before it answers.
  const mpv_event& WaitEvent(double seconds) {
    MpvVideoSink* sink = Sink();
    if (!sink) return *mpv_wait_event(handle, seconds);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    for (;;) {
      sink->RenderPending();
      const mpv_event* e = mpv_wait_event(handle, 0);
      if (e->event_id != MPV_EVENT_NONE || Clock::now() >= deadline) return *e;
      std::unique_lock lock(wakeMutex);
      wakeUp.wait_until(lock, deadline, [this] { return woken; });
      woken = false;
    }
  }

  static void Wake(void* self) {
    auto* e = static_cast<Engine*>(self);
    {
      std::lock_guard lock(e->wakeMutex);
      e->woken = true;
    }
    e->wakeUp.notify_one();
  }

  // Handles events until `done` holds or the time is up; false on timeout.
  template <typename Done>
  bool WaitUntil(int timeoutMs, Done done) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      HandleEvent(WaitEvent(left));
    }
    return true;
  }

  std::string VideoOutput() const {
    if (!options.videoOutput.empty()) return options.videoOutput;
    return pane ? "libmpv" : "null";
  }

  // An option the engine refuses is the graph's error, named, never a
  // silent default.
  static void SetOption(mpv_handle* h, const char* name, const std::string& value) {
    const int code = mpv_set_option_string(h, name, value.c_str());
    if (code < 0)
      throw GraphError(std::string(mpv_error_string(code)) + ": " + name + "=" + value, code);
  }

  void Configure(mpv_handle* h) {
    for (const auto& [name, value] :
         media::MpvEngineOptions(VideoOutput(), graph.GraphVolume(), options.audioOutput))
      SetOption(h, name.c_str(), value);
  }

  // The render context goes first, then the core.
  void Destroy() {
    if (!handle) return;
    ForgetFile();
    ForgetAhead();
    StopAndWait();
    if (MpvVideoSink* sink = Sink()) sink->DetachEngine(handle);
    sinkAttached = false;
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    mpv_terminate_destroy(handle);
    handle = nullptr;
  }

  // The graph ends: the file leaves the core, which stays for the next one
  // unless it failed.
  void Unload() {
    ForgetFile();
    if (StopAndWait() < 0) broken = true;
    ForgetFrame();
    if (broken) Destroy();
  }

  void ForgetFrame() {
    if (MpvVideoSink* sink = Sink()) sink->ForgetFrame(handle);
  }

  void ForgetAhead() {
    aheadPath.clear();
    aheadStamp.reset();
    aheadEntry = 0;
  }

  void ForgetFile() {
    entry = 0;
    hasVideo = false;
    duration = timePos = 0;
    pendingSeek.reset();
  }

  // Stops and waits (bounded) until mpv has ended the file that it opened
  // (mpv closes a file before it reports its END_FILE; "idle-active" turns
  // true earlier) and the video output is gone (freeing the render context
  // while the output waits for a frame would stall). 0 or mpv's error.
  int StopAndWait() {
    const char* cmd[] = {"stop", nullptr};
    const int r = Command(cmd).error;
    if (r < 0) return r;
    if (!WaitUntil(options.stopTimeoutMs,
                   [this] { return openEntry == 0 && !(Sink() && voConfigured); }))
      broken = true;
    return 0;
  }

  // ---- requests ----

  // Waits for the reply to the request `id` that mpv accepted with `sent`;
  // its error is mpv's code, 0 on success.
  Reply AwaitReply(std::uint64_t id, int sent) {
    if (sent < 0) return {.arrived = true, .error = sent};
    replies[id];
    const bool ok = WaitUntil(options.stopTimeoutMs, [&] { return replies[id].arrived; });
    Reply reply = replies[id];
    replies.erase(id);
    if (!ok) {
      reply.error = MPV_ERROR_GENERIC;
      broken = true;
    }
    return reply;
  }

  Reply Command(const char** args) {
    const std::uint64_t id = nextReply++;
    return AwaitReply(id, mpv_command_async(handle, id, args));
  }

  int SetFlag(const char* name, bool value) {
    int flag = value ? 1 : 0;
    const std::uint64_t id = nextReply++;
    return AwaitReply(id, mpv_set_property_async(handle, id, name, MPV_FORMAT_FLAG, &flag)).error;
  }

  int SetText(const char* name, const char* value) {
    const std::uint64_t id = nextReply++;
    return AwaitReply(id, mpv_set_property_async(handle, id, name, MPV_FORMAT_STRING, &value))
        .error;
  }

  int SetDouble(const char* name, double value) {
    const std::uint64_t id = nextReply++;
    return AwaitReply(id, mpv_set_property_async(handle, id, name, MPV_FORMAT_DOUBLE, &value))
        .error;
  }

  Reply Get(const char* name, mpv_format format) {
    const std::uint64_t id = nextReply++;
    return AwaitReply(id, mpv_get_property_async(handle, id, name, format));
  }

  // ---- events ----

  static void Wakeup(void* self) {
    auto* e = static_cast<Engine*>(self);
    Wake(self);
    if (e->drainPending.exchange(true)) return;
    QMetaObject::invokeMethod(
        &e->graph, [e] { e->Drain(); }, Qt::QueuedConnection);
  }

  void Drain() {
    drainPending = false;
    while (handle) {
      mpv_event* e = mpv_wait_event(handle, 0);
      if (e->event_id == MPV_EVENT_NONE) break;
      HandleEvent(*e);
    }
  }

  void HandleEvent(const mpv_event& e) {
    switch (e.event_id) {
      case MPV_EVENT_START_FILE:
        openEntry = static_cast<mpv_event_start_file*>(e.data)->playlist_entry_id;
        break;
      case MPV_EVENT_FILE_LOADED:
        loadedEntry = openEntry;
        break;
      case MPV_EVENT_END_FILE:
        EndFile(*static_cast<mpv_event_end_file*>(e.data));
        break;
      case MPV_EVENT_PROPERTY_CHANGE:
        PropertyChange(*static_cast<mpv_event_property*>(e.data));
        break;
      case MPV_EVENT_LOG_MESSAGE:
        LogMessage(*static_cast<mpv_event_log_message*>(e.data));
        break;
      case MPV_EVENT_PLAYBACK_RESTART:
        seekRestarted = true;
        break;
      case MPV_EVENT_COMMAND_REPLY:
      case MPV_EVENT_SET_PROPERTY_REPLY:
      case MPV_EVENT_GET_PROPERTY_REPLY:
        if (auto awaited = replies.find(e.reply_userdata); awaited != replies.end())
          FillReply(awaited->second, e);
        break;
      default:
        break;
    }
#ifdef SORTELKA_TEST_SEAMS
    if (afterEvent && !ahead) afterEvent(e.event_id);
#endif
  }

  static void LogMessage(const mpv_event_log_message& m) {
    platform::DebugLog(std::string("mpv/") + m.prefix + " " + m.level, m.text);
  }

  static void FillReply(Reply& reply, const mpv_event& e) {
    reply.arrived = true;
    reply.error = e.error;
    if (e.error < 0) return;
    if (e.event_id == MPV_EVENT_COMMAND_REPLY) {
      reply.integer = EntryId(static_cast<mpv_event_command*>(e.data)->result);
    } else if (e.event_id == MPV_EVENT_GET_PROPERTY_REPLY) {
      const auto* p = static_cast<mpv_event_property*>(e.data);
      if (p->format == MPV_FORMAT_DOUBLE) reply.number = *static_cast<double*>(p->data);
      if (p->format == MPV_FORMAT_INT64) reply.integer = *static_cast<std::int64_t*>(p->data);
      if (p->format == MPV_FORMAT_FLAG) reply.integer = *static_cast<int*>(p->data);
      if (p->format == MPV_FORMAT_NONE) reply.error = MPV_ERROR_PROPERTY_UNAVAILABLE;
    }
  }

  void PropertyChange(const mpv_event_property& p) {
    const bool isDouble = p.format == MPV_FORMAT_DOUBLE;
    const double value = isDouble ? *static_cast<double*>(p.data) : 0;
    if (std::strcmp(p.name, "vo-configured") == 0) {
      voConfigured = p.format == MPV_FORMAT_FLAG && *static_cast<int*>(p.data);
    } else if (std::strcmp(p.name, "duration") == 0) {
      if (entry != 0) duration = value;
    } else if (std::strcmp(p.name, "time-pos") == 0 && entry != 0 && isDouble) {
      timePos = value;
      if (seekRestarted) pendingSeek.reset();  // the first position after the seek
    }
  }

  void EndFile(const mpv_event_end_file& end) {
    if (end.playlist_entry_id == openEntry) openEntry = 0;
    endedEntry = end.playlist_entry_id;
    endReason = end.reason;
    endError = end.error;
    if (entry == 0 || end.playlist_entry_id != entry) return;
    // The file went away on its own: an output or the file itself failed.
    // The event is read before the state change: a handler of that may wait
    // for the engine, and the next event replaces this one.
    if (end.reason == MPV_END_FILE_REASON_ERROR) {
      broken = true;
      graph.PostEngineError(GraphError(mpv_error_string(end.error), end.error));
    }
    ForgetFile();
    graph.SetPlayback(GraphState::Stopped, false);
  }

  // ---- loading ----

  void RenderFile(const std::string& nativePath) {
    if (entry != 0) Clear();
    // Set while the engine is idle: once the file loads it answers late.
    Check(SetFlag("pause", true));
    ApplyVolume();
    if (soundOff) SoundOn();
    if (fewThreads && !DecodeThreads(kAutomaticThreads)) Raise(MPV_ERROR_PROPERTY_ERROR);
    const char* cmd[] = {"loadfile", nativePath.c_str(), "replace", nullptr};
    const Reply loading = Command(cmd);
    Check(loading.error);
    const std::int64_t id = loading.integer;
    const bool settled =
        WaitUntil(options.loadTimeoutMs, [&] { return loadedEntry == id || endedEntry == id; });
    if (!settled || endedEntry == id) {
      StopAndWait();
      if (!settled) throw GraphError("loading timed out", MPV_ERROR_LOADING_FAILED);
      throw LoadError();
    }
    FinishLoad(id);
  }

  // Every decoding thread holds frames of its own: a file held ahead with
  // the automatic count (one per core and one) costs a 1080p clip some
  // 280 MB; one thread decodes it in real time all the same.
  static constexpr const char* kAutomaticThreads = "0";
  static constexpr const char* kThreadsAhead = "1";
  bool DecodeThreads(const char* count) {
    if (SetText("vd-lavc-threads", count) < 0) return false;
    fewThreads = count == kThreadsAhead;
    return true;
  }

  void SoundOn() {
    Check(SetText("aid", "auto"));
    soundOff = false;
  }

  // The file of entry `id` has loaded: it becomes the graph's file.
  void FinishLoad(std::int64_t id) {
    entry = id;
    timePos = 0;
    // The file may end in any of these waits (an output that fails); its
    // END_FILE has then cleared the graph and posted the error.
    const bool video = Get("vid", MPV_FORMAT_INT64).error >= 0;
    if (entry != id) return;
    hasVideo = video;
    const Reply length = Get("duration", MPV_FORMAT_DOUBLE);
    if (entry != id) return;
    duration = length.error >= 0 ? length.number : 0;
    graph.SetPlayback(GraphState::Stopped, hasVideo);
  }

  // ---- the file ahead ----

  // Loads the file paused and without sound; the reply to loadfile only
  // says that mpv took the request, the loading runs on.
  bool OpenAhead(const std::string& cp1251Path, const std::string& nativePath) {
    ForgetAhead();
    const auto stamp = StampOf(nativePath);
    if (!stamp || SetFlag("pause", true) < 0 || SetText("aid", "no") < 0) return false;
    soundOff = true;
    if (!fewThreads && !DecodeThreads(kThreadsAhead)) return false;
    const char* cmd[] = {"loadfile", nativePath.c_str(), "replace", nullptr};
    const Reply loading = Command(cmd);
    if (loading.error < 0) return false;
    aheadPath = cp1251Path;
    aheadStamp = stamp;
    aheadEntry = loading.integer;
    return true;
  }

  // The file ahead is `nativePath` as it was opened, and has loaded (waits
  // while it still loads).
  bool AheadReady(const std::string& cp1251Path, const std::string& nativePath) {
    if (aheadEntry == 0 || aheadPath != cp1251Path || StampOf(nativePath) != aheadStamp)
      return false;
    const std::int64_t id = aheadEntry;
    WaitUntil(options.loadTimeoutMs, [&] { return loadedEntry == id || endedEntry == id; });
    return loadedEntry == id && endedEntry != id && !broken;
  }

  // Lets the file ahead go without waiting: on Linux an open file can be
  // moved and removed, so nothing needs it gone at once.
  void DropAhead() {
    if (aheadEntry == 0) return;
    ForgetAhead();
    const char* cmd[] = {"stop", nullptr};
    mpv_command_async(handle, 0, cmd);
  }

  GraphError LoadError() const {
    int code = MPV_ERROR_LOADING_FAILED;
    if (endReason == MPV_END_FILE_REASON_ERROR) code = endError;
    if (endReason == MPV_END_FILE_REASON_REDIRECT) code = MPV_ERROR_UNKNOWN_FORMAT;  // a playlist
    return GraphError(mpv_error_string(code), code);
  }

  // The UTF-8 path for the engine; folders and other non-files are refused
  // here (mpv would list a folder as a playlist, and block on a FIFO).
  static std::string NativePath(const std::string& cp1251Path) {
    auto native = platform::NativePath(cp1251Path);
    if (!native || native->empty()) Raise(MPV_ERROR_LOADING_FAILED);
    std::string path = std::move(*native);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) Raise(MPV_ERROR_LOADING_FAILED);
    // A relative name must not read as a URL or as "-" (standard input).
    if (path[0] != '/') path = "./" + path;
    return path;
  }

  static std::int64_t EntryId(const mpv_node& result) {
    if (result.format != MPV_FORMAT_NODE_MAP) return -1;
    const mpv_node_list* map = result.u.list;
    for (int i = 0; i < map->num; ++i)
      if (std::strcmp(map->keys[i], "playlist_entry_id") == 0 &&
          map->values[i].format == MPV_FORMAT_INT64)
        return map->values[i].u.int64;
    return -1;
  }

  void Clear() {
    ForgetFile();
    const int stopped = StopAndWait();
    ForgetFrame();
    Check(stopped);
    graph.SetPlayback(GraphState::Stopped, false);
  }

  // ---- playback ----

  void ApplyVolume() {
    if (handle) Check(SetDouble("volume", media::MpvVolumeFromVolume(graph.GraphVolume())));
  }

  static std::int64_t Counts(double seconds) {
    // mpv reads a hair below 0 at the start of some MP3s.
    return std::max<std::int64_t>(0, CountsFromSeconds(seconds));
  }

  void Seek(std::int64_t position) {
    if (!handle || entry == 0) return;
    if (position < 0) Raise(MPV_ERROR_INVALID_PARAMETER);
    char seconds[40];
    const auto [end, ec] = std::to_chars(seconds, seconds + sizeof seconds - 1,
                                         position / kCountsPerSecond, std::chars_format::fixed, 7);
    *end = '\0';
    const char* cmd[] = {"seek", seconds, "absolute+exact", nullptr};
    seekRestarted = false;
    const std::int64_t file = entry;
    Check(Command(cmd).error);
    if (entry != file) return;  // the file ended meanwhile
    pendingSeek = position;
    if (graph.State() == GraphState::Playing) Check(SetFlag("pause", false));
  }
};

MpvGraph::MpvGraph(TVideoWindow* pane, MpvGraphOptions options, QObject* parent)
    : TFilterGraph(parent), engine_(std::make_unique<Engine>(*this, pane, std::move(options))) {}

MpvGraph::~MpvGraph() {
  if (ahead_) ahead_->Destroy();
  engine_->Destroy();
}

bool MpvGraph::Active() const {
  return active_;
}

void MpvGraph::SetActive(bool active) {
  if (active == active_) return;
  if (active) {
    if (engine_->broken) engine_->Destroy();
    if (!engine_->handle) engine_->Create();
    active_ = true;
    SetPlayback(GraphState::Stopped, false);
  } else {
    engine_->Unload();
    active_ = false;
    SetPlayback(GraphState::NoGraph, false);
  }
}

void MpvGraph::GraphClear() {
  if (active_) engine_->Clear();
}

void MpvGraph::GraphRenderFile(const std::string& cp1251Path) {
  if (!active_) throw GraphError("no media graph", MPV_ERROR_UNINITIALIZED);
  if (engine_->entry != 0) engine_->Clear();
  const std::string path = Engine::NativePath(cp1251Path);
  if (ahead_ && ahead_->AheadReady(cp1251Path, path)) {
    ShowAhead();
    return;
  }
  if (ahead_) ahead_->DropAhead();
  engine_->RenderFile(path);
}

// The engine ahead becomes the graph's, its first frame already decoded;
// the other one is free for the next file ahead.
void MpvGraph::ShowAhead() {
  const std::int64_t id = ahead_->aheadEntry;
  ahead_->ForgetAhead();
  std::swap(engine_, ahead_);
  engine_->ahead = false;
  ahead_->ahead = true;
  if (MpvVideoSink* sink = engine_->Sink()) sink->ShowEngine(engine_->handle);
  engine_->SoundOn();
  engine_->ApplyVolume();
  engine_->FinishLoad(id);
}

void MpvGraph::OpenAhead(const std::string& cp1251Path) {
  if (!active_ || !engine_->options.openAhead) return;
  if (cp1251Path.empty()) {
    if (ahead_) ahead_->DropAhead();
    return;
  }
  std::string path;
  try {
    path = Engine::NativePath(cp1251Path);
    if (ahead_ && ahead_->broken) ahead_->Destroy();
    if (!ahead_) {
      ahead_ = std::make_unique<Engine>(*this, engine_->pane, engine_->options);
      ahead_->ahead = true;
#ifdef SORTELKA_TEST_SEAMS
      ahead_->afterEvent = engine_->afterEvent;
#endif
    }
    if (!ahead_->handle) ahead_->Create();
  } catch (const GraphError&) {
    return;  // the open itself reports, when it comes
  }
  if (ahead_->aheadPath == cp1251Path && StampOf(path) == ahead_->aheadStamp) return;
  if (!ahead_->OpenAhead(cp1251Path, path)) ahead_->DropAhead();
}

// A file that ends while the engine answers has already left the graph in
// Stopped with no file: the answer sets no state for it.
void MpvGraph::GraphPlay() {
  if (!active_ || engine_->entry == 0) return;
  const std::int64_t file = engine_->entry;
  Check(engine_->SetFlag("pause", false));
  if (engine_->entry == file) SetPlayback(GraphState::Playing, engine_->hasVideo);
}

void MpvGraph::GraphPause() {
  if (!active_ || engine_->entry == 0) return;
  const std::int64_t file = engine_->entry;
  Check(engine_->SetFlag("pause", true));
  if (engine_->entry == file) SetPlayback(GraphState::Paused, engine_->hasVideo);
}

void MpvGraph::GraphStop() {
  if (!active_) return;
  const std::int64_t file = engine_->entry;
  if (file != 0) Check(engine_->SetFlag("pause", true));
  if (engine_->entry == file) SetPlayback(GraphState::Stopped, engine_->hasVideo);
}

void MpvGraph::GraphSetVolume(int v) {
  StoreVolume(v);
  if (active_) engine_->ApplyVolume();
}

std::int64_t MpvGraph::Duration() const {
  return engine_->entry != 0 ? Engine::Counts(engine_->duration) : 0;
}

std::int64_t MpvGraph::CurrentPosition() const {
  if (engine_->entry == 0) return 0;
  if (engine_->pendingSeek) return *engine_->pendingSeek;
  return Engine::Counts(engine_->timePos);
}

void MpvGraph::SetCurrentPosition(std::int64_t position) {
  if (active_) engine_->Seek(position);
}

#ifdef SORTELKA_TEST_SEAMS
std::string MpvGraphSeams::OpenedAhead(const MpvGraph& graph) {
  return graph.ahead_ ? graph.ahead_->aheadPath : std::string();
}

bool MpvGraphSeams::ReadyAhead(const MpvGraph& graph) {
  const auto& ahead = graph.ahead_;
  return ahead && ahead->aheadEntry != 0 && ahead->loadedEntry == ahead->aheadEntry &&
         ahead->endedEntry != ahead->aheadEntry;
}

int MpvGraphSeams::EnginesCreated(const MpvGraph& graph) {
  return graph.engine_->created + (graph.ahead_ ? graph.ahead_->created : 0);
}

// Synchronous reads: without a pane, nothing waits for the GUI thread.
double MpvGraphSeams::EngineVolume(const MpvGraph& graph) {
  double volume = -1;
  if (graph.active_) mpv_get_property(graph.engine_->handle, "volume", MPV_FORMAT_DOUBLE, &volume);
  return volume;
}

bool MpvGraphSeams::EnginePaused(const MpvGraph& graph) {
  int pause = 0;
  if (graph.active_) mpv_get_property(graph.engine_->handle, "pause", MPV_FORMAT_FLAG, &pause);
  return pause != 0;
}

void MpvGraphSeams::SetAfterEvent(MpvGraph& graph, std::function<void(int)> afterEvent) {
  graph.engine_->afterEvent = afterEvent;
  if (graph.ahead_) graph.ahead_->afterEvent = std::move(afterEvent);
}
#endif
