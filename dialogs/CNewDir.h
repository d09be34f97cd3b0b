#pragma once
// The new-folder dialog: creates a folder inside a given parent, or picks an
// existing one, offering the parent's subfolders whose names resemble the
// typed text. Keys act on their press.

#include <QDialog>
#include <QGroupBox>
#include <string>
#include <vector>

#include "qtbase/Beep.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TPathLabel;

/// A group of radio buttons with an item index, -1 when none is chosen.
class TRadioGroup : public QGroupBox {
 public:
  TRadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);
  int ItemIndex() const;
  void SetItemIndex(int index);
  QRadioButton* Item(int index) const { return items_.at(index); }

 private:
  std::vector<QRadioButton*> items_;
};

/// The folder to create the new one in, full path (cp1251).
struct NewFolderRequest {
  std::string Parent;
};

/// `Created`: the dialog closed with success, so the folder at `Path` (the
/// parent joined with the trimmed name, or the parent itself for a blank
/// name) exists now, made or found.
struct NewFolderResult {
  bool Created = false;
  std::string Path;
};

class TFormCreateDir : public QDialog {
  Q_OBJECT
 public:
  explicit TFormCreateDir(QWidget* parent = nullptr);
  ~TFormCreateDir() override;

  QGroupBox* GroupBox1;
  TPathLabel* LabelRootDir;  // the parent folder, set by the caller
  QGroupBox* GroupBox2;
  QLineEdit* EditNewDir;  // the name; read back by the caller
  QGroupBox* GroupBox4;
  QListWidget* ListBoxPox;  // the similar folders
  TRadioGroup* RGTipPoisk;  // 0: from the left, 1: anywhere in the name
  QGroupBox* GroupBox3;
  QPushButton* ButtonNew;
  QPushButton* ButtonExit;

  /// The parent's subfolders, read each time the dialog is shown.
  std::vector<std::string> FolderNames;

  /// Shows the dialog for the request's parent with an empty name and gives
  /// back the outcome; the match mode stays from the last showing.
  NewFolderResult Run(const NewFolderRequest& request);

  /// Creates or finds the folder and closes with success; otherwise tells
  /// the user and stays open.
  void CreateFolder();

  /// The path the typed name stands for inside the parent folder.
  std::string TargetPath() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void FormActivate();
  void ReadFolderNames();
  void EditNewDirChange();
  void ListBoxPoxDblClick();
};

/// The one instance, set while it exists.
extern TFormCreateDir* FormCreateDir;
