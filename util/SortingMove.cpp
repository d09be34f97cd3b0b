/*
 * Moves a file and its companion as one journalled unit, undoes such a move, and finishes those
 * that a kill cut short. Move and Undo follow the same path: settle what is open, lock the move's
 * byte and write an intent through Begin, rename through MoveOne, append the outcome, then close
 * with End. Settle works from the other side: it takes the intents the ledger still holds open,
 * locks each in turn and completes it from the identities and hidden names written there. What
 * these methods share is the journal and ledger behind undo_, so the order of the records is what
 * keeps them consistent.
 */
#include "util/SortingMove.h"

#include <cerrno>
#include <optional>

#include "platform/FileSystem.h"
#include "util/TextUtils.h"

namespace {

const char* const kCopy = "copy";
const char* const kPlaceholder = "placeholder";

JournalRecord Record(RecordKind kind, std::uint64_t move, std::string from = {},
                     std::string to = {}, FileIdentity before = {}, FileIdentity after = {}) {
  return {kind, move, std::move(from), std::move(to), before, after, {}};
}

platform::Inode InodeOf(const FileIdentity& id) {
  return {id.device, id.inode};
}

// The hidden names of an intent: the file's three, then the companion's.
std::optional<platform::MoveNames> NamesAt(const JournalRecord& intent, size_t first) {
  // `first` is 0 for the file and 3 for the companion, so the companion's names need a list of at
  // least six. Settling an intent with a shorter list touches no file and only closes it.
  if (intent.hidden.size() < first + 3) return std::nullopt;
  return platform::MoveNames{intent.hidden[first], intent.hidden[first + 1],
                             intent.hidden[first + 2]};
}

platform::KilledMove Killed(const OpenIntent& open, const std::string& from,
                            const std::string& to, const FileIdentity& before,
                            const platform::MoveNames& names) {
  // A kPlaced record holds the target path in `from` and the word "placeholder" or "copy" in `to`.
  // File and companion share one intent, so the path is what tells their records apart.
  platform::KilledMove killed{from, to, InodeOf(before), names, {}, {}};
  for (const auto& placed : open.placed) {
    if (placed.from != to) continue;
    (placed.to == kPlaceholder ? killed.placeholders : killed.copies)
        .push_back(InodeOf(placed.before));
  }
  return killed;
}

}  // namespace

std::string TargetIn(const std::string& folder, const std::string& source) {
  return folder + platform::kSeparator + ExtractFileName(source);
}

SortingMoves::SortingMoves(MoveUndo& undo) : undo_(undo) {}

bool SortingMoves::PlainMove(const std::string& from, const std::string& to,
                             const platform::MoveNames& names, const platform::MoveWatch& watch) {
  return platform::MoveFileWatched(from, to, {}, names, watch);
}

// Without a journal nothing could set right a killed move that had made
// hidden names, so only a plain rename may run then.
bool SortingMoves::MoveOne(std::uint64_t id, const std::string& from, const std::string& to,
                           const platform::MoveNames& names, bool journalled,
                           const WatchedMove& move, bool& refused) {
  platform::MoveWatch watch;
  watch.mayUseHiddenNames = [&] {
    // Tells the caller that the move failed for want of a journal and not on the disk; Move turns
    // it into kJournalRefused.
    refused = !journalled;
    return journalled;
  };
  // A placeholder's record goes unflushed: the placeholder holds the name
  // against nobody while it waits, and one whose record a power cut took is
  // only ever named, never removed. A copy's is flushed: the source goes
  // once the copy is in place.
  watch.placing = [&](const platform::Inode& file, bool placeholder) {
    // Only device and inode are known here, and InodeOf reads no more than these two when the move
    // is settled. The result of the append goes back to the mover.
    return undo_.Append(Record(RecordKind::kPlaced, id, to, placeholder ? kPlaceholder : kCopy,
                               {file.device, file.inode, 0, 0, 0}),
                        /*flush=*/!placeholder);
  };
  return move(from, to, names, watch);
}

