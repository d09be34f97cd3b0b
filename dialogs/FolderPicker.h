#pragma once
// The folder-browse dialog: folders only, no new-folder button, no typing.

#include <optional>
#include <string>

class QWidget;

/// Asks for a folder; opens with `startFolder` selected when it names an
/// existing folder. Returns the chosen folder's full path (no trailing
/// separator, except for "/"), nothing when cancelled.
std::optional<std::string> SelectDirectory(QWidget* owner, const std::string& caption,
                                           const std::string& startFolder);
