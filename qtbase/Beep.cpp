#include "qtbase/Beep.h"

#include <QApplication>

std::function<void()> BeepHook;

void Beep() {
  if (BeepHook)
    BeepHook();
  else
    QApplication::beep();
}