SortingMoveResult SortingMoves::Move(const std::string& source, const std::string& targetFolder,
                                     const std::string& targetName, const WatchedMove& move) {
  SortingMoveResult result;
  result.source = source;
  result.target = targetName.empty() ? TargetIn(targetFolder, source)
                                     : targetFolder + platform::kSeparator + targetName;
  // This return comes before Settle, so a missing target folder leaves killed moves unsettled as
  // well.
  if (!platform::FolderExists(targetFolder)) return result;
  // Settling may itself move files at these paths, so it has to run before the identities below
  // are read.
  result.unproven = Settle();

  const std::string& target = result.target;
  const std::string companion = CompanionOf(source);
  // Without an identity for the source no intent is written: the move may then only be a plain
  // rename, and result.move stays 0.
  const auto before = IdentityOf(source);
  const auto companionBefore =
      platform::FileExists(companion) ? IdentityOf(companion) : std::nullopt;
  const platform::MoveNames names = platform::NewMoveNames();
  const platform::MoveNames companionNames = platform::NewMoveNames();

  // A missing companion goes in as a default FileIdentity, which the settling code reads as "there
  // was none".
  JournalRecord intent = Record(RecordKind::kIntent, MoveUndo::NewMoveId(), source, target,
                                before.value_or(FileIdentity{}),
                                companionBefore.value_or(FileIdentity{}));
  // NamesAt picks these by position: 0 to 2 belong to the file, 3 to 5 to the companion.
  intent.hidden = {names.part,          names.claimSource,          names.claimTarget,
                   companionNames.part, companionNames.claimSource, companionNames.claimTarget};
  const bool journalled = before && Begin(intent);
  // Begin may have replaced the id with a new one, so it is read only now.
  const std::uint64_t id = intent.move;
  const auto end = [&] {
    if (journalled) End(id);
  };

  bool refused = false;
  if (!MoveOne(id, source, target, names, journalled, move, refused)) {
    // Kept before end() runs, because appending and unlocking may change errno, and put back
    // afterwards for the caller.
    result.error = errno;
    result.outcome = refused ? SortingMoveResult::Outcome::kJournalRefused
                             : SortingMoveResult::Outcome::kFailed;
    end();
    errno = result.error;
    return result;
  }
  result.outcome = SortingMoveResult::Outcome::kMoved;
  // Unflushed: should it be lost, the flushed intent settles the move alike.
  if (journalled && undo_.Append(Record(RecordKind::kMove, id, source, target, *before,
                                        IdentityOf(target).value_or(FileIdentity{})),
                                 /*flush=*/false))
    result.move = id;

  if (platform::FileExists(companion)) {
    const std::string companionTarget = CompanionOf(target);
    bool companionRefused = false;
    // The file has already moved, so a failure here does not undo it. A refusal by the journal and
    // a failure on the disk are reported alike, through companionFailed.
    if (MoveOne(id, companion, companionTarget, companionNames, journalled, move,
                companionRefused)) {
      // A companion record belongs to a move record, so none is written when the file's own record
      // was not taken.
      if (result.move)
        undo_.Append(Record(RecordKind::kCompanion, id, companion, companionTarget,
                            companionBefore.value_or(FileIdentity{}),
                            IdentityOf(companionTarget).value_or(FileIdentity{})),
                     /*flush=*/false);
    } else {
      result.companionFailed = companion;
    }
  }
  // Closed only after the companion's turn: a kill between the two renames leaves the intent open,
  // and SettleOne then brings the companion after its file.
  end();
  return result;
}

bool SortingMoves::Begin(JournalRecord& intent) {
  // The byte is locked before the intent is written; the other way round, a settler could find the
  // intent with its byte free and take a running move for a killed one.
  UndoJournal& journal = undo_.Journal();
  bool locked = false;
  // A new move's byte is free unless another move's id shares it.
  for (int tries = 0; !locked && tries < 4; ++tries)
    if (!(locked = journal.LockMove(intent.move, false)) && intent.kind == RecordKind::kIntent)
      intent.move = MoveUndo::NewMoveId();
  if (!locked) {
    // Held by another program undoing the same move: not a journal failure.
    if (errno != EAGAIN && errno != EACCES) undo_.NoteJournalFailure();
    return false;
  }
  if (undo_.Append(intent)) return true;
  // Callers run End only after a successful Begin, so the byte has to be released here.
  journal.UnlockMove(intent.move, false);
  return false;
}

