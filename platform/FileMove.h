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
/// target name. False with errno set on failure: EBUSY where the source was
/// written to during the copy.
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
/// the target name (made with O_EXCL) and the file is renamed over it:
/// another program that renames a file onto that name, or writes into it
/// without O_EXCL, from the placeholder's creation until the rename loses
/// that file.
///
/// No folder is ever listed: the hidden names a move may make are the
/// fixed-length ones of a new MoveNames (see MoveFileWatched).
bool MoveFileNoReplace(std::string_view source, std::string_view target,
                       const MoveProgress& progress = {});

/// The hidden names one move may make, chosen before it starts so that they
/// can be written down first; each a fixed short length, whatever the names
/// moved. Bare names: `part` and `claimTarget` in the target's folder,
/// `claimSource` in the source's.
struct MoveNames {
  std::string part;         // a copy across file systems while it is written
  std::string claimSource;  // the source taken aside to be removed
  std::string claimTarget;  // the target name taken aside on a failure
};
MoveNames NewMoveNames();

/// A file as the kernel knows it.
struct Inode {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

/// Whom a move tells before it acts, so that a journal can hold it first.
struct MoveWatch {
  /// Asked before the first hidden name or placeholder is made; false
  /// fails the move with ENOLCK, nothing touched.
  std::function<bool()> mayUseHiddenNames;
  /// Told the file that is about to take the target name: an empty
  /// placeholder, or the finished copy across file systems. False fails the
  /// move and takes the file away again.
  std::function<bool(const Inode& file, bool placeholder)> placing;
};

/// MoveFileNoReplace with the hidden names given and the steps told.
bool MoveFileWatched(std::string_view source, std::string_view target,
                     const MoveProgress& progress, const MoveNames& names,
                     const MoveWatch& watch);

/// A move that was killed, as its journal told it before it began.
struct KilledMove {
  std::string source, target;     // cp1251 paths
  Inode before;                   // the source before the move
  MoveNames names;
  std::vector<Inode> copies;      // copies told before they took the target
  std::vector<Inode> placeholders;
};

struct SettledMove {
  enum class Where { kUnknown, kSource, kTarget };
  Where where = Where::kUnknown;
  /// Paths left as they are since nothing proves them ours or where they
  /// belong; the user is told.
  std::vector<std::string> unproven;
};

/// Sets right what the killed move left, by the names and inodes its
/// journal holds, never by a listing: a move whose file holds the target
/// name is finished (the source's name removed while it is still the file),
/// otherwise what it took away goes back and what it made goes. A file is
/// removed only while its name leads to an inode recorded for this move, or
/// to a second link of the file. Call only while no one else can act on
/// this move (its journal lock held).
SettledMove SettleKilledMove(const KilledMove& move);

/// True for a hidden name of the scheme before the journal
/// (".sortelka-c-<token>-<name>" and the like).
bool IsLegacyHiddenName(std::string_view name);

/// Sets right, by its name alone, a file that a move of the scheme before
/// the journal left in `folder`, once the program that made it is gone (a
/// lock it held on the file tells): a file taken away from its name goes
/// back under it, never replacing. Nothing is ever removed. Empty when it
/// went back; else the path the user is to be told of.
std::string SettleLegacyLeftover(std::string_view folder, std::string_view name);

/// A file that a move took away from `name` and could not put back: it
/// stays as `hidden` in the same folder. Both are full paths.
struct StrandedFile {
  std::string name;
  std::string hidden;
};

/// The files stranded by the moves made on the calling thread since the
/// last call, oldest first; the list is emptied.
std::vector<StrandedFile> TakeStrandedFiles();

#ifdef SORTELKA_TEST_SEAMS
// Only in the test build of this file (platform_test_seams), which the
// tests that use these link in place of the program's.

/// Called right after a name has been taken away under a hidden
/// one, before the file there is checked: `folder` is the name's folder.
using ClaimHook = std::function<void(const std::string& folder, const std::string& name)>;
void SetClaimHookForTests(ClaimHook hook);

/// Asked before each chunk of a copy across file systems with the
/// bytes copied so far; a nonzero errno it returns fails that chunk as a
/// failed write would.
using CopyFault = std::function<int(std::uint64_t copied)>;

/// MoveFileNoReplace with a fault injected into the copy across file systems.
bool MoveFileNoReplaceWithCopyFault(std::string_view source, std::string_view target,
                                    const CopyFault& fault, const MoveProgress& progress = {});
#endif

}  // namespace platform
