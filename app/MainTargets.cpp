// The target folders of the digit keys: read at start, assigned with
// Ctrl+digit, marked where the selected file's name is already taken.

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QItemSelectionModel>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/Main.h"
#include "dialogs/TargetFoldersDialog.h"
#include "qtbase/WidgetText.h"
#include "util/TextUtils.h"
#include "platform/CodePage.h"
#include "qtbase/Beep.h"
#include "qtbase/MessageBox.h"
#include "util/UndoJournal.h"

namespace {

// Whether anything, a dangling link too, holds `name` in cp1251 folder
// `folder`. Runs off the GUI thread: a share that stopped answering holds
// it in the kernel.
bool TargetFolderHolds(const std::string& folder, const std::string& name) {
  return PathTaken(folder + (folder.ends_with('/') ? "" : "/") + name);
}

}  // namespace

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
    const bool assigned = targets_[static_cast<std::size_t>(key - 1)].has_value();
    TargetButtons[static_cast<std::size_t>(key - 1)]->setVisible(assigned);
    any = any || assigned;
  }
  collisions_ = {};
  for (int key = 1; key <= kTargetKeys; ++key) ShowTargetButton(key);
  CheckTargetCollisions();
  if (any == targetStripShown_) return;
  targetStripShown_ = any;
  // Every other control keeps its size: the window takes the strip's height.
  const int height = TargetStrip->sizeHint().height() + GBoxFiles->layout()->spacing();
  TargetStrip->setVisible(any);
  resize(width(), this->height() + (any ? height : -height));
}

void TFormMV::ShowTargetButton(int key) {
  const auto& target = targets_[static_cast<std::size_t>(key - 1)];
  if (!target) return;
  QPushButton* button = TargetButtons[static_cast<std::size_t>(key - 1)];
  const bool taken = collisions_[static_cast<std::size_t>(key - 1)];
  std::string folder = target->Folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string last = ExtractFileName(folder);
  button->setText(QString::number(key) + (taken ? "! " : " ") + ToQt(last.empty() ? folder : last));
  const QString takenText = Ru("Уже есть файл с таким именем");
  button->setToolTip(ToQt(target->Folder) + (taken ? "\n" + takenText : QString()));
  button->setAccessibleName(ToQt(target->Folder));
  button->setAccessibleDescription(taken ? takenText : QString());
  QPalette palette;  // the application's, unless marked
  if (taken) palette.setColor(QPalette::ButtonText, QColor(0xb0, 0x00, 0x00));
  button->setPalette(palette);
}

// One thread looks, for the newest question only: a hung share holds that
// thread, never the window, and questions asked meanwhile replace each other.
struct TFormMV::CollisionLook {
  struct Question {
    int generation;
    std::chrono::steady_clock::time_point asked;
    std::array<std::string, kTargetKeys> folders;  // empty: not assigned
    std::string name;
  };
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<Question> next;
  TFormMV* window = nullptr;  // cleared when the window goes
  bool running = false;

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return next || !window; });
      if (!window) return;
      Question question = std::move(*next);
      next.reset();
      lock.unlock();
      std::array<bool, kTargetKeys> taken{};
      for (std::size_t i = 0; i < taken.size(); ++i)
        taken[i] = !question.folders[i].empty() &&
                   TargetFolderHolds(question.folders[i], question.name);
      lock.lock();
      if (!window) return;
      // Posted under the lock: the window cannot go in between, and its
      // end drops what is still queued for it.
      TFormMV* to = window;
      QMetaObject::invokeMethod(
          to, [to, question = std::move(question), taken] {
            to->ShowTargetCollisions(question.generation, question.asked, taken);
          },
          Qt::QueuedConnection);
    }
  }
};

void TFormMV::CheckTargetCollisions() {
  ++collisionGeneration_;
  MarkTargetCollisions({});
  std::string path;
  if (!SelectedPath(path)) return;
  CollisionLook::Question question{collisionGeneration_, std::chrono::steady_clock::now(), {},
                                   ExtractFileName(path)};
  bool any = false;
  for (std::size_t i = 0; i < targets_.size(); ++i)
    if (targets_[i]) {
      question.folders[i] = targets_[i]->Folder;
      any = true;
    }
  if (!any || question.name.empty()) return;
  if (!collisionLook_) {
    collisionLook_ = std::make_shared<CollisionLook>();
    collisionLook_->window = this;
  }
  std::lock_guard lock(collisionLook_->mutex);
  collisionLook_->next = std::move(question);
  if (!collisionLook_->running) {
    collisionLook_->running = true;
    // Detached: a look that never returns must not hold up the program's end.
    std::thread([look = collisionLook_] { look->Run(); }).detach();
  }
  collisionLook_->wake.notify_one();
}

void TFormMV::ShowTargetCollisions(int generation, std::chrono::steady_clock::time_point asked,
                                   const std::array<bool, kTargetKeys>& taken) {
  if (generation != collisionGeneration_) return;  // the selection moved on
  if (std::chrono::steady_clock::now() - asked <= std::chrono::milliseconds(100)) {
    MarkTargetCollisions(taken);
  }
  emit TargetCollisionsChecked();
}

// Only the buttons whose mark changes are touched: this runs on every
// selection of a sorting session.
void TFormMV::MarkTargetCollisions(const std::array<bool, kTargetKeys>& taken) {
  for (int key = 1; key <= kTargetKeys; ++key) {
    const auto i = static_cast<std::size_t>(key - 1);
    if (collisions_[i] == taken[i]) continue;
    collisions_[i] = taken[i];
    ShowTargetButton(key);
  }
}

void TFormMV::ForgetCollisionLook() {
  if (!collisionLook_) return;
  std::lock_guard lock(collisionLook_->mutex);
  collisionLook_->window = nullptr;
  collisionLook_->wake.notify_one();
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
