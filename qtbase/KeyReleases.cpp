#include "qtbase/KeyReleases.h"

#include <QKeyEvent>
#include <set>

namespace {

struct Keys {
  std::set<int> held;
  std::set<int> swallowed;
};

Keys& State() {
  static Keys keys;  // the GUI thread's only
  return keys;
}

}  // namespace

namespace keys {

bool Screen(const QEvent& event) {
  const QEvent::Type type = event.type();
  // The shortcut check comes before the press, and a drop-down list closes
  // on it already.
  const bool press = type == QEvent::KeyPress || type == QEvent::ShortcutOverride;
  if (!press && type != QEvent::KeyRelease) return false;
  const auto& key = static_cast<const QKeyEvent&>(event);
  if (key.isAutoRepeat() || key.key() == 0) return false;
  Keys& state = State();
  if (press) {
    // A fresh press: a swallowed release that never came went elsewhere.
    if (state.held.insert(key.key()).second) state.swallowed.erase(key.key());
    return false;
  }
  state.held.erase(key.key());
  return state.swallowed.erase(key.key()) > 0;
}

bool ActingRelease(const QKeyEvent& release) {
  return !release.isAutoRepeat();
}

void SwallowReleaseOf(int key) {
  State().swallowed.insert(key);
}

void SwallowReleasesOfHeldKeys() {
  Keys& state = State();
  state.swallowed.insert(state.held.begin(), state.held.end());
}

}  // namespace keys
