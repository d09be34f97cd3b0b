/*
 * Draws the pictures of mpv engines into a Qt widget, either in software through a QImage or with
 * OpenGL straight into the widget's framebuffer. mpv announces a frame on one of its own threads;
 * the callback tells the listener and queues one call to the GUI thread, where the surface finds
 * the engine's target and renders or schedules a repaint. While the GUI thread is blocked and
 * cannot run that call, RenderPending does the drawing instead. Each target ties an engine to its
 * render context, and teardown keeps one order: stop the callback, free the context, drop the
 * target.
 */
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

// mpv resolves its OpenGL functions through this, so a context must be current while a render
// context is created; with none current each lookup yields null.
void* GlProcAddress(void*, const char* name) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

// ---- RenderUpdates ----

void RenderUpdates::Connect(mpv_render_context* context, QObject* receiver,
                            std::function<void()> onUpdate, FrameListener listener) {
  // All fields are set before the callback is registered, because mpv may call it at once and from
  // another thread.
  receiver_ = receiver;
  onUpdate_ = std::move(onUpdate);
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
  // Only the first callback since the last Done queues a call. Three callbacks before the GUI
  // thread gets to run notify the listener three times but queue one call.
  if (u->pending_.exchange(true)) return;
  // Dropped by Qt when the receiver is gone; a late one finds no target
  // for its engine.
  QMetaObject::invokeMethod(u->receiver_, u->onUpdate_, Qt::QueuedConnection);
}

// ---- RenderTargets ----

RenderTarget* RenderTargets::Add(mpv_handle* engine) {
  targets_.push_back(std::make_unique<RenderTarget>());
  targets_.back()->engine = engine;
  // Shown looks the engine up among the targets, so this also holds when the shown engine has been
  // removed: the next one attached takes its place.
  if (!Shown()) shown_ = engine;
  return targets_.back().get();
}

void RenderTargets::Remove(mpv_handle* engine) {
  std::erase_if(targets_, [engine](const auto& t) { return t->engine == engine; });
  // No remaining target is promoted: the surface shows nothing until ShowEngine or the next Add.
  if (shown_ == engine) shown_ = nullptr;
}

// A null engine matches nothing, which lets Shown return null while no engine is chosen.
RenderTarget* RenderTargets::Find(mpv_handle* engine) const {
  for (const auto& t : targets_)
    if (engine && t->engine == engine) return t.get();
  return nullptr;
}

// ---- SwVideoSurface ----

SwVideoSurface::SwVideoSurface(QWidget* parent) : QWidget(parent) {
  PrepareSurface(this);
}

SwVideoSurface::~SwVideoSurface() {
  while (!targets_.All().empty()) DetachEngine(targets_.All().front()->engine);
}

bool SwVideoSurface::AttachEngine(mpv_handle* engine, FrameListener listener) {
  // An engine can have only one render context at a time, so an earlier one is freed before the
  // new one is made.
  DetachEngine(engine);
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context* context = nullptr;
  if (mpv_render_context_create(&context, engine, params) < 0) return false;
  RenderTarget* target = targets_.Add(engine);
  target->context = context;
  // mpv keeps the address of the target's updates. It stays valid when the list grows, since each
  // target is allocated on its own. The lambda captures the engine, not the target, so a call that
  // runs after the detach looks it up and finds nothing.
  target->updates.Connect(
      context, this, [this, engine] { OnUpdate(engine); }, listener);
  return true;
}

void SwVideoSurface::DetachEngine(mpv_handle* engine) {
  RenderTarget* target = targets_.Find(engine);
  if (!target) return;
  // Read before Remove, which destroys the target.
  const bool shown = target == targets_.Shown();
  target->updates.Disconnect(target->context);
  mpv_render_context_free(target->context);
  targets_.Remove(engine);
  if (shown) update();
}

