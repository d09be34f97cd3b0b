#pragma once
// Moving one file without ever replacing another, also onto another file
// system. Paths are cp1251 with "/" separators.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Progress of a copy across file systems: bytes copied so far and the
/// file's size. Called on the moving thread after each chunk.
using MoveProgress = std::function<void(std::uint64_t copied, std::uint64_t total)>;

/// Moves or renames the file `source` to `target`. Never replaces: fails when
/// `target` exists (also as a folder), when the source is missing or is a
/// folder, when the target's folder is missing, or when a path holds a NUL
/// byte. Onto another file system only a regular file (or a link to one) is
/// moved, by a copy that is flushed to disk before the source is removed; on
/// any failure the source stays where it was and nothing is left under the
/// target name. False with errno set on failure: ENAMETOOLONG where the
/// source's name is too long to be taken away under a hidden name, EBUSY
/// where the source was written to during the copy.
///
/// A name is removed only while it is the file that was copied or linked
/// (device, inode, size, modification time): it is first renamed to a
/// hidden name of ours in its folder, checked, and only then unlinked.
/// Another file found there is put back under its name; where even that
/// fails it stays under the hidden name, is recorded for TakeStrandedFiles,
/// and is never removed. When another file has taken the source's name by
/// the time the copy is complete, the complete, flushed copy stays under
/// the target name, the other file is left as it is, and the move succeeds:
/// the copy may be the only one of the data now.
///
/// Where the file system has neither a rename that refuses to replace nor
/// hard links (exFAT, FAT, some FUSE), an empty placeholder of ours takes
/// the target name and the file is renamed over it: another program that
/// renames a file onto that name, or writes into it without O_EXCL, in the
/// instant between the placeholder's close and the rename loses that file.
///
/// Before anything else, the target folder is cleaned up after killed
/// moves (see CleanUpAfterKilledMoves).
bool MoveFileNoReplace(std::string_view source, std::string_view target,
                       const MoveProgress& progress = {});

/// What a killed move left in `folder` is set right, once the process that
/// left it is gone (a lock it held on each file tells, not its pid): a file
/// taken away to be removed goes back under its name (never replacing;
/// else it stays under its hidden name), a partial copy is removed, and an
/// empty placeholder under a final name is removed while it is still the
/// empty file that was made. Nothing else is touched; errno is kept.
void CleanUpAfterKilledMoves(std::string_view folder);

/// A file that a move took away from `name` and could not put back: it
/// stays as `hidden` in the same folder. Both are full paths.
struct StrandedFile {
  std::string name;
  std::string hidden;
};

/// The files stranded by the moves made on the calling thread since the
/// last call, oldest first; the list is emptied.
std::vector<StrandedFile> TakeStrandedFiles();

/// For tests: called right after a name has been taken away under a hidden
/// one, before the file there is checked: `folder` is the name's folder.
using ClaimHook = std::function<void(const std::string& folder, const std::string& name)>;
void SetClaimHookForTests(ClaimHook hook);

/// For tests: asked before each chunk of a copy across file systems with the
/// bytes copied so far; a nonzero errno it returns fails that chunk as a
/// failed write would.
using CopyFault = std::function<int(std::uint64_t copied)>;

/// MoveFileNoReplace with a fault injected into the copy across file systems.
bool MoveFileNoReplaceWithCopyFault(std::string_view source, std::string_view target,
                                    const CopyFault& fault, const MoveProgress& progress = {});

}  // namespace platform
