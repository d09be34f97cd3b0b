#pragma once
// The position bar `TDSTrackBar`, a horizontal slider
// bound to the graph. The main window's field is `DSTrackBar` (declare it as
// `TDSTrackBar* DSTrackBar;`).
//
// Every TimerInterval (300) ms while the graph plays and the left mouse
// button is not held on the bar, it sets its range to 0 .. StopPos div 300
// and its thumb to CurrentPos div 300, then emits Timer(CurrentPos,
// StopPos): the position and the duration in whole milliseconds (the 100-ns
// count divided by 10000 toward zero; below 0 reads 0, beyond 32 bits reads
// 4294967295). The first report comes 300 ms after playback starts. When
// the left button is released on the bar, the graph moves to the thumb's
// fraction of the duration (a GraphError from the seek leaves the event).
// A tick mark every 60 steps; range 1..20 and position 1 until the first
// report.

#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <cstdint>

class TFilterGraph;

class TDSTrackBar : public QSlider {
  Q_OBJECT

 public:
  static constexpr int kTimerInterval = 300;

  explicit TDSTrackBar(QWidget* parent = nullptr);

  void SetFilterGraph(TFilterGraph* graph);
  int TimerInterval() const { return kTimerInterval; }

  /// Whole milliseconds of a 100-ns count, as the report gives them.
  static quint32 MillisecondsFromCounts(std::int64_t counts);

 signals:
  void Timer(quint32 CurrentPos, quint32 StopPos);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void GraphChanged();
  void Report();
  void SeekToThumb();

  QPointer<TFilterGraph> graph_;
  QTimer timer_;
  bool leftHeld_ = false;
};
