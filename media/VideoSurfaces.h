#pragma once
// Internal to media/: the widgets that draw mpv's frames through the render
// API. The video pane holds one of them; it fills the pane, or the pane's
// full-screen window. They take no focus and let every mouse event through
// to their parent, so clicks and keys reach the windows as usual.
//
// A surface holds a render context per engine attached: the shown engine's
// frames reach the screen, another's are drawn off screen (the software
// surface keeps the picture, so showing that engine later puts its frame
// up at once).

#include <QImage>
#include <QOpenGLWidget>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "media/MpvVideoSink.h"

struct mpv_render_context;

/// Coalesces mpv's render-update callbacks (any thread) into one queued call
/// on the GUI thread.
class RenderUpdates {
 public:
  void Connect(mpv_render_context* context, QObject* receiver, std::function<void()> onUpdate,
               FrameListener listener);
  void Disconnect(mpv_render_context* context);
  void Done() { pending_ = false; }

 private:
  static void Callback(void* self);
  std::atomic<bool> pending_{false};
  QObject* receiver_ = nullptr;
  std::function<void()> onUpdate_;
  FrameListener listener_;
};

/// One engine's render context on a surface.
struct RenderTarget {
  mpv_handle* engine = nullptr;
  mpv_render_context* context = nullptr;
  RenderUpdates updates;
  QImage frame;        // the software surface's last picture of this engine
  bool blank = false;  // no picture until the engine's next frame
};

/// The render targets of a surface; the first one attached is shown.
class RenderTargets {
 public:
  RenderTarget* Add(mpv_handle* engine);
  /// Takes the engine's target out (the caller frees its context first).
  void Remove(mpv_handle* engine);
  RenderTarget* Find(mpv_handle* engine) const;
  RenderTarget* Shown() const { return Find(shown_); }
  void Show(mpv_handle* engine) { shown_ = engine; }
  const std::vector<std::unique_ptr<RenderTarget>>& All() const { return targets_; }

 private:
  std::vector<std::unique_ptr<RenderTarget>> targets_;
  mpv_handle* shown_ = nullptr;
};

/// The software renderer (MPV_RENDER_API_TYPE_SW) into a QImage of the
/// widget's size, painted with QPainter: works on every platform, offscreen
/// included, and QWidget::grab() sees the frames.
class SwVideoSurface final : public QWidget, public MpvVideoSink {
 public:
  explicit SwVideoSurface(QWidget* parent);
  ~SwVideoSurface() override;
  bool AttachEngine(mpv_handle* engine, FrameListener listener) override;
  void DetachEngine(mpv_handle* engine) override;
  void ShowEngine(mpv_handle* engine) override;
  void ForgetFrame(mpv_handle* engine) override;
  void RenderPending() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnUpdate(mpv_handle* engine);
  void RenderPendingOf(RenderTarget& target);
  void RenderFrame(RenderTarget& target);

  RenderTargets targets_;
};

/// The OpenGL renderer (MPV_RENDER_API_TYPE_OPENGL) into a QOpenGLWidget.
/// Only the shown engine draws; another one's frame waits in mpv until it is
/// shown.
class GlVideoSurface final : public QOpenGLWidget, public MpvVideoSink {
 public:
  explicit GlVideoSurface(QWidget* parent);
  ~GlVideoSurface() override;
  bool AttachEngine(mpv_handle* engine, FrameListener listener) override;
  void DetachEngine(mpv_handle* engine) override;
  void ShowEngine(mpv_handle* engine) override;
  void ForgetFrame(mpv_handle* engine) override;
  void RenderPending() override;

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  void OnUpdate(mpv_handle* engine);
  void FreeContexts();
  void Render(RenderTarget& target);

  RenderTargets targets_;
};

/// True when OpenGL video can be drawn here: a platform with windows (not
/// offscreen or minimal), shared contexts enabled (media::PrepareApplication)
/// and an OpenGL context that can be created.
bool OpenGlVideoAvailable();
