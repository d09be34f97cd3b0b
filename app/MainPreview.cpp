// The preview of the main window: opening a file in a fresh media graph,
// the playback buttons, seeking, the position text and the refocus.

#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include "app/FileListView.h"
#include "app/Main.h"
#include "media/DSTrackBar.h"
#include "media/FilterGraph.h"
#include "media/VideoWindow.h"
#include "platform/TimeFormat.h"
#include "qtbase/WidgetText.h"

namespace {

// The first preview of a run plays at a sixth of the volume the bar shows.
constexpr int kFirstPreviewVolumeDivisor = 6;

}  // namespace

void TFormMV::OpenAndPlay(const std::string& path) {
  // An open that arrives while another one lets events run is dropped: it
  // would tear down the graph that the first one is starting.
  if (opening_) return;
  opening_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{opening_};

  if (FilterGraph->Active())
    StopPlayback();
  else
    FilterGraph->GraphSetVolume(FilterGraph->GraphVolume() / kFirstPreviewVolumeDivisor);
  FilterGraph->SetActive(false);
  FilterGraph->SetActive(true);
  ReadTags(path);
  FilterGraph->GraphRenderFile(path);
  QCoreApplication::processEvents();
  SoundLevel->setValue(FilterGraph->GraphVolume());
  FilterGraph->GraphPlay();
  QCoreApplication::processEvents();
  const bool audio = IsAudioFile(path);
  MemoInf->setVisible(audio);
  GBoxWM->setVisible(!audio);
  Timer->stop();
  RefocusPending = true;
  Timer->start();
}

void TFormMV::PausePlayback() {
  FilterGraph->GraphPause();
}

void TFormMV::StopPlayback() {
  FilterGraph->GraphStop();
  MemoInf->hide();
  GBoxWM->hide();
}

void TFormMV::SeekForward(int divisor) {
  if (!FilterGraph->Active()) return;
  const int64_t duration = FilterGraph->Duration();
  int64_t position = FilterGraph->CurrentPosition() + duration / divisor;
  if (position > duration) position = duration;
  FilterGraph->SetCurrentPosition(position);
}

void TFormMV::SeekBackward(int divisor) {
  if (!FilterGraph->Active()) return;
  const int64_t duration = FilterGraph->Duration();
  int64_t position = FilterGraph->CurrentPosition() - duration / divisor;
  if (position <= 0) position = 1;  // one count of 100 ns: the very start
  FilterGraph->SetCurrentPosition(position);
}

bool TFormMV::SelectedPath(std::string& path) const {
  const int row = SelectedRow();
  if (row < 0) return false;
  path = RowPath(row);
  return true;
}

void TFormMV::LBoxFilesDblClick() {
  if (std::string path; SelectedPath(path)) OpenAndPlay(path);
}

void TFormMV::BitBtnPlayClick() {
  std::string path;
  if (!SelectedPath(path)) return;
  if (FilterGraph->Active())
    FilterGraph->GraphPlay();
  else
    OpenAndPlay(path);
}

void TFormMV::SoundLevelChange() {
  FilterGraph->GraphSetVolume(SoundLevel->value());
}

void TFormMV::DSTrackBarTimer(quint32 currentPos, quint32 stopPos) {
  const std::string text = "Position: " + platform::FormatTimeOfDay(currentPos, timeFormat_) +
                           " Duration: " + platform::FormatTimeOfDay(stopPos, timeFormat_);
  statusBar()->showMessage(ToQt(text));
  // The bar's own value counts steps; a screen reader says the time.
  DSTrackBar->setAccessibleDescription(ToQt(text));
  if (VideoWindow->FullScreen() != WantFullScreen) VideoWindow->SetFullScreen(WantFullScreen);
}

void TFormMV::VideoWindowClick() {
  WantFullScreen = !WantFullScreen;
}

void TFormMV::TimerTimer() {
  if (!RefocusPending) return;
  RefocusPending = false;
  Timer->stop();
  // Raising the window now would bury the dialog the user is working in.
  if (QApplication::activeModalWidget()) return;
  raise();
  activateWindow();
  QCoreApplication::processEvents();
  LBoxFiles->setFocus();
  QCoreApplication::processEvents();
  LBoxFiles->setFocus();
}
