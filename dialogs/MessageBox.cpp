/*
 * Shows a modal message with one OK button over the active window; cp1251 text is converted first.
 */
#include "dialogs/MessageBox.h"

#include <QApplication>

#include "platform/WidgetText.h"

void ShowMessage(const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, "Sortelka", text, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

void ShowMessage(const std::string& cp1251Text, QMessageBox::Icon icon) {
  ShowMessage(ToQt(cp1251Text), icon);
}