void SortingMoves::End(std::uint64_t id) {
  // The end is written before the byte is released, so a settler that gets the lock next and
  // refreshes finds the move closed. If the record is lost, the intent stays open and is settled
  // once more.
  undo_.Append(Record(RecordKind::kEnd, id), /*flush=*/false);
  undo_.Journal().UnlockMove(id, false);
}

UndoResult SortingMoves::Undo(std::vector<std::string>& unproven, const WatchedMove& move) {
  unproven = Settle();
  const platform::MoveNames names = platform::NewMoveNames();
  const platform::MoveNames companionNames = platform::NewMoveNames();
  bool journalled = false;
  int calls = 0;
  JournalledMove expected;
  // UndoNewest moves the file back, then its companion, and the file
  // forward again when the companion cannot follow; the move it undoes is
  // the newest open one when it first moves.
  const FileMoveCall moveFile = [&](const std::string& from, const std::string& to) {
    const JournalledMove* newest = calls == 0 ? undo_.Ledger().Newest() : nullptr;
    // A copy, since the later calls and the End after UndoNewest still need this move.
    if (newest) expected = *newest;
    // For a move from /a/x to /b/x, the first call has to be /b/x to /a/x. With other paths no
    // intent is written, and MoveOne then allows no hidden names.
    const bool back = ++calls == 1 && newest && from == expected.file.to && to == expected.file.from;
    if (back) {
      // This intent runs against the original move: its `from` is the old target, and its
      // identities are the ones the ledger expects to find there.
      JournalRecord intent = Record(
          RecordKind::kBack, expected.id, from, to, expected.file.expected,
          expected.companion ? expected.companion->expected : FileIdentity{});
      intent.hidden = {names.part,          names.claimSource,          names.claimTarget,
                       companionNames.part, companionNames.claimSource, companionNames.claimTarget};
      journalled = Begin(intent);
    }
    const bool companion = calls == 2 && expected.companion && from == expected.companion->to;
    bool refused = false;
    return MoveOne(expected.id, from, to,
                   back ? names : companion ? companionNames : platform::NewMoveNames(),
                   journalled, move, refused);
  };
  const UndoResult result = undo_.UndoNewest(moveFile);
  // One intent covers all the calls UndoNewest makes, so it is closed only when that has returned.
  if (journalled) End(expected.id);
  return result;
}

std::vector<std::string> SortingMoves::Settle() {
  std::vector<std::string> unproven;
  undo_.Refresh();
  if (undo_.Ledger().OpenIntents().empty()) return unproven;
  // The ids are copied first, because refreshing and appending inside the loop can change the map
  // they come from.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, open] : undo_.Ledger().OpenIntents()) ids.push_back(id);
  UndoJournal& journal = undo_.Journal();
  for (const std::uint64_t id : ids) {
    // Held by its mover (in this program too) while it runs, or by another
    // settler.
    if (!journal.LockMove(id, true)) continue;
    undo_.Refresh();  // under the lock: perhaps ended meanwhile
    const auto& intents = undo_.Ledger().OpenIntents();
    if (const auto it = intents.find(id); it != intents.end()) {
      // Copied for the same reason: the records appended while settling may drop the entry from
      // the ledger.
      const OpenIntent open = it->second;
      if (open.intent.kind == RecordKind::kBack)
        SettleBack(open, unproven);
      else
        SettleOne(open, unproven);
    }
    journal.UnlockMove(id, true);
  }
  return unproven;
}

