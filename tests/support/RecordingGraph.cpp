/*
 * A filter graph for tests that plays nothing: it logs control calls as text and keeps just enough
 * state to answer queries. The logged methods call Record before they change anything, so a
 * failure planned with FailOn throws with the state untouched. OpenAhead notes a path that the
 * next GraphRenderFile compares with its own.
 */
#include "tests/support/RecordingGraph.h"

RecordingGraph::RecordingGraph(QObject* parent) : TFilterGraph(parent) {}

void RecordingGraph::Record(const std::string& operation, const std::string& arguments) {
  calls_.push_back(operation + "(" + arguments + ")");
  auto it = failures_.find(operation);
  if (it == failures_.end()) return;
  // Copied, because erasing the entry below would destroy the error before it is thrown.
  const GraphError error = it->second.error;
  // With times = 2 two calls throw and the third passes. A negative count is never lowered, so it
  // fails until FailOn replaces it.
  if (it->second.times > 0 && --it->second.times == 0) failures_.erase(it);
  throw error;
}

void RecordingGraph::FailOn(const std::string& operation, const GraphError& error, int times) {
  // emplace would keep an existing entry, so the old plan is removed first; times = 0 thus just
  // cancels it.
  failures_.erase(operation);
  if (times != 0) failures_.emplace(operation, Failure{error, times});
}

void RecordingGraph::SetActive(bool active) {
  Record("SetActive", active ? "true" : "false");
  if (active == active_) return;
  active_ = active;
  file_.clear();
  position_ = 0;
  SetPlayback(active ? GraphState::Stopped : GraphState::NoGraph, false);
}

void RecordingGraph::GraphClear() {
  Record("GraphClear");
  if (!active_) return;
  file_.clear();
  position_ = 0;
  SetPlayback(GraphState::Stopped, false);
}

void RecordingGraph::GraphRenderFile(const std::string& cp1251Path) {
  Record("GraphRenderFile", cp1251Path);
  if (!active_) throw GraphError("no media graph", -3);
  // The path counts only if it is the one opened ahead; it is forgotten either way, so one
  // OpenAhead serves one render.
  if (!ahead_.empty() && ahead_ == cp1251Path) ++renderedAhead_;
  ahead_.clear();
  file_ = cp1251Path;
  position_ = 0;
  SetPlayback(GraphState::Stopped, videoOnRender_);
}

void RecordingGraph::GraphPlay() {
  Record("GraphPlay");
  if (HasFile()) SetPlayback(GraphState::Playing, HasVideo());
}

void RecordingGraph::GraphPause() {
  Record("GraphPause");
  if (HasFile()) SetPlayback(GraphState::Paused, HasVideo());
}

void RecordingGraph::GraphStop() {
  Record("GraphStop");
  if (active_) SetPlayback(GraphState::Stopped, HasVideo());
}

void RecordingGraph::GraphSetVolume(int v) {
  Record("GraphSetVolume", std::to_string(v));
  StoreVolume(v);
}

std::int64_t RecordingGraph::Duration() const {
  return HasFile() ? duration_ : 0;
}

std::int64_t RecordingGraph::CurrentPosition() const {
  return HasFile() ? position_ : 0;
}

void RecordingGraph::SetCurrentPosition(std::int64_t position) {
  Record("SetCurrentPosition", std::to_string(position));
  // Without a file the call is logged and ignored, even for a negative position. With one, there
  // is no upper limit.
  if (!HasFile()) return;
  if (position < 0) throw GraphError("invalid parameter", -4);
  position_ = position;
}

void RecordingGraph::OpenAhead(const std::string& cp1251Path) {
  if (active_) ahead_ = cp1251Path;
}

void RecordingGraph::ReportEngineError(const GraphError& error) {
  // The file and state are reset before the error is posted, so its receiver finds a graph without
  // a file.
  file_.clear();
  SetPlayback(active_ ? GraphState::Stopped : GraphState::NoGraph, false);
  PostEngineError(error);
}
