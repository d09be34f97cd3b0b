#pragma once
// Moving one file without ever replacing another, also onto another file
// system. Paths are cp1251 with "/" separators.

#include <cstdint>
#include <functional>
#include <string_view>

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
/// target name. False with errno set on failure.
bool MoveFileNoReplace(std::string_view source, std::string_view target,
                       const MoveProgress& progress = {});

/// For tests: asked before each chunk of a copy across file systems with the
/// bytes copied so far; a nonzero errno it returns fails that chunk as a
/// failed write would.
using CopyFault = std::function<int(std::uint64_t copied)>;

/// MoveFileNoReplace with a fault injected into the copy across file systems.
bool MoveFileNoReplaceWithCopyFault(std::string_view source, std::string_view target,
                                    const CopyFault& fault, const MoveProgress& progress = {});

}  // namespace platform
