#pragma once
// The desktop's default beep, in one place: the tests link a counting
// Beep() of their own in place of this one (tests/support/CountedBeep.cpp).

void Beep();
