#pragma once
// The media graph on libmpv: one mpv engine per graph (SetActive(true)
// creates and initialises it, SetActive(false) stops it, waits until mpv
// has closed the file, frees the pane's render context and destroys it). mpv's wakeup
// callback only queues a call into the GUI thread, which drains the
// engine's events, so everything the engine reports arrives as a GUI event.
//
//   auto* graph = new MpvGraph(videoWindow, {}, this);   // the program
//   MpvGraph graph(nullptr, {.videoOutput = "null", .audioOutput = "null"});  // a test
//
// Engine options: audio-fallback-to-null, keep-open (the end of a file
// changes nothing), no scripts, no ytdl, no user config, no cover art as
// video, no external subtitle or audio files, no hardware decoding. The
// engine's messages go to the opt-in log (platform/DebugLog.h).

#include <functional>
#include <memory>
#include <string>

#include "media/FilterGraph.h"

class TVideoWindow;

struct MpvGraphOptions {
  /// mpv's `vo`: empty draws into the pane through the render API (vo=libmpv),
  /// or plays without video output when there is no pane (vo=null).
  std::string videoOutput;
  /// mpv's `ao`: empty lets mpv choose (null audio when there is no device).
  std::string audioOutput;
  /// How long GraphRenderFile waits for the file to load.
  int loadTimeoutMs = 5000;
  /// How long stopping waits for mpv to close the file.
  int stopTimeoutMs = 3000;
};

class MpvGraph final : public TFilterGraph {
  Q_OBJECT

 public:
  /// `pane` receives the video (it must outlive the graph or be destroyed
  /// first; either works); nullptr plays without a picture.
  explicit MpvGraph(TVideoWindow* pane = nullptr, MpvGraphOptions options = {},
                    QObject* parent = nullptr);
  ~MpvGraph() override;

  bool Active() const override;
  void SetActive(bool active) override;
  void GraphClear() override;
  void GraphRenderFile(const std::string& cp1251Path) override;
  void GraphPlay() override;
  void GraphPause() override;
  void GraphStop() override;
  void GraphSetVolume(int v) override;
  std::int64_t Duration() const override;
  std::int64_t CurrentPosition() const override;
  void SetCurrentPosition(std::int64_t position) override;

#ifdef SORTELKA_TEST_SEAMS
  // Only in the test build of the graph (media_test_seams), which the
  // media tests link in place of the layer's own.

  // Read back from the engine, for tests without a pane: mpv's `volume`
  // (-1 without a graph) and its `pause` flag.
  double EngineVolume() const;
  bool EnginePaused() const;
  /// Called after each engine event is handled, inside the graph's waits
  /// too: tests act there as a handler of a state change would.
  void SetAfterEvent(std::function<void(int mpvEventId)> afterEvent);
#endif

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};
