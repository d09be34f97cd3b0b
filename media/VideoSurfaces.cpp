#include "media/VideoSurfaces.h"

#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <cstdlib>

namespace {

void PrepareSurface(QWidget* w) {
  w->setFocusPolicy(Qt::NoFocus);
  w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void* GlProcAddress(void*, const char* name) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

// ---- RenderUpdates ----

void RenderUpdates::Connect(mpv_render_context* context, QObject* receiver,
                            void (*onUpdate)(QObject*), FrameListener listener) {
  receiver_ = receiver;
  onUpdate_ = onUpdate;
  listener_ = listener;
  pending_ = false;
  mpv_render_context_set_update_callback(context, &RenderUpdates::Callback, this);
}

void RenderUpdates::Disconnect(mpv_render_context* context) {
  // mpv calls the callback under the lock that this takes: none runs after.
  mpv_render_context_set_update_callback(context, nullptr, nullptr);
}

void RenderUpdates::Callback(void* self) {
  auto* u = static_cast<RenderUpdates*>(self);
  // Told every time: a graph waiting for mpv does not run the queued call.
  if (u->listener_.notify) u->listener_.notify(u->listener_.context);
  if (u->pending_.exchange(true)) return;
  QObject* receiver = u->receiver_;
  auto onUpdate = u->onUpdate_;
  // Dropped by Qt when the receiver is gone; a late one finds no context.
  QMetaObject::invokeMethod(
      receiver, [receiver, onUpdate] { onUpdate(receiver); }, Qt::QueuedConnection);
}

// ---- SwVideoSurface ----

SwVideoSurface::SwVideoSurface(QWidget* parent) : QWidget(parent) {
  PrepareSurface(this);
}

SwVideoSurface::~SwVideoSurface() {
  DetachEngine();
}

bool SwVideoSurface::AttachEngine(mpv_handle* engine, FrameListener listener) {
  DetachEngine();
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (mpv_render_context_create(&context_, engine, params) < 0) {
    context_ = nullptr;
    return false;
  }
  updates_.Connect(context_, this, &SwVideoSurface::OnUpdate, listener);
  return true;
}

void SwVideoSurface::DetachEngine() {
  if (!context_) return;
  updates_.Disconnect(context_);
  mpv_render_context_free(context_);
  context_ = nullptr;
  frame_ = QImage();
  update();
}

void SwVideoSurface::OnUpdate(QObject* self) {
  auto* s = static_cast<SwVideoSurface*>(self);
  s->updates_.Done();
  s->RenderPending();
}

void SwVideoSurface::RenderPending() {
  if (context_ && (mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME)) RenderFrame();
}

void SwVideoSurface::RenderFrame() {
  const int w = std::max(1, width());
  const int h = std::max(1, height());
  // mpv wants the rows 64-byte aligned for its fast path.
  const qsizetype stride = (qsizetype(w) * 4 + 63) & ~qsizetype(63);
  if (frame_.size() != QSize(w, h)) {
    void* data = std::aligned_alloc(64, size_t(stride) * size_t(h));
    if (!data) return;
    frame_ = QImage(static_cast<uchar*>(data), w, h, stride, QImage::Format_RGB32, std::free, data);
  }
  int size[2] = {w, h};
  size_t pitch = size_t(stride);
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_SW_SIZE, size},
      {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},  // = Format_RGB32 in memory
      {MPV_RENDER_PARAM_SW_STRIDE, &pitch},
      {MPV_RENDER_PARAM_SW_POINTER, frame_.bits()},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (mpv_render_context_render(context_, params) < 0) return;
  CountFrame();
  // The fourth byte is left undefined by mpv; Format_RGB32 wants 0xFF.
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<quint32*>(frame_.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
  }
  update();
}

void SwVideoSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (context_ && !frame_.isNull()) painter.drawImage(0, 0, frame_);
}

void SwVideoSurface::resizeEvent(QResizeEvent*) {
  if (context_ && !frame_.isNull()) RenderFrame();  // redraws the current frame
}

// ---- GlVideoSurface ----

GlVideoSurface::GlVideoSurface(QWidget* parent) : QOpenGLWidget(parent) {
  PrepareSurface(this);
}

void GlVideoSurface::initializeGL() {
  // The context goes when the widget dies (or, without shared contexts, when
  // it changes windows): the render context must go first.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    FreeContext();
    doneCurrent();
  });
}

GlVideoSurface::~GlVideoSurface() {
  DetachEngine();
}

bool GlVideoSurface::AttachEngine(mpv_handle* engine, FrameListener listener) {
  DetachEngine();
  // The widget gets its GL context when it is first shown (the main window
  // shows the pane at start). Forcing one earlier (grabFramebuffer) leaves
  // the widget unable to appear on screen in Qt 6.4, so a pane never shown
  // plays without picture.
  if (!isValid()) return false;
  makeCurrent();
  mpv_opengl_init_params gl{&GlProcAddress, nullptr};
  int advanced = 0;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
      {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
      {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  const bool ok = mpv_render_context_create(&context_, engine, params) >= 0;
  if (!ok) context_ = nullptr;
  doneCurrent();
  if (ok) updates_.Connect(context_, this, &GlVideoSurface::OnUpdate, listener);
  return ok;
}

void GlVideoSurface::DetachEngine() {
  if (!context_) return;
  makeCurrent();
  FreeContext();
  doneCurrent();
  update();
}

void GlVideoSurface::FreeContext() {
  if (!context_) return;
  updates_.Disconnect(context_);
  mpv_render_context_free(context_);
  context_ = nullptr;
}

void GlVideoSurface::OnUpdate(QObject* self) {
  auto* s = static_cast<GlVideoSurface*>(self);
  s->updates_.Done();
  if (s->context_) s->update();  // paintGL renders the frame
}

void GlVideoSurface::RenderPending() {
  if (!context_ || !isValid()) return;
  makeCurrent();
  if (mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) Render();
  doneCurrent();
  update();
}

void GlVideoSurface::paintGL() {
  if (!context_) {
    QOpenGLFunctions* f = context()->functions();
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  (void)mpv_render_context_update(context_);
  Render();
}

// Into the widget's framebuffer, which must be bound (paintGL, makeCurrent).
void GlVideoSurface::Render() {
  const qreal ratio = devicePixelRatioF();
  mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), int(width() * ratio),
                     int(height() * ratio), 0};
  int flipY = 1;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
      {MPV_RENDER_PARAM_FLIP_Y, &flipY},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (mpv_render_context_render(context_, params) >= 0) CountFrame();
}

bool OpenGlVideoAvailable() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) return false;
  QOpenGLContext probe;
  return probe.create();
}
