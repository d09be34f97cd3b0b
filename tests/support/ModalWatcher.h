#pragma once
// Answers the modal boxes that a test provokes: records each box's text
// and closes it, since a modal box would block a headless test forever.

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

class ModalWatcher {
 public:
  /// `handler` gets each modal dialog that is not a message box; by
  /// default such dialogs are rejected.
  explicit ModalWatcher(std::function<void(QDialog*)> handler = {}) : handler_(std::move(handler)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  QStringList messages;  // texts of the message boxes, in order
  int dialogs = 0;       // other modal dialogs seen

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      messages << box->text();
      box->done(QMessageBox::Ok);
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      ++dialogs;
      if (handler_)
        handler_(dialog);
      else
        dialog->reject();
    }
  }
  std::function<void(QDialog*)> handler_;
  QTimer timer_;
};
