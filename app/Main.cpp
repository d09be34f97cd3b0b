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
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/Application.h"
#include "app/FileListBuilder.h"
#include "app/FileListModel.h"
#include "app/FileListView.h"
#include "dialogs/FolderPicker.h"
#include "dialogs/HelpWindow.h"
#include "media/DSTrackBar.h"
#include "media/MpvGraph.h"
#include "media/VideoWindow.h"
#include "media/Volume.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFile.h"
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
// How often the journal is looked at for another window's trim (a stat).
constexpr int kJournalPollMs = 1000;

QToolButton* SmallButton(const char* text, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setFixedWidth(24);
  return b;
}

// A check box whose caption takes two lines, broken where the longer line
// is shortest: two of them share a row of the narrow files column. Its
// text stays whole (a screen reader says it as one).
class TwoLineCheckBox final : public QCheckBox {
 public:
  explicit TwoLineCheckBox(const QString& text) : QCheckBox(text) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_CheckBox, &opt, CaptionSize(), this);
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    opt.text.clear();  // the box and its focus frame
    painter.drawControl(QStyle::CE_CheckBox, opt);
    const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
    painter.drawItemText(contents, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, palette(),
                         isEnabled(), caption, QPalette::WindowText);
  }
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  QSize CaptionSize() const {
    const QFontMetrics fm = fontMetrics();
    const QString caption = text();
    int width = fm.horizontalAdvance(caption);
    for (qsizetype at = caption.indexOf(' '); at >= 0; at = caption.indexOf(' ', at + 1))
      width = std::min(width, std::max(fm.horizontalAdvance(caption.left(at)),
                                       fm.horizontalAdvance(caption.mid(at + 1))));
    return fm.boundingRect(QRect(0, 0, width, 1 << 16), Qt::TextWordWrap, caption).size();
  }
};

}  // namespace

TFormMV::TFormMV(std::string settingsPath, GraphFactory makeGraph, QWidget* parent)
    : QMainWindow(parent),
      settings_(std::move(settingsPath)),
      fileListBuilder_(new TFileListBuilder(this)),
      timeFormat_(platform::LocaleLongTimeFormat()),
      moveUndo_(std::make_unique<MoveUndo>(UndoJournalPath())),
      sortingMoves_(std::make_unique<SortingMoves>(*moveUndo_)) {
  setObjectName("FormMV");
  moveUndo_->Load();
  // Moves killed with an earlier run are settled before anything is listed.
  if (auto unproven = sortingMoves_->Settle(); !unproven.empty())
    QTimer::singleShot(0, this, [this, unproven = std::move(unproven)] { ReportUnproven(unproven); });
  // Another window's trim replaces the journal: it is read off this thread
  // while the user looks, not at the next move.
  auto* journalPoll = new QTimer(this);
  connect(journalPoll, &QTimer::timeout, this, [this] { moveUndo_->Poll(); });
  journalPoll->start(kJournalPollMs);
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
  ForgetCollisionLook();
  FormDestroy();
}

