#pragma once
// The media graph as the window holds it, for the media benchmarks: drawing
// into a shown pane through the software renderer (the render path on the
// offscreen platform), the sound into the null output.

#include <QEventLoop>
#include <functional>
#include <string>

#include "media/MpvGraph.h"
#include "media/VideoWindow.h"

namespace bench {

// Runs the GUI's events, blocking between them, until `done` holds.
inline void RunUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  while (!done()) loop.processEvents(QEventLoop::WaitForMoreEvents);
}

class PaneGraph {
 public:
  PaneGraph() : pane_(nullptr, TVideoWindow::Renderer::Software), graph_(&pane_, NullSound()) {
    pane_.resize(320, 240);
    pane_.show();
  }

  /// What Enter does to the graph, until the pane shows the first frame of
  /// a video, or the position of a sound moves.
  void Open(const std::string& path, bool video) {
    graph_.SetActive(false);
    graph_.SetActive(true);
    graph_.GraphRenderFile(path);
    const long before = pane_.FramesDrawn();
    graph_.GraphPlay();
    if (video)
      RunUntil([&] { return pane_.FramesDrawn() > before; });
    else
      RunUntil([&] { return graph_.CurrentPosition() > 0; });
  }

  /// Holds the file ahead, as the window does after an open.
  void OpenAhead(const std::string& path) { graph_.OpenAhead(path); }
  /// The pane at another size (full screen, say): frames are drawn at it.
  void Resize(QSize size) { pane_.resize(size); }

  void Close() { graph_.SetActive(false); }

 private:
  static MpvGraphOptions NullSound() {
    MpvGraphOptions options;
    options.audioOutput = "null";
    return options;
  }

  TVideoWindow pane_;
  MpvGraph graph_;
};

}  // namespace bench
