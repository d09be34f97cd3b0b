#include "dialogs/MoveRenFile.h"

#include <unistd.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include "dialogs/CNewDir.h"
#include "dialogs/FolderBrowser.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "qtbase/KeyReleases.h"
#include "qtbase/WidgetText.h"
#include "util/FolderPaths.h"
#include "util/TextUtils.h"

TOKRightDlg* OKRightDlg = nullptr;

namespace {

QLabel* DataLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // tag texts may look like markup
  // A long tag must not widen the window past the screen.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

// The working folder as the program can name it; "/" when it cannot.
std::string WorkingFolder() {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return "/";
  return platform::ExactCp1251FromUtf8(buf).value_or("/");
}

}  // namespace

TOKRightDlg::TOKRightDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("OKRightDlg");
  BuildControls();
  WireEvents();
  DLBox->OpenFolder(WorkingFolder());
  OKRightDlg = this;
}

TOKRightDlg::~TOKRightDlg() {
  if (OKRightDlg == this) OKRightDlg = nullptr;
}

std::string TOKRightDlg::Text(const QLabel* label) {
  return FromQt(label->text());
}
std::string TOKRightDlg::Text(const QLineEdit* box) {
  return FromQt(box->text());
}
void TOKRightDlg::SetText(QLabel* label, const std::string& cp1251) {
  label->setText(ToQt(cp1251));
}
void TOKRightDlg::SetText(QLineEdit* box, const std::string& cp1251) {
  SetBoxText(box, cp1251);
}

void TOKRightDlg::BuildControls() {
  setWindowTitle(Ru("Перенос медиа-файлов ( выбери папку куда перенести файл и его)"));
  resize(675, 461);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(BuildTagGroup());
  layout->addWidget(BuildFolderGroup(), 1);

  setTabOrder(CBA, CBAl);
  setTabOrder(CBAl, CBT);
  setTabOrder(CBT, EN);
  setTabOrder(EN, CBY);
  setTabOrder(CBY, OKBtn);
  setTabOrder(OKBtn, CancelBtn);
  setTabOrder(CancelBtn, DBox);
  setTabOrder(DBox, ButtonNewDir);
  setTabOrder(ButtonNewDir, DLBox);
  setTabOrder(DLBox, FileListBox);
}

QGroupBox* TOKRightDlg::BuildTagGroup() {
  GroupBox1 = new QGroupBox(Ru("Переименование файла по содержимому тегов"), this);
  GroupBox1->setFixedHeight(185);
  LON = new TPathLabel(GroupBox1);  // a long path loses its middle on screen
  LON->setObjectName("LON");
  Label1 = new QLabel(Ru("Новое имя медиа-файла:"), GroupBox1);
  EN = new QLineEdit(GroupBox1);
  EN->setObjectName("EN");
  GuardTextBox(EN);

  auto* tags = new QGridLayout;
  tags->setColumnMinimumWidth(0, 90);
  tags->setColumnStretch(1, 1);
  tags->setVerticalSpacing(2);
  auto row = [&](QCheckBox*& box, QLabel*& label, const char* caption, const char* name) {
    box = new QCheckBox(Ru(caption), GroupBox1);
    box->setObjectName(QString("CB") + name);
    box->setChecked(true);
    label = DataLabel(GroupBox1);
    label->setObjectName(QString("L") + name);
    const int r = tags->rowCount();
    tags->addWidget(box, r, 0);
    tags->addWidget(label, r, 1);
  };
  row(CBY, LY, "Год", "Y");
  row(CBT, LT, "Название", "T");
  row(CBA, LA, "Артист", "A");
  row(CBAl, LAl, "Альбом", "Al");

  auto* group = new QVBoxLayout(GroupBox1);
  group->setSpacing(3);
  group->addWidget(LON);
  group->addWidget(Label1);
  group->addWidget(EN);
  group->addLayout(tags);
  group->addStretch();
  return GroupBox1;
}

QGroupBox* TOKRightDlg::BuildFolderGroup() {
  GroupBox2 = new QGroupBox(Ru(" Папка куда будет перенесен файл "), this);
  LabelND = new TPathLabel(GroupBox2);
  LabelND->setObjectName("LabelND");
  DLBox = new TDirectoryListBox;
  DLBox->setObjectName("DLBox");
  DLBox->setAccessibleName(Ru("Папки"));
  FileListBox = new TFileListBox;
  FileListBox->setObjectName("FileListBox");
  FileListBox->setAccessibleName(Ru("Файлы папки"));
  Splitter = new QSplitter(Qt::Vertical, GroupBox2);
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(DLBox);
  Splitter->addWidget(FileListBox);
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 0);
  Splitter->setSizes({170, 64});
  // Small enough minimums that the dialog fits a small screen, the folder
  // list keeping the larger part.
  const auto rows = [](QWidget* list, int n) {
    list->setMinimumHeight(n * list->fontMetrics().height() +
                           2 * list->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
  };
  rows(DLBox, 4);
  rows(FileListBox, 2);
  DBox = new TDriveComboBox(GroupBox2);
  DBox->setObjectName("DBox");
  ButtonNewDir = new QPushButton(Ru("Новая Папка"), GroupBox2);
  ButtonNewDir->setObjectName("ButtonNewDir");
  CancelBtn = new QPushButton("Cancel", GroupBox2);
  CancelBtn->setObjectName("CancelBtn");
  OKBtn = new QPushButton("OK", GroupBox2);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);

  auto* left = new QVBoxLayout;
  left->addWidget(LabelND);
  left->addWidget(Splitter, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(DBox);
  right->addWidget(ButtonNewDir);
  right->addStretch();
  right->addWidget(CancelBtn);
  right->addWidget(OKBtn);
  DBox->setFixedWidth(170);
  for (auto* b : {ButtonNewDir, CancelBtn, OKBtn}) b->setFixedWidth(170);
  auto* group = new QHBoxLayout(GroupBox2);
  group->addLayout(left, 1);
  group->addLayout(right);
  return GroupBox2;
}