void SwVideoSurface::ShowEngine(mpv_handle* engine) {
  RenderTarget* target = targets_.Find(engine);
  if (!target || target == targets_.Shown()) return;
  // The switch comes before any drawing, because RenderFrame counts and repaints only for the
  // shown target. A frame kept from off screen was not counted when rendered, so it is counted
  // here.
  targets_.Show(engine);
  // A frame drawn off screen is up at once; one of another size is drawn
  // again from the engine's current frame.
  if (!target->frame.isNull() && target->frame.size() == size())
    CountFrame();
  else if (!target->frame.isNull())
    RenderFrame(*target);
  update();
}

void SwVideoSurface::ForgetFrame(mpv_handle* engine) {
  RenderTarget* target = targets_.Find(engine);
  if (!target) return;
  // A null image paints as black, and it also keeps ShowEngine and resizeEvent from rendering the
  // old file's last frame again.
  target->frame = QImage();
  if (target == targets_.Shown()) update();
}

void SwVideoSurface::OnUpdate(mpv_handle* engine) {
  RenderTarget* target = targets_.Find(engine);
  if (!target) return;
  // Cleared before rendering, so that a frame announced meanwhile queues a new call instead of
  // being lost.
  target->updates.Done();
  RenderPendingOf(*target);
}

// Covers the engines off screen too, since mpv may be waiting on one of them.
void SwVideoSurface::RenderPending() {
  for (const auto& target : targets_.All()) RenderPendingOf(*target);
}

void SwVideoSurface::RenderPendingOf(RenderTarget& target) {
  if (mpv_render_context_update(target.context) & MPV_RENDER_UPDATE_FRAME) RenderFrame(target);
}

void SwVideoSurface::RenderFrame(RenderTarget& target) {
  // A widget of zero width or height still gets a buffer of at least one pixel.
  const int w = std::max(1, width());
  const int h = std::max(1, height());
  // mpv wants the rows 64-byte aligned for its fast path.
  const qsizetype stride = (qsizetype(w) * 4 + 63) & ~qsizetype(63);
  QImage& frame = target.frame;
  if (frame.size() != QSize(w, h)) {
    // The stride is a multiple of 64, so the total size is one as well, as aligned_alloc requires.
    // A width of 641 needs 2564 bytes a row and gets 2624.
    void* data = std::aligned_alloc(64, size_t(stride) * size_t(h));
    if (!data) return;
    // The image takes over the buffer and releases it with std::free; assigning an image of a new
    // size lets go of the old one.
    frame = QImage(static_cast<uchar*>(data), w, h, stride, QImage::Format_RGB32, std::free, data);
  }
  int size[2] = {w, h};
  size_t pitch = size_t(stride);
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_SW_SIZE, size},
      {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},  // = Format_RGB32 in memory
      {MPV_RENDER_PARAM_SW_STRIDE, &pitch},
      {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (mpv_render_context_render(target.context, params) < 0) return;
  // The fourth byte is left undefined by mpv; Format_RGB32 wants 0xFF.
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<quint32*>(frame.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
  }
  // Off-screen pictures stay in the target, uncounted, until ShowEngine puts them up.
  if (&target != targets_.Shown()) return;
  CountFrame();
  update();
}

void SwVideoSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (RenderTarget* shown = targets_.Shown(); shown && !shown->frame.isNull())
    painter.drawImage(0, 0, shown->frame);
}

// Only the shown target is redrawn; the others keep their old size, which ShowEngine notices by
// comparing sizes.
void SwVideoSurface::resizeEvent(QResizeEvent*) {
  // Redraws the current frame at the new size.
  if (RenderTarget* shown = targets_.Shown(); shown && !shown->frame.isNull()) RenderFrame(*shown);
}

// ---- GlVideoSurface ----

GlVideoSurface::GlVideoSurface(QWidget* parent) : QOpenGLWidget(parent) {
  PrepareSurface(this);
}

void GlVideoSurface::initializeGL() {
  // The context goes when the widget dies (or, without shared contexts, when
  // it changes windows): the render contexts must go first.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    FreeContexts();
    doneCurrent();
  });
}

GlVideoSurface::~GlVideoSurface() {
  makeCurrent();
  FreeContexts();
  doneCurrent();
}

