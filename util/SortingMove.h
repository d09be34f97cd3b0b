#pragma once
// One sorting move: a file and its ".seg" companion into a target folder,
// written ahead in the undo journal. The intent (source, target, every
// hidden name the move may make) is flushed before the disk is touched, the
// outcome follows; a move killed at any instant is settled from its intent
// by the next one (of any program on the journal) once its mover is gone.
// No folder is listed on the way.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileMove.h"
#include "util/MoveUndo.h"

/// Where a file lands in a target folder: under its own name, directly in
/// the folder (cp1251 paths).
std::string TargetIn(const std::string& folder, const std::string& source);

/// The move of one file, given the names and watch it must use;
/// platform::MoveFileNoReplace unless the caller runs it off its thread
/// with progress shown.
using WatchedMove = std::function<bool(const std::string& from, const std::string& to,
                                       const platform::MoveNames& names,
                                       const platform::MoveWatch& watch)>;

/// What the window shows after a sorting move.
struct SortingMoveResult {
  enum class Outcome {
    kNoFolder,        // the target folder does not exist: nothing done
    kMoved,           // the file is at `target`
    kFailed,          // nothing moved; `error` is the errno
    kJournalRefused,  // it needed hidden names and the journal could not be written
  };
  Outcome outcome = Outcome::kNoFolder;
  std::string source, target;
  int error = 0;
  std::uint64_t move = 0;  // the journal's id, 0 when the journal has no record (no undo)
  /// The companion, when it stayed behind because its own move failed
  /// (the file is moved all the same).
  std::string companionFailed;
  /// Paths that settling killed moves left as they are (see
  /// platform::SettleKilledMove).
  std::vector<std::string> unproven;
};

class SortingMoves {
 public:
  explicit SortingMoves(MoveUndo& undo);

  /// Moves `source` and its companion into `targetFolder`, under
  /// `targetName` (a name without a folder; empty: the source's own name).
  /// Killed moves of programs that are gone are settled first.
  SortingMoveResult Move(const std::string& source, const std::string& targetFolder,
                         const std::string& targetName = {},
                         const WatchedMove& move = PlainMove);

  /// Ctrl+Z: undoes the newest open move by MoveUndo's rules, its way back
  /// written ahead as a move is, so that a kill never parts the pair.
  /// Killed moves are settled first; `unproven` receives what that left.
  UndoResult Undo(std::vector<std::string>& unproven, const WatchedMove& move = PlainMove);

  /// Settles every move in flight whose mover is gone, exactly as its
  /// journal says: a file that holds its target name stays moved (and is
  /// recorded, so that an undo can take it back), with its companion moved
  /// after it; otherwise both stay at or go back to the source. The paths
  /// it left as they are.
  std::vector<std::string> Settle();

  static bool PlainMove(const std::string& from, const std::string& to,
                        const platform::MoveNames& names, const platform::MoveWatch& watch);

 private:
  bool MoveOne(std::uint64_t id, const std::string& from, const std::string& to,
               const platform::MoveNames& names, bool journalled, const WatchedMove& move,
               bool& refused);
  void SettleOne(const OpenIntent& open, std::vector<std::string>& unproven);
  void SettleBack(const OpenIntent& open, std::vector<std::string>& unproven);
  /// Locks a new move's byte and writes its intent; false when the journal
  /// could not take it.
  bool Begin(JournalRecord& intent);
  void End(std::uint64_t id);

  MoveUndo& undo_;
};
