#include "util/MoveUndo.h"

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/FileSystem.h"

// Drawn afresh from the kernel for every move: ids of moves made by two
// programs at once, or by a forked copy of one, must not meet.
std::uint64_t MoveUndo::NewMoveId() {
  std::random_device device;
  for (;;)
    if (const std::uint64_t id = std::uint64_t{device()} << 32 | device()) return id;
}

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder the file came from still on the device it was on: else a
// mount point stands there with its drive gone, and a file put back would
// hide under the drive once it is back.
bool FolderOnItsDevice(const JournalledFile& file) {
  if (file.before.device == 0) return true;  // not known: the older records
  const auto native = platform::NativePath(FolderOf(file.from));
  struct stat st;
  return native && ::stat(native->c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         static_cast<std::uint64_t>(st.st_dev) == file.before.device;
}

// Why the file cannot go back, if it cannot.
std::optional<UndoResult::Refusal> Unrestorable(const JournalledFile& file) {
  const auto now = IdentityOf(file.to);
  if (!now) return UndoResult::Refusal::kCannotMove;
  if (!SameFile(*now, file.expected)) return UndoResult::Refusal::kChanged;
  if (!FolderOnItsDevice(file)) return UndoResult::Refusal::kFolderGone;
  if (PathTaken(file.from)) return UndoResult::Refusal::kCannotMove;
  return std::nullopt;
}

}  // namespace

std::string CompanionOf(const std::string& path) {
  return path + ".seg";
}

void MoveLedger::Clear() {
  moves_.clear();
  index_.clear();
  intents_.clear();
}

JournalledMove* MoveLedger::Find(std::uint64_t id) {
  const auto it = index_.find(id);
  return it == index_.end() ? nullptr : &moves_[it->second];
}

const JournalledMove* MoveLedger::Newest() const {
  for (auto it = moves_.rbegin(); it != moves_.rend(); ++it)
    if (it->open) return &*it;
  return nullptr;
}

void MoveLedger::Apply(const JournalRecord& record) {
  switch (record.kind) {
    case RecordKind::kIntent:
    case RecordKind::kBack:
      intents_.try_emplace(record.move, OpenIntent{record, {}, false, false, false});
      return;
    case RecordKind::kPlaced:
      if (const auto it = intents_.find(record.move); it != intents_.end())
        it->second.placed.push_back(record);
      return;
    case RecordKind::kEnd:
      intents_.erase(record.move);
      return;
    case RecordKind::kMove:
      if (const auto it = intents_.find(record.move); it != intents_.end())
        it->second.fileMoved = true;
      if (index_.count(record.move)) return;
      index_[record.move] = moves_.size();
      moves_.push_back({record.move, {record.from, record.to, record.before, record.after}, {}});
      return;
    case RecordKind::kCompanion:
      if (const auto it = intents_.find(record.move); it != intents_.end())
        it->second.companionMoved = true;
      AddCompanion(record);
      return;
    case RecordKind::kUndo:
      if (const auto it = intents_.find(record.move); it != intents_.end()) it->second.undone = true;
      CloseUndone(record);
      return;
    case RecordKind::kPassedOver:
      if (JournalledMove* move = Find(record.move)) move->open = false;
      return;
  }
}

void MoveLedger::AddCompanion(const JournalRecord& record) {
  JournalledMove* move = Find(record.move);
  if (!move || !move->open || move->companion) return;
  if (record.from != CompanionOf(move->file.from) || record.to != CompanionOf(move->file.to))
    return;
  move->companion = JournalledFile{record.from, record.to, record.before, record.after};
}

void MoveLedger::CloseUndone(const JournalRecord& record) {
  JournalledMove* move = Find(record.move);
  if (!move || !move->open) return;
  move->open = false;
  const size_t at = index_[record.move];
  FollowRestored(at, move->file, record.before, false);
  if (move->companion) FollowRestored(at, *move->companion, record.after, true);
}

// An undo puts a file back where an earlier move had put it; moved back
// across file systems it is a new inode there, and the earlier move must
// still recognise it.
void MoveLedger::FollowRestored(size_t undone, const JournalledFile& file,
                                const FileIdentity& restored, bool companion) {
  for (size_t i = undone; i-- > 0;) {
    JournalledMove& earlier = moves_[i];
    if (!earlier.open) continue;
    JournalledFile* put =
        companion ? (earlier.companion ? &*earlier.companion : nullptr) : &earlier.file;
    if (!put || put->to != file.from) continue;
    if (put->expected == file.before) put->expected = restored;
    return;
  }
}

