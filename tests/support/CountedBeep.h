#pragma once
// The beep as the tests hear it: linked in place of the program's own.

/// Beeps since the start of the executable; a test takes the difference.
int BeepsSoFar();
