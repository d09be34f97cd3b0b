/*
 * Keeps a text journal of file moves, one checksummed line per record, which several processes may
 * append to. Files are reached through the descriptor of one private folder, and appends and
 * rewrites hold a flock on it. The object remembers the inode and byte count it last read, so
 * ReadNew fetches just the new tail, or everything once the file was replaced. A trim has two
 * halves: PrepareTrim writes the shorter replacement without the lock, then FinishTrim adds what
 * arrived meanwhile and renames it into place under the lock. Byte locks in a second file cover
 * single moves.
 */
#include "util/UndoJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <random>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/PrivateFile.h"

namespace {

constexpr char kField = '\t';
constexpr char kLockName[] = "moves.lock";
// Together these give Lock about 40 tries before an append or rewrite fails.
constexpr auto kLockWait = std::chrono::milliseconds(200);
constexpr auto kLockPoll = std::chrono::milliseconds(5);
// Kind, move, from, to, before, after and checksum; an intent has its hidden names as one more
// field ahead of the checksum.
constexpr size_t kFields = 7;
constexpr size_t kIntentFields = 8;
const char kHex[] = "0123456789abcdef";

// Escaping these bytes keeps tabs and newlines out of a written path, so neither Split nor the
// line search in ParseJournal can cut one in two. Bytes from 0x80 up pass unchanged.
bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == '\\';
}

void AppendEscaped(std::string& out, std::string_view path) {
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (!NeedsEscape(c)) {
      out += ch;
      continue;
    }
    // A tab, byte 9, becomes the four characters \x09: the high half is 0, the low half 9.
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is not what we write
}

// Only the one spelling that AppendEscaped gives is accepted.
std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '\\') {
      if (NeedsEscape(c)) return std::nullopt;
      out += text[i];
      continue;
    }
    // An escape takes four characters from the backslash on; with fewer left, text[i + 3] would
    // lie past the end.
    if (text.size() - i < 4 || text[i + 1] != 'x') return std::nullopt;
    const int high = HexDigit(text[i + 2]), low = HexDigit(text[i + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    const auto byte = static_cast<unsigned char>(high << 4 | low);
    // An escape of a byte that needs none, such as \x41 for "A", is refused, so each path has one
    // valid spelling.
    if (!NeedsEscape(byte)) return std::nullopt;
    out += static_cast<char>(byte);
    i += 3;
  }
  return out;
}

// 64-bit FNV-1a, whose product wraps modulo 2^64. The cast to unsigned char matters: a signed byte
// above 0x7f would be sign-extended and change the upper bits of the sum.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// Leading zeros are kept because ParseHex16 takes exactly 16 digits: 255 gives fourteen zeros and
// "ff".
void AppendHex16(std::string& out, std::uint64_t value) {
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

std::optional<std::uint64_t> ParseHex16(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<unsigned>(digit);
  }
  return value;
}

// All four at zero means an identity with just the five older fields. This decides which spelling
// AppendIdentity writes and which one ParseIdentity accepts.
bool HasLaterTimes(const FileIdentity& id) {
  return id.ctimeSeconds || id.ctimeNanoseconds || id.birthSeconds || id.birthNanoseconds;
}

// The order of the numbers has to match parts[0] to parts[8] in ParseIdentity.
void AppendIdentity(std::string& out, const FileIdentity& id) {
  out += std::to_string(id.device) + ':' + std::to_string(id.inode) + ':' +
         std::to_string(id.size) + ':' + std::to_string(id.mtimeSeconds) + ':' +
         std::to_string(id.mtimeNanoseconds);
  if (!HasLaterTimes(id)) return;  // the older spelling, which reads back the same
  out += ':' + std::to_string(id.ctimeSeconds) + ':' + std::to_string(id.ctimeNanoseconds) + ':' +
         std::to_string(id.birthSeconds) + ':' + std::to_string(id.birthNanoseconds);
}

// A decimal number as std::to_string writes it: no "+", no leading zero.
template <class Number>
bool ParseDecimal(std::string_view text, Number& value) {
  if (text.empty()) return false;
  // Skips the sign for the leading-zero test: "0" and "-5" pass, "00" and "-01" do not.
  const size_t digits = text[0] == '-' ? 1 : 0;
  if (text.size() > digits + 1 && text[digits] == '0') return false;
  if (text == "-0") return false;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first foreign character, so "12x" fails because `end` falls short. A
  // number too large for the type, or a minus sign for an unsigned one, sets `err`.
  return err == std::errc() && end == text.data() + text.size();
}

