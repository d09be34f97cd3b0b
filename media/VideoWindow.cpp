#include "media/VideoWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include "media/FilterGraph.h"
#include "media/MpvVideoSink.h"
#include "media/VideoSurfaces.h"
#include "qtbase/KeyReleases.h"

// The top-level window that holds the surface while the video is full
// screen: black, frameless, above the main window (which the refocus
// raises), shown without taking the focus.
class FullScreenWindow final : public QWidget {
 public:
  explicit FullScreenWindow(TVideoWindow* pane)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        pane_(pane) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setAccessibleName(tr("Full-screen video"));
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    hidePointer_.setSingleShot(true);
    hidePointer_.setInterval(TVideoWindow::kPointerHideMs);
    connect(&hidePointer_, &QTimer::timeout, this, [this] { setCursor(Qt::BlankCursor); });
  }

 protected:
  void showEvent(QShowEvent*) override { PointerMoved(); }
  void hideEvent(QHideEvent*) override {
    hidePointer_.stop();
    unsetCursor();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    PointerMoved();
    e->accept();
  }
  void mousePressEvent(QMouseEvent* e) override {
    PointerMoved();
    pressed_ = e->button() == Qt::LeftButton;
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && pressed_ && rect().contains(e->position().toPoint()))
      emit pane_->clicked();
    pressed_ = false;
  }
  // The second click of a double click toggles nothing more.
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
  void keyPressEvent(QKeyEvent* e) override { PassOn(e); }
  void keyReleaseEvent(QKeyEvent* e) override { PassOn(e); }
  void resizeEvent(QResizeEvent*) override {
    for (QObject* child : children())
      if (auto* w = qobject_cast<QWidget*>(child)) w->setGeometry(rect());
  }

 private:
  void PointerMoved() {
    unsetCursor();
    hidePointer_.start();
  }
  void PassOn(QKeyEvent* e) {
    QWidget* main = pane_->window();
    QWidget* target = main->focusWidget() ? main->focusWidget() : main;
    QCoreApplication::sendEvent(target, e);
  }

  TVideoWindow* pane_;
  QTimer hidePointer_;
  bool pressed_ = false;
};

TVideoWindow::TVideoWindow(QWidget* parent, Renderer renderer) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);

  if (renderer == Renderer::Automatic)
    renderer = OpenGlVideoAvailable() ? Renderer::OpenGL : Renderer::Software;
  renderer_ = renderer;
  if (renderer == Renderer::OpenGL) {
    auto* gl = new GlVideoSurface(this);
    surface_ = gl;
    sink_ = gl;
  } else {
    auto* sw = new SwVideoSurface(this);
    surface_ = sw;
    sink_ = sw;
  }
  surface_->setGeometry(rect());
  fullScreenWindow_ = std::make_unique<FullScreenWindow>(this);
  setAccessibleName(tr("Video"));
}

TVideoWindow::~TVideoWindow() {
  // The surface frees its render context when it dies; it may be a child of
  // the full-screen window just now.
  sink_ = nullptr;
  delete surface_;
}

void TVideoWindow::SetFilterGraph(TFilterGraph* graph) {
  if (graph_) disconnect(graph_, nullptr, this, nullptr);
  graph_ = graph;
  if (graph) connect(graph, &TFilterGraph::StateChanged, this, &TVideoWindow::GraphChanged);
  GraphChanged();
}

void TVideoWindow::SetFullScreen(bool fullScreen) {
  fullScreen_ = fullScreen;
  if (graph_ && graph_->HasVideo())
    ShowFullScreenVideo(fullScreen);
  else if (!fullScreen)
    ShowFullScreenVideo(false);  // held up without a video
}

void TVideoWindow::HoldFullScreen(bool hold) {
  fullScreenHeld_ = hold;
  if (!hold) GraphChanged();
}

bool TVideoWindow::ShowsFullScreen() const {
  return surface_->parentWidget() != this;
}

void TVideoWindow::GraphChanged() {
  const bool video = graph_ && graph_->HasVideo();
  const bool playing = video && graph_->State() == GraphState::Playing;
  if (!video) {
    if (!fullScreenHeld_) ShowFullScreenVideo(false);
  } else if (playing && !videoPlaying_) {
    ShowFullScreenVideo(fullScreen_);  // playback of a video starts
  }
  videoPlaying_ = playing;
}

// A modal window never opens under the full-screen one (which stays on
// top): the video steps aside into the pane while one is up, and comes
// back once the last has gone if it still plays and is still wanted there.
void TVideoWindow::ShowFullScreenVideo(bool on) {
  if (on && QApplication::activeModalWidget()) {
    SetSteppedAside(true);
    on = false;
  }
  if (on == ShowsFullScreen()) return;
  if (on) {
    if (QScreen* s = screen()) fullScreenWindow_->setGeometry(s->geometry());
    surface_->setParent(fullScreenWindow_.get());
    surface_->setGeometry(fullScreenWindow_->rect());
    surface_->show();
    fullScreenWindow_->showFullScreen();
    qApp->installEventFilter(this);
  } else {
    if (!steppedAside_) qApp->removeEventFilter(this);
    surface_->setParent(this);
    surface_->setGeometry(rect());
    surface_->show();
    fullScreenWindow_->hide();
  }
}

void TVideoWindow::SetSteppedAside(bool aside) {
  if (aside == steppedAside_) return;
  steppedAside_ = aside;
  if (aside)
    qApp->installEventFilter(this);
  else if (!ShowsFullScreen())
    qApp->removeEventFilter(this);
}

// Once the modal windows have gone: after the handler that showed them has
// gone on (a move it starts clears the video first).
void TVideoWindow::ModalWindowGone() {
  QTimer::singleShot(0, this, [this] {
    if (!steppedAside_ || QApplication::activeModalWidget()) return;
    SetSteppedAside(false);
    const bool playing = graph_ && graph_->HasVideo() && graph_->State() == GraphState::Playing;
    if (fullScreen_ && playing) ShowFullScreenVideo(true);
  });
}

// Esc leaves full screen on its press, wherever the keys go; a press that
// a modal dialog gets is the dialog's.
bool TVideoWindow::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType()) {
    const auto* window = static_cast<QWidget*>(watched);
    if (window->isWindow() && window->isModal()) {
      if (event->type() == QEvent::Hide) {
        ModalWindowGone();
      } else {
        if (fullScreenHeld_) HoldFullScreen(false);
        if (ShowsFullScreen()) {
          SetSteppedAside(true);
          ShowFullScreenVideo(false);
        }
      }
    }
  }
  if (event->type() == QEvent::KeyPress && ShowsFullScreen() &&
      !QApplication::activeModalWidget()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
      keys::SwallowReleaseOf(Qt::Key_Escape);
      emit escapePressed();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TVideoWindow::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton;
  e->accept();
}

void TVideoWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && pressed_ && rect().contains(e->position().toPoint()))
    emit clicked();
  pressed_ = false;
}

// Qt sends a double click in place of the second press: the first click
// toggled, the second one does nothing more.
void TVideoWindow::mouseDoubleClickEvent(QMouseEvent* e) {
  pressed_ = false;
  e->accept();
}

void TVideoWindow::resizeEvent(QResizeEvent*) {
  if (!ShowsFullScreen()) surface_->setGeometry(rect());
}

long TVideoWindow::FramesDrawn() const {
  return sink_ ? sink_->FramesDrawn() : 0;
}
