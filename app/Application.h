#pragma once
// The application object: the one place where an error that leaves an
// event handler is caught and shown to the user.

#include <QApplication>
#include <exception>
#include <string>

#include "qtbase/MessageBox.h"

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void QuitOnTerminationSignals();
};

/// The standard error report: a modal box with the error's text.
void ShowErrorReport(const std::exception& error);
/// Runs `body`, showing the standard error report for what it throws.
template <class F>
void ReportingErrors(F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ShowErrorReport(e);
  }
}
