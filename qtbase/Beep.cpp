// Alone in its file: a test executable that links a Beep() of its own
// leaves this object out of the archive.
#include "qtbase/Beep.h"

#include <QApplication>

void Beep() { QApplication::beep(); }