void TOKRightDlg::WireEvents() {
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  for (auto* box : {CBY, CBT, CBA, CBAl})
    connect(box, &QCheckBox::toggled, this, [this] { ComposeName(); });
  connect(FileListBox, &QListWidget::itemDoubleClicked, this, [this] { FileListBoxDblClick(); });
  connect(ButtonNewDir, &QPushButton::clicked, this, [this] { RunNewFolderDialog(); });
  connect(DLBox, &TDirectoryListBox::FolderChanged, this, [this](const std::string& folder) {
    // F2 to F8 count from the folder shown now: after F2, F3 opens the
    // second subfolder of the folder F2 opened.
    BaseRow = DLBox->CurrentFolderRow();
    DLBoxChange(folder);
  });
  connect(DBox, &TDriveComboBox::DriveChosen, this,
          [this](const std::string& mount) { DLBox->OpenFolder(mount); });
  installEventFilter(this);
  for (auto* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void TOKRightDlg::DLBoxChange(const std::string& folder) {
  FileListBox->SetDirectory(folder);
  LabelND->SetPath(folder);
  DBox->ShowMountOf(folder);
}

MoveRenameResult TOKRightDlg::Run(const MoveRenameRequest& request) {
  Accepted = false;
  SetText(LON, request.File);
  SetText(LT, request.Title);
  SetText(LA, request.Artist);
  SetText(LAl, request.Album);
  SetText(LY, request.Year);
  ComposeName();
  StartFolder = request.StartFolder;
  if (Trim(Text(EN)).empty()) SetText(EN, request.BaseName);
  if (platform::FolderExists(StartFolder)) DLBox->OpenFolder(StartFolder);
  exec();  // the outcome is Accepted; the modal result carries none
  return {Accepted, LabelND->Path(), Text(EN)};
}

void TOKRightDlg::ComposeName() {
  std::string name;
  if (CBY->isChecked()) name += Trim(Text(LY)) + " ";
  if (CBAl->isChecked()) name += Trim(Text(LAl)) + " ";
  if (CBA->isChecked()) name += Trim(Text(LA)) + " ";
  if (CBT->isChecked()) name += Trim(Text(LT));
  SetText(EN, Trim(name));
}

void TOKRightDlg::OKBtnClick() {
  Accepted = !Trim(Text(EN)).empty();
  reject();  // the outcome is Accepted; the modal result carries none
}

void TOKRightDlg::CancelBtnClick() {
  Accepted = false;
  reject();
}

void TOKRightDlg::FileListBoxDblClick() {
  if (FileListBox->count() == 0) return;
  const std::string file = ExtractFileName(FileListBox->FileName());
  if (file.empty()) return;
  const std::string base = file.substr(0, file.size() - FileExtension(file).size());
  SetText(EN, base + " " + Text(EN));
}

void TOKRightDlg::RunNewFolderDialog() {
  if (!FormCreateDir) return;
  const NewFolderResult result = FormCreateDir->Run({.Parent = LabelND->Path()});
  // For a blank name that is the current folder: the browser stays.
  if (result.Created) DLBox->OpenFolder(result.Path);
}

void TOKRightDlg::OpenSubfolder(int n) {
  const int64_t r = static_cast<int64_t>(BaseRow) + n;
  if (r < 0 || r >= DLBox->count()) return;
  DLBox->setCurrentRow(static_cast<int>(r));
  const std::string path = JoinPath(LabelND->Path(), DLBox->RowText(static_cast<int>(r)));
  if (platform::FolderExists(path)) DLBox->OpenFolder(path);
  EN->setFocus();
}

void TOKRightDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormActivate();
}

void TOKRightDlg::FormActivate() {
  // What was listed when the dialog last closed may have changed since.
  DLBox->Refresh();
  FileListBox->SetDirectory(DLBox->Directory());
  BaseRow = DLBox->CurrentFolderRow();
  EN->setFocus();
}

void TOKRightDlg::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  switch (event->key()) {
    case Qt::Key_Escape:
      if (plain) CancelBtn->click();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (plain) QDialog::keyPressEvent(event);  // the focused or the default button
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

bool TOKRightDlg::eventFilter(QObject* watched, QEvent* event) {
  // Key preview: a release is handled where it arrives, at the focused
  // control (or the window), before that control sees it. Controls such as
  // the name box keep releases for themselves, so waiting for one to come
  // up to the window would miss it.
  if (event->type() == QEvent::KeyRelease) {
    QWidget* first = focusWidget() ? focusWidget() : this;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == first && keys::ActingRelease(*key)) FormKeyUp(key->key());
    return false;
  }
  // F1 to F8 belong to the window's release handling: their presses must
  // not act in a control first (F4 would open the drive list, whose popup
  // then swallows the release).
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F8) return true;
  }
  // With a modifier held, Enter presses no button, not even a focused one.
  if (event->type() == QEvent::KeyPress && qobject_cast<QPushButton*>(watched)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TOKRightDlg::FormKeyUp(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OKBtnClick();
      break;
    case Qt::Key_Escape:
      CancelBtnClick();
      break;
    case Qt::Key_F1:
      if (platform::FolderExists(StartFolder)) DLBox->OpenFolder(StartFolder);
      break;
    default:
      if (key >= Qt::Key_F2 && key <= Qt::Key_F8) OpenSubfolder(key - Qt::Key_F2 + 1);
  }
}
