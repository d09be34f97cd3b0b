#pragma once
// Undoing sorting moves, newest first, also after a restart: which moves the
// journal offers, and the undo itself, which moves a file back only while it
// is still the file that was moved and its old place is still free, and never
// parts a file from its companion.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/UndoJournal.h"

/// The companion that travels with a file: its name followed by ".seg".
std::string CompanionOf(const std::string& path);

/// One file of a journalled move: the file itself or its ".seg" companion.
struct JournalledFile {
  std::string from, to;   // cp1251, as handed to the move
  FileIdentity before;    // at `from`, before the move
  FileIdentity expected;  // what must lie at `to` for an undo
  bool operator==(const JournalledFile&) const = default;
};

struct JournalledMove {
  std::uint64_t id = 0;
  JournalledFile file;
  std::optional<JournalledFile> companion;
  bool open = true;  // neither undone nor passed over
  bool operator==(const JournalledMove&) const = default;
};

/// A sorting move written ahead and not yet ended: its intent, what it told
/// on the way, and which of its files are recorded as moved.
struct OpenIntent {
  JournalRecord intent;
  std::vector<JournalRecord> placed;
  bool fileMoved = false, companionMoved = false;
  bool undone = false;  // B: the undo is recorded
  bool operator==(const OpenIntent&) const = default;
};

/// The moves that journal records describe, in the order they were made.
/// A record that does not fit is ignored: a second record of a move, a
/// companion that is not the file's name followed by ".seg", an undo or
/// pass-over of a move that is unknown or closed.
class MoveLedger {
 public:
  void Apply(const JournalRecord& record);
  /// The newest open move, or nothing.
  const JournalledMove* Newest() const;
  JournalledMove* Newest() {
    return const_cast<JournalledMove*>(static_cast<const MoveLedger*>(this)->Newest());
  }
  const std::vector<JournalledMove>& Moves() const { return moves_; }
  /// Intents without their end, by move id.
  const std::unordered_map<std::uint64_t, OpenIntent>& OpenIntents() const { return intents_; }
  void Clear();
  /// Equal when they hold the same moves and intents in the same order.
  bool operator==(const MoveLedger&) const = default;

 private:
  JournalledMove* Find(std::uint64_t id);
  void AddCompanion(const JournalRecord& record);
  void CloseUndone(const JournalRecord& record);
  void FollowRestored(size_t undone, const JournalledFile& file, const FileIdentity& restored,
                      bool companion);

  std::vector<JournalledMove> moves_;
  std::unordered_map<std::uint64_t, size_t> index_;
  std::unordered_map<std::uint64_t, OpenIntent> intents_;
};

/// A move of one file back or forth: never replacing, the source kept on
/// failure (platform::MoveFileNoReplace, or the window's move with its
/// progress).
using FileMoveCall = std::function<bool(const std::string& from, const std::string& to)>;

struct UndoResult {
  enum class Outcome {
    kNothingToUndo,
    kUndone,   // `restored` is the file's path back at its place
    kRefused,  // nothing moved; `failedPath` is the file the undo could not move
  };
  enum class Refusal {
    kCannotMove,  // gone, its old place taken, or the move failed
    kChanged,     // another file stands where the moved one went
    kFolderGone,  // its old folder is no longer on its device; `failedPath` is the folder
  };
  Outcome outcome = Outcome::kNothingToUndo;
  std::uint64_t move = 0;
  std::string restored;
  std::string failedPath;
  Refusal refusal = Refusal::kCannotMove;
};

class MoveUndo {
 public:
  /// The journal keeps at least the newest `keepMoves` moves.
  explicit MoveUndo(std::string journalPath, size_t keepMoves = 10000);
  ~MoveUndo();

  /// Reads the journal; an unreadable one offers nothing to undo.
  void Load();
  /// Takes in what was appended since, by this program or another.
  void Refresh();

  /// Appends a record (flushed unless `flush` is false) and takes it in.
  /// False, noted for TakeJournalFailure, when the journal refuses it.
  bool Append(const JournalRecord& record, bool flush = true);
  UndoJournal& Journal() { return journal_; }
  /// A new move id, never 0.
  static std::uint64_t NewMoveId();

  /// Records a file that has just moved, identified where it lies now;
  /// `before` is what lay at `from` before the move. The move's id, or 0
  /// when the journal could not take it: that move is then not offered.
  std::uint64_t RecordMove(const std::string& from, const std::string& to,
                           const std::optional<FileIdentity>& before);
  /// Records the companion of move `move` that has just moved. When the
  /// journal cannot take it, the move is not offered either, since undoing
  /// it would part the pair.
  void RecordCompanion(std::uint64_t move, const std::string& from, const std::string& to,
                       const std::optional<FileIdentity>& before);

  /// Undoes the newest open move: both files are checked before either
  /// moves (each must still be the file recorded at its place, and its old
  /// place must be free); the file goes back first, then its companion; if
  /// the companion cannot, the file is moved forward again. A refused move
  /// moves nothing and is passed over from then on.
  UndoResult UndoNewest(const FileMoveCall& move);

  /// True once: after the first write to the journal that failed.
  bool TakeJournalFailure();
  /// Notes a failure of the journal that was not a write (its lock); the
  /// first one's reason is kept for the message.
  void NoteJournalFailure() {
    if (!journalFailed_) journalRefusal_ = journal_.Refusal();
    journalFailed_ = true;
  }
  const platform::PrivateRefusal& JournalRefusal() const { return journalRefusal_; }
  const std::string& JournalPath() const { return journal_.Path(); }
  const MoveLedger& Ledger() const { return ledger_; }

  /// A journal grown past keepMoves by a fifth is trimmed back to it: read,
  /// filtered and written on a thread of its own, then swapped in here at
  /// the end of a later move (or undo) in a step that carries over what
  /// was appended meanwhile and takes the ledger as the new file gives it.
  bool TrimPending() const { return trim_ != nullptr; }
  /// True once the trim's thread is done and the swap waits for a step.
  bool TrimReady() const;
  /// Swaps in a trim that is ready; true when the journal was replaced.
  bool PollTrim();
  /// Waits for the trim's thread, then swaps it in as PollTrim does (the
  /// lock waited for as an append waits). For tests and the benchmark.
  bool AwaitTrim();

  /// For the window's idle moments: a journal that another program has
  /// replaced (its trim) is read on a thread of its own, so that the next
  /// step here takes it in without a whole read on this thread. The ledger
  /// is not touched here: only steps that read it take the new one in.
  void Poll();
  /// True once a read that Poll started is done and waits for the next step.
  bool ReloadReady() const;

 private:
  struct TrimWork;
  struct ReloadWork;
  void TakeReload();
  void DropReload();
  bool Write(const JournalRecord& record);
  UndoResult PassOver(std::uint64_t move, const JournalledFile& file, UndoResult::Refusal why);
  void TrimWhenLong();
  bool FinishTrim(bool wait);

  UndoJournal journal_;
  MoveLedger ledger_;
  size_t keepMoves_;
  bool journalFailed_ = false;
  platform::PrivateRefusal journalRefusal_;
  bool failureTaken_ = false;
  std::unique_ptr<TrimWork> trim_;
  std::unique_ptr<ReloadWork> reload_;
  std::future<void> tidy_;  // what a trim left to free
};