// Gives one part more than there are separators, empty parts included: "a::b" split at ":" gives
// three, and empty text gives one empty part. The parts are views, so the bytes behind `text` must
// outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    // Without a further separator the count is npos - start, which is at least what is left, so
    // substr takes the rest.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<FileIdentity> ParseIdentity(std::string_view text) {
  const auto parts = Split(text, ':');
  FileIdentity id;
  if ((parts.size() != 5 && parts.size() != 9) || !ParseDecimal(parts[0], id.device) ||
      !ParseDecimal(parts[1], id.inode) || !ParseDecimal(parts[2], id.size) ||
      !ParseDecimal(parts[3], id.mtimeSeconds) || !ParseDecimal(parts[4], id.mtimeNanoseconds) ||
      id.mtimeNanoseconds >= 1000000000u)
    return std::nullopt;
  // Nine numbers whose last four are all zero are refused, since AppendIdentity writes that
  // identity with five; each identity so keeps a single spelling.
  if (parts.size() == 9 &&
      (!ParseDecimal(parts[5], id.ctimeSeconds) || !ParseDecimal(parts[6], id.ctimeNanoseconds) ||
       !ParseDecimal(parts[7], id.birthSeconds) || !ParseDecimal(parts[8], id.birthNanoseconds) ||
       id.ctimeNanoseconds >= 1000000000u || id.birthNanoseconds >= 1000000000u ||
       !HasLaterTimes(id)))
    return std::nullopt;
  return id;
}

std::optional<RecordKind> ParseKind(std::string_view text) {
  if (text.size() != 1) return std::nullopt;
  // A kind added to the enum must be listed here too, or its lines are refused when read back.
  for (const RecordKind kind :
       {RecordKind::kMove, RecordKind::kCompanion, RecordKind::kUndo, RecordKind::kPassedOver,
        RecordKind::kIntent, RecordKind::kBack, RecordKind::kPlaced, RecordKind::kEnd})
    if (text[0] == static_cast<char>(kind)) return kind;
  return std::nullopt;
}

// These kinds need both paths filled, the others need both empty; ParseRecord refuses a line that
// breaks this either way.
bool CarriesPaths(RecordKind kind) {
  return kind == RecordKind::kMove || kind == RecordKind::kCompanion ||
         kind == RecordKind::kIntent || kind == RecordKind::kBack || kind == RecordKind::kPlaced;
}

bool IsIntent(RecordKind kind) {
  return kind == RecordKind::kIntent || kind == RecordKind::kBack;
}

// A hidden name as the mover makes them: a plain name, no separator.
bool GoodHiddenName(std::string_view name) {
  // A space is refused as well, because FormatRecord puts one between hidden names.
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || c == ' ' || NeedsEscape(static_cast<unsigned char>(c))) return false;
  return true;
}

// write may take just a part, so the loop sends the rest. After a failure some bytes may already
// be in the file, which is why Append cuts it back to its old size.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that took nothing sets no errno, so one is chosen here for the caller's Fail to
      // pick up.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// "/a/b" gives "/a", "/b" gives "/" and "b" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::int64_t SizeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

}  // namespace

// A symbolic link is identified itself, not what it leads to. A directory, a missing file or a
// path for which NativePath gives nothing has no identity.
std::optional<FileIdentity> IdentityOf(std::string_view path) {
  const auto native = platform::NativePath(path);
  struct statx st;
  if (!native ||
      ::statx(AT_FDCWD, native->c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
              &st) != 0 ||
      S_ISDIR(st.stx_mode))
    return std::nullopt;
  FileIdentity id{makedev(st.stx_dev_major, st.stx_dev_minor),
                  st.stx_ino,
                  st.stx_size,
                  st.stx_mtime.tv_sec,
                  st.stx_mtime.tv_nsec,
                  st.stx_ctime.tv_sec,
                  st.stx_ctime.tv_nsec,
                  0,
                  0};
  // Without a birth time from the file system both fields stay zero, which SameFile takes as not
  // recorded.
  if (st.stx_mask & STATX_BTIME) {
    id.birthSeconds = st.stx_btime.tv_sec;
    id.birthNanoseconds = st.stx_btime.tv_nsec;
  }
  return id;
}

// The arguments cannot be exchanged: change and birth times count only where `recorded` has them.
// A record in the five-number spelling thus matches on device, inode, size and modification time
// alone, while a recorded birth time that `now` lacks is a mismatch.
bool SameFile(const FileIdentity& now, const FileIdentity& recorded) {
  const auto base = [](const FileIdentity& id) {
    return std::tie(id.device, id.inode, id.size, id.mtimeSeconds, id.mtimeNanoseconds);
  };
  if (base(now) != base(recorded)) return false;
  if ((recorded.ctimeSeconds || recorded.ctimeNanoseconds) &&
      (now.ctimeSeconds != recorded.ctimeSeconds ||
       now.ctimeNanoseconds != recorded.ctimeNanoseconds))
    return false;
  return !(recorded.birthSeconds || recorded.birthNanoseconds) ||
         (now.birthSeconds == recorded.birthSeconds &&
          now.birthNanoseconds == recorded.birthNanoseconds);
}

// lstat does not follow links, so a link that leads nowhere takes its name too.
bool PathTaken(std::string_view path) {
  const auto native = platform::NativePath(path);
  struct stat st;
  // What cannot be looked at counts as taken: an undo must not guess.
  return !native || ::lstat(native->c_str(), &st) == 0 || errno != ENOENT;
}

