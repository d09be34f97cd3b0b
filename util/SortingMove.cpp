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
  if (intent.hidden.size() < first + 3) return std::nullopt;
  return platform::MoveNames{intent.hidden[first], intent.hidden[first + 1],
                             intent.hidden[first + 2]};
}

platform::KilledMove Killed(const OpenIntent& open, const std::string& from,
                            const std::string& to, const FileIdentity& before,
                            const platform::MoveNames& names) {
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
    refused = !journalled;
    return journalled;
  };
  watch.placing = [&](const platform::Inode& file, bool placeholder) {
    return undo_.Append(Record(RecordKind::kPlaced, id, to, placeholder ? kPlaceholder : kCopy,
                               {file.device, file.inode, 0, 0, 0}));
  };
  return move(from, to, names, watch);
}

SortingMoveResult SortingMoves::Move(const std::string& source, const std::string& targetFolder,
                                     const std::string& targetName, const WatchedMove& move) {
  SortingMoveResult result;
  result.source = source;
  result.target = targetName.empty() ? TargetIn(targetFolder, source)
                                     : targetFolder + platform::kSeparator + targetName;
  if (!platform::FolderExists(targetFolder)) return result;
  result.unproven = Settle();

  const std::string& target = result.target;
  const std::string companion = CompanionOf(source);
  const auto before = IdentityOf(source);
  const auto companionBefore =
      platform::FileExists(companion) ? IdentityOf(companion) : std::nullopt;
  const platform::MoveNames names = platform::NewMoveNames();
  const platform::MoveNames companionNames = platform::NewMoveNames();

  UndoJournal& journal = undo_.Journal();
  std::uint64_t id = MoveUndo::NewMoveId();
  bool locked = false;
  for (int tries = 0; before && !locked && tries < 4; ++tries)
    if (!(locked = journal.LockMove(id, false))) id = MoveUndo::NewMoveId();
  if (before && !locked) undo_.NoteJournalFailure();
  JournalRecord intent = Record(RecordKind::kIntent, id, source, target, before.value_or(FileIdentity{}),
                                companionBefore.value_or(FileIdentity{}));
  intent.hidden = {names.part,          names.claimSource,          names.claimTarget,
                   companionNames.part, companionNames.claimSource, companionNames.claimTarget};
  const bool journalled = locked && undo_.Append(intent);
  if (locked && !journalled) journal.UnlockMove(id, false);
  const auto end = [&] {
    if (!journalled) return;
    undo_.Append(Record(RecordKind::kEnd, id), /*flush=*/false);
    journal.UnlockMove(id, false);
  };

  bool refused = false;
  if (!MoveOne(id, source, target, names, journalled, move, refused)) {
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
    if (MoveOne(id, companion, companionTarget, companionNames, journalled, move,
                companionRefused)) {
      if (result.move)
        undo_.Append(Record(RecordKind::kCompanion, id, companion, companionTarget,
                            companionBefore.value_or(FileIdentity{}),
                            IdentityOf(companionTarget).value_or(FileIdentity{})),
                     /*flush=*/false);
    } else {
      result.companionFailed = companion;
    }
  }
  end();
  return result;
}

std::vector<std::string> SortingMoves::Settle() {
  std::vector<std::string> unproven;
  undo_.Refresh();
  if (undo_.Ledger().OpenIntents().empty()) return unproven;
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
      const OpenIntent open = it->second;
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
    const bool hadCompanion = !(intent.after == FileIdentity{});
    if (file.where == platform::SettledMove::Where::kTarget) {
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
  undo_.Append(Record(RecordKind::kEnd, intent.move));
}
