#pragma once
// The media graph `TFilterGraph`: the operations that the main window plays
// files with, plus what the video pane and the position bar observe.
// Nothing of the engine shows here; the real graph is MpvGraph (libmpv),
// the tests' stand-in is RecordingGraph.
//
// Units: positions and the duration are signed 64-bit counts of 100 ns;
// volumes are integers 0..10000. Failures raise GraphError (the engine's
// text and code). Everything runs on the GUI thread.
//
// The object is the component: it lives for the whole run, while the graph
// inside it is created and destroyed through SetActive (the engine behind it
// may stay for the next graph). GraphVolume belongs to the component and
// survives the rebuilding of the graph.

#include <QObject>
#include <cstdint>
#include <string>

#include "media/GraphError.h"

/// The play state that our graph keeps. Position reports run only in
/// Playing; the engine's own pause flag does not count (with keep-open mpv
/// pauses itself at the end of a file, where our graph still plays).
enum class GraphState {
  NoGraph,  // Active() is false
  Stopped,  // a fresh graph, after GraphStop, GraphClear or a rendered file
  Paused,   // after GraphPause
  Playing,  // after GraphPlay with a file loaded
};

class TFilterGraph : public QObject {
  Q_OBJECT

 public:
  explicit TFilterGraph(QObject* parent = nullptr);

  // ---- What the window asks of the graph ----

  /// True once a graph exists.
  virtual bool Active() const = 0;
  /// false: destroys the graph, if any (playback ends, the file is released,
  /// position reports stop). true: creates a new, empty graph with the video
  /// pane's renderer attached; nothing when a graph exists. Creating raises
  /// GraphError when the engine cannot start.
  virtual void SetActive(bool active) = 0;
  /// Stops the graph and takes the file out of it (the file is released when
  /// this returns); the graph stays. Nothing without a graph.
  virtual void GraphClear() = 0;
  /// Loads the file (a full cp1251 path) and returns once it is loaded,
  /// stopped at its start, with GraphVolume applied. Raises GraphError when
  /// there is no graph, when the path is a folder or not a regular file,
  /// when the engine cannot play it, or when loading does not end within a
  /// bounded wait (a few seconds). The graph then holds no file.
  virtual void GraphRenderFile(const std::string& cp1251Path) = 0;
  /// Runs the graph from its current position; position reports start.
  /// Nothing without a graph or without a file.
  virtual void GraphPlay() = 0;
  /// Pauses; position reports stop. Nothing without a graph or a file.
  virtual void GraphPause() = 0;
  /// Stops (the position stays: Play resumes where it was); position reports
  /// stop. Nothing without a graph.
  virtual void GraphStop() = 0;
  /// Clamps v to 0..10000 and stores it as GraphVolume; with a graph, sets
  /// the sound level by the rule in media/Volume.h.
  virtual void GraphSetVolume(int v) = 0;
  /// The last stored volume; 10000 before any GraphSetVolume.
  int GraphVolume() const { return volume_; }
  /// Gets the file (a full cp1251 path) ready for a coming GraphRenderFile
  /// of it, which then shows it at once, provided it is unchanged since (the
  /// same file, size and time). Replaces the file held ahead before; an
  /// empty path lets it go. Never raises and reports nothing: a file that
  /// cannot be opened ahead is opened as usual when asked for. It never
  /// stops the file from being moved. Nothing without a graph.
  virtual void OpenAhead(const std::string& cp1251Path) { (void)cp1251Path; }

  // ---- The seeking interface (100-ns counts) ----

  /// The duration; 0 without a graph, without a file or when unknown.
  virtual std::int64_t Duration() const = 0;
  /// The current position, never below 0; 0 without a file. Right after SetCurrentPosition
  /// it reads the new position, as DirectShow's seeking does, even while
  /// the engine is still getting there.
  virtual std::int64_t CurrentPosition() const = 0;
  /// Moves to an absolute position, the stop position unchanged, without
  /// changing the play state. A negative position or one that the engine
  /// refuses raises GraphError; nothing without a graph or a file.
  virtual void SetCurrentPosition(std::int64_t position) = 0;

  // ---- What the video pane and the position bar observe ----

  GraphState State() const { return state_; }
  /// True while a loaded file has a video stream (cover art of audio files
  /// does not count).
  bool HasVideo() const { return hasVideo_; }

 signals:
  /// State() or HasVideo() changed.
  void StateChanged();
  /// An error that the engine reported after loading, outside any call (an
  /// output that fails, a file that breaks off). Emitted from an event of
  /// its own, so a slot that throws leaves only that event; connect it
  /// directly (same thread) to the application's error report. The file is
  /// out of the graph by then (State() Stopped, no file).
  void EngineError(const GraphError& error);

 protected:
  /// Stores the clamped volume and returns it.
  int StoreVolume(int v);
  /// Sets State() and HasVideo(); emits StateChanged when either changes.
  void SetPlayback(GraphState state, bool hasVideo);
  /// Emits EngineError from a queued event of its own.
  void PostEngineError(const GraphError& error);

 private:
  GraphState state_ = GraphState::NoGraph;
  bool hasVideo_ = false;
  int volume_ = 10000;
};
