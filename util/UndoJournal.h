#pragma once
// The journal of sorting moves, which lets a move be undone also after a
// restart: one append-only file of one-line records, each flushed to disk
// before the program goes on. Paths inside are the exact bytes handed to the
// move (cp1251); the journal's own path is the kernel's bytes.
//
// A record is one line of seven tab-separated fields:
//   kind  move-id  from  to  identity  identity  checksum
// kind: M the file moved, C its companion moved, U the move was undone,
// P the move was passed over (an undo refused). move-id: 16 hex digits.
// A sorting move is written ahead: I (its intent) comes before the disk is
// touched and carries an eighth field before the checksum, the hidden names
// the move may make, separated by spaces (the file's part, source claim and
// target claim, then the companion's); its identities are the file's and
// the companion's before the move (all 0 without a companion). B is the
// intent of an undo of move-id, alike: from and to are the way back. N tells an
// inode about to take the name `from`: `to` is "copy" or "placeholder". E
// ends the intent. M, C, U and P read as they always did.
// A path byte below 0x20, 0x7f and "\" are written "\xhh", every other byte
// as it is. An identity is device:inode:size:seconds:nanoseconds (of the
// modification time), followed where known by the change time's and the
// birth time's seconds:nanoseconds (nine numbers then, not all four last 0). The checksum is the FNV-1a hash of the line up to its
// last tab, 16 hex digits. A line that does not read back exactly so is not
// a record.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PrivateFile.h"

struct stat;

