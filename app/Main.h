#pragma once
// The main window: the four settings, the file list, the preview and the
// playback controls.

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/TagSummary.h"
#include "platform/TimeFormat.h"
#include "util/MoveUndo.h"
#include "util/SortingMove.h"
#include "util/SettingsStore.h"
#include "util/TargetFolders.h"
#include "util/WindowState.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSplitter;
class QTimer;
class QToolButton;
class TDSTrackBar;
class TFileListModel;
class TFileListView;
class TFileListBuilder;
class TFilterGraph;
class THelpWindow;
class TVideoWindow;

/// Makes the window's media graph for its video pane (tests pass a stand-in).
using GraphFactory = std::function<TFilterGraph*(TVideoWindow* pane, QObject* parent)>;

class TFormMV : public QMainWindow {
  Q_OBJECT
 public:
  /// `settingsPath` is where ops.txt is read now and written at the end, as
  /// the kernel names it (not cp1251).
  explicit TFormMV(std::string settingsPath, GraphFactory makeGraph = {},
                   QWidget* parent = nullptr);
  ~TFormMV() override;

  // The window's controls.
  QGroupBox* GBoxFiles;
  QCheckBox* CBoxSubDir;
  /// "Сразу открывать следующий": a successful move opens the row that took
  /// the file's place, and full screen stays on across it.
  QCheckBox* CBoxOpenNext;
  QToolButton* BitBtnRefresh;
  QLineEdit* EditDir;
  QToolButton* BitBtnGetDir;
  QLineEdit* EditMask;
  QLineEdit* EditDelDir;
  QToolButton* BitBtnDelDir;
  QLineEdit* EditBibl;
  QToolButton* BitBtnBibl;
  TFileListView* LBoxFiles;
  QLabel* LabelCount;  // the line under the list
  QPushButton* BitBtnPlay;
  QPushButton* BitBtnPause;
  QPushButton* BitBtnStop;
  QPushButton* ButtonSave;
  QPushButton* ButtonDel;
  QWidget* TargetStrip;  // the assigned digit keys, below the two buttons
  std::array<QPushButton*, kTargetKeys> TargetButtons;
  QPushButton* ButtonTargets;  // "Папки…", at the end of the strip
  QSplitter* Splitter1;
  QGroupBox* GBoxWM;
  TVideoWindow* VideoWindow;
  QPlainTextEdit* MemoInf;
  QGroupBox* GBoxControl;
  TDSTrackBar* DSTrackBar;
  QSlider* SoundLevel;
  QTimer* Timer;
  TFilterGraph* FilterGraph;

  /// The seeking keys move by a tenth of the duration, with Shift by a
  /// fiftieth.
  static constexpr int kSeekDivisor = 10;
  static constexpr int kFineSeekDivisor = 50;

  // State of the window besides its controls.
  bool RefocusPending = false;
  bool WantFullScreen = false;
  std::string TagTitle, TagArtist, TagAlbum, TagYear, TagComment, TagGenre;

  /// Cuts the mask text at each ";" (empty items kept, none after a final ";").
  static void SplitMaskList(const std::string& text, std::vector<std::string>& list);
  /// Rebuilds the file list from the boxes as they are now; the rows arrive
  /// when the search ends (FileListReady).
  void RefreshFileList();
  bool FileListBusy() const;

  // The rows of LBoxFiles; the rest of the window reaches them only here.
  int RowCount() const;
  /// The selected row's index, or -1.
  int SelectedRow() const;
  /// Selects `row` and makes it the current row; -1 selects none.
  void SelectRow(int row);
  /// Takes `row` out and selects the row that took its place: the new last
  /// row when it was the last, none when the list is now empty.
  void RemoveRow(int row);
  /// Puts a row with `text` (cp1251) in at index `row` (0..RowCount()).
  void InsertRow(int row, const std::string& text);
  /// The text of a box or row as the program holds it (cp1251).
  static std::string Text(const QLineEdit* box);
  std::string RowText(int row) const;
  /// A row's full path: the source folder's text followed by the row.
  std::string RowPath(int row) const;

  /// Releases the file that the preview holds; the window always closes.
  void FormCloseQuery();
  /// Writes the settings file (done once, when the window is destroyed).
  void FormDestroy();

