#include "app/Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "app/Application.h"
#include "app/FileListBuilder.h"
#include "app/FileListModel.h"
#include "app/FileListView.h"
#include "dialogs/FolderPicker.h"
#include "media/DSTrackBar.h"
#include "media/MpvGraph.h"
#include "media/VideoWindow.h"
#include "media/Volume.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "qtbase/KeyReleases.h"
#include "qtbase/WidgetText.h"
#include "util/SettingsFile.h"
#include "util/TextUtils.h"

namespace {

const char* const kDesignMasks = "*.avi;*.mpg;*wmv";
// The volume bar: a tick and a page every 500, a tenth of full volume at start.
constexpr int kSoundLevelStep = 500;
constexpr int kSoundLevelAtStart = 1000;
// How long after a preview starts the file list gets the focus back.
constexpr int kRefocusDelayMs = 2000;

QToolButton* SmallButton(const char* text, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setFixedWidth(24);
  return b;
}

}  // namespace

TFormMV::TFormMV(std::string settingsPath, GraphFactory makeGraph, QWidget* parent)
    : QMainWindow(parent),
      settings_(std::move(settingsPath)),
      fileListBuilder_(new TFileListBuilder(this)),
      timeFormat_(platform::LocaleLongTimeFormat()),
      moveUndo_(std::make_unique<MoveUndo>(UndoJournalPath())) {
  setObjectName("FormMV");
  moveUndo_->Load();
  BuildControls();
  FilterGraph = makeGraph ? makeGraph(VideoWindow, this) : new MpvGraph(VideoWindow, {}, this);
  VideoWindow->SetFilterGraph(FilterGraph);
  DSTrackBar->SetFilterGraph(FilterGraph);
  WireEvents();
  FormCreate();
  // The session manager may end the process without another word once the
  // data is committed: the file goes free and the settings are on disk now.
  connect(qApp, &QGuiApplication::commitDataRequest, this, &TFormMV::SessionEnding,
          Qt::DirectConnection);
}

TFormMV::~TFormMV() {
  FormDestroy();
}

void TFormMV::BuildControls() {
  setWindowTitle(Ru("Сортировка медиа-файлов"));
  resize(694, 440);

  GBoxWM = new QGroupBox(Ru("Аудио-Видео"));
  GBoxWM->setObjectName("GBoxWM");
  VideoWindow = new TVideoWindow(GBoxWM);
  VideoWindow->setObjectName("VideoWindow");
  (new QVBoxLayout(GBoxWM))->addWidget(VideoWindow);

  MemoInf = new QPlainTextEdit;
  MemoInf->setObjectName("MemoInf");
  MemoInf->setReadOnly(true);
  MemoInf->hide();

  // The tag memo and the video group cover the same area.
  auto* preview = new QWidget;
  auto* previewLayout = new QGridLayout(preview);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  previewLayout->addWidget(GBoxWM, 0, 0);
  previewLayout->addWidget(MemoInf, 0, 0);

  Splitter1 = new QSplitter(Qt::Horizontal);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(4);
  Splitter1->setChildrenCollapsible(false);
  Splitter1->addWidget(preview);
  Splitter1->addWidget(BuildFilesColumn());
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setSizes({694 - 258 - 4, 258});

  GBoxControl = new QGroupBox;
  GBoxControl->setObjectName("GBoxControl");
  GBoxControl->setFixedHeight(46);
  DSTrackBar = new TDSTrackBar;
  DSTrackBar->setObjectName("DSTrackBar");
  SoundLevel = new QSlider(Qt::Horizontal);
  SoundLevel->setObjectName("SoundLevel");
  SoundLevel->setRange(media::kVolumeMin, media::kVolumeMax);
  SoundLevel->setTickInterval(kSoundLevelStep);
  SoundLevel->setTickPosition(QSlider::TicksBelow);
  SoundLevel->setPageStep(kSoundLevelStep);
  SoundLevel->setValue(kSoundLevelAtStart);
  SoundLevel->setFixedWidth(100);
  auto* controlLayout = new QHBoxLayout(GBoxControl);
  controlLayout->setContentsMargins(4, 2, 4, 2);
  controlLayout->addWidget(DSTrackBar, 1);
  controlLayout->addWidget(SoundLevel);

  auto* central = new QWidget;
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->setSpacing(0);
  centralLayout->addWidget(Splitter1, 1);
  centralLayout->addWidget(GBoxControl);
  setCentralWidget(central);
  statusBar()->setObjectName("StatusBar");
  statusBar()->setSizeGripEnabled(true);

  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(kRefocusDelayMs);
  Timer->start();
}