/// What a file is, so that an undo never moves another file that took its
/// name: the same device, inode, size and modification time, and the same
/// change and birth times, which `cp -p` or `rsync -t` onto a freed inode
/// cannot set. Those two are 0 where unknown (no birth time from the file
/// system; records of older journals).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeSeconds = 0;
  std::uint32_t mtimeNanoseconds = 0;
  std::int64_t ctimeSeconds = 0;
  std::uint32_t ctimeNanoseconds = 0;
  std::int64_t birthSeconds = 0;
  std::uint32_t birthNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of what a cp1251 path names (a final link itself, not its
/// target); nothing when the path names nothing, a folder, or holds a NUL.
std::optional<FileIdentity> IdentityOf(std::string_view path);

/// True when `now` is the file that `recorded` describes; a time the record
/// lacks is not compared.
bool SameFile(const FileIdentity& now, const FileIdentity& recorded);

/// True when anything at all, a dangling link too, holds the path.
bool PathTaken(std::string_view path);

enum class RecordKind : char {
  kMove = 'M',
  kCompanion = 'C',
  kUndo = 'U',
  kPassedOver = 'P',
  kIntent = 'I',
  kBack = 'B',
  kPlaced = 'N',
  kEnd = 'E',
};

struct JournalRecord {
  RecordKind kind = RecordKind::kMove;
  std::uint64_t move = 0;  // never 0 in a record that reads back
  // M and C: where the file was and where it went; empty in U and P.
  std::string from, to;
  // M and C: the file before and after its move. U: the file and its
  // companion back at their places (the companion's all 0 when it had none).
  FileIdentity before, after;
  // I and B: the hidden names of the move.
  std::vector<std::string> hidden;
  bool operator==(const JournalRecord&) const = default;
};

/// The record's line, its "\n" included.
std::string FormatRecord(const JournalRecord& record);

/// The record of one line (without its "\n"); nothing unless the line is
/// exactly what FormatRecord makes of some record.
std::optional<JournalRecord> ParseRecord(std::string_view line);

/// The records of a journal's bytes, in order. A last line without its "\n"
/// was torn by an interrupted write and is ignored; a line that is no record
/// is skipped (counted in `skipped` when given).
std::vector<JournalRecord> ParseJournal(std::string_view bytes, size_t* skipped = nullptr);

/// The journal file. Its folder is made (mode 0700) by the first append, and
/// the file itself with mode 0600: it names every file the user sorted.
/// Folder, journal and lock file are the user's private files: a link, a
/// FIFO or device, another user's file or one that others may write is
/// refused (Refusal says why), since a planted record would steer an undo.
/// Appends and rewrites of several programs at once are serialised by a
/// lock on the folder, waited for briefly only.
class UndoJournal {
 public:
  explicit UndoJournal(std::string nativePath);
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;
  ~UndoJournal();

  const std::string& Path() const { return path_; }

  /// A journal larger than this is set aside, not read.
  static constexpr std::size_t kMaxBytes = 16u << 20;

  /// Reads every record; a missing journal has none. False with errno when
  /// it exists and cannot be read. One over kMaxBytes is renamed aside
  /// (TakeSetAside then true once) and a new one begun.
  bool Read(std::vector<JournalRecord>& records);
  bool TakeSetAside();

  /// Why the last call that failed failed, or why the journal was set aside.
  const platform::PrivateRefusal& Refusal() const { return refusal_; }

  /// Appends records and, unless `flush` is false, flushes them to disk
  /// (fdatasync) before returning. A torn line left by an earlier failed
  /// write is ended first, so it cannot spoil them. False with errno on
  /// failure.
  bool Append(const JournalRecord& record, bool flush = true);

  /// The records appended since this object last read or wrote, by anyone;
  /// all records when the file was replaced since (`whole` then true).
  bool ReadNew(std::vector<JournalRecord>& records, bool& whole);

  /// The lock of one move in flight: held by its mover, taken by whoever
  /// settles it once the mover is gone. A byte of the lock file beside the
  /// journal per move, as an open file description's lock, which the kernel
  /// drops with the process. `settler` takes it through a second
  /// description, so that it also meets this process's own movers.
  bool LockMove(std::uint64_t move, bool settler);
  void UnlockMove(std::uint64_t move, bool settler);

  /// Keeps only the records that `keep` chooses in one step under the lock
  /// (the window trims in two, below), replacing the journal at once (a flushed temporary file renamed over it), so that a crash leaves
  /// either the old or the new journal whole. Reads the journal afresh
  /// under the lock, so records that another program appended are judged
  /// too; `kept` receives what was kept. False with errno on failure.
  using RecordFilter = std::function<std::vector<JournalRecord>(std::vector<JournalRecord>)>;
  bool Rewrite(const RecordFilter& keep, std::vector<JournalRecord>& kept);

  /// A trim in two steps, so that the window never waits for the long part.
  /// PrepareTrim, on any thread, reads the journal as it stands, without
  /// the lock, and writes what `keep` chooses of it to a flushed temporary
  /// file beside it; it changes nothing the other calls of this object use,
  /// and stops early once `cancel` is set. FinishTrim, on this object's own
  /// thread, takes the lock without waiting, carries the records appended
  /// meanwhile (by anyone) over to the new file in their order, and renames
  /// it over the journal; `carried` receives them. A journal replaced or set
  /// aside meanwhile, or no longer what was read, cannot be carried over: the
  /// trim is dropped, to be tried again later. The folder must have been
  /// opened (OpenForTrim) before PrepareTrim runs.
  class PreparedTrim {
   public:
    PreparedTrim() = default;
    PreparedTrim(PreparedTrim&& other) noexcept { *this = std::move(other); }
    PreparedTrim& operator=(PreparedTrim&& other) noexcept;
    ~PreparedTrim();
    bool Ready() const { return tempFd_ >= 0; }

   private:
    friend class UndoJournal;
    void Close();
    int journalFd_ = -1;  // the journal that was read, held so its inode stays its own
    int tempFd_ = -1;     // the replacement, locked while it is ours
    std::string temp_;
    std::int64_t upTo_ = 0;     // the bytes read: whole lines
    std::string lastLine_;      // the last of them, found again before the swap
    std::int64_t written_ = 0;  // the replacement's bytes
  };
  enum class TrimStep { kDone, kBusy, kDropped, kFailed };
  bool OpenForTrim() { return OpenFolder(false); }
  PreparedTrim PrepareTrim(const RecordFilter& keep, const std::atomic<bool>& cancel) const;
  /// kBusy: the lock is held elsewhere, `trim` stays ready for another try.
  /// Otherwise `trim` is spent; done, it still holds the old journal, whose
  /// blocks the kernel frees when `trim` is destroyed.
  TrimStep FinishTrim(PreparedTrim& trim, std::vector<JournalRecord>& carried);
  /// A read of the whole journal on another thread, as PrepareTrim's (the
  /// folder opened before): its records up to the last whole line, and
  /// which file that was and how far it went.
  struct Snapshot {
    bool ok = false;
    std::vector<JournalRecord> records;
    std::uint64_t inode = 0;
    std::int64_t upTo = 0;
  };
  Snapshot ReadSnapshot(const std::atomic<bool>& cancel) const;
  /// Counts a snapshot as read, so that ReadNew goes on after it; false
  /// when the journal is no longer the snapshot's file.
  bool Adopt(const Snapshot& snapshot);
  /// True when the journal is another file than the one last read or
  /// written: another program trimmed it or set it aside.
  bool Replaced() const;

  /// Removes the replacement of a trim that will not be finished.
  void DropTrim(PreparedTrim& trim) const;
  /// More than this appended while a trim was prepared, and the trim is
  /// dropped: carrying it over would hold the window.
  static constexpr std::size_t kMaxCarried = 1u << 20;

  /// True when the file's size is not what this object last read or wrote:
  /// another program has written to it since.
  bool ChangedByOthers() const;

 private:
  bool WriteReplacement(const std::vector<JournalRecord>& kept);
  TrimStep SwapIn(PreparedTrim& trim, std::vector<JournalRecord>& carried);
  void RemoveStaleTrims() const;
  int ReadWholeLines(std::vector<JournalRecord>& records, std::int64_t& upTo,
                     std::string& lastLine, const std::atomic<bool>& cancel) const;
  std::string TrimPrefix() const { return "." + name_ + ".trim."; }
  bool Lock();
  void Unlock();
  bool OpenFolder(bool create) const;
  int OpenFile(int flags, std::size_t cap) const;
  bool StatFile(struct stat& st) const;
  bool OpenForAppend();
  bool OpenLockFile(int& fd);
  bool SetAside();
  void CloseFile();
  bool Refuse(const platform::PrivateRefusal& refusal) const;  // false, errno set
  bool Fail() const;                                           // the same from errno
  bool Missing() const;  // the last refusal: no folder or file there

  std::string path_;
  std::string base_, folderName_, name_;
  mutable platform::PrivateFolder folder_;
  mutable platform::PrivateRefusal refusal_;
  bool setAside_ = false;
  int fd_ = -1;
  int moverLocks_ = -1, settlerLocks_ = -1;
  mutable std::int64_t knownSize_ = 0;
  mutable std::uint64_t knownInode_ = 0;
};

/// Where the journal lives: $XDG_STATE_HOME/sortelka/moves.journal, by
/// default ~/.local/state/sortelka/moves.journal (kernel bytes).
std::string UndoJournalPath();
