#pragma once
// The main window: the four settings, the file list, the preview and the
// playback controls.

#include <QMainWindow>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSplitter;
class QTimer;
class QToolButton;
class TFileListBuilder;

class TFormMV : public QMainWindow {
  Q_OBJECT
 public:
  /// `settingsPath` is where ops.txt is read now and written at the end.
  explicit TFormMV(std::string settingsPath, QWidget* parent = nullptr);
  ~TFormMV() override;

  // Controls, named as the window declares them.
  QGroupBox* GBoxFiles;
  QCheckBox* CBoxSubDir;
  QToolButton* BitBtnRefresh;
  QLineEdit* EditDir;
  QToolButton* BitBtnGetDir;
  QLineEdit* EditMask;
  QLineEdit* EditDelDir;
  QToolButton* BitBtnDelDir;
  QLineEdit* EditBibl;
  QToolButton* BitBtnBibl;
  QListWidget* LBoxFiles;
  QPushButton* BitBtnPlay;
  QPushButton* BitBtnPause;
  QPushButton* BitBtnStop;
  QPushButton* ButtonSave;
  QPushButton* ButtonDel;
  QSplitter* Splitter1;
  QGroupBox* GBoxWM;
  QWidget* VideoWindow;
  QPlainTextEdit* MemoInf;
  QGroupBox* GBoxControl;
  QSlider* DSTrackBar;
  QSlider* SoundLevel;
  QTimer* Timer;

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

  /// The selected row's index, or -1.
  int SelectedRow() const;
  /// The text of a box or row as the program holds it (cp1251).
  static std::string Text(const QLineEdit* box);
  std::string RowText(int row) const;

  /// Writes the settings file (done once, when the window is destroyed).
  void FormDestroy();

 signals:
  void FileListReady();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildFilesColumn();
  void WireEvents();
  void FormCreate();
  void EditDirChange();
  void PickFolderInto(QLineEdit* box);
  void ShowRows(const QStringList& rows);
  void LBoxFilesKeyUp(int key, Qt::KeyboardModifiers modifiers);
  void TimerTimer();

  std::string settingsPath_;
  TFileListBuilder* fileListBuilder_;
  bool waitCursorShown_ = false;
  bool settingsWritten_ = false;
};

/// Where ops.txt lives: beside the executable, or in the user's
/// configuration folder for an installed program.
std::string SettingsFilePath();
