/*
 * Asks for a name in a modal window and ends with a folder on disk, new or found. Run puts the
 * parent path into its label and blocks in exec; the show event then reads the parent's subfolders
 * into FolderNames, and each change of the typed text filters them into the list of similar ones.
 * The create button, Enter away from a button and a double click on a similar folder all end in
 * CreateFolder, which closes the window only on success. The label is the single store of the
 * parent path, so it must be set before the window is shown.
 */
#include "dialogs/CNewDir.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/FolderBrowser.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "qtbase/KeyReleases.h"
#include "qtbase/MessageBox.h"
#include "qtbase/WidgetText.h"
#include "util/FolderPaths.h"
#include "util/TextUtils.h"

TFormCreateDir* FormCreateDir = nullptr;

namespace {

// The size is in pixels, like the fixed group heights in BuildControls, so the text keeps its
// proportion to them.
QFont TahomaFont(int pixelHeight) {
  QFont font("Tahoma");
  font.setPixelSize(pixelHeight);
  return font;
}

QGroupBox* Group(const char* title, QWidget* parent) {
  return new QGroupBox(Ru(title), parent);
}

// The groups are low; their frames leave little room around the controls.
template <class Layout>
Layout* Tight(Layout* layout) {
  // Handing the same layout back with its own type lets the caller chain addWidget onto it.
  layout->setContentsMargins(6, 2, 6, 2);
  return layout;
}

}  // namespace

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 2, 6, 2);
  layout->setSpacing(0);
  // A button group is exclusive by default, so checking one button unchecks the others; it draws
  // nothing itself.
  auto* group = new QButtonGroup(this);
  for (const auto& text : items) {
    auto* button = new QRadioButton(text, this);
    group->addButton(button);
    layout->addWidget(button);
    // The order of this vector is the item index, so ItemIndex and SetItemIndex count from the
    // top.
    items_.push_back(button);
  }
  layout->addStretch();
}

int TRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  // An index outside the list throws std::out_of_range. That includes -1, which becomes a huge
  // size_t, so the "none chosen" value of ItemIndex cannot be set back.
  items_.at(static_cast<size_t>(index))->setChecked(true);
}

TFormCreateDir::TFormCreateDir(QWidget* parent) : QDialog(parent) {
  setObjectName("FormCreateDir");
  // The controls must exist first: the connections below use their pointers, and findChildren
  // finds only widgets already made.
  BuildControls();
  connect(EditNewDir, &QLineEdit::textChanged, this, [this] { EditNewDirChange(); });
  connect(ListBoxPox, &QListWidget::itemDoubleClicked, this, [this] { ListBoxPoxDblClick(); });
  connect(ButtonNew, &QPushButton::clicked, this, [this] { CreateFolder(); });
  connect(ButtonExit, &QPushButton::clicked, this, [this] { reject(); });
  // Key preview: the window sees every press before the focused control.
  installEventFilter(this);
  for (auto* child : findChildren<QWidget*>()) child->installEventFilter(this);
  FormCreateDir = this;
}

TFormCreateDir::~TFormCreateDir() {
  // A later instance may have taken the global pointer over; only the one it still names may clear
  // it.
  if (FormCreateDir == this) FormCreateDir = nullptr;
}

void TFormCreateDir::BuildControls() {
  setWindowTitle(Ru("СОЗДАТЬ НОВУЮ ПАПКУ"));
  setFont(TahomaFont(11));
  resize(600, 278);

  GroupBox1 = Group("ПАПКА ВНУТРИ КОТОРОЙ БУДЕТ СОЗДАНА НОВАЯ ПАПКА", this);
  GroupBox1->setFixedHeight(49);
  LabelRootDir = new TPathLabel(GroupBox1);
  LabelRootDir->setObjectName("LabelRootDir");
  LabelRootDir->setFont(TahomaFont(13));
  Tight(new QVBoxLayout(GroupBox1))->addWidget(LabelRootDir);

  GroupBox2 = Group("Имя новой папки", this);
  GroupBox2->setFixedHeight(48);
  EditNewDir = new QLineEdit(GroupBox2);
  EditNewDir->setObjectName("EditNewDir");
  GuardTextBox(EditNewDir);
  EditNewDir->setFont(TahomaFont(15));
  Tight(new QVBoxLayout(GroupBox2))->addWidget(EditNewDir);

  GroupBox4 = Group("Похожие папки", this);
  ListBoxPox = new QListWidget(GroupBox4);
  ListBoxPox->setObjectName("ListBoxPox");
  ListBoxPox->setAccessibleName(GroupBox4->title());
  RGTipPoisk =
      new TRadioGroup(Ru("Как искать Папки"),
                      {Ru("СЛЕВА- Точное совпадение"), Ru("В ЛЮБОМ МЕСТЕ имени папки")}, GroupBox4);
  RGTipPoisk->setObjectName("RGTipPoisk");
  // The starting mode is set once, here. Run does not touch it, so the user's choice lasts from
  // one showing to the next.
  RGTipPoisk->SetItemIndex(1);
  auto* similar = Tight(new QHBoxLayout(GroupBox4));
  similar->addWidget(ListBoxPox, 1);
  similar->addWidget(RGTipPoisk);

  GroupBox3 = Group("Выбор", this);
  GroupBox3->setFixedHeight(59);
  ButtonNew = new QPushButton(Ru("&создать"), GroupBox3);
  ButtonNew->setObjectName("ButtonNew");
  ButtonExit = new QPushButton(Ru("&отказаться"), GroupBox3);
  ButtonExit->setObjectName("ButtonExit");
  // Neither button is the default: Enter belongs to the key handler.
  for (auto* b : {ButtonNew, ButtonExit}) {
    b->setAutoDefault(false);
    b->setMinimumWidth(120);
  }
  auto* buttons = Tight(new QHBoxLayout(GroupBox3));
  buttons->addWidget(ButtonNew);
  buttons->addStretch();
  buttons->addWidget(ButtonExit);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  layout->addWidget(GroupBox1);
  layout->addWidget(GroupBox2);
  // The other three groups have fixed heights, so the list of similar folders takes all the height
  // gained when the window grows.
  layout->addWidget(GroupBox4, 1);
  layout->addWidget(GroupBox3);

  // Each call continues from the widget that ended the one before, so the calls must stay in this
  // order. The exit button comes before the create button, against their places on screen.
  setTabOrder(EditNewDir, ListBoxPox);
  setTabOrder(ListBoxPox, RGTipPoisk->Item(0));
  setTabOrder(RGTipPoisk->Item(0), RGTipPoisk->Item(1));
  setTabOrder(RGTipPoisk->Item(1), ButtonExit);
  setTabOrder(ButtonExit, ButtonNew);
}

