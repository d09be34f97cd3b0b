/*
 * Edits a fixed set of folder paths, one row each with a text box, a pick button and a clear
 * button. The constructor builds the rows and stores their widgets by index; Run copies the
 * caller's array into the boxes, shows the dialog and copies the texts back only on OK. The same
 * instance can be run again, because every run refills the boxes.
 */
#include "dialogs/TargetFoldersDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "dialogs/FolderPicker.h"
#include "platform/CodePage.h"
#include "qtbase/ScreenFit.h"
#include "qtbase/WidgetText.h"

TTargetFoldersDialog::TTargetFoldersDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("TargetFoldersDialog");
  setWindowTitle(Ru("Папки назначения"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  for (int i = 0; i < kTargetRows; ++i) {
    // Array index 0 is shown as key 1, so its box is named "EditTarget1".
    const QString key = QString::number(i + 1);
    auto* label = new QLabel(key, this);
    auto* box = new QLineEdit(this);
    box->setObjectName("EditTarget" + key);
    box->setMinimumWidth(360);
    box->setAccessibleName(Ru("Папка назначения") + " " + key);
    GuardTextBox(box);
    label->setBuddy(box);
    auto* pick = new QToolButton(this);
    pick->setText("?");
    pick->setAccessibleName(Ru("Выбор каталога") + " " + key);
    auto* clear = new QToolButton(this);
    clear->setText("X");
    clear->setAccessibleName(Ru("Очистить") + " " + key);
    // The box pointer is captured by value because it is a loop local; each button keeps its own
    // row's box.
    connect(pick, &QToolButton::clicked, this, [this, box] {
      // The picker takes its caption in cp1251, so the UTF-8 literal is converted first.
      const auto chosen = SelectDirectory(this, platform::Cp1251FromUtf8(" Выбор каталога "),
                                          FromQt(box->text()));
      // A cancelled pick leaves the typed path as it was.
      if (chosen) SetBoxText(box, *chosen);
    });
    connect(clear, &QToolButton::clicked, box, &QLineEdit::clear);
    grid->addWidget(label, i, 0);
    grid->addWidget(box, i, 1);
    grid->addWidget(pick, i, 2);
    grid->addWidget(clear, i, 3);
    Boxes[static_cast<std::size_t>(i)] = box;
    PickButtons[static_cast<std::size_t>(i)] = pick;
    ClearButtons[static_cast<std::size_t>(i)] = clear;
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OKBtn = new QPushButton("OK", this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// On Cancel the caller's array is untouched. Texts are returned exactly as typed, with no check
// here that the folders exist.
bool TTargetFoldersDialog::Run(std::array<std::string, kTargetRows>& folders) {
  for (std::size_t i = 0; i < folders.size(); ++i) SetBoxText(Boxes[i], folders[i]);
  Boxes[0]->setFocus();
  adjustSize();
  FitToScreen(this);
  if (exec() != QDialog::Accepted) return false;
  for (std::size_t i = 0; i < folders.size(); ++i) folders[i] = FromQt(Boxes[i]->text());
  return true;
}
