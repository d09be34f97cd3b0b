#pragma once
// What the folder browser shows, without its widgets: folder paths, the
// names a folder lists, and the rows of the folder list. Every path here
// is cp1251 with "/" separators.

#include <string>
#include <string_view>
#include <vector>

/// `folder` and `name` joined by exactly one separator.
std::string JoinPath(std::string_view folder, std::string_view name);

/// An absolute path without doubled separators, "." and ".." parts, or a
/// trailing separator ("/" stays "/"). ".." is resolved by the text alone,
/// as the Windows paths the program grew up with are.
std::string NormalFolderPath(std::string_view path);

/// Names of a folder's subfolders, hidden ones left out, in the kernel's
/// order; empty when the folder cannot be read.
std::vector<std::string> SubfolderNames(std::string_view folder);

/// Names of a folder's regular files, hidden ones left out, in the
/// kernel's order; empty when the folder cannot be read.
std::vector<std::string> FileNames(std::string_view folder);

/// One row of the folder list: its text and the folder it stands for.
struct FolderRow {
  std::string text;
  std::string path;
};

/// The rows for `folder` (normalised): "/", one row per folder on the path
/// (the last being `folder` itself), then its subfolders sorted without
/// regard to case. `currentRow` receives the index of `folder`'s row.
std::vector<FolderRow> BuildFolderRows(const std::string& folder, int* currentRow);
