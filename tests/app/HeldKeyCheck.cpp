// Counts the key events that a held key brings to a window of the program's
// application object on a real X server. Exits 0 when the held Delete came
// as repeated presses with one release at its end; prints the counts.
// Started by held_key_xvfb.sh, which holds the key until the window's title
// counts repeated presses, lets it go, and taps Escape once the title counts
// the release.

#include <QKeyEvent>
#include <QWidget>
#include <cstdio>

#include "app/Application.h"

namespace {

class KeyCounter : public QWidget {
 public:
  int presses = 0, releases = 0, releasesMarkedRepeat = 0;

  void ShowCounts() {
    setWindowTitle(QString("held key check: %1 presses, %2 releases").arg(presses).arg(releases));
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Delete) return;
    ++presses;
    ShowCounts();
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) close();
    if (event->key() != Qt::Key_Delete) return;
    ++releases;
    if (event->isAutoRepeat()) ++releasesMarkedRepeat;
    ShowCounts();
  }
};

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  KeyCounter counter;
  counter.ShowCounts();
  counter.resize(200, 100);
  counter.show();
  app.exec();
  std::printf("Delete: %d presses, %d releases (%d marked as repeats)\n", counter.presses,
              counter.releases, counter.releasesMarkedRepeat);
  // Any release but the last is one that Qt may take for the real one.
  return counter.presses >= 3 && counter.releases == 1 ? 0 : 1;
}