// Nothing is checked here: a move of 0, an empty path in a kind that carries paths, or an intent
// without hidden names gives a line that ParseRecord refuses.
std::string FormatRecord(const JournalRecord& record) {
  std::string line(1, static_cast<char>(record.kind));
  line += kField;
  AppendHex16(line, record.move);
  line += kField;
  AppendEscaped(line, record.from);
  line += kField;
  AppendEscaped(line, record.to);
  line += kField;
  AppendIdentity(line, record.before);
  line += kField;
  AppendIdentity(line, record.after);
  if (IsIntent(record.kind)) {
    line += kField;
    for (size_t i = 0; i < record.hidden.size(); ++i) {
      if (i) line += ' ';
      line += record.hidden[i];
    }
  }
  const std::uint64_t sum = Fnv1a(line);
  line += kField;
  AppendHex16(line, sum);
  line += '\n';
  return line;
}

std::optional<JournalRecord> ParseRecord(std::string_view line) {
  const auto fields = Split(line, kField);
  if (fields.size() != kFields && fields.size() != kIntentFields) return std::nullopt;
  // All that stands before the tab ahead of the sum: of a 100-byte line with a 16-digit sum, the
  // first 83 bytes are checked.
  const size_t checked = line.size() - fields.back().size() - 1;
  const auto sum = ParseHex16(fields.back());
  if (!sum || *sum != Fnv1a(line.substr(0, checked))) return std::nullopt;
  const auto kind = ParseKind(fields[0]);
  const auto move = ParseHex16(fields[1]);
  auto from = Unescaped(fields[2]);
  auto to = Unescaped(fields[3]);
  const auto before = ParseIdentity(fields[4]);
  const auto after = ParseIdentity(fields[5]);
  if (!kind || !move || *move == 0 || !from || !to || !before || !after) return std::nullopt;
  // For a kind with paths one empty path is enough to refuse. For the others this catches two
  // filled paths, and the next test a single one.
  if (CarriesPaths(*kind) == (from->empty() || to->empty())) return std::nullopt;
  if (!CarriesPaths(*kind) && (!from->empty() || !to->empty())) return std::nullopt;
  if (IsIntent(*kind) != (fields.size() == kIntentFields)) return std::nullopt;
  // For this kind the `to` field holds one of two fixed words and no path.
  if (*kind == RecordKind::kPlaced && *to != "copy" && *to != "placeholder") return std::nullopt;
  JournalRecord record{*kind, *move, std::move(*from), std::move(*to), *before, *after, {}};
  if (IsIntent(*kind)) {
    for (const auto name : Split(fields[6], ' ')) {
      if (!GoodHiddenName(name)) return std::nullopt;
      record.hidden.emplace_back(name);
    }
  }
  return record;
}

// A bad line is dropped and counted without stopping the rest. Bytes after the last newline are
// neither parsed nor counted, and empty lines are passed over silently.
std::vector<JournalRecord> ParseJournal(std::string_view bytes, size_t* skipped) {
  std::vector<JournalRecord> records;
  size_t bad = 0;
  for (size_t start = 0;;) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) break;  // torn, or nothing left
    const std::string_view line = bytes.substr(start, end - start);
    if (auto record = ParseRecord(line))
      records.push_back(std::move(*record));
    else if (!line.empty())
      ++bad;
    start = end + 1;
  }
  if (skipped) *skipped = bad;
  return records;
}

// "/s/sortelka/moves.journal" is split into base_ "/s", folderName_ "sortelka" and name_
// "moves.journal"; OpenFolder takes the first two, calls within the folder the last.
UndoJournal::UndoJournal(std::string nativePath) : path_(std::move(nativePath)) {
  const std::string folder = FolderOf(path_);
  base_ = FolderOf(folder);
  folderName_ = NameOf(folder);
  name_ = NameOf(path_);
}

// Closing the two lock descriptors also releases the move locks still held through them.
UndoJournal::~UndoJournal() {
  CloseFile();
  for (const int fd : {moverLocks_, settlerLocks_})
    if (fd >= 0) ::close(fd);
}

void UndoJournal::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Notes the reason, sets errno and returns false, so a caller can return the call itself. A
// refusal that is no system error has no errno of its own and is reported as EPERM.
bool UndoJournal::Refuse(const platform::PrivateRefusal& refusal) const {
  refusal_ = refusal;
  errno = refusal.kind == platform::PrivateRefusal::kSystem ? refusal.error : EPERM;
  return false;
}

// Takes errno as it stands, so nothing that may change it can come between the failed call and
// this one.
bool UndoJournal::Fail() const {
  return Refuse({platform::PrivateRefusal::kSystem, errno});
}