void TFormMV::BuildControls() {
  setWindowTitle(Ru("Сортировка медиа-файлов"));
  resize(694, 440);

  GBoxWM = new QGroupBox(Ru("Аудио-Видео"));
  GBoxWM->setObjectName("GBoxWM");
  VideoWindow = new TVideoWindow(GBoxWM);
  VideoWindow->setObjectName("VideoWindow");
  VideoWindow->setAccessibleName(Ru("Видео"));
  (new QVBoxLayout(GBoxWM))->addWidget(VideoWindow);

  MemoInf = new QPlainTextEdit;
  MemoInf->setObjectName("MemoInf");
  MemoInf->setReadOnly(true);
  // Read-only, but a screen reader's user still walks its lines by keys.
  MemoInf->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  MemoInf->setAccessibleName(Ru("Сведения о файле"));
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
  // On a small screen (1024x600 at 1.5x) the column scrolls rather than
  // pushing the window's bottom off the screen; otherwise it is as before.
  auto* filesScroll = new QScrollArea;
  filesScroll->setObjectName("FilesScroll");
  filesScroll->setWidget(BuildFilesColumn());
  filesScroll->setWidgetResizable(true);
  filesScroll->setFrameShape(QFrame::NoFrame);
  filesScroll->setFocusPolicy(Qt::NoFocus);
  filesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  filesScroll->setMinimumWidth(GBoxFiles->minimumSizeHint().width() +
                               style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  Splitter1->addWidget(filesScroll);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setSizes({694 - 258 - 4, 258});

  GBoxControl = new QGroupBox;
  GBoxControl->setObjectName("GBoxControl");
  GBoxControl->setFixedHeight(46);
  DSTrackBar = new TDSTrackBar;
  DSTrackBar->setObjectName("DSTrackBar");
  DSTrackBar->setAccessibleName(Ru("Позиция"));
  SoundLevel = new QSlider(Qt::Horizontal);
  SoundLevel->setObjectName("SoundLevel");
  SoundLevel->setAccessibleName(Ru("Громкость"));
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
  // Tight enough that the check boxes' row, two lines high, leaves the
  // column within the window's design height, with no scroll bar.
  column->setSpacing(2);

  // Assistive technology names each box by the caption above it.
  auto label = [&](const char* text, QWidget* box) {
    auto* caption = new QLabel(Ru(text));
    caption->setBuddy(box);
    column->addWidget(caption);
  };
  auto boxWithButton = [&](QLineEdit*& box, QToolButton*& button, const char* caption,
                           const char* name, const char* buttonName, const char* buttonSays) {
    box = new QLineEdit;
    box->setObjectName(name);
    GuardTextBox(box);
    label(caption, box);
    button = SmallButton("?", nullptr);
    button->setObjectName(buttonName);
    button->setToolTip(Ru("Выбрать папку"));
    button->setAccessibleName(Ru(buttonSays));
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    row->addWidget(button);
    column->addLayout(row);
  };
  CBoxSubDir = new TwoLineCheckBox(Ru("С влож. папками"));
  CBoxSubDir->setObjectName("CBoxSubDir");
  BitBtnRefresh = SmallButton("r", nullptr);
  BitBtnRefresh->setObjectName("BitBtnRefresh");
  BitBtnRefresh->setToolTip(Ru("Обновить список"));
  BitBtnRefresh->setAccessibleName(Ru("Обновить список"));
  CBoxOpenNext = new TwoLineCheckBox(Ru("Сразу открывать следующий"));
  CBoxOpenNext->setObjectName("CBoxOpenNext");
  auto* top = new QHBoxLayout;
  top->addWidget(CBoxSubDir);
  top->addWidget(CBoxOpenNext);
  top->addStretch(1);
  top->addWidget(BitBtnRefresh);
  column->addLayout(top);

  boxWithButton(EditDir, BitBtnGetDir, "Папка с файлами:", "EditDir", "BitBtnGetDir",
                "Выбрать папку с файлами");
  EditMask = new QLineEdit(kDesignMasks);
  EditMask->setObjectName("EditMask");
  GuardTextBox(EditMask);
  label("Расширения медиа-файлов:", EditMask);
  column->addWidget(EditMask);
  boxWithButton(EditDelDir, BitBtnDelDir, "Папка для удаляемых файлов:", "EditDelDir",
                "BitBtnDelDir", "Выбрать папку для удаляемых файлов");
  boxWithButton(EditBibl, BitBtnBibl, "Корневая папка медиа-библиотеки:", "EditBibl", "BitBtnBibl",
                "Выбрать корневую папку медиа-библиотеки");

  LBoxFiles = new TFileListView;
  LBoxFiles->setObjectName("LBoxFiles");
  fileRows_ = new TFileListModel(LBoxFiles);
  LBoxFiles->setModel(fileRows_);
  column->addWidget(LBoxFiles, 1);
  // Where the user is: the selected row's place, the rows, what is left.
  LabelCount = new QLabel;
  LabelCount->setObjectName("LabelCount");
  LabelCount->setTextFormat(Qt::PlainText);
  column->addWidget(LabelCount);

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
  column->addWidget(BuildTargetStrip());
  return GBoxFiles;
}

void TFormMV::WireEvents() {
  connect(EditDir, &QLineEdit::textChanged, this, &TFormMV::EditDirChange);
  connect(BitBtnRefresh, &QToolButton::clicked, this, &TFormMV::RefreshFileList);
  connect(BitBtnGetDir, &QToolButton::clicked, this, [this] { PickFolderInto(EditDir); });
  connect(BitBtnDelDir, &QToolButton::clicked, this, [this] { PickFolderInto(EditDelDir); });
  connect(BitBtnBibl, &QToolButton::clicked, this, [this] { PickFolderInto(EditBibl); });
  connect(fileListBuilder_, &TFileListBuilder::Finished, this, &TFormMV::ShowRows);
  // Each of these changes the line under the list by one row at most: it
  // is written anew from two counts, whatever the list's length.
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(fileRows_, signal, this, &TFormMV::ShowListPlace);
  connect(fileRows_, &QAbstractItemModel::modelReset, this, &TFormMV::ShowListPlace);
  connect(LBoxFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFormMV::ShowListPlace);
  // A move and an undo select another row; a new list selects none at first.
  connect(LBoxFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFormMV::CheckTargetCollisions);
  connect(fileRows_, &QAbstractItemModel::modelReset, this, &TFormMV::CheckTargetCollisions);
  connect(fileListBuilder_, &TFileListBuilder::LeftoversKept, this, &TFormMV::ReportUnproven);
  connect(Timer, &QTimer::timeout, this, &TFormMV::TimerTimer);
  LBoxFiles->installEventFilter(this);
  LBoxFiles->viewport()->installEventFilter(this);
  // Ctrl+Z from whichever control has the focus. Only controls that take
  // the focus are watched: a release they ignore goes up to their parents,
  // which would see it again.
  for (auto* control : findChildren<QWidget*>())
    if (control->focusPolicy() != Qt::NoFocus && control != LBoxFiles->viewport())
      control->installEventFilter(this);
  connect(BitBtnPlay, &QPushButton::clicked, this, &TFormMV::BitBtnPlayClick);
  connect(BitBtnPause, &QPushButton::clicked, this, &TFormMV::PausePlayback);
  connect(BitBtnStop, &QPushButton::clicked, this, &TFormMV::StopPlayback);
  connect(ButtonDel, &QPushButton::clicked, this, [this] { Sorting([this] { DeleteSelected(); }); });
  connect(ButtonSave, &QPushButton::clicked, this, [this] { Sorting([this] { SaveSelected(); }); });
  connect(SoundLevel, &QSlider::valueChanged, this, &TFormMV::SoundLevelChange);
  connect(DSTrackBar, &TDSTrackBar::Timer, this, &TFormMV::DSTrackBarTimer);
  connect(VideoWindow, &TVideoWindow::clicked, this, &TFormMV::VideoWindowClick);
  connect(FilterGraph, &TFilterGraph::EngineError, this,
          [](const GraphError& error) { ShowErrorReport(error); });
  WirePreview();
  // The desktop's keys for leaving and for help; Ctrl+Q is the close box.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
          &QWidget::close);
  connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
          &TFormMV::ShowHelp);
}

