#pragma once
// The folder browser of the move-and-rename dialog: a box of mounted file
// systems, a folder list (the path down to the current folder, then its
// subfolders), the current folder's files, and a label with its path.
// Every path here is cp1251 with "/" separators; what the browser shows
// comes from util/FolderPaths and platform/Mounts.

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <string>

/// Drive selector: the mounted file systems.
class TDriveComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);
  /// Shows the mount that holds `folder` (the longest matching mount point).
  void ShowMountOf(const std::string& folder);
  std::string Drive() const;
  void showPopup() override;  // re-reads the mounts: media come and go
  void hidePopup() override;

 signals:
  /// The user chose a mount point.
  void DriveChosen(const std::string& mountPoint);

 private:
  void Reload();
};

/// Folder list. Rows as `BuildFolderRows` (util/FolderPaths); the current folder's row is
/// selected after every change; a double click opens a row.
class TDirectoryListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);
  const std::string& Directory() const { return directory_; }
  /// Makes an existing folder current; false (nothing changes) when it is
  /// no folder. Opening the current folder again does nothing.
  bool OpenFolder(const std::string& folder);
  /// Re-reads the current folder's subfolders; the selected row stays.
  void Refresh();
  std::string RowText(int row) const;
  /// The function key shown beside a row ("F2" to "F8" for the first seven
  /// subfolders of the current folder), empty for the others.
  QString RowKey(int row) const;
  /// The row of the current folder; the rows after it are its subfolders.
  int CurrentFolderRow() const { return currentFolderRow_; }
  /// The folder a row stands for.
  std::string RowPath(int row) const;

 signals:
  void FolderChanged(const std::string& folder);

 private:
  void ShowRows();
  std::string directory_;
  int currentFolderRow_ = 0;
};

/// The current folder's regular files (hidden ones left out).
class TFileListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TFileListBox(QWidget* parent = nullptr);
  void SetDirectory(const std::string& folder);
  const std::string& Directory() const { return directory_; }
  /// Full path of the selected file; empty with no selection.
  std::string FileName() const;

 private:
  std::string directory_;
};

/// A label holding a full path: its text is the whole path, while on
/// screen a path too long for the width loses its middle.
class TPathLabel : public QLabel {
 public:
  explicit TPathLabel(QWidget* parent = nullptr);
  void SetPath(const std::string& path);
  std::string Path() const;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
