#pragma once
// The video pane `TVideoWindow`: a black widget that
// fills the group GBoxWM and shows the graph's video through mpv's render
// API. The main window's field is `VideoWindow` (declare it as
// `TVideoWindow* VideoWindow;`).
//
// Bind it to the graph with SetFilterGraph; MpvGraph draws into the pane
// that it was given. A click on the pane (or on the full-screen video)
// emits clicked(). The pane takes no focus: keys go to the focused control
// as usual; keys typed while the full-screen window is active are passed on
// to the main window's focused control. While the video is full screen, the
// press of Esc (outside a modal dialog) emits escapePressed() and its
// release does nothing, and the pointer hides over the video after
// kPointerHideMs of stillness. A modal window never opens under the
// full-screen video: the video steps aside into the pane while one is up.

#include <QPointer>
#include <QWidget>
#include <memory>

class MpvVideoSink;
class TFilterGraph;
class FullScreenWindow;

class TVideoWindow : public QWidget {
  Q_OBJECT

 public:
  enum class Renderer {
    Automatic,  // OpenGL where it works (see media::PrepareApplication), else Software
    OpenGL,     // a QOpenGLWidget; never on the offscreen platform (it crashes there)
    Software,   // mpv's software renderer into a QImage
  };

  static constexpr int kPointerHideMs = 2000;

  explicit TVideoWindow(QWidget* parent = nullptr, Renderer renderer = Renderer::Automatic);
  ~TVideoWindow() override;

  /// The graph whose play state the pane follows for full screen.
  void SetFilterGraph(TFilterGraph* graph);

  /// The stored full-screen wish. Setting it is always stored; it is applied
  /// at once while the graph holds a video, and again every time playback of
  /// a video starts. Without a video the picture stays in the pane.
  bool FullScreen() const { return fullScreen_; }
  void SetFullScreen(bool fullScreen);
  /// True while the video really covers the screen.
  bool ShowsFullScreen() const;
  /// While held, a graph that loses its video (a move between two files)
  /// leaves the full-screen window up, black, for the next video; a modal
  /// window that shows meanwhile ends the hold, so that it is seen.
  /// Ending the hold applies the rule above at once.
  void HoldFullScreen(bool hold);

  Renderer ActiveRenderer() const { return renderer_; }

  /// For MpvGraph: the renderer that draws into this pane.
  MpvVideoSink* EngineSink() const { return sink_; }
  /// Video frames drawn into the pane so far.
  long FramesDrawn() const;

 signals:
  void clicked();
  void escapePressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void GraphChanged();
  void ShowFullScreenVideo(bool on);
  void SetSteppedAside(bool aside);
  void ModalWindowGone();

  Renderer renderer_;
  QWidget* surface_ = nullptr;  // the drawing widget, a child of this or of fullScreen_
  MpvVideoSink* sink_ = nullptr;
  std::unique_ptr<FullScreenWindow> fullScreenWindow_;
  QPointer<TFilterGraph> graph_;
  bool fullScreen_ = false;
  bool fullScreenHeld_ = false;
  bool videoPlaying_ = false;
  bool steppedAside_ = false;  // for a modal window, until it has gone
  bool pressed_ = false;
};
