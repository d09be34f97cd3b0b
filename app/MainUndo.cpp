// Ctrl+Z in the main window: the newest sorting move goes back, file and
// companion, through the journal's rules; here only the list follows.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/Application.h"
#include "app/FileListView.h"
#include "app/Main.h"
#include "app/MoveProgress.h"
#include "platform/CodePage.h"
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

void TFormMV::NoteListedMove(std::uint64_t move, int row) {
  if (move && row >= 0 && row < RowCount()) listedMoves_[move] = {listGeneration_, row, RowText(row)};
}

// The journal's path (the kernel's bytes, not cp1251) and, where known, why
// it cannot be used.
QString TFormMV::JournalTrouble() const {
  QString text = QString::fromLocal8Bit(moveUndo_->JournalPath());
  if (const auto& refusal = moveUndo_->JournalRefusal())
    text += " (" + ToQt(refusal.Text()) + ")";
  return text;
}

// Without the journal a killed move could not be set right: a move that
// needs hidden names is refused.
void TFormMV::ReportJournalRefusal() {
  ShowMessage(Ru("Журнал переносов недоступен, перенос невозможен: ") + JournalTrouble(),
              QMessageBox::NoIcon);
}

// What settling a killed move left as it is, since nothing proves it ours.
void TFormMV::ReportUnproven(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::string text = platform::Cp1251FromUtf8("Прерванный перенос оставил файл, он не удалён: ");
  for (size_t i = 0; i < paths.size(); ++i) text += (i ? "\n" : "") + paths[i];
  ShowMessage(text);
}

void TFormMV::ReportJournalFailure() {
  if (!moveUndo_->TakeJournalFailure()) return;
  ShowMessage(Ru("Журнал переносов недоступен, отмена переноса невозможна: ") + JournalTrouble(),
              QMessageBox::NoIcon);
}

void TFormMV::ReportUndoRefusal(const UndoResult& refused) {
  switch (refused.refusal) {
    case UndoResult::Refusal::kCannotMove:
      ShowMessage(MoveErrorText() + refused.failedPath);
      return;
    case UndoResult::Refusal::kChanged:
    case UndoResult::Refusal::kFolderGone:
      break;
  }
  const bool changed = refused.refusal == UndoResult::Refusal::kChanged;
  ShowMessage(platform::Cp1251FromUtf8("Отмена переноса невозможна: ") + refused.failedPath +
              platform::Cp1251FromUtf8(changed ? " (файл изменён)" : " (папка недоступна)"));
}

void TFormMV::UndoLastMove() {
  std::vector<std::string> unproven;
  const UndoResult result =
      sortingMoves_->Undo(unproven, [this](const std::string& from, const std::string& to,
                                           const platform::MoveNames& names,
                                           const platform::MoveWatch& watch) {
        return MoveShown(from, to, names, watch);
      });
  ReportUnproven(unproven);
  switch (result.outcome) {
    case UndoResult::Outcome::kNothingToUndo:
      Beep();
      break;
    case UndoResult::Outcome::kRefused:
      ReportUndoRefusal(result);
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