QWidget* TFormMV::BuildFilesColumn() {
  GBoxFiles = new QGroupBox(Ru("Файлы"));
  GBoxFiles->setObjectName("GBoxFiles");
  GBoxFiles->setMinimumWidth(160);
  auto* column = new QVBoxLayout(GBoxFiles);
  column->setSpacing(3);

  auto boxWithButton = [&](QLineEdit*& box, QToolButton*& button, const char* name,
                           const char* buttonName) {
    box = new QLineEdit;
    box->setObjectName(name);
    GuardTextBox(box);
    button = SmallButton("?", nullptr);
    button->setObjectName(buttonName);
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    row->addWidget(button);
    column->addLayout(row);
  };
  auto label = [&](const char* text) { column->addWidget(new QLabel(Ru(text))); };

  CBoxSubDir = new QCheckBox(Ru("С влож. папками"));
  CBoxSubDir->setObjectName("CBoxSubDir");
  BitBtnRefresh = SmallButton("r", nullptr);
  BitBtnRefresh->setObjectName("BitBtnRefresh");
  auto* top = new QHBoxLayout;
  top->addWidget(CBoxSubDir, 1);
  top->addWidget(BitBtnRefresh);
  column->addLayout(top);

  label("Папка с файлами:");
  boxWithButton(EditDir, BitBtnGetDir, "EditDir", "BitBtnGetDir");
  label("Расширения медиа-файлов:");
  EditMask = new QLineEdit(kDesignMasks);
  EditMask->setObjectName("EditMask");
  GuardTextBox(EditMask);
  column->addWidget(EditMask);
  label("Папка для удаляемых файлов:");
  boxWithButton(EditDelDir, BitBtnDelDir, "EditDelDir", "BitBtnDelDir");
  label("Корневая папка медиа-библиотеки:");
  boxWithButton(EditBibl, BitBtnBibl, "EditBibl", "BitBtnBibl");

  LBoxFiles = new TFileListView;
  LBoxFiles->setObjectName("LBoxFiles");
  fileRows_ = new TFileListModel(LBoxFiles);
  LBoxFiles->setModel(fileRows_);
  column->addWidget(LBoxFiles, 1);

  auto button = [](const QString& text, const char* name) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  BitBtnPlay = button("Play", "BitBtnPlay");
  BitBtnPause = button("Pause", "BitBtnPause");
  BitBtnStop = button("Stop", "BitBtnStop");
  auto* playRow = new QHBoxLayout;
  playRow->addWidget(BitBtnPlay);
  playRow->addWidget(BitBtnPause);
  playRow->addWidget(BitBtnStop);
  column->addLayout(playRow);

  ButtonSave = button(Ru("Сохранить"), "ButtonSave");
  ButtonDel = button(Ru("Удалить"), "ButtonDel");
  auto* sortRow = new QHBoxLayout;
  sortRow->addWidget(ButtonSave);
  sortRow->addWidget(ButtonDel);
  column->addLayout(sortRow);
  return GBoxFiles;
}

void TFormMV::WireEvents() {
  connect(EditDir, &QLineEdit::textChanged, this, &TFormMV::EditDirChange);
  connect(BitBtnRefresh, &QToolButton::clicked, this, &TFormMV::RefreshFileList);
  connect(BitBtnGetDir, &QToolButton::clicked, this, [this] { PickFolderInto(EditDir); });
  connect(BitBtnDelDir, &QToolButton::clicked, this, [this] { PickFolderInto(EditDelDir); });
  connect(BitBtnBibl, &QToolButton::clicked, this, [this] { PickFolderInto(EditBibl); });
  connect(fileListBuilder_, &TFileListBuilder::Finished, this, &TFormMV::ShowRows);
  connect(Timer, &QTimer::timeout, this, &TFormMV::TimerTimer);
  LBoxFiles->installEventFilter(this);
  LBoxFiles->viewport()->installEventFilter(this);
  for (auto* button : findChildren<QAbstractButton*>()) button->installEventFilter(this);
  connect(BitBtnPlay, &QPushButton::clicked, this, &TFormMV::BitBtnPlayClick);
  connect(BitBtnPause, &QPushButton::clicked, this, &TFormMV::PausePlayback);
  connect(BitBtnStop, &QPushButton::clicked, this, &TFormMV::StopPlayback);
  connect(ButtonDel, &QPushButton::clicked, this, [this] { Sorting(&TFormMV::DeleteSelected); });
  connect(ButtonSave, &QPushButton::clicked, this, [this] { Sorting(&TFormMV::SaveSelected); });
  connect(SoundLevel, &QSlider::valueChanged, this, &TFormMV::SoundLevelChange);
  connect(DSTrackBar, &TDSTrackBar::Timer, this, &TFormMV::DSTrackBarTimer);
  connect(VideoWindow, &TVideoWindow::clicked, this, &TFormMV::VideoWindowClick);
  connect(FilterGraph, &TFilterGraph::EngineError, this,
          [](const GraphError& error) { ShowErrorReport(error); });
  WirePreview();
}

// Loading: the first list is built the moment EditDir is set, still with
// the design masks, since EditMask is set after it.
void TFormMV::FormCreate() {
  ReportingErrors([this] {
    std::optional<Settings> saved;
    try {
      saved = settings_.Load();
    } catch (const NotASettingsFile& e) {
      ShowErrorReport(e);  // stands for no file at all
    }
    if (!saved) {
      SetBoxText(EditDir, platform::ExecutableFolder());
      return;
    }
    SetBoxText(EditDir, saved->SourceFolder);
    SetBoxText(EditDelDir, saved->TrashFolder);
    SetBoxText(EditMask, saved->MaskList);
    SetBoxText(EditBibl, saved->LibraryRoot);
  });
  WantFullScreen = false;
}

