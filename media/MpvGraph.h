#pragma once
// The media graph on libmpv. One mpv engine serves the whole session: the
// first SetActive(true) creates it; SetActive(false) and GraphClear stop
// the file and wait until mpv has closed it, and the next graph loads into
// the same engine. It is made anew (the pane's render context freed first,
// then the engine) only after an engine error. A second engine may hold the
// next file ready (OpenAhead). mpv's wakeup callback only queues a call into
// the GUI thread, which drains the engine's events, so everything the
// engine reports arrives as a GUI event.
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
#include <utility>
#include <vector>

#include "media/FilterGraph.h"

class TVideoWindow;

namespace media {

/// The engine options of the graph, in the order it sets them (some of
/// mpv's options depend on the order): for mpv's `vo`, the graph's volume
/// (0..10000) and mpv's `ao` (empty: mpv chooses). A client that is to
/// play as the graph does sets the same ones.
std::vector<std::pair<std::string, std::string>> MpvEngineOptions(const std::string& videoOutput,
                                                                  int volume,
                                                                  const std::string& audioOutput);

}  // namespace media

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
  /// Whether OpenAhead opens anything.
  bool openAhead = true;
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
  void OpenAhead(const std::string& cp1251Path) override;

 private:
  struct Engine;
  friend struct MpvGraphSeams;
  void ShowAhead();

  std::unique_ptr<Engine> engine_;  // the graph's
  std::unique_ptr<Engine> ahead_;   // the next file's, made at the first OpenAhead
  bool active_ = false;
};

#ifdef SORTELKA_TEST_SEAMS
// Only in the test build of the graph (media_test_seams), which the tests
// that use these link in place of the program's.
struct MpvGraphSeams {
  /// The path of the file held ahead; empty when none.
  static std::string OpenedAhead(const MpvGraph& graph);
  /// The file held ahead has loaded.
  static bool ReadyAhead(const MpvGraph& graph);
  /// Engines made so far: one for the session, one more after an engine
  /// error, and the one ahead.
  static int EnginesCreated(const MpvGraph& graph);
  /// Read back from the engine, without a pane: mpv's `volume` (-1 without
  /// a graph) and its `pause` flag.
  static double EngineVolume(const MpvGraph& graph);
  static bool EnginePaused(const MpvGraph& graph);
  /// Called after each event of the graph's engine is handled, inside the
  /// graph's waits too: a test acts there as a handler of a state change
  /// would.
  static void SetAfterEvent(MpvGraph& graph, std::function<void(int mpvEventId)> afterEvent);
};
#endif
