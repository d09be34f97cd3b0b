/*
 * A slider that follows a filter graph's playback and seeks in it when the left button is
 * released. State changes start or stop a timer; each tick reads position and duration, moves the
 * thumb and emits both in milliseconds. Holding the left button suspends these updates, so the
 * thumb stays under the user's control.
 */
#include "media/DSTrackBar.h"

#include <QMouseEvent>
#include <limits>

#include "media/FilterGraph.h"

TDSTrackBar::TDSTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(1, 20);
  setValue(1);
  setTickPosition(QSlider::TicksBelow);
  setTickInterval(60);
  setPageStep(2);  // the VCL track bar's PageSize
  timer_.setInterval(kTimerInterval);
  connect(&timer_, &QTimer::timeout, this, &TDSTrackBar::Report);
}

void TDSTrackBar::SetFilterGraph(TFilterGraph* graph) {
  // Dropping the old connections first also keeps a graph that is set twice from being connected
  // twice.
  if (graph_) disconnect(graph_, nullptr, this, nullptr);
  graph_ = graph;
  if (graph) connect(graph, &TFilterGraph::StateChanged, this, &TDSTrackBar::GraphChanged);
  GraphChanged();
}

// Converts 100 ns counts to whole milliseconds, clamped to the result type: 25,000,000 counts give
// 2500, a negative count gives 0.
quint32 TDSTrackBar::MillisecondsFromCounts(std::int64_t counts) {
  constexpr std::int64_t kCountsPerMillisecond = 10000;  // counts of 100 ns
  const std::int64_t ms = counts / kCountsPerMillisecond;
  if (ms < 0) return 0;
  if (ms > std::numeric_limits<quint32>::max()) return std::numeric_limits<quint32>::max();
  return static_cast<quint32>(ms);
}

void TDSTrackBar::GraphChanged() {
  const bool playing = graph_ && graph_->State() == GraphState::Playing;
  if (!playing)
    timer_.stop();
  else if (!timer_.isActive())
    timer_.start();
}

void TDSTrackBar::Report() {
  if (!graph_ || graph_->State() != GraphState::Playing) {
    timer_.stop();
    return;
  }
  if (leftHeld_) return;
  const quint32 current = MillisecondsFromCounts(graph_->CurrentPosition());
  const quint32 stop = MillisecondsFromCounts(graph_->Duration());
  // One slider step is one timer interval. The range goes first because setValue clamps to it.
  setRange(0, static_cast<int>(stop / kTimerInterval));
  setValue(static_cast<int>(current / kTimerInterval));
  emit Timer(current, stop);
}

void TDSTrackBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) leftHeld_ = true;
  QSlider::mousePressEvent(event);
}

void TDSTrackBar::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // Cleared after the base class has handled the release and before the seek, so later ticks move
  // the thumb again.
  leftHeld_ = false;
  SeekToThumb();
}

void TDSTrackBar::SeekToThumb() {
  // An empty range would make the division below divide by zero.
  if (!graph_ || !graph_->Active() || maximum() <= minimum()) return;
  // With a range of 0 to 200, a value of 50 gives 0.25, a quarter of the duration.
  const long double fraction =
      static_cast<long double>(value() - minimum()) / (maximum() - minimum());
  graph_->SetCurrentPosition(static_cast<std::int64_t>(fraction * graph_->Duration()));
}