void SortingMoves::SettleOne(const OpenIntent& open, std::vector<std::string>& unproven) {
  const JournalRecord& intent = open.intent;
  const auto names = NamesAt(intent, 0);
  const auto companionNames = NamesAt(intent, 3);
  if (names && companionNames) {
    const auto file = platform::SettleKilledMove(
        Killed(open, intent.from, intent.to, intent.before, *names));
    unproven.insert(unproven.end(), file.unproven.begin(), file.unproven.end());
    // A default identity in `after` means that no companion existed when the intent was written.
    const bool hadCompanion = !(intent.after == FileIdentity{});
    if (file.where == platform::SettledMove::Where::kTarget) {
      // The mover may have been killed after its kMove record was written; a second one is not
      // added then.
      bool recorded = open.fileMoved;
      if (!recorded)
        recorded = undo_.Append(Record(RecordKind::kMove, intent.move, intent.from, intent.to,
                                       intent.before,
                                       IdentityOf(intent.to).value_or(FileIdentity{})),
                                /*flush=*/false);
      const std::string from = CompanionOf(intent.from), to = CompanionOf(intent.to);
      if (hadCompanion && !open.companionMoved) {
        // The pair stays together: a companion left behind follows its file.
        const auto companion =
            platform::SettleKilledMove(Killed(open, from, to, intent.after, *companionNames));
        unproven.insert(unproven.end(), companion.unproven.begin(), companion.unproven.end());
        bool moved = companion.where == platform::SettledMove::Where::kTarget;
        bool refused = false;
        if (companion.where == platform::SettledMove::Where::kSource)
          moved = MoveOne(intent.move, from, to, *companionNames, true, PlainMove, refused);
        if (moved && recorded)
          undo_.Append(Record(RecordKind::kCompanion, intent.move, from, to, intent.after,
                              IdentityOf(to).value_or(FileIdentity{})),
                       /*flush=*/false);
      }
    }
  }
  // Written whatever was found, also when the intent lacked its names, so that the same intent is
  // not settled again next time.
  undo_.Append(Record(RecordKind::kEnd, intent.move));
}

// A killed undo: once the file is back, its companion follows and the undo
// is recorded; a companion that cannot follow takes the file forward again,
// as the undo itself does.
void SortingMoves::SettleBack(const OpenIntent& open, std::vector<std::string>& unproven) {
  const JournalRecord& intent = open.intent;
  const auto names = NamesAt(intent, 0);
  const auto companionNames = NamesAt(intent, 3);
  // With the undo already recorded only the end is missing, and the files are left where they are.
  if (names && companionNames && !open.undone) {
    const auto file = platform::SettleKilledMove(
        Killed(open, intent.from, intent.to, intent.before, *names));
    unproven.insert(unproven.end(), file.unproven.begin(), file.unproven.end());
    // In a kBack intent `to` is the place the file first came from, so kTarget means that it is
    // back. If it is not, the undo did not happen and the intent is just closed.
    if (file.where == platform::SettledMove::Where::kTarget) {
      bool together = true;
      const bool hadCompanion = !(intent.after == FileIdentity{});
      const std::string from = CompanionOf(intent.from), to = CompanionOf(intent.to);
      if (hadCompanion) {
        const auto companion =
            platform::SettleKilledMove(Killed(open, from, to, intent.after, *companionNames));
        unproven.insert(unproven.end(), companion.unproven.begin(), companion.unproven.end());
        // A companion found at neither place counts as unable to follow, just like one whose move
        // fails below.
        together = companion.where == platform::SettledMove::Where::kTarget;
        bool refused = false;
        if (companion.where == platform::SettledMove::Where::kSource)
          together = MoveOne(intent.move, from, to, *companionNames, true, PlainMove, refused);
      }
      if (together) {
        // The identities are read at the places the pair has returned to, and the companion's
        // stays default when there was none.
        undo_.Append(Record(RecordKind::kUndo, intent.move, {}, {},
                            IdentityOf(intent.to).value_or(FileIdentity{}),
                            hadCompanion ? IdentityOf(to).value_or(FileIdentity{}) : FileIdentity{}));
      } else {
        bool refused = false;
        // `from` and `to` change places here, which takes the file forward to where the undo found
        // it.
        MoveOne(intent.move, intent.to, intent.from, platform::NewMoveNames(), true, PlainMove,
                refused);
        undo_.Append(Record(RecordKind::kPassedOver, intent.move));
      }
    }
  }
  undo_.Append(Record(RecordKind::kEnd, intent.move));
}
