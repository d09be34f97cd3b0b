// The preview of the main window: opening a file in a fresh media graph,
// the playback buttons, seeking, the position text and the refocus, and
// getting the next file ready before it is asked for.

#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include "app/FileListModel.h"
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
// How long the selection rests on a row before the next file is got ready.
constexpr int kRestBeforeOpeningAheadMs = 150;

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
  previewed_ = path;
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
  OpenNextAhead();
}

void TFormMV::PlaybackKeyUp(int key, bool shift) {
  switch (key) {
    case Qt::Key_Right:
      SeekForward(shift ? kFineSeekDivisor : kSeekDivisor);
      break;
    case Qt::Key_Left:
      SeekBackward(shift ? kFineSeekDivisor : kSeekDivisor);
      break;
    case Qt::Key_Space:
      if (!FilterGraph->Active()) break;
      if (FilterGraph->State() == GraphState::Playing)
        PausePlayback();
      else
        FilterGraph->GraphPlay();  // nothing without a file
      break;
    case Qt::Key_F11:
      SetWantFullScreen(!WantFullScreen);
      break;
    default:
      break;
  }
}

void TFormMV::SetWantFullScreen(bool on) {
  WantFullScreen = on;
  VideoWindow->SetFullScreen(on);
}

void TFormMV::WirePreview() {
  connect(VideoWindow, &TVideoWindow::escapePressed, this, [this] { SetWantFullScreen(false); });
  aheadTimer_ = new QTimer(this);
  aheadTimer_->setSingleShot(true);
  aheadTimer_->setInterval(kRestBeforeOpeningAheadMs);
  connect(aheadTimer_, &QTimer::timeout, this, &TFormMV::OpenNextAhead);
  const auto rest = [this] { aheadTimer_->start(); };
  connect(LBoxFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this, rest);
  connect(fileRows_, &QAbstractItemModel::rowsRemoved, this, rest);
  connect(fileRows_, &QAbstractItemModel::rowsInserted, this, rest);
  connect(fileRows_, &QAbstractItemModel::modelReset, this, [this] {
    FilterGraph->OpenAhead({});
    tagsAhead_.Forget();
  });
}

// Sound files have nothing to hold ready in a silent engine: their tag
// summary is what an open of them waits for.
void TFormMV::OpenNextAhead() {
  if (!FilterGraph->Active() || sortingRunning_) return;
  std::string next;
  if (const int row = SelectedRow(); row >= 0) {
    next = RowPath(row);
    if (next == previewed_) next = row + 1 < RowCount() ? RowPath(row + 1) : std::string();
  }
  tagsAhead_.Read(next);
  FilterGraph->OpenAhead(IsAudioFile(next) ? std::string() : next);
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

void TFormMV::OpenSelected() {
  if (std::string path; SelectedPath(path)) {
    OpenAndPlay(path);
    QCoreApplication::processEvents();
    LBoxFiles->setFocus();
  }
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
