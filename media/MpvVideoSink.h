#pragma once
// Internal to media/: how MpvGraph hands its engine to the video pane, which
// owns the render context (mpv's render API) and draws the frames.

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
  /// Creates the render context on the engine, before any file is loaded.
  /// False when no renderer can be made (the graph then plays without
  /// showing video). An earlier engine is detached first.
  virtual bool AttachEngine(mpv_handle* engine, FrameListener listener = {}) = 0;
  /// Frees the render context; nothing when none exists. MpvGraph calls it
  /// after stopping playback and before destroying the engine; the pane
  /// calls it when it is destroyed first.
  virtual void DetachEngine() = 0;
  /// Draws the frame that mpv waits for, if any. MpvGraph calls it while it
  /// blocks the GUI thread waiting for mpv (stopping, loading).
  virtual void RenderPending() = 0;

  /// Frames drawn so far, over every engine attached.
  long FramesDrawn() const { return framesDrawn_; }

 protected:
  void CountFrame() { ++framesDrawn_; }

 private:
  long framesDrawn_ = 0;
};
