#pragma once
// Driving the modal dialogs from a test: the steps run from a timer while
// exec() waits, and a dialog that the steps left open is closed.

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/CodePage.h"
#include "tests/support/Deadline.h"

/// The cp1251 form of a UTF-8 literal.
inline std::string Cp(const char* utf8) {
  return platform::Cp1251FromUtf8(utf8);
}

/// Runs `steps` while `dialog` is shown modally; returns exec()'s result.
/// `leftOpen` tells whether the steps had to be ended by a reject.
inline int RunModal(QDialog& dialog, const std::function<void()>& steps, bool* leftOpen = nullptr) {
  QTimer::singleShot(0, &dialog, [&] {
    // Keys reach a window only once it is active; on a loaded machine the
    // platform may be slow to say so.
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog, testsupport::Scaled(2000)))
      QApplication::setActiveWindow(&dialog);
    steps();
    if (leftOpen) *leftOpen = dialog.isVisible();
    if (dialog.isVisible()) dialog.reject();
  });
  return dialog.exec();
}

/// The widget that a key goes to now: the focus, else the active window.
inline QWidget* KeyTarget(QWidget* fallback) {
  if (QWidget* w = QApplication::focusWidget()) return w;
  return fallback;
}

inline void DoubleClickRow(QListWidget* list, int row) {
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}
