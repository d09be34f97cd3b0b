/*
 * Holds the volume and play state behind the graph interface and tells observers of changes.
 */
#include "media/FilterGraph.h"

#include "media/Volume.h"

TFilterGraph::TFilterGraph(QObject* parent) : QObject(parent) {}

int TFilterGraph::StoreVolume(int v) {
  volume_ = media::ClampVolume(v);
  return volume_;
}

void TFilterGraph::SetPlayback(GraphState state, bool hasVideo) {
  if (state == state_ && hasVideo == hasVideo_) return;
  state_ = state;
  hasVideo_ = hasVideo;
  // Both fields are already stored, so a directly connected slot reads the new pair.
  emit StateChanged();
}

void TFilterGraph::PostEngineError(const GraphError& error) {
  // The lambda owns a copy of the error, since the caller's may be gone when it runs.
  QMetaObject::invokeMethod(
      this, [this, error] { emit EngineError(error); }, Qt::QueuedConnection);
}