NewFolderResult TFormCreateDir::Run(const NewFolderRequest& request) {
  LabelRootDir->SetPath(request.Parent);
  EditNewDir->clear();
  // Escape, the exit button and closing the window all give an empty result with Created false.
  if (exec() != QDialog::Accepted) return {};
  return {true, TargetPath()};
}

std::string TFormCreateDir::TargetPath() const {
  const std::string parent = LabelRootDir->Path();
  // Spaces around the name are dropped: " New " inside "/a" gives "/a/New". Spaces alone count as
  // no name and give the parent itself.
  const std::string name = Trim(FromQt(EditNewDir->text()));
  return name.empty() ? parent : JoinPath(parent, name);
}

void TFormCreateDir::CreateFolder() {
  const std::string path = TargetPath();
  // This is tested before creating, so a folder that exists counts as success, told apart by two
  // beeps. A blank name takes this way too, since its path is the parent.
  if (platform::FolderExists(path)) {
    Beep();
    Beep();
    accept();
    return;
  }
  if (platform::CreateFolder(path)) {
    accept();
    return;
  }
  ShowMessage(Ru("Невозможно создать каталог"), QMessageBox::Information);
}

void TFormCreateDir::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, as when a minimized window is restored.
  // Skipping them keeps the disk from being read again and the focus from moving in the middle of
  // typing.
  if (!event->spontaneous()) FormActivate();
}

void TFormCreateDir::FormActivate() {
  ReadFolderNames();
  // The list would otherwise offer the previous parent's folders, and a
  // double click on one of them would create it here.
  EditNewDirChange();
  EditNewDir->setFocus();
}

void TFormCreateDir::ReadFolderNames() {
  // The names are kept in memory, so that typing filters them without reading the disk at each
  // key.
  FolderNames = SubfolderNames(LabelRootDir->Path());
}

void TFormCreateDir::EditNewDirChange() {
  ListBoxPox->clear();
  const std::string typed = FromQt(EditNewDir->text());
  const std::string wanted = platform::Cp1251Upper(typed);
  const bool fromLeft = RGTipPoisk->ItemIndex() == 0;
  std::vector<std::string> similar;
  for (const auto& name : FolderNames) {
    // The text is matched as typed, untrimmed and without regard to case. Typing "ab" offers "Abc"
    // in both modes, but "Cab" only in the mode that looks anywhere. With nothing typed the left
    // mode compares empty with empty and offers every subfolder, while the other mode offers none.
    const bool match =
        fromLeft ? platform::Cp1251Upper(name.substr(0, typed.size())) == wanted
                 : !wanted.empty() && platform::Cp1251Upper(name).find(wanted) != std::string::npos;
    if (match) similar.push_back(name);
  }
  std::sort(similar.begin(), similar.end(), platform::LessNoCase);
  for (const auto& name : similar) ListBoxPox->addItem(ToQt(name));
}

void TFormCreateDir::ListBoxPoxDblClick() {
  const auto selected = ListBoxPox->selectedItems();
  if (selected.isEmpty()) return;
  // The name is copied out of the item before the box changes, because a text change clears the
  // list and deletes its items. CreateFolder then reads the name back from the box.
  SetBoxText(EditNewDir, FromQt(selected.front()->text()));
  CreateFolder();
}

bool TFormCreateDir::eventFilter(QObject* watched, QEvent* event) {
  // Only presses are handled here; releases and all other events go on as usual.
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A focused button takes a plain Enter for itself.
      if (auto* button = qobject_cast<QPushButton*>(watched);
          button && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        button->click();
      } else {
        CreateFolder();
      }
      // Returning true stops the press here; otherwise it could go on to the control and the
      // dialog and act a second time.
      return true;
    case Qt::Key_Escape:
      // Its release would come up in the move-and-rename dialog behind and
      // cancel that too, losing the composed name. (Enter's release does
      // go on there: it confirms the folder just made.)
      keys::SwallowReleaseOf(Qt::Key_Escape);
      reject();
      return true;
    default:
      return QDialog::eventFilter(watched, event);
  }
}