  // Preview.
  void OpenAndPlay(const std::string& path);
  /// Enter's open: the selected row, then the list takes the focus again.
  void OpenSelected();
  void PausePlayback();
  void StopPlayback();
  void SeekForward(int divisor);
  void SeekBackward(int divisor);
  void ReadTags(const std::string& path);
  void ReadMp3Tags(const std::string& path);
  void ReadOggTags(const std::string& path);
  void ReadId3v1Tags(const std::string& path);
  /// ReadMp3Tags or ReadOggTags, as the path's extension says.
  void ReadTagsByExtension(const std::string& path);
  static bool IsAudioFile(const std::string& path);
  /// Gets the file that will likely be opened next ready (the selected row,
  /// or the row below it when that is the file in the preview): opened
  /// ahead in the graph, or its tag summary read ahead.
  void OpenNextAhead();
  /// Puts a read's six texts into the tag strings; nothing read, none changes.
  void SetTagStrings(const std::optional<TagStrings>& tags);

  // Sorting.
  void DeleteSelected();
  void SaveSelected();
  void SaveSelectedAs();
  /// A row as an action found it. Events processed later may shift the
  /// rows or rebuild the list, so the row is found again by its place as
  /// it moved along and by its text.
  struct CapturedRow {
    QPersistentModelIndex index;
    std::string text;
  };
  CapturedRow CaptureRow(int row) const;
  /// The row's index now, or -1 when it is gone.
  int FindRow(const CapturedRow& row) const;

  /// With CBoxOpenNext on, full screen stays up from the release of the
  /// preview until the move has ended and the next row plays.
  class FullScreenKept {
   public:
    explicit FullScreenKept(const TFormMV& form);
    ~FullScreenKept();
    FullScreenKept(const FullScreenKept&) = delete;
    FullScreenKept& operator=(const FullScreenKept&) = delete;

   private:
    TVideoWindow* pane_;
  };

  /// Moves `source` into `targetFolder` under `targetName` (empty: its own
  /// name) with its ".seg" companion, then takes the row out of the list;
  /// with CBoxOpenNext on, the row that took its place is opened. True when
  /// the file moved.
  bool MoveStep(const std::string& targetFolder, const std::string& source,
                const std::string& targetName, const CapturedRow& row);

  /// The digit keys: moves the selected file into target folder `key`
  /// (1..9) as Delete does into its folder; a key without a folder beeps.
  void MoveToTarget(int key);
  /// Ctrl+digit: gives key `key` the folder of this run's last Shift+Insert
  /// move; beeps before there is one.
  void AssignTarget(int key);
  const TargetFolderSet& Targets() const { return targets_; }
  /// Ctrl+0 and "Папки…": the dialog of the nine target folders.
  void EditTargets();

  /// Ctrl+Z: puts the newest sorting move back, with its companion, and its
  /// row back in the list.
  void UndoLastMove();

  /// The key table of the file list, acting on key releases.
  void LBoxFilesKeyUp(int key, Qt::KeyboardModifiers modifiers);
  /// The playback keys of the file list beside the keypad's: Left and
  /// Right seek, Space pauses and plays, F11 switches full screen.
  void PlaybackKeyUp(int key, bool shift);
  /// Full screen on or off at once, the wish with it.
  void SetWantFullScreen(bool on);

 signals:
  void FileListReady();
  /// The targets' check for the selected row's name came back (in time or
  /// not).
  void TargetCollisionsChecked();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildFilesColumn();
  void WireEvents();
  void FormCreate();
  void WriteSettings();
  /// The window's size, place and its two boxes from the state file.
  void RestoreWindowState(const WindowState& state);
  WindowState CurrentWindowState() const;
  void SessionEnding();
  void EditDirChange();
  void PickFolderInto(QLineEdit* box);
  void ShowRows(const QStringList& rows, qsizetype notShown);
  void ShowListPlace();
  void TimerTimer();
  /// F1: the key tables in a window of their own.
  void ShowHelp();
  void LBoxFilesDblClick();
  bool LBoxFilesMouse(const QEvent& event);
  void BitBtnPlayClick();
  void SoundLevelChange();
  void DSTrackBarTimer(quint32 currentPos, quint32 stopPos);
  void VideoWindowClick();
  void WirePreview();
  /// The full path of the selected row, or nothing.
  bool SelectedPath(std::string& path) const;
  /// Delete and Insert: releases the preview (hiding it too when asked) and
  /// moves the selected file into the folder that the box names.
  /// A target folder is checked once the preview is known to run.
  void MoveSelectedInto(const std::string& folder, bool hidePreview,
                        const TargetFolder* target = nullptr);
  /// Runs a sorting action unless another one is still processing events.
  void Sorting(const std::function<void()>& action);
  void LoadTargets();
  QWidget* BuildTargetStrip();
  /// Shows the assigned targets in the strip; the window grows or shrinks
  /// by the strip's height as it comes or goes.
  void ShowTargets();
  /// Looks off the GUI thread which targets already hold the selected
  /// row's name; a newer look or 100 ms passing drops the answer.
  void CheckTargetCollisions();
  void ShowTargetCollisions(int generation, std::chrono::steady_clock::time_point asked,
                            const std::array<bool, kTargetKeys>& taken);
  void ShowTargetButton(int key);
  void MarkTargetCollisions(const std::array<bool, kTargetKeys>& taken);
  void ForgetCollisionLook();

