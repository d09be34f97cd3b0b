#include "app/Application.h"

#include <QMessageBox>
#include <system_error>

#include "media/GraphError.h"
#include "media/MediaSetup.h"
#include "platform/WidgetText.h"

const char* const kMessageTitle = "Sortelka";

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  media::ApplicationCreated();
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
  // System errors carry the platform's text in the locale's encoding (UTF-8);
  // the media graph's carry the engine's text and code.
  const auto* graphError = dynamic_cast<const GraphError*>(&error);
  const QString text =
      graphError ? ToQt(graphError->ReportText()) : QString::fromUtf8(error.what());
  QMessageBox box(QMessageBox::Critical, kMessageTitle, text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

void ShowMessage(const std::string& cp1251Text) {
  QMessageBox box(QMessageBox::NoIcon, kMessageTitle, ToQt(cp1251Text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}
