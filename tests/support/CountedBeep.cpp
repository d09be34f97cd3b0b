// Linked into the Qt test executables as an object of their own, so the
// linker takes this Beep() and leaves the program's out of qtbase.
#include "tests/support/CountedBeep.h"

#include <atomic>

#include "qtbase/Beep.h"

namespace {
std::atomic<int> beeps{0};
}

void Beep() { ++beeps; }

int BeepsSoFar() { return beeps; }