  // Undo of sorting moves.
  struct ListedMove {
    int listGeneration;
    int row;
    std::string text;
  };
  /// Remembers where the row of a journalled move stood.
  void NoteListedMove(std::uint64_t move, int row);
  void ReportJournalRefusal();
  QString JournalTrouble() const;
  /// The sorting move's file move, run off the GUI thread with its progress.
  bool MoveShown(const std::string& from, const std::string& to, const platform::MoveNames& names,
                 const platform::MoveWatch& watch);
  void ReportUnproven(const std::vector<std::string>& paths);
  void PutRowBack(const UndoResult& undone);
  void ReportUndoRefusal(const UndoResult& refused);
  void SelectWhenListed(const std::string& path);
  void ReportJournalFailure();
  /// Remembers whether the press of Z came with Ctrl: many release Ctrl
  /// before the letter.
  void NoteUndoKeyPress(QObject* watched, QEvent* event);
  bool UndoKeyOnButton(QObject* watched, QEvent* event) const;
  bool IsUndoKey(int key, Qt::KeyboardModifiers modifiers) const;

  SettingsStore settings_;
  TFileListBuilder* fileListBuilder_;
  TFileListModel* fileRows_;
  bool waitCursorShown_ = false;
  bool sortingRunning_ = false;
  bool opening_ = false;
  std::string previewed_;  // the path of the last file opened in the preview
  QTimer* aheadTimer_ = nullptr;
  summary::TagsAhead tagsAhead_;
  bool loadingBoxes_ = false;
  THelpWindow* helpWindow_ = nullptr;
  qsizetype notShown_ = 0;  // rows left out of the list for their names
  platform::LongTimeFormat timeFormat_;
  bool settingsWritten_ = false;
  std::unique_ptr<MoveUndo> moveUndo_;
  std::unique_ptr<SortingMoves> sortingMoves_;
  std::unordered_map<std::uint64_t, ListedMove> listedMoves_;
  int listGeneration_ = 0;  // counts the rebuilds of the list
  bool undoKeyPressed_ = false;
  QMetaObject::Connection selectWhenListed_;
  TargetFolderSet targets_;
  std::string lastSaveAsFolder_;  // where this run's last Shift+Insert moved a file
  bool targetStripShown_ = false;
  struct CollisionLook;
  std::shared_ptr<CollisionLook> collisionLook_;
  int collisionGeneration_ = 0;
  std::array<bool, kTargetKeys> collisions_{};
};

/// Where ops.txt lives, as the kernel names it: beside the executable, or in
/// the user's configuration folder for an installed program.
std::string SettingsFilePath();

/// The source folder of a start without ops.txt: the program's folder, or
/// the user's home for an installed program (its folder is a system one).
std::string SourceFolderWithoutSettings();

/// The line under the list (cp1251): "123 из 5000, осталось 4877" for the
/// selected row's place, the rows and the rows after it; "— из 5000" with
/// none selected; empty for an empty list; "; не показано: 3" added where
/// rows were left out for their names.
std::string ListPlaceText(int selected, int rows, qsizetype notShown);

/// The message of a failed move, followed by the path.
const std::string& MoveErrorText();

/// The refusal of a target folder that is gone or unmounted, followed by
/// its path.
const std::string& TargetUnreachableText();
