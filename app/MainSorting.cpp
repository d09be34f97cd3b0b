// The sorting actions of the main window: the keys of the file list, the
// two buttons, and the move step that takes a file and its ".seg"
// companion out of the source folder.

#include <QApplication>
#include <QCheckBox>
#include <QPersistentModelIndex>
#include <QTimer>

#include "app/Application.h"
#include "app/FileListView.h"
#include "app/Main.h"
#include "app/MoveProgress.h"
#include "media/FilterGraph.h"
#include "media/VideoWindow.h"
#include "platform/CodePage.h"
#include "platform/FileMove.h"
#include "platform/FileSystem.h"
#include "qtbase/Beep.h"
#include "qtbase/MessageBox.h"
#include "util/SortingMove.h"
#include "util/TextUtils.h"

const std::string& TargetUnreachableText() {
  static const std::string text = platform::Cp1251FromUtf8("Папка назначения не доступна: ");
  return text;
}

const std::string& MoveErrorText() {
  static const std::string text = platform::Cp1251FromUtf8("Ошибка переноса файла!(Error) ");
  return text;
}

void TFormMV::LBoxFilesKeyUp(int key, Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool keypad = modifiers & Qt::KeypadModifier;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OpenSelected();
      break;
    case Qt::Key_Insert:
      if (shift)
        Sorting([this] { SaveSelectedAs(); });
      else
        Sorting([this] { SaveSelected(); });
      break;
    case Qt::Key_Delete:
      Sorting([this] { DeleteSelected(); });
      break;
    case Qt::Key_0:
      if (modifiers & Qt::ControlModifier) EditTargets();
      break;
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
    case Qt::Key_5:
    case Qt::Key_6:
    case Qt::Key_7:
    case Qt::Key_8:
    case Qt::Key_9:
      if (modifiers & Qt::ControlModifier)
        AssignTarget(key - Qt::Key_0);
      else
        Sorting([this, key] { MoveToTarget(key - Qt::Key_0); });
      break;
    case Qt::Key_Plus:
      if (keypad) SeekForward(shift ? kFineSeekDivisor : kSeekDivisor);
      break;
    case Qt::Key_Minus:
      if (keypad) SeekBackward(shift ? kFineSeekDivisor : kSeekDivisor);
      break;
    default:
      if (IsUndoKey(key, modifiers))
        Sorting([this] { UndoLastMove(); });
      else
        PlaybackKeyUp(key, shift);
      break;
  }
}

// Sorting actions do not nest: one that arrived while another lets events
// run would act on the row that the first one is moving.
void TFormMV::Sorting(const std::function<void()>& action) {
  if (sortingRunning_) return;
  sortingRunning_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{sortingRunning_};
  action();
}

void TFormMV::DeleteSelected() {
  MoveSelectedInto(Text(EditDelDir), /*hidePreview=*/false);
}

void TFormMV::SaveSelected() {
  MoveSelectedInto(Text(EditBibl), /*hidePreview=*/true);
}

void TFormMV::MoveToTarget(int key) {
  const auto& target = targets_[static_cast<std::size_t>(key - 1)];
  if (!target) {
    Beep();
    return;
  }
  const TargetFolder held = *target;  // the dialog may replace it meanwhile
  MoveSelectedInto(held.Folder, /*hidePreview=*/false, &held);
}

// The file keeps its name and lands directly in the folder, whatever
// subfolder it was listed from.
void TFormMV::MoveSelectedInto(const std::string& folder, bool hidePreview,
                               const TargetFolder* target) {
  const int row = SelectedRow();
  if (row < 0) return;
  const std::string source = RowPath(row);
  if (!FilterGraph->Active()) return;
  if (target && !TargetReachable(*target)) {
    ShowMessage(TargetUnreachableText() + target->Folder);
    return;
  }
  const FullScreenKept kept(*this);
  if (hidePreview) StopPlayback();
  FilterGraph->GraphClear();
  const CapturedRow moved = CaptureRow(row);
  QCoreApplication::processEvents();
  MoveStep(folder, source, {}, moved);
}

TFormMV::FullScreenKept::FullScreenKept(const TFormMV& form)
    : pane_(form.CBoxOpenNext->isChecked() ? form.VideoWindow : nullptr) {
  if (pane_) pane_->HoldFullScreen(true);
}

TFormMV::FullScreenKept::~FullScreenKept() {
  if (pane_) pane_->HoldFullScreen(false);
}

TFormMV::CapturedRow TFormMV::CaptureRow(int row) const {
  return {QPersistentModelIndex(LBoxFiles->model()->index(row, 0)), RowText(row)};
}

int TFormMV::FindRow(const CapturedRow& captured) const {
  if (!captured.index.isValid()) return -1;  // the list was rebuilt
  const int row = captured.index.row();
  return RowText(row) == captured.text ? row : -1;
}

bool TFormMV::MoveShown(const std::string& from, const std::string& to,
                        const platform::MoveNames& names, const platform::MoveWatch& watch) {
  return MoveWithProgress(
      this, from, to,
      [&](std::string_view s, std::string_view t, const platform::MoveProgress& progress) {
        return platform::MoveFileWatched(s, t, progress, names, watch);
      });
}

bool TFormMV::MoveStep(const std::string& targetFolder, const std::string& source,
                       const std::string& targetName, const CapturedRow& captured) {
  const SortingMoveResult result =
      sortingMoves_->Move(source, targetFolder, targetName,
                          [this](const std::string& from, const std::string& to,
                                 const platform::MoveNames& names, const platform::MoveWatch& watch) {
                            return MoveShown(from, to, names, watch);
                          });
  ReportUnproven(result.unproven);
  switch (result.outcome) {
    case SortingMoveResult::Outcome::kNoFolder:
      return false;
    case SortingMoveResult::Outcome::kJournalRefused:
      ReportJournalRefusal();
      return false;
    case SortingMoveResult::Outcome::kFailed:
      ShowMessage(MoveErrorText() + source);
      return false;
    case SortingMoveResult::Outcome::kMoved:
      break;
  }
  // The move lets events run too; the row is looked up once it has ended.
  const int row = FindRow(captured);
  NoteListedMove(result.move, row);
  if (row >= 0) {
    RemoveRow(row);
    LBoxFiles->setFocus();
  }
  if (!result.companionFailed.empty()) ShowMessage(MoveErrorText() + result.companionFailed);
  ReportJournalFailure();
  // One key per decision: the row that took the file's place plays now, and
  // the file after it is got ready once this action has ended. An open that
  // fails is reported here: the move itself succeeded.
  if (row >= 0 && CBoxOpenNext->isChecked()) {
    ReportingErrors([this] { OpenSelected(); });
    QTimer::singleShot(0, this, &TFormMV::OpenNextAhead);
  }
  return true;
}
