#pragma once
// Internal to media/: the widgets that draw mpv's frames through the render
// API. The video pane holds one of them; it fills the pane, or the pane's
// full-screen window. They take no focus and let every mouse event through
// to their parent, so clicks and keys reach the windows as usual.

#include <QImage>
#include <QOpenGLWidget>
#include <QWidget>
#include <atomic>
#include <memory>

#include "media/MpvVideoSink.h"

struct mpv_render_context;

/// Coalesces mpv's render-update callbacks (any thread) into one queued call
/// on the GUI thread.
class RenderUpdates {
 public:
  void Connect(mpv_render_context* context, QObject* receiver, void (*onUpdate)(QObject*),
               FrameListener listener);
  void Disconnect(mpv_render_context* context);
  void Done() { pending_ = false; }

 private:
  static void Callback(void* self);
  std::atomic<bool> pending_{false};
  QObject* receiver_ = nullptr;
  void (*onUpdate_)(QObject*) = nullptr;
  FrameListener listener_;
};

/// The software renderer (MPV_RENDER_API_TYPE_SW) into a QImage of the
/// widget's size, painted with QPainter: works on every platform, offscreen
/// included, and QWidget::grab() sees the frames.
class SwVideoSurface final : public QWidget, public MpvVideoSink {
 public:
  explicit SwVideoSurface(QWidget* parent);
  ~SwVideoSurface() override;
  bool AttachEngine(mpv_handle* engine, FrameListener listener) override;
  void DetachEngine() override;
  void RenderPending() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static void OnUpdate(QObject* self);
  void RenderFrame();

  mpv_render_context* context_ = nullptr;
  RenderUpdates updates_;
  QImage frame_;
};

/// The OpenGL renderer (MPV_RENDER_API_TYPE_OPENGL) into a QOpenGLWidget.
class GlVideoSurface final : public QOpenGLWidget, public MpvVideoSink {
 public:
  explicit GlVideoSurface(QWidget* parent);
  ~GlVideoSurface() override;
  bool AttachEngine(mpv_handle* engine, FrameListener listener) override;
  void DetachEngine() override;
  void RenderPending() override;

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  static void OnUpdate(QObject* self);
  void FreeContext();
  void Render();

  mpv_render_context* context_ = nullptr;
  RenderUpdates updates_;
};

/// True when OpenGL video can be drawn here: a platform with windows (not
/// offscreen or minimal), shared contexts enabled (media::PrepareApplication)
/// and an OpenGL context that can be created.
bool OpenGlVideoAvailable();
