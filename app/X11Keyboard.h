#pragma once
// Key repeat on X11. A held key makes the X server send a release and a
// press with every repeat; Qt tells such a release from a real one only by
// finding the next press already queued, which it misses when that press
// is still on its way. One missed release would act as a key let go: a held
// Delete would move file after file.

/// Asks the X server for one release per held key, at its real end (the
/// repeats come as presses only). Does nothing off X11: Wayland repeats
/// keys inside the program, where Qt marks every repeat.
void AskForOneReleasePerHeldKey();
