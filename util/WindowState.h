#pragma once
// What the program remembers of its window between runs, beyond ops.txt:
// $XDG_STATE_HOME/sortelka/window, plain `key=value` lines.
//   size=694x440       the window's size (its normal size when maximised)
//   maximised=1        0 or 1
//   position=10,20     where the platform lets a program place its window
//   subfolders=1       the subfolder box ("С влож. папками"), 0 or 1
//   opennext=1         the box "Сразу открывать следующий", 0 or 1

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct WindowState {
  std::optional<int> Width, Height;
  std::optional<bool> Maximised;
  std::optional<int> X, Y;
  std::optional<bool> SubFolders;
  std::optional<bool> OpenNext;
};

/// The state of a file's text. A line that is no known key with a good
/// value is skipped; `skipped` gets a description of each ("line 3: ...").
WindowState ParseWindowState(std::string_view text, std::vector<std::string>& skipped);

/// The file's text: one line per value that is set.
std::string WindowStateText(const WindowState& state);

/// Reads the state file; nothing set when it is missing or refused (the
/// opt-in log says why, and names each skipped line).
WindowState LoadWindowState();

/// Writes the state file whole, making its folder; false (and the reason in
/// the opt-in log) when the folder or the file is refused.
bool SaveWindowState(const WindowState& state);
