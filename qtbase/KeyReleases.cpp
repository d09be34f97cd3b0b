#include "qtbase/KeyReleases.h"

#include <QKeyEvent>
#include <map>
#include <set>

namespace {

struct Keys {
  std::map<int, Qt::KeyboardModifiers> held;  // with the modifiers of its press
  std::set<int> swallowed;
  std::map<int, Qt::KeyboardModifiers>::node_type released;  // the latest release's press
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
    if (state.held.emplace(key.key(), key.modifiers()).second) state.swallowed.erase(key.key());
    return false;
  }
  // Dropped after the release has been delivered: ModifiersAtPress is
  // asked while it is.
  state.released = state.held.extract(key.key());
  return state.swallowed.erase(key.key()) > 0;
}

Qt::KeyboardModifiers ModifiersAtPress(const QKeyEvent& release) {
  const Keys& state = State();
  if (!state.released.empty() && state.released.key() == release.key())
    return state.released.mapped();
  const auto held = state.held.find(release.key());
  return held != state.held.end() ? held->second : release.modifiers();
}

bool ActingRelease(const QKeyEvent& release) {
  return !release.isAutoRepeat();
}

void SwallowReleaseOf(int key) {
  State().swallowed.insert(key);
}

void SwallowReleasesOfHeldKeys() {
  Keys& state = State();
  for (const auto& [key, modifiers] : state.held) state.swallowed.insert(key);
}

}  // namespace keys
