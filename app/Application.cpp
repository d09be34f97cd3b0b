#include "app/Application.h"

#include <QMessageBox>
#include <clocale>
#include <system_error>

#include "platform/WidgetText.h"

const char* const kMessageTitle = "Sortelka";

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // libmpv refuses to start under a locale whose decimal point is not ".".
  std::setlocale(LC_NUMERIC, "C");
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowErrorReport(e);
  }
  return false;
}

void ShowErrorReport(const std::exception& error) {
  // System errors carry the platform's text in the locale's encoding (UTF-8).
  QMessageBox box(QMessageBox::Critical, kMessageTitle, QString::fromUtf8(error.what()),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

void ShowMessage(const std::string& cp1251Text) {
  QMessageBox box(QMessageBox::NoIcon, kMessageTitle, ToQt(cp1251Text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}