// The folder is checked once and then held: every file in it is reached
// through its descriptor, so a folder swapped meanwhile is not followed.
bool UndoJournal::OpenFolder(bool create) const {
  if (folder_.IsOpen()) return true;
  platform::PrivateRefusal refusal;
  folder_ = platform::PrivateFolder::Open(base_, folderName_, create, refusal);
  return folder_.IsOpen() || Refuse(refusal);
}

// Looks at the last refusal, which a success does not clear, so ask this only right after a failed
// open or stat.
bool UndoJournal::Missing() const {
  return refusal_.kind == platform::PrivateRefusal::kSystem && refusal_.error == ENOENT;
}

// The one place the journal file itself is opened, for reading or appending.
int UndoJournal::OpenFile(int flags, std::size_t cap) const {
  platform::PrivateRefusal refusal;
  const int fd = folder_.OpenFile(name_, flags, cap, refusal);
  if (fd < 0) Refuse(refusal);
  return fd;
}

// A journal past the bound is put aside whole, for whoever wants to look at
// it, and a new one begun: reading or trimming it would hold the window.
bool UndoJournal::SetAside() {
  // Time and process id keep these names apart, because renameat silently replaces a file that
  // already has the name.
  const std::string aside = name_ + ".too-large." + std::to_string(::time(nullptr)) + "." +
                            std::to_string(::getpid());
  if (::renameat(folder_.Fd(), name_.c_str(), folder_.Fd(), aside.c_str()) != 0) return Fail();
  // EINVAL comes from file systems that cannot sync a folder, and is let pass.
  if (::fsync(folder_.Fd()) != 0 && errno != EINVAL) return Fail();
  CloseFile();
  // The result is true although nothing could be read: the refusal keeps the reason, and
  // TakeSetAside reports the event once.
  refusal_ = {platform::PrivateRefusal::kTooLarge, 0};
  setAside_ = true;
  return true;
}

bool UndoJournal::TakeSetAside() {
  return std::exchange(setAside_, false);
}

// Returns true with no records when the journal does not exist or has just been set aside. The
// known size and inode are cleared first, so after a failure the next ReadNew starts from the
// beginning.
bool UndoJournal::Read(std::vector<JournalRecord>& records) {
  records.clear();
  knownSize_ = 0;
  knownInode_ = 0;
  if (!OpenFolder(false)) return Missing();
  const int fd = OpenFile(O_RDONLY, kMaxBytes);
  if (fd < 0) return refusal_.kind == platform::PrivateRefusal::kTooLarge ? SetAside() : Missing();
  // Line by line as it comes: never the whole file in memory at once.
  std::string pending;
  std::int64_t total = 0;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail();
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    total += n;
    if (total > static_cast<std::int64_t>(kMaxBytes)) {  // grew since it was opened
      ::close(fd);
      records.clear();
      return SetAside();
    }
    pending.append(buf, static_cast<size_t>(n));
    // After "a\nb\nc" the first two lines are parsed and "c" waits in `pending` for the next
    // block.
    const size_t end = pending.rfind('\n');
    if (end == std::string::npos) continue;
    auto lines = ParseJournal(std::string_view(pending).substr(0, end + 1));
    records.insert(records.end(), std::make_move_iterator(lines.begin()),
                   std::make_move_iterator(lines.end()));
    pending.erase(0, end + 1);
  }
  struct stat st;
  knownInode_ = ::fstat(fd, &st) == 0 ? st.st_ino : 0;
  ::close(fd);
  knownSize_ = total;
  return true;
}

