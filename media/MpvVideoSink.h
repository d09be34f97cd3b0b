#pragma once
// Internal to media/: how MpvGraph hands its engines to the video pane,
// which owns their render contexts (mpv's render API) and draws the frames.
// A graph may attach two engines: the one shown and one that holds the next
// file ready; ShowEngine swaps which one the pane shows.

struct mpv_handle;

/// Called on one of mpv's threads whenever a frame waits to be drawn, so
/// that MpvGraph, while it blocks the GUI thread waiting for mpv, draws it
/// at once (mpv's core may be waiting for that frame to answer). It must
/// not call into mpv.
struct FrameListener {
  void (*notify)(void* context) = nullptr;
  void* context = nullptr;
};

class MpvVideoSink {
 public:
  virtual ~MpvVideoSink() = default;
  /// Creates a render context on the engine, before any file is loaded.
  /// False when no renderer can be made (the engine then plays without
  /// showing video). The first engine attached is the one shown.
  virtual bool AttachEngine(mpv_handle* engine, FrameListener listener = {}) = 0;
  /// Frees the engine's render context; nothing when it has none. MpvGraph
  /// calls it after stopping playback and before destroying the engine; the
  /// pane frees every context when it is destroyed first.
  virtual void DetachEngine(mpv_handle* engine) = 0;
  /// The engine whose frames the pane shows from now on, its current frame
  /// at once. The others' frames are drawn off screen.
  virtual void ShowEngine(mpv_handle* engine) = 0;
  /// The engine's file has gone: its picture goes black until its next
  /// frame.
  virtual void ForgetFrame(mpv_handle* engine) = 0;
  /// Draws the frames that mpv waits for, if any. MpvGraph calls it while it
  /// blocks the GUI thread waiting for mpv (stopping, loading).
  virtual void RenderPending() = 0;

  /// Frames drawn into the pane so far, over every engine shown.
  long FramesDrawn() const { return framesDrawn_; }

 protected:
  void CountFrame() { ++framesDrawn_; }

 private:
  long framesDrawn_ = 0;
};