void TFormMV::ShowHelp() {
  if (!helpWindow_) helpWindow_ = new THelpWindow(this);
  helpWindow_->show();
  helpWindow_->raise();
  helpWindow_->activateWindow();
}

// Loading: the list follows EditDir only once every box is loaded, and is
// then built once, with the loaded masks and subfolder box (set in the
// other order, the first list would use the design masks while the box
// shows the saved ones).
void TFormMV::FormCreate() {
  loadingBoxes_ = true;
  ReportingErrors([this] {
    std::optional<Settings> saved;
    try {
      saved = settings_.Load();
    } catch (const NotASettingsFile& e) {
      ShowErrorReport(e);  // stands for no file at all
    }
    if (!saved) {
      SetBoxText(EditDir, SourceFolderWithoutSettings());
      return;
    }
    SetBoxText(EditDir, saved->SourceFolder);
    SetBoxText(EditDelDir, saved->TrashFolder);
    SetBoxText(EditMask, saved->MaskList);
    SetBoxText(EditBibl, saved->LibraryRoot);
  });
  LoadTargets();  // before the saved size, which holds the strip when it was shown
  RestoreWindowState(LoadWindowState());
  loadingBoxes_ = false;
  WantFullScreen = false;
  RefreshFileList();
}

namespace {

// Wayland lets no program place its own window.
bool PlatformPlacesWindows() {
  return !QGuiApplication::platformName().startsWith("wayland");
}

}  // namespace

