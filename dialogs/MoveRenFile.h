#pragma once
// The move-and-rename dialog: proposes a name from a file's tags and lets
// the user pick the target folder. It moves nothing itself: the caller hands
// it a request and gets back what the user chose. Keys act on their release.

#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
class TPathLabel;

/// What the dialog shows for one file (cp1251 texts).
struct MoveRenameRequest {
  std::string File;  // full path, shown only
  std::string Title, Artist, Album, Year;
  std::string BaseName;     // proposed when the ticked tags give no name
  std::string StartFolder;  // opened now when it exists, and by F1
};

/// What the user chose. `Name` is the name box's text as it stands, without
/// the extension; the caller trims and cleans it.
struct MoveRenameResult {
  bool Accepted = false;
  std::string Folder;
  std::string Name;
};

class TOKRightDlg : public QDialog {
  Q_OBJECT
 public:
  /// Shows the process's working folder until the caller opens another.
  explicit TOKRightDlg(QWidget* parent = nullptr);
  ~TOKRightDlg() override;

  QGroupBox* GroupBox1;
  QLabel* LON;  // the file being moved
  QLabel* Label1;
  QLineEdit* EN;  // the new name, without extension
  QCheckBox* CBY;
  QLabel* LY;
  QCheckBox* CBT;
  QLabel* LT;
  QCheckBox* CBA;
  QLabel* LA;
  QCheckBox* CBAl;
  QLabel* LAl;
  QGroupBox* GroupBox2;
  TPathLabel* LabelND;  // the chosen folder, full path
  QSplitter* Splitter;
  TDirectoryListBox* DLBox;
  TFileListBox* FileListBox;
  TDriveComboBox* DBox;
  QPushButton* ButtonNewDir;
  QPushButton* CancelBtn;
  QPushButton* OKBtn;

  bool Accepted = false;
  int32_t BaseRow = 0;      // origin of F2..F8: the row of the folder shown
  std::string StartFolder;  // the folder F1 opens

  /// Fills the dialog from the request, shows it modally and gives back the
  /// outcome. Ticks, a name the tags leave blank, and the folder shown
  /// stay from the last showing.
  MoveRenameResult Run(const MoveRenameRequest& request);

  /// Rebuilds `EN` from the ticked tag texts: year, album, artist, title.
  void ComposeName();
  /// Runs the new-folder dialog for the current folder and opens the result.
  void RunNewFolderDialog();
  /// Opens row `BaseRow` + n of `DLBox` when it names an existing subfolder.
  void OpenSubfolder(int n);

  /// A label's or the name box's text as the program holds it (cp1251).
  static std::string Text(const QLabel* label);
  static std::string Text(const QLineEdit* box);
  static void SetText(QLabel* label, const std::string& cp1251);
  static void SetText(QLineEdit* box, const std::string& cp1251);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QGroupBox* BuildTagGroup();
  QGroupBox* BuildFolderGroup();
  void WireEvents();
  void OKBtnClick();
  void CancelBtnClick();
  void FileListBoxDblClick();
  void FormActivate();
  void FormKeyUp(int key);
  void DLBoxChange(const std::string& folder);
};

/// The one instance, set while it exists.
extern TOKRightDlg* OKRightDlg;
