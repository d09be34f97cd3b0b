#include "qtbase/MessageBox.h"

#include <QApplication>

#include "qtbase/KeyReleases.h"
#include "qtbase/WidgetText.h"

void ShowMessage(const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, "Sortelka", text, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
  // The key that closed the box would act again on its release (Enter
  // would open the file that cannot be played once more).
  keys::SwallowReleasesOfHeldKeys();
}

void ShowMessage(const std::string& cp1251Text, QMessageBox::Icon icon) {
  ShowMessage(ToQt(cp1251Text), icon);
}
