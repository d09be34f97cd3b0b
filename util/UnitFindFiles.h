#pragma once
// File search below a folder, and the cleaning of free text into a file name.

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

using StringList = std::vector<std::string>;

/// Appends folder + name for every regular, not hidden file of the folder
/// that matches the mask, by name (case-insensitive). `folder` ends in a
/// separator.
void FindFiles(const std::string& folder, const std::string& mask, StringList& list);

/// The same for every folder below `folder` (not `folder` itself), depth
/// first in pre-order. Folders whose names begin with "." are not entered,
/// nor kernel pseudo file systems; a folder reached again (by a link, a
/// bind mount) is entered only the first time.
void FindFilesInSubDirs(const std::string& folder, const std::string& mask, StringList& list);

/// The rows of FindFiles (and, with `subDirs`, FindFilesInSubDirs) for each
/// mask in turn, from one walk of the tree by several threads. Adds nothing
/// when `stop` is requested before it ends.
void FindFilesForMasks(const std::string& folder, const std::vector<std::string>& masks,
                       bool subDirs, StringList& list, std::stop_token stop = {});

/// Makes the row at `index` of those rows from its folder and name.
using RowMaker = std::function<void(size_t index, std::string_view folder, std::string_view name)>;

/// The same rows, each made by `row` in its place once the walk is done, on
/// several threads at once; `count` learns their number first. Nothing more
/// is made once `stop` is requested. `leftOut`, when given, receives the
/// paths (UTF-8) of what the rows leave out for names without a cp1251
/// form: files that a mask matches (read with "?" for what cp1251 lacks)
/// and, with `subDirs`, folders (each one entry, not walked).
void ForEachRowForMasks(const std::string& folder, const std::vector<std::string>& masks,
                        bool subDirs, const std::function<void(size_t)>& count, const RowMaker& row,
                        std::stop_token stop = {}, StringList* leftOut = nullptr);

/// Free text made fit to serve as a file name.
std::string CleanFileName(std::string_view text);