void TFormMV::RestoreWindowState(const WindowState& state) {
  if (state.SubFolders) CBoxSubDir->setChecked(*state.SubFolders);
  if (state.OpenNext) CBoxOpenNext->setChecked(*state.OpenNext);
  if (state.Width && state.Height) resize(*state.Width, *state.Height);
  // A position on a screen that is gone would put the window out of reach.
  if (state.X && state.Y && PlatformPlacesWindows()) {
    const QPoint titleBar(*state.X + width() / 2, *state.Y + 1);
    if (QGuiApplication::screenAt(titleBar)) move(*state.X, *state.Y);
  }
  if (state.Maximised && *state.Maximised) setWindowState(windowState() | Qt::WindowMaximized);
}

WindowState TFormMV::CurrentWindowState() const {
  WindowState state;
  const bool maximised = isMaximized();
  // pos() is the frame's top left, which move() takes back.
  const QRect normal = maximised ? normalGeometry() : QRect(pos(), size());
  state.Width = normal.width();
  state.Height = normal.height();
  state.Maximised = maximised;
  if (PlatformPlacesWindows()) state.X = normal.x(), state.Y = normal.y();
  state.SubFolders = CBoxSubDir->isChecked();
  state.OpenNext = CBoxOpenNext->isChecked();
  return state;
}

void TFormMV::FormDestroy() {
  if (settingsWritten_) return;
  settingsWritten_ = true;
  WriteSettings();
}

void TFormMV::SessionEnding() {
  FormCloseQuery();
  WriteSettings();
  SaveWindowState(CurrentWindowState());
}

void TFormMV::WriteSettings() {
  ReportingErrors([this] {
    settings_.Save({Text(EditDir), Text(EditDelDir), Text(EditMask), Text(EditBibl)});
  });
}

void TFormMV::closeEvent(QCloseEvent* event) {
  FormCloseQuery();
  SaveWindowState(CurrentWindowState());
  event->accept();
}

void TFormMV::FormCloseQuery() {
  ReportingErrors([this] { FilterGraph->GraphClear(); });
}

void TFormMV::EditDirChange() {
  if (!loadingBoxes_) RefreshFileList();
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
  notShown_ = 0;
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

void TFormMV::ShowRows(const QStringList& rows, qsizetype notShown) {
  notShown_ = notShown;
  fileRows_->SetRows(rows);
  LBoxFiles->clearSelection();
  if (waitCursorShown_) {
    QApplication::restoreOverrideCursor();
    waitCursorShown_ = false;
  }
  emit FileListReady();
}

std::string ListPlaceText(int selected, int rows, qsizetype notShown) {
  std::string text;
  if (rows > 0 && selected < 0)
    text = platform::Cp1251FromUtf8("— из ") + std::to_string(rows);
  else if (rows > 0)
    text = std::to_string(selected + 1) + platform::Cp1251FromUtf8(" из ") + std::to_string(rows) +
           platform::Cp1251FromUtf8(", осталось ") + std::to_string(rows - selected - 1);
  if (notShown > 0)
    text += (text.empty() ? "" : "; ") + platform::Cp1251FromUtf8("не показано: ") +
            std::to_string(notShown);
  return text;
}

void TFormMV::ShowListPlace() {
  const std::string text = ListPlaceText(SelectedRow(), RowCount(), notShown_);
  LabelCount->setText(ToQt(text));
  LabelCount->setAccessibleName(Ru("Место в списке: ") + ToQt(text));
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
  if (row < 0) return;
  LBoxFiles->selectionModel()->setCurrentIndex(fileRows_->index(row),
                                               QItemSelectionModel::ClearAndSelect);
  LBoxFiles->scrollTo(fileRows_->index(row));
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
    if (keys::ActingRelease(*key)) LBoxFilesKeyUp(key->key(), keys::ModifiersAtPress(*key));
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

namespace {

std::vector<std::string> InstallFolders() {
#ifdef SORTELKA_INSTALL_BINDIR
  // The package installs under its own prefix, whatever the build's was.
  return {std::string(SORTELKA_INSTALL_BINDIR) + "/", std::string(SORTELKA_PACKAGE_BINDIR) + "/"};
#else
  return {};
#endif
}

}  // namespace

std::string SettingsFilePath() {
  return SettingsPathFor(platform::NativeExecutableFolder(), InstallFolders());
}

std::string SourceFolderWithoutSettings() {
  return SourceFolderFor(platform::NativeExecutableFolder(), InstallFolders(),
                         platform::HomeFolder());
}
