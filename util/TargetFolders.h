#pragma once
// The target folders of the digit keys 1 to 9, kept apart from ops.txt in
// $XDG_CONFIG_HOME/sortelka/targets, one line per key:
//   N<TAB>/the/folder<TAB>/the/mount/point/it/lies/under
// UTF-8, "#" lines are comments. The file is read again before each write,
// so a line edited by hand meanwhile stays; a line that is none of ours is
// written back as it was.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The keys 1..9.
constexpr int kTargetKeys = 9;

struct TargetFolder {
  std::string Folder;      // cp1251, as the window's boxes hold paths
  std::string MountPoint;  // the kernel's bytes; empty: none was recorded
  bool operator==(const TargetFolder&) const = default;
};

/// Index 0 is key 1.
using TargetFolderSet = std::array<std::optional<TargetFolder>, kTargetKeys>;

/// The targets of a file's text; `badLines` gets the number (from 1) of each
/// line that is neither empty, a comment nor a good target line. A later
/// line of a key stands over an earlier one.
TargetFolderSet ParseTargetFolders(std::string_view text, std::vector<int>& badLines);

/// `text` with key `key` (1..9) set to `target` or, without one, taken out:
/// the key's lines are replaced in place (the first one), or a line is added
/// at the end; every other line stays byte for byte.
std::string WithTargetFolder(std::string_view text, int key,
                             const std::optional<TargetFolder>& target);

/// The mount point among `mountPoints` (the kernel's bytes) that holds the
/// cp1251 folder `folder`; empty when none does.
std::string MountPointOf(const std::vector<std::string>& mountPoints, const std::string& folder);

/// Whether a move into `target` may go ahead: the folder is there, and the
/// file system it was recorded on is still the one that holds it (an
/// unmounted drive leaves its empty mount point behind).
bool TargetReachable(const TargetFolder& target, const std::vector<std::string>& mountPoints);
/// The same against this process's mount table.
bool TargetReachable(const TargetFolder& target);

/// A target for `folder`, with the mount point it lies under now.
TargetFolder TargetFolderAt(const std::string& folder);

/// Reads the targets file; nothing set when it is missing or refused (the
/// opt-in log says why).
TargetFolderSet LoadTargetFolders(std::vector<int>& badLines);

/// Reads the file again, sets key `key` in it and writes it atomically,
/// making its folder; `now` gets the targets the file holds after it. False
/// (and `error`, cp1251) when the folder or file is refused.
bool SaveTargetFolder(int key, const std::optional<TargetFolder>& target, TargetFolderSet& now,
                      std::string& error);