bool GlVideoSurface::AttachEngine(mpv_handle* engine, FrameListener listener) {
  DetachEngine(engine);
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
  mpv_render_context* context = nullptr;
  // The result is kept so that doneCurrent runs on failure too.
  const bool ok = mpv_render_context_create(&context, engine, params) >= 0;
  doneCurrent();
  if (!ok) return false;
  RenderTarget* target = targets_.Add(engine);
  target->context = context;
  target->updates.Connect(
      context, this, [this, engine] { OnUpdate(engine); }, listener);
  return true;
}

void GlVideoSurface::DetachEngine(mpv_handle* engine) {
  RenderTarget* target = targets_.Find(engine);
  if (!target) return;
  // Freeing the render context deletes its OpenGL objects, which needs the widget's context
  // current.
  makeCurrent();
  target->updates.Disconnect(target->context);
  mpv_render_context_free(target->context);
  targets_.Remove(engine);
  doneCurrent();
  update();
}

void GlVideoSurface::ShowEngine(mpv_handle* engine) {
  if (!targets_.Find(engine)) return;
  targets_.Show(engine);
  update();  // paintGL draws its current frame
}

void GlVideoSurface::ForgetFrame(mpv_handle* engine) {
  RenderTarget* target = targets_.Find(engine);
  if (!target) return;
  // The picture lives in mpv, not here, so a flag has to keep paintGL from drawing the old frame
  // again.
  target->blank = true;
  if (target == targets_.Shown()) update();
}

// The caller makes the GL context current first. Afterwards no targets are left, so the other
// methods do nothing for those engines until they are attached again.
void GlVideoSurface::FreeContexts() {
  for (const auto& target : targets_.All()) {
    target->updates.Disconnect(target->context);
    mpv_render_context_free(target->context);
  }
  while (!targets_.All().empty()) targets_.Remove(targets_.All().front()->engine);
}

void GlVideoSurface::OnUpdate(mpv_handle* engine) {
  RenderTarget* target = targets_.Find(engine);
  if (!target) return;
  target->updates.Done();
  // For an engine off screen nothing is asked of mpv; paintGL asks for its frame once it is shown.
  if (target == targets_.Shown()) update();  // paintGL renders the frame
}

void GlVideoSurface::RenderPending() {
  RenderTarget* shown = targets_.Shown();
  if (!shown || !isValid()) return;
  // Outside paintGL nothing is bound; makeCurrent also binds the widget's framebuffer, which
  // Render draws into.
  makeCurrent();
  if (mpv_render_context_update(shown->context) & MPV_RENDER_UPDATE_FRAME) {
    shown->blank = false;
    Render(*shown);
  }
  doneCurrent();
  update();
}

void GlVideoSurface::paintGL() {
  RenderTarget* shown = targets_.Shown();
  // A blank target becomes visible only when mpv reports a new frame; until then the widget is
  // cleared to black.
  if (shown && shown->blank &&
      (mpv_render_context_update(shown->context) & MPV_RENDER_UPDATE_FRAME))
    shown->blank = false;
  if (!shown || shown->blank) {
    QOpenGLFunctions* f = context()->functions();
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  (void)mpv_render_context_update(shown->context);
  Render(*shown);
}

// Into the widget's framebuffer, which must be bound (paintGL, makeCurrent).
void GlVideoSurface::Render(RenderTarget& target) {
  // mpv is given device pixels, not Qt's logical ones: a 640 by 360 widget at a ratio of 1.5 is
  // drawn as 960 by 540.
  const qreal ratio = devicePixelRatioF();
  mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), int(width() * ratio),
                     int(height() * ratio), 0};
  // OpenGL counts rows from the bottom, so the picture is flipped to stand upright.
  int flipY = 1;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
      {MPV_RENDER_PARAM_FLIP_Y, &flipY},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (mpv_render_context_render(target.context, params) >= 0) CountFrame();
}

bool OpenGlVideoAvailable() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  // Going full screen moves the surface to another top-level window. Without shared contexts the
  // widget would get a new GL context there, and the render contexts would be freed with the old
  // one.
  if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) return false;
  QOpenGLContext probe;
  // Creating a throwaway context is the real test of the driver, and comes last because it costs
  // the most.
  return probe.create();
}