bool UndoJournal::StatFile(struct stat& st) const {
  if (!OpenFolder(false)) return false;
  return ::fstatat(folder_.Fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || Fail();
}

// `whole` tells the caller whether `records` replaces all that was read before or is to be added
// to it.
bool UndoJournal::ReadNew(std::vector<JournalRecord>& records, bool& whole) {
  records.clear();
  whole = false;
  struct stat st;
  if (!StatFile(st)) {
    if (!Missing()) return false;
    // If records were known and the journal is gone, the empty list replaces them; if none were
    // known, nothing has changed.
    whole = knownSize_ != 0;
    knownSize_ = 0;
    knownInode_ = 0;
    return true;
  }
  // A different inode means the file was replaced, a smaller size that it was cut; in both cases
  // knownSize_ is no dependable place to read on from. A file past the bound also goes through
  // Read, which sets it aside.
  if (st.st_ino != knownInode_ || st.st_size < knownSize_ ||
      st.st_size > static_cast<std::int64_t>(kMaxBytes)) {
    whole = true;
    return Read(records);
  }
  if (st.st_size == knownSize_) return true;
  const int fd = OpenFile(O_RDONLY, kMaxBytes);
  if (fd < 0) return false;
  std::string bytes(static_cast<size_t>(st.st_size - knownSize_), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got,
                              knownSize_ + static_cast<std::int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // What came before an end of file or an error is still used up to its last newline; knownSize_
    // goes no further, so the rest is read again next time.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // Only whole lines: a line being written is read next time.
  const size_t end = std::string_view(bytes.data(), got).rfind('\n');
  if (end == std::string_view::npos) return true;
  bytes.resize(end + 1);
  // With 100 bytes known and 50 new ones whose last newline is at index 39, the known size becomes
  // 140.
  knownSize_ += static_cast<std::int64_t>(bytes.size());
  records = ParseJournal(bytes);
  return true;
}

// Compares sizes alone, while Replaced compares inodes. A journal that cannot be looked at counts
// as size 0.
bool UndoJournal::ChangedByOthers() const {
  struct stat st;
  const std::int64_t size = StatFile(st) ? st.st_size : 0;
  return size != knownSize_;
}

// The one place the journal's lock is taken: appends and rewrites of all
// programs on this journal are serialised by it. Another program may hold
// it for long (stopped in a terminal, stuck on a hung home folder): past a
// short wait the journal counts as unwritable rather than the window hang.
bool UndoJournal::Lock() {
  // The lock sits on the folder's descriptor, not the journal's, so it stays the same lock when a
  // rewrite puts a new file under the journal's name.
  if (!OpenFolder(true)) return false;
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  while (::flock(folder_.Fd(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return Fail();
    std::this_thread::sleep_for(kLockPoll);
  }
  return true;
}

void UndoJournal::Unlock() {
  // Unlocking must not disturb the errno that Append or Rewrite leaves for its caller.
  const int err = errno;
  ::flock(folder_.Fd(), LOCK_UN);
  errno = err;
}

// Reopens when another program's rewrite has put a new file in its place.
bool UndoJournal::OpenForAppend() {
  struct stat open, named;
  const bool existed = ::fstatat(folder_.Fd(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
  // The descriptor kept from an earlier append may belong to a file that has since lost its name;
  // records written there would be seen by nobody.
  if (fd_ >= 0 && existed && ::fstat(fd_, &open) == 0 && open.st_ino == named.st_ino &&
      open.st_dev == named.st_dev)
    return true;
  CloseFile();
  // Append also reads the last byte, hence O_RDWR. O_APPEND puts each write at the end of the
  // file.
  fd_ = OpenFile(O_RDWR | O_APPEND | O_CREAT, 0);
  if (fd_ < 0) return false;
  // A new journal's name must survive a crash as its records do.
  if (!existed && ::fsync(folder_.Fd()) != 0 && errno != EINVAL) return Fail();
  return true;
}

// The lock is held from the reopening to the last size update, so `size` stays the true end of the
// file throughout. Without `flush` the record may still be lost in a system crash after true was
// returned.
bool UndoJournal::Append(const JournalRecord& record, bool flush) {
  if (!Lock()) return false;
  bool ok = OpenForAppend();
  const std::int64_t size = ok ? SizeOf(fd_) : -1;
  if (ok && size >= 0) {
    std::string bytes;
    char last = '\n';
    if (size > 0 && ::pread(fd_, &last, 1, size - 1) != 1) last = '\n';
    if (last != '\n') bytes += '\n';  // end a torn line, which stays no record
    bytes += FormatRecord(record);
    ok = WriteAll(fd_, bytes) && (!flush || ::fdatasync(fd_) == 0);
    if (!ok) {
      Fail();
      const int err = errno;
      // Cutting back removes a half-written record, and also a complete one whose fdatasync
      // failed, so that false means no record was left.
      if (::ftruncate(fd_, size) != 0) {
        // the torn piece stays; the next append ends it
      }
      errno = err;
    }
    struct stat st;
    // The known size moves on only if it already reached the old end. With 100 known and 160
    // found, it stays at 100, and ReadNew later returns the other program's records as well as
    // this one. A size of 0 covers a new file, whose inode is not known yet.
    if (size == knownSize_ && ok && ::fstat(fd_, &st) == 0 &&
        (st.st_ino == knownInode_ || size == 0)) {
      knownSize_ = size + static_cast<std::int64_t>(bytes.size());
      knownInode_ = st.st_ino;
    }
  } else if (ok) {
    ok = Fail();
  }
  Unlock();
  return ok;
}

// `keep` runs under the lock and holds up appends of other programs meanwhile. It must not call
// Append or Rewrite on this object: their Unlock would release the lock before the replacement is
// written. `kept` is left as it was when locking or reading fails.
bool UndoJournal::Rewrite(const RecordFilter& keep, std::vector<JournalRecord>& kept) {
  if (!Lock()) return false;
  std::vector<JournalRecord> all;
  bool ok = Read(all);
  if (ok) {
    kept = keep(std::move(all));
    ok = WriteReplacement(kept);
  }
  Unlock();
  return ok;
}

bool UndoJournal::WriteReplacement(const std::vector<JournalRecord>& kept) {
  std::string bytes;
  for (const auto& record : kept) bytes += FormatRecord(record);
  platform::PrivateRefusal refusal;
  if (!folder_.WriteAtomically(name_, bytes, refusal)) return Refuse(refusal);
  // The descriptor still belongs to the replaced file; the next append opens the new one.
  CloseFile();
  knownSize_ = static_cast<std::int64_t>(bytes.size());
  struct stat st;
  knownInode_ = StatFile(st) ? st.st_ino : 0;
  return true;
}

namespace {

// The whole file, as an open file description's lock: it ends with the
// process that holds it, and marks a trim's replacement as still in use.
bool LockWhole(int fd) {
  // Zeroed fields matter here: a length of 0 reaches to the end of the file however far it grows,
  // and this kind of lock requires l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The caller sets the size of `bytes` beforehand; an end of file before it is filled counts as
// failure.
bool PreadAll(int fd, std::string& bytes, std::int64_t at) {
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got,
                              at + static_cast<std::int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool PwriteAll(int fd, std::string_view bytes, std::int64_t at) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return true;
}

// Inode numbers are unique only within one device, so both are compared.
bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

}  // namespace

// Leaves -1 in `other`, so each descriptor is closed once. A temporary file this object held
// before is closed but not unlinked, which is the work of DropTrim.
UndoJournal::PreparedTrim& UndoJournal::PreparedTrim::operator=(PreparedTrim&& other) noexcept {
  if (this == &other) return *this;
  Close();
  journalFd_ = std::exchange(other.journalFd_, -1);
  tempFd_ = std::exchange(other.tempFd_, -1);
  temp_ = std::move(other.temp_);
  upTo_ = other.upTo_;
  lastLine_ = std::move(other.lastLine_);
  written_ = other.written_;
  return *this;
}

UndoJournal::PreparedTrim::~PreparedTrim() {
  Close();
}

// Closing tempFd_ also gives up its lock, after which RemoveStaleTrims may remove the file if it
// still has its temporary name.
void UndoJournal::PreparedTrim::Close() {
  for (int* fd : {&journalFd_, &tempFd_})
    if (*fd >= 0) ::close(std::exchange(*fd, -1));
}

// A replacement whose lock can be taken belongs to a trim that was killed.
void UndoJournal::RemoveStaleTrims() const {
  // A descriptor of its own, because closedir closes the one given to fdopendir and folder_ must
  // stay open.
  const int fd = ::openat(folder_.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!dir) {
    if (fd >= 0) ::close(fd);
    return;
  }
  const std::string prefix = TrimPrefix();
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st;
    if (std::string_view(entry->d_name).rfind(prefix, 0) != 0 ||
        ::fstatat(folder_.Fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    // O_NONBLOCK keeps the open from hanging if the name has become a pipe since the check above;
    // the type is checked again on the descriptor itself.
    const int stale = ::openat(folder_.Fd(), entry->d_name,
                               O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (stale >= 0 && ::fstat(stale, &st) == 0 && S_ISREG(st.st_mode) && LockWhole(stale))
      ::unlinkat(folder_.Fd(), entry->d_name, 0);
    if (stale >= 0) ::close(stale);
  }
  ::closedir(dir);
}

// For another thread: the journal's records up to its last whole line,
// which is where the records appended meanwhile will be taken from; the
// descriptor read, or -1. Only what Read has checked and opened is used.
int UndoJournal::ReadWholeLines(std::vector<JournalRecord>& records, std::int64_t& upTo,
                                std::string& lastLine, const std::atomic<bool>& cancel) const {
  records.clear();
  upTo = 0;
  if (!folder_.IsOpen()) return -1;
  platform::PrivateRefusal refusal;
  const int fd = folder_.OpenFile(name_, O_RDONLY, kMaxBytes, refusal);
  if (fd < 0) return -1;
  std::string pending;
  char buf[65536];
  for (;;) {
    // A set `cancel` takes the same way out as a failed read; it is looked at once per block.
    const ssize_t n = cancel ? -1 : ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR && !cancel) continue;
    if (n == 0) return fd;
    // Failed, or grown past the bound (which the next Read sets aside).
    if (n < 0 || upTo + static_cast<std::int64_t>(pending.size() + n) >
                     static_cast<std::int64_t>(kMaxBytes)) {
      ::close(fd);
      return -1;
    }
    pending.append(buf, static_cast<size_t>(n));
    const size_t end = pending.rfind('\n');
    if (end == std::string::npos) continue;
    // Finds where the last whole line begins: in "a\nbc\n" `end` is 4 and the newline before it is
    // at 1, so lastLine becomes "bc\n". An `end` of 0 is handled apart because end - 1 would wrap
    // round.
    const size_t before = end == 0 ? std::string::npos : pending.rfind('\n', end - 1);
    const size_t first = before == std::string::npos ? 0 : before + 1;
    lastLine = pending.substr(first, end + 1 - first);
    auto lines = ParseJournal(std::string_view(pending).substr(0, end + 1));
    records.insert(records.end(), std::make_move_iterator(lines.begin()),
                   std::make_move_iterator(lines.end()));
    upTo += static_cast<std::int64_t>(end + 1);
    pending.erase(0, end + 1);
  }
}

// Leaves the known size and inode alone; they change only when the result is handed to Adopt.
UndoJournal::Snapshot UndoJournal::ReadSnapshot(const std::atomic<bool>& cancel) const {
  Snapshot snapshot;
  std::string last;
  const int fd = ReadWholeLines(snapshot.records, snapshot.upTo, last, cancel);
  struct stat st;
  snapshot.ok = fd >= 0 && ::fstat(fd, &st) == 0;
  if (snapshot.ok) snapshot.inode = st.st_ino;
  if (fd >= 0) ::close(fd);
  return snapshot;
}

// Accepts the snapshot only while the journal is still the same file and no shorter than what was
// read. Records appended since lie past upTo, so the next ReadNew returns them.
bool UndoJournal::Adopt(const Snapshot& snapshot) {
  struct stat st;
  if (!snapshot.ok || !StatFile(st) || st.st_ino != snapshot.inode || st.st_size < snapshot.upTo)
    return false;
  knownInode_ = snapshot.inode;
  knownSize_ = snapshot.upTo;
  return true;
}

bool UndoJournal::Replaced() const {
  struct stat st;
  return StatFile(st) && st.st_ino != knownInode_;
}

// Takes no journal lock, so others go on appending while `keep` runs and the replacement is
// written. upTo_ and lastLine_ mark the place from which SwapIn picks up their records.
UndoJournal::PreparedTrim UndoJournal::PrepareTrim(const RecordFilter& keep,
                                                   const std::atomic<bool>& cancel) const {
  PreparedTrim trim;
  if (!folder_.IsOpen()) return trim;
  RemoveStaleTrims();
  std::vector<JournalRecord> all;
  trim.journalFd_ = ReadWholeLines(all, trim.upTo_, trim.lastLine_, cancel);
  if (trim.journalFd_ < 0) return trim;
  if (trim.upTo_ == 0) return trim;
  const std::vector<JournalRecord> kept = keep(std::move(all));

  std::random_device random;
  // O_EXCL makes a name already in use fail with EEXIST, and another random one is tried; a
  // different error ends the trim at once.
  for (int attempt = 0; attempt < 8 && trim.tempFd_ < 0; ++attempt) {
    trim.temp_ = TrimPrefix();
    AppendHex16(trim.temp_, std::uint64_t{random()} << 32 | random());
    trim.tempFd_ = ::openat(folder_.Fd(), trim.temp_.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (trim.tempFd_ < 0 && errno != EEXIST) return trim;
  }
  if (trim.tempFd_ < 0) return trim;
  // Held through tempFd_ while the trim lasts, so that another program's RemoveStaleTrims leaves
  // the file alone.
  bool ok = LockWhole(trim.tempFd_);
  std::string bytes;
  // Runs one step past the last record to write what is left in `bytes`. Writing at about 1 MiB at
  // a time bounds the buffer and lets `cancel` be noticed between blocks.
  for (size_t i = 0; ok && i <= kept.size(); ++i) {
    if (i < kept.size()) bytes += FormatRecord(kept[i]);
    if (bytes.size() < (1u << 20) && i < kept.size()) continue;
    ok = !cancel && WriteAll(trim.tempFd_, bytes);
    trim.written_ += static_cast<std::int64_t>(bytes.size());
    bytes.clear();
  }
  // The long sync is done here, outside the lock; SwapIn then has only the added tail to sync.
  if (!ok || ::fsync(trim.tempFd_) != 0) DropTrim(trim);
  return trim;
}

// Unlinks the name only while it still leads to the file this trim created.
void UndoJournal::DropTrim(PreparedTrim& trim) const {
  struct stat named, ours;
  if (trim.tempFd_ >= 0 && ::fstat(trim.tempFd_, &ours) == 0 &&
      ::fstatat(folder_.Fd(), trim.temp_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameInode(named, ours))
    ::unlinkat(folder_.Fd(), trim.temp_.c_str(), 0);
  trim.Close();
}

// `carried` is filled only on kDone, with the records appended since PrepareTrim read the journal.
// kBusy returns early and leaves the trim whole for another call; the other results use it up.
UndoJournal::TrimStep UndoJournal::FinishTrim(PreparedTrim& trim,
                                              std::vector<JournalRecord>& carried) {
  carried.clear();
  TrimStep step = TrimStep::kDropped;
  if (trim.Ready() && folder_.IsOpen()) {
    // Never waited for: the trim is simply tried again at the next step.
    int locked;
    while ((locked = ::flock(folder_.Fd(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno == EWOULDBLOCK) return TrimStep::kBusy;
    if (locked != 0) {
      Fail();
      step = TrimStep::kFailed;
    } else {
      step = SwapIn(trim, carried);
      Unlock();
    }
  }
  // After kDone the temporary file is the journal itself, so it is closed and not unlinked.
  if (step == TrimStep::kDone)
    ::close(std::exchange(trim.tempFd_, -1));  // the old journal's goes with `trim`
  else
    DropTrim(trim);
  return step;
}

// Under the lock, so nobody appends meanwhile; short whatever the journal's
// length: a stat, the line that ended what was read, what came after it.
UndoJournal::TrimStep UndoJournal::SwapIn(PreparedTrim& trim, std::vector<JournalRecord>& carried) {
  struct stat named, held, temp, ours;
  // Drops the trim when the journal was replaced or cut since it was read, or when more than
  // kMaxCarried bytes have come after it, whose copying would prolong the lock.
  if (::fstatat(folder_.Fd(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstat(trim.journalFd_, &held) != 0 || !SameInode(named, held) ||
      named.st_size < trim.upTo_ ||
      named.st_size - trim.upTo_ > static_cast<std::int64_t>(kMaxCarried))
    return TrimStep::kDropped;
  // A failed append is cut off again; then others may have appended over it.
  std::string last(trim.lastLine_.size(), '\0');
  // With upTo_ at 500 and a last line of 120 bytes, bytes 380 to 499 must still read the same.
  if (!PreadAll(trim.journalFd_, last, trim.upTo_ - static_cast<std::int64_t>(last.size())) ||
      last != trim.lastLine_)
    return TrimStep::kDropped;
  std::string tail(static_cast<size_t>(named.st_size - trim.upTo_), '\0');
  if (!PreadAll(trim.journalFd_, tail, trim.upTo_)) return TrimStep::kDropped;
  // Without a newline rfind gives npos, and npos + 1 is 0, so the tail becomes empty.
  tail.resize(tail.rfind('\n') + 1);  // a torn line stays no record, as in Rewrite
  // If the temporary name no longer led to the file written by PrepareTrim, the rename would put
  // something else in the journal's place.
  if (::fstat(trim.tempFd_, &ours) != 0 ||
      ::fstatat(folder_.Fd(), trim.temp_.c_str(), &temp, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameInode(temp, ours))
    return TrimStep::kDropped;
  // The tail must be on disk before the rename, or a crash could leave a new journal lacking
  // records the old one held.
  if (!tail.empty() && (!PwriteAll(trim.tempFd_, tail, trim.written_) ||
                        ::fdatasync(trim.tempFd_) != 0)) {
    Fail();
    return TrimStep::kFailed;
  }
  if (::renameat(folder_.Fd(), trim.temp_.c_str(), folder_.Fd(), name_.c_str()) != 0) {
    Fail();
    return TrimStep::kFailed;
  }
  // Durable before anyone appends to the new file under the lock.
  if (::fsync(folder_.Fd()) != 0 && errno != EINVAL) Fail();
  carried = ParseJournal(tail);
  CloseFile();
  knownSize_ = trim.written_ + static_cast<std::int64_t>(tail.size());
  knownInode_ = ours.st_ino;
  return TrimStep::kDone;
}

// The one place the lock file beside the journal is opened.
bool UndoJournal::OpenLockFile(int& fd) {
  if (fd >= 0) return true;
  if (!OpenFolder(true)) return false;
  platform::PrivateRefusal refusal;
  fd = folder_.OpenFile(kLockName, O_RDWR | O_CREAT, 0, refusal);
  return fd >= 0 || Refuse(refusal);
}

namespace {

// A byte of the lock file per move; far past anything written, and the
// same move always the same byte.
struct flock MoveByte(std::uint64_t move, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  // Four neighbouring numbers share a byte: moves 4 to 7 all give byte 1, and so exclude each
  // other as well.
  lock.l_start = static_cast<off_t>(move >> 2);  // 62 bits: within off_t
  lock.l_len = 1;
  return lock;
}

}  // namespace

bool UndoJournal::LockMove(std::uint64_t move, bool settler) {
  // Mover and settler use separate descriptors because these locks belong to the opened file, not
  // the process: two separate opens exclude each other even within one program.
  int& fd = settler ? settlerLocks_ : moverLocks_;
  if (!OpenLockFile(fd)) return false;
  struct flock lock = MoveByte(move, F_WRLCK);
  // Never waits: false comes at once when the byte is held elsewhere, with the reason in errno and
  // refusal_ unchanged. Locking the same move again from the same side succeeds.
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void UndoJournal::UnlockMove(std::uint64_t move, bool settler) {
  const int fd = settler ? settlerLocks_ : moverLocks_;
  if (fd < 0) return;
  // Keeps the caller's errno, as Unlock does.
  const int err = errno;
  struct flock lock = MoveByte(move, F_UNLCK);
  ::fcntl(fd, F_OFD_SETLK, &lock);
  errno = err;
}

// The constructor takes the last folder, "sortelka", as the private one to open, so the path needs
// that level between the base and the file name.
std::string UndoJournalPath() {
  return platform::PrivateBase(platform::PrivatePlace::kState) + "/sortelka/moves.journal";
}