namespace {

// The newest `keep` moves, and every move still in flight with its intent
// and what followed it, in the journal's order.
std::vector<JournalRecord> KeepNewest(std::vector<JournalRecord> all, size_t keep) {
  std::vector<std::uint64_t> order;
  std::unordered_set<std::uint64_t> seen;
  for (const auto& r : all)
    if (r.kind == RecordKind::kMove && seen.insert(r.move).second) order.push_back(r.move);
  const std::unordered_set<std::uint64_t> newest(
      order.end() - static_cast<std::ptrdiff_t>(std::min(keep, order.size())), order.end());
  std::unordered_set<std::uint64_t> open;
  for (const auto& r : all) {
    if (r.kind == RecordKind::kIntent || r.kind == RecordKind::kBack) open.insert(r.move);
    if (r.kind == RecordKind::kEnd) open.erase(r.move);
  }
  std::vector<JournalRecord> out;
  for (auto& r : all)
    if (newest.count(r.move) || open.count(r.move)) out.push_back(std::move(r));
  return out;
}

// Frees `garbage` on a thread of its own, as freeing a ledger or a journal
// at the bound takes some milliseconds; here when no thread can be had.
template <class T>
std::future<void> FreeElsewhere(T garbage) {
  auto held = std::make_unique<T>(std::move(garbage));
  try {
    return std::async(std::launch::async, [held = std::move(held)]() mutable { held.reset(); });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

// What the trim's thread hands back: the replacement on disk and the ledger
// of its records, both built there.
struct MoveUndo::TrimWork {
  struct Result {
    UndoJournal::PreparedTrim file;
    MoveLedger ledger;
  };
  std::atomic<bool> cancel{false};
  std::future<Result> running;
  std::optional<Result> ready;
};

// A journal replaced by another program, read there, with its ledger.
struct MoveUndo::ReloadWork {
  struct Result {
    UndoJournal::Snapshot snapshot;
    MoveLedger ledger;
  };
  std::atomic<bool> cancel{false};
  std::future<Result> running;
};

MoveUndo::MoveUndo(std::string journalPath, size_t keepMoves)
    : journal_(std::move(journalPath)), keepMoves_(keepMoves) {}

MoveUndo::~MoveUndo() {
  DropReload();
  if (!trim_) return;
  trim_->cancel = true;
  if (!trim_->ready) trim_->ready = trim_->running.get();
  journal_.DropTrim(trim_->ready->file);
}

void MoveUndo::Load() {
  DropReload();
  ledger_.Clear();
  std::vector<JournalRecord> records;
  const bool read = journal_.Read(records);
  // A refused journal (or one set aside) is told once, as a failed write is.
  if (!read || journal_.TakeSetAside()) NoteJournalFailure();
  if (!read) return;
  for (const auto& record : records) ledger_.Apply(record);
}

void MoveUndo::Poll() {
  if (reload_ || !journal_.Replaced() || !journal_.OpenForTrim()) return;
  auto work = std::make_unique<ReloadWork>();
  try {
    work->running = std::async(std::launch::async, [this, work = work.get()] {
      ReloadWork::Result result{journal_.ReadSnapshot(work->cancel), {}};
      for (const auto& record : result.snapshot.records) result.ledger.Apply(record);
      result.snapshot.records.clear();
      return result;
    });
  } catch (const std::system_error&) {
    return;  // read here at the next step, as without a poll
  }
  reload_ = std::move(work);
}

bool MoveUndo::ReloadReady() const {
  return reload_ &&
         reload_->running.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Waits for the reload only when a step comes before it is done.
void MoveUndo::TakeReload() {
  if (!reload_) return;
  ReloadWork::Result result = reload_->running.get();
  reload_.reset();
  if (!journal_.Adopt(result.snapshot)) return;
  std::swap(ledger_, result.ledger);
  tidy_ = FreeElsewhere(std::move(result.ledger));
}

void MoveUndo::DropReload() {
  if (!reload_) return;
  reload_->cancel = true;
  reload_->running.get();
  reload_.reset();
}

void MoveUndo::Refresh() {
  TakeReload();  // then what came after it, as after any read
  std::vector<JournalRecord> records;
  bool whole = false;
  if (!journal_.ReadNew(records, whole)) return;
  if (journal_.TakeSetAside()) NoteJournalFailure();
  if (whole) ledger_.Clear();
  for (const auto& record : records) ledger_.Apply(record);
}

bool MoveUndo::Write(const JournalRecord& record) {
  return Append(record);
}

bool MoveUndo::Append(const JournalRecord& record, bool flush) {
  Refresh();  // what others wrote comes first, as it does in the file
  if (!journal_.Append(record, flush)) {
    NoteJournalFailure();
    return false;
  }
  ledger_.Apply(record);
  if (record.kind == RecordKind::kEnd) TrimWhenLong();
  return true;
}

bool MoveUndo::TakeJournalFailure() {
  if (!journalFailed_ || failureTaken_) return false;
  failureTaken_ = true;
  return true;
}

std::uint64_t MoveUndo::RecordMove(const std::string& from, const std::string& to,
                                   const std::optional<FileIdentity>& before) {
  const auto after = IdentityOf(to);
  if (!after) return 0;  // gone already: nothing that an undo could recognise
  const JournalRecord record{
      RecordKind::kMove, NewMoveId(), from, to, before.value_or(FileIdentity{}), *after, {}};
  if (!Write(record)) return 0;
  TrimWhenLong();
  return record.move;
}

void MoveUndo::RecordCompanion(std::uint64_t move, const std::string& from, const std::string& to,
                               const std::optional<FileIdentity>& before) {
  if (move == 0) return;
  const auto after = IdentityOf(to);
  JournalRecord record{
      RecordKind::kCompanion,        move, from, to, before.value_or(FileIdentity{}),
      after.value_or(FileIdentity{}), {}};
  if (after && Write(record)) return;
  record = {RecordKind::kPassedOver, move, {}, {}, {}, {}, {}};
  if (!Write(record)) ledger_.Apply(record);  // closed in this run all the same
}

UndoResult MoveUndo::PassOver(std::uint64_t move, const JournalledFile& file,
                              UndoResult::Refusal why) {
  const JournalRecord record{RecordKind::kPassedOver, move, {}, {}, {}, {}, {}};
  if (!Write(record)) ledger_.Apply(record);
  const std::string failedPath = why == UndoResult::Refusal::kFolderGone ? FolderOf(file.from)
                                                                         : file.to;
  return {UndoResult::Outcome::kRefused, record.move, {}, failedPath, why};
}

UndoResult MoveUndo::UndoNewest(const FileMoveCall& moveFile) {
  Refresh();
  const JournalledMove* newest = ledger_.Newest();
  if (!newest) return {};
  // Copied: the moves below append, and a journal that another program
  // replaced meanwhile is read afresh into a new ledger.
  const std::uint64_t id = newest->id;
  const JournalledFile file = newest->file;
  const std::optional<JournalledFile> companion = newest->companion;
  if (const auto why = Unrestorable(file)) return PassOver(id, file, *why);
  if (const auto why = companion ? Unrestorable(*companion) : std::nullopt)
    return PassOver(id, *companion, *why);
  if (!moveFile(file.to, file.from))
    return PassOver(id, file, UndoResult::Refusal::kCannotMove);
  if (companion && !moveFile(companion->to, companion->from)) {
    moveFile(file.from, file.to);  // forward again: the pair stays together
    return PassOver(id, *companion, UndoResult::Refusal::kCannotMove);
  }
  const auto restored = IdentityOf(file.from);
  const auto companionRestored = companion ? IdentityOf(companion->from) : std::nullopt;
  const JournalRecord record{RecordKind::kUndo,
                             id,
                             {},
                             {},
                             restored.value_or(FileIdentity{}),
                             companionRestored.value_or(FileIdentity{}),
                             {}};
  // Unrecorded, the undo still holds: the file left `to`.
  if (!Write(record)) ledger_.Apply(record);
  return {UndoResult::Outcome::kUndone, record.move, file.from, {}};
}

// Trimmed with a margin, so that the rewrite is rare; off this thread, as
// reading and writing a journal near its bound takes longer than the
// window may stall.
void MoveUndo::TrimWhenLong() {
  if (trim_) {
    PollTrim();
    return;
  }
  if (ledger_.Moves().size() <= keepMoves_ + keepMoves_ / 5 || !journal_.OpenForTrim()) return;
  auto work = std::make_unique<TrimWork>();
  const size_t keep = keepMoves_;
  try {
    work->running = std::async(std::launch::async, [this, keep, work = work.get()] {
      TrimWork::Result result;
      result.file = journal_.PrepareTrim(
          [&](std::vector<JournalRecord> all) {
            auto kept = KeepNewest(std::move(all), keep);
            for (const auto& record : kept) result.ledger.Apply(record);
            return kept;
          },
          work->cancel);
      return result;
    });
  } catch (const std::system_error&) {
    return;  // no thread to be had now: at a later move
  }
  trim_ = std::move(work);
}

bool MoveUndo::TrimReady() const {
  return trim_ && (trim_->ready || trim_->running.wait_for(std::chrono::seconds(0)) ==
                                       std::future_status::ready);
}

bool MoveUndo::PollTrim() {
  return FinishTrim(false);
}

bool MoveUndo::AwaitTrim() {
  return FinishTrim(true);
}

bool MoveUndo::FinishTrim(bool wait) {
  if (!trim_) return false;
  if (!trim_->ready) {
    if (!wait && trim_->running.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return false;
    trim_->ready = trim_->running.get();
  }
  std::vector<JournalRecord> carried;
  auto step = journal_.FinishTrim(trim_->ready->file, carried);
  for (int tries = 0; wait && step == UndoJournal::TrimStep::kBusy && tries < 40; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    step = journal_.FinishTrim(trim_->ready->file, carried);
  }
  if (step == UndoJournal::TrimStep::kBusy) return false;  // at the next step again
  const bool done = step == UndoJournal::TrimStep::kDone;
  if (done) {
    // Exactly what a read of the new file gives: its kept records, then
    // the ones carried over.
    std::swap(ledger_, trim_->ready->ledger);
    for (const auto& record : carried) ledger_.Apply(record);
  }
  tidy_ = FreeElsewhere(std::move(trim_));  // the old ledger, the old journal's blocks
  return done;
}
