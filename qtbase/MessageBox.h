#pragma once
// The program's message boxes: modal, one OK button, the program's title.

#include <QMessageBox>
#include <QString>
#include <string>

/// Shows `text` (cp1251) modally over the active window.
void ShowMessage(const std::string& cp1251Text, QMessageBox::Icon icon = QMessageBox::NoIcon);
/// The same for a text already in Qt's form.
void ShowMessage(const QString& text, QMessageBox::Icon icon);
