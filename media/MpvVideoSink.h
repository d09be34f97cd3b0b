#pragma once
// Internal to media/: how MpvGraph hands its engine to the video pane, which
// owns the render context (mpv's render API) and draws the frames.

struct mpv_handle;

class MpvVideoSink {
 public:
  virtual ~MpvVideoSink() = default;
  /// Creates the render context on the engine, before any file is loaded.
  /// False when no renderer can be made (the graph then plays without
  /// showing video). An earlier engine is detached first.
  virtual bool AttachEngine(mpv_handle* engine) = 0;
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