void TFormMV::FormDestroy() {
  if (settingsWritten_) return;
  settingsWritten_ = true;
  WriteSettings();
}

void TFormMV::SessionEnding() {
  FormCloseQuery();
  WriteSettings();
}

void TFormMV::WriteSettings() {
  ReportingErrors([this] {
    settings_.Save({Text(EditDir), Text(EditDelDir), Text(EditMask), Text(EditBibl)});
  });
}

void TFormMV::closeEvent(QCloseEvent* event) {
  FormCloseQuery();
  event->accept();
}

void TFormMV::FormCloseQuery() {
  ReportingErrors([this] { FilterGraph->GraphClear(); });
}

void TFormMV::EditDirChange() {
  RefreshFileList();
}

void TFormMV::SplitMaskList(const std::string& text, std::vector<std::string>& list) {
  list.clear();
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t semi = rest.find(';');
    if (semi == std::string_view::npos) {
      list.emplace_back(rest);
      break;
    }
    list.emplace_back(rest.substr(0, semi));
    rest.remove_prefix(semi + 1);
  }
}

void TFormMV::RefreshFileList() {
  ++listGeneration_;
  fileRows_->SetRows({});
  std::vector<std::string> masks;
  SplitMaskList(Trim(Text(EditMask)), masks);
  for (auto& m : masks) m = Trim(m);
  const std::string dir = Text(EditDir);
  fileListBuilder_->Start(dir + platform::kSeparator, std::move(masks), CBoxSubDir->isChecked(),
                          dir.size());
  if (!waitCursorShown_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursorShown_ = true;
  }
}

bool TFormMV::FileListBusy() const {
  return fileListBuilder_->Busy();
}

void TFormMV::ShowRows(const QStringList& rows) {
  fileRows_->SetRows(rows);
  LBoxFiles->clearSelection();
  if (waitCursorShown_) {
    QApplication::restoreOverrideCursor();
    waitCursorShown_ = false;
  }
  emit FileListReady();
}

int TFormMV::RowCount() const {
  return fileRows_->rowCount();
}

int TFormMV::SelectedRow() const {
  const auto selected = LBoxFiles->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void TFormMV::SelectRow(int row) {
  LBoxFiles->clearSelection();
  if (row >= 0)
    LBoxFiles->selectionModel()->setCurrentIndex(fileRows_->index(row),
                                                 QItemSelectionModel::ClearAndSelect);
}

void TFormMV::RemoveRow(int row) {
  fileRows_->RemoveRow(row);
  SelectRow(std::min(row, RowCount() - 1));
}

void TFormMV::InsertRow(int row, const std::string& text) {
  fileRows_->InsertRow(row, ToQt(text));
}

std::string TFormMV::Text(const QLineEdit* box) {
  return FromQt(box->text());
}

std::string TFormMV::RowText(int row) const {
  return FromQt(fileRows_->Row(row));
}

std::string TFormMV::RowPath(int row) const {
  return Text(EditDir) + RowText(row);
}

void TFormMV::PickFolderInto(QLineEdit* box) {
  const auto chosen =
      SelectDirectory(this, platform::Cp1251FromUtf8(" Выбор каталога "), Text(box));
  if (chosen) SetBoxText(box, *chosen);
}

bool TFormMV::eventFilter(QObject* watched, QEvent* event) {
  NoteUndoKeyPress(watched, event);
  if ((watched == LBoxFiles || UndoKeyOnButton(watched, event)) &&
      event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (keys::ActingRelease(*key)) LBoxFilesKeyUp(key->key(), key->modifiers());
  }
  if (watched == LBoxFiles->viewport()) return LBoxFilesMouse(*event);
  return QMainWindow::eventFilter(watched, event);
}

// A double click opens the selected row wherever it lands in the list, the
// empty part below the rows included; a click there keeps the selection.
bool TFormMV::LBoxFilesMouse(const QEvent& event) {
  const auto* mouse = static_cast<const QMouseEvent*>(&event);
  switch (event.type()) {
    case QEvent::MouseButtonDblClick:
      if (mouse->button() == Qt::LeftButton) LBoxFilesDblClick();
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      if (LBoxFiles->indexAt(mouse->position().toPoint()).isValid()) return false;
      LBoxFiles->setFocus(Qt::MouseFocusReason);
      return true;
    default:
      return false;
  }
}

std::string SettingsFilePath() {
  std::vector<std::string> installFolders;
#ifdef SORTELKA_INSTALL_BINDIR
  // The package installs under its own prefix, whatever the build's was.
  installFolders = {std::string(SORTELKA_INSTALL_BINDIR) + "/",
                    std::string(SORTELKA_PACKAGE_BINDIR) + "/"};
#endif
  return SettingsPathFor(platform::NativeExecutableFolder(), installFolders);
}
