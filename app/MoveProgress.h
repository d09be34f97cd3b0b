#pragma once
// A move that may take long (a copy onto another file system) runs off the
// GUI thread, so that the window still repaints and its timers still tick;
// the user's input is held off until the move ends, and a move that lasts
// shows how far the copy has come.

#include <functional>
#include <string>
#include <string_view>

#include "platform/FileMove.h"

class QWidget;

/// The move itself; platform::MoveFileNoReplace unless a test slows it down
/// or makes it fail.
using FileMover = std::function<bool(std::string_view source, std::string_view target,
                                     const platform::MoveProgress& progress)>;

/// Moves `source` to `target` as platform::MoveFileNoReplace does (nothing
/// replaced, the source kept on failure) and returns when the move has
/// ended. Meanwhile no user input reaches any window (it is dropped, not
/// kept for later); once the move has lasted about half a second the modal
/// window "Перенос файла" over `owner` shows the file's name and the copy's
/// progress, and closes when the move ends. False with errno set on failure.
bool MoveWithProgress(QWidget* owner, const std::string& source, const std::string& target,
                      const FileMover& move = platform::MoveFileNoReplace);
