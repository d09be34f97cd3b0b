// The target folders of the digit keys: read at start, assigned with
// Ctrl+digit.

#include "app/Main.h"
#include "platform/CodePage.h"
#include "qtbase/Beep.h"
#include "qtbase/MessageBox.h"

void TFormMV::LoadTargets() {
  std::vector<int> badLines;
  targets_ = LoadTargetFolders(badLines);
  for (const int line : badLines)
    ShowMessage(platform::Cp1251FromUtf8("Строка файла папок назначения пропущена: ") +
                std::to_string(line));
}

void TFormMV::AssignTarget(int key) {
  if (lastSaveAsFolder_.empty()) {
    Beep();
    return;
  }
  const TargetFolder target = TargetFolderAt(lastSaveAsFolder_);
  std::string error;
  if (SaveTargetFolder(key, target, targets_, error)) return;
  targets_[static_cast<std::size_t>(key - 1)] = target;  // kept for this run at least
  ShowMessage(error);
}
