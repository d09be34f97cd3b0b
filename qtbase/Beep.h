#pragma once
// The desktop's default beep, in one place so tests can count it.

#include <functional>

/// Empty means QApplication::beep(); tests count here.
extern std::function<void()> BeepHook;
void Beep();
