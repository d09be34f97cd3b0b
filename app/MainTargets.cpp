// The target folders of the digit keys: read at start, assigned with
// Ctrl+digit.

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>

#include "app/Main.h"
#include "dialogs/TargetFoldersDialog.h"
#include "qtbase/WidgetText.h"
#include "util/TextUtils.h"
#include "platform/CodePage.h"
#include "qtbase/Beep.h"
#include "qtbase/MessageBox.h"

void TFormMV::LoadTargets() {
  std::vector<int> badLines;
  targets_ = LoadTargetFolders(badLines);
  ShowTargets();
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
  const bool saved = SaveTargetFolder(key, target, targets_, error);
  if (!saved) targets_[static_cast<std::size_t>(key - 1)] = target;  // kept for this run at least
  ShowTargets();
  if (!saved) ShowMessage(error);
}

QWidget* TFormMV::BuildTargetStrip() {
  TargetStrip = new QWidget;
  TargetStrip->setObjectName("TargetStrip");
  auto* row = new QHBoxLayout(TargetStrip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (int key = 1; key <= kTargetKeys; ++key) {
    auto* button = new QPushButton;
    button->setObjectName(QString("TargetButton%1").arg(key));
    button->setAutoDefault(false);
    // The digit keys do the same from the list; Tab keeps its described way.
    button->setFocusPolicy(Qt::NoFocus);
    // Long folder names share the column's width instead of widening it.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(button, &QPushButton::clicked, this,
            [this, key] { Sorting([this, key] { MoveToTarget(key); }); });
    row->addWidget(button);
    TargetButtons[static_cast<std::size_t>(key - 1)] = button;
  }
  ButtonTargets = new QPushButton(Ru("Папки…"));
  ButtonTargets->setObjectName("ButtonTargets");
  ButtonTargets->setAutoDefault(false);
  ButtonTargets->setFocusPolicy(Qt::NoFocus);
  connect(ButtonTargets, &QPushButton::clicked, this, &TFormMV::EditTargets);
  row->addWidget(ButtonTargets);
  TargetStrip->hide();
  return TargetStrip;
}

void TFormMV::ShowTargets() {
  bool any = false;
  for (int key = 1; key <= kTargetKeys; ++key) {
    const auto& target = targets_[static_cast<std::size_t>(key - 1)];
    QPushButton* button = TargetButtons[static_cast<std::size_t>(key - 1)];
    button->setVisible(target.has_value());
    if (!target) continue;
    any = true;
    std::string folder = target->Folder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string last = ExtractFileName(folder);
    button->setText(QString::number(key) + " " + ToQt(last.empty() ? folder : last));
    button->setToolTip(ToQt(target->Folder));
    button->setAccessibleName(ToQt(target->Folder));
  }
  if (any == targetStripShown_) return;
  targetStripShown_ = any;
  // Every other control keeps its size: the window takes the strip's height.
  const int height = TargetStrip->sizeHint().height() + GBoxFiles->layout()->spacing();
  TargetStrip->setVisible(any);
  resize(width(), this->height() + (any ? height : -height));
}

void TFormMV::EditTargets() {
  std::array<std::string, kTargetRows> folders;
  for (std::size_t i = 0; i < folders.size(); ++i)
    if (targets_[i]) folders[i] = targets_[i]->Folder;
  const std::array<std::string, kTargetRows> before = folders;
  TTargetFoldersDialog dialog(this);
  if (!dialog.Run(folders)) return;
  std::string error;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (folders[i] == before[i]) continue;  // a line edited by hand meanwhile stays
    std::optional<TargetFolder> target;
    if (!folders[i].empty()) target = TargetFolderAt(folders[i]);
    if (!SaveTargetFolder(static_cast<int>(i) + 1, target, targets_, error))
      targets_[i] = target;  // kept for this run at least
  }
  ShowTargets();
  if (!error.empty()) ShowMessage(error);
}
