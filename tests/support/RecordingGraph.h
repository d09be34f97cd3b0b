#pragma once
// A stand-in for the media graph in GUI tests: it records every operation
// of TFilterGraph that changes something, in call order, and behaves like
// the real graph in what the windows can see (Active, the play state,
// HasVideo, GraphVolume, the seeking interface), without any engine.
//
//   RecordingGraph graph;
//   graph.FailOn("GraphRenderFile", GraphError("unrecognized file format", -17));
//   ... drive the window ...
//   EXPECT_EQ(graph.Calls(), (std::vector<std::string>{"SetActive(false)", ...}));
//
// Recorded as "Name(arguments)": SetActive(true), SetActive(false),
// GraphClear(), GraphRenderFile(<cp1251 path as given>), GraphPlay(),
// GraphPause(), GraphStop(), GraphSetVolume(<v as given, before clamping>),
// SetCurrentPosition(<100-ns count>). Reads (Active, GraphVolume, Duration,
// CurrentPosition) are not recorded. Every call is recorded, also one that
// does nothing or fails. OpenAhead is kept apart (OpenedAhead,
// RenderedAhead): the window asks for it whenever the selection rests.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/FilterGraph.h"

class RecordingGraph final : public TFilterGraph {
  Q_OBJECT

 public:
  explicit RecordingGraph(QObject* parent = nullptr);

  bool Active() const override { return active_; }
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

  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  /// Makes the next `times` calls of `operation` (its name, e.g.
  /// "GraphRenderFile"; -1: every call) raise `error` after being recorded,
  /// with no effect.
  void FailOn(const std::string& operation, const GraphError& error, int times = -1);
  void ClearFailures() { failures_.clear(); }

  /// The duration that a loaded file reports (100-ns counts; default 10 s).
  void SetDuration(std::int64_t duration) { duration_ = duration; }
  /// Moves the current position without recording it (the file "plays").
  void SetPosition(std::int64_t position) { position_ = position; }
  /// Whether the files that GraphRenderFile loads have video (default true).
  void SetVideoOnRender(bool video) { videoOnRender_ = video; }
  /// The path of the loaded file; empty when the graph holds none.
  const std::string& LoadedFile() const { return file_; }
  /// The file held ahead, as the real graph keeps it: until another one is
  /// asked for or a GraphRenderFile takes it; empty when none.
  const std::string& OpenedAhead() const { return ahead_; }
  /// The GraphRenderFile calls that loaded the file held ahead.
  int RenderedAhead() const { return renderedAhead_; }

  /// Reports an engine error after loading as the real graph does: the file
  /// leaves the graph and EngineError is emitted from a queued event.
  void ReportEngineError(const GraphError& error);

 private:
  void Record(const std::string& operation, const std::string& arguments = {});
  bool HasFile() const { return active_ && !file_.empty(); }

  struct Failure {
    GraphError error;
    int times;
  };

  std::vector<std::string> calls_;
  std::map<std::string, Failure> failures_;
  bool active_ = false;
  bool videoOnRender_ = true;
  std::string file_;
  std::string ahead_;
  int renderedAhead_ = 0;
  std::int64_t duration_ = 100'000'000;
  std::int64_t position_ = 0;
};
