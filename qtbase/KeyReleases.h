#pragma once
// Which key releases act. The file list and the move dialog act on
// releases, so a release must not act when its press belonged to someone
// else: a message box it closed, the drive list it closed, or the input
// hold of a long move that dropped it. X also sends a release with every
// auto-repeat of a held key, where Windows sends one at the end.
//
// The application hands every event to Screen once, before any filter or
// widget sees it; the releases handed over here are dropped there. The
// handlers that act on releases ask ActingRelease for the rest.

#include <Qt>

class QEvent;
class QKeyEvent;

namespace keys {

/// Follows which keys are held; true for a release to drop.
bool Screen(const QEvent& event);

/// A release that may act: not one of an auto-repeat.
bool ActingRelease(const QKeyEvent& release);

/// The modifiers that were held when the released key was pressed: a key
/// acts as it was pressed, whichever modifier was let go before it (Shift
/// let go a moment before Insert). A release whose press was not seen has
/// its own.
Qt::KeyboardModifiers ModifiersAtPress(const QKeyEvent& release);

/// The coming release of `key` does nothing, wherever it arrives.
void SwallowReleaseOf(int key);

/// The coming releases of every key held down now do nothing.
void SwallowReleasesOfHeldKeys();

}  // namespace keys
