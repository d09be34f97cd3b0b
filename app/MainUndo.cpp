// Ctrl+Z in the main window: the newest sorting move goes back, file and
// companion, through the journal's rules; here only the list follows.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/Application.h"
#include "app/FileListView.h"
#include "app/Main.h"
#include "app/MoveProgress.h"
#include "qtbase/Beep.h"
#include "qtbase/WidgetText.h"

namespace {

// What Qt reports for the Z key under the Russian layout.
constexpr int kKeyCyrillicYa = 0x042f;

bool IsZKey(int key) {
  return key == Qt::Key_Z || key == kKeyCyrillicYa;
}

// The window's controls that watch for Ctrl+Z (the focusable ones, see
// WireEvents), but for the edit boxes: there it undoes the typing.
bool IsUndoKeyTarget(QObject* object) {
  return object->isWidgetType() && !qobject_cast<QLineEdit*>(object);
}

}  // namespace

// Ctrl+Z, also under the Russian layout, where that key is "Я".
bool TFormMV::IsUndoKey(int key, Qt::KeyboardModifiers modifiers) const {
  return IsZKey(key) && (undoKeyPressed_ || (modifiers & Qt::ControlModifier));
}

void TFormMV::NoteUndoKeyPress(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress ||
      (watched != static_cast<QObject*>(LBoxFiles) && !IsUndoKeyTarget(watched)))
    return;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (IsZKey(key->key()) && !key->isAutoRepeat())
    undoKeyPressed_ = key->modifiers() & Qt::ControlModifier;
}

std::uint64_t TFormMV::JournalMove(const std::string& from, const std::string& to,
                                   const std::optional<FileIdentity>& before, int row) {
  const std::uint64_t move = moveUndo_->RecordMove(from, to, before);
  if (move && row >= 0 && row < RowCount())
    listedMoves_[move] = {listGeneration_, row, RowText(row)};
  return move;
}

void TFormMV::ReportJournalFailure() {
  if (!moveUndo_->TakeJournalFailure()) return;
  // The journal's path is the kernel's bytes, not cp1251.
  ShowMessage(Ru("Журнал переносов недоступен, отмена переноса невозможна: ") +
                  QString::fromLocal8Bit(moveUndo_->JournalPath()),
              QMessageBox::NoIcon);
}

void TFormMV::UndoLastMove() {
  const UndoResult result =
      moveUndo_->UndoNewest([this](const std::string& from, const std::string& to) {
        return MoveWithProgress(this, from, to);
      });
  switch (result.outcome) {
    case UndoResult::Outcome::kNothingToUndo:
      Beep();
      break;
    case UndoResult::Outcome::kRefused:
      ShowMessage(MoveErrorText() + result.failedPath);
      break;
    case UndoResult::Outcome::kUndone:
      PutRowBack(result);
      break;
  }
  ReportJournalFailure();
}

// Unless the list was rebuilt since the move, the row goes back where it
// stood; otherwise the list is rebuilt and the file selected once listed.
void TFormMV::PutRowBack(const UndoResult& undone) {
  const auto listed = listedMoves_.find(undone.move);
  const bool sameList = listed != listedMoves_.end() &&
                        listed->second.listGeneration == listGeneration_ && !FileListBusy() &&
                        listed->second.row <= RowCount();
  if (!sameList) {
    if (listed != listedMoves_.end()) listedMoves_.erase(listed);
    SelectWhenListed(undone.restored);
    RefreshFileList();
    return;
  }
  const ListedMove row = listed->second;
  listedMoves_.erase(listed);
  InsertRow(row.row, row.text);
  SelectRow(row.row);
  LBoxFiles->setFocus();
}

void TFormMV::SelectWhenListed(const std::string& path) {
  disconnect(selectWhenListed_);
  selectWhenListed_ = connect(this, &TFormMV::FileListReady, this, [this, path] {
    disconnect(selectWhenListed_);
    for (int row = 0; row < RowCount(); ++row) {
      if (RowPath(row) != path) continue;
      SelectRow(row);
      LBoxFiles->setFocus();
      return;
    }
  });
}

// Ctrl+Z also acts while another control of the window has the focus (the
// subfolder box has it at start); their other keys stay theirs.
bool TFormMV::UndoKeyOnButton(QObject* watched, QEvent* event) const {
  if (event->type() != QEvent::KeyRelease || !IsUndoKeyTarget(watched)) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  return IsUndoKey(key->key(), key->modifiers());
}
