#pragma once
// "Папки назначения": the nine digit keys, each with its folder box, the
// folder picker and a button that clears the row.

#include <QDialog>
#include <array>
#include <string>

class QLineEdit;
class QPushButton;
class QToolButton;

constexpr int kTargetRows = 9;

class TTargetFoldersDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TTargetFoldersDialog(QWidget* parent = nullptr);

  /// Shows the folders (cp1251, index 0 is key 1; empty: none) and lets the
  /// user change them; true with OK, `folders` then holds the boxes' texts.
  bool Run(std::array<std::string, kTargetRows>& folders);

  std::array<QLineEdit*, kTargetRows> Boxes;
  std::array<QToolButton*, kTargetRows> PickButtons;
  std::array<QToolButton*, kTargetRows> ClearButtons;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};
