// The undo journal's reader on any bytes: nothing but what reads back as a
// record may reach the ledger, and nothing may crash.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "util/MoveUndo.h"
#include "util/UndoJournal.h"

namespace {

// The journal is only read from a private folder of the user's own, so the
// input is written into one: sortelka/ in a fresh temporary folder.
const std::string& AsJournal(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/fuzz-journal.XXXXXX";
    fuzz::Expect(::mkdtemp(folder.data()) != nullptr, "mkdtemp");
    folder += "/sortelka";
    fuzz::Expect(::mkdir(folder.c_str(), 0700) == 0, "mkdir");
    return folder + "/moves.journal";
  }();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  fuzz::Expect(fd >= 0, "open");
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    fuzz::Expect(n > 0, "write");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto records = ParseJournal(bytes);
  // Each record is exactly one whole line of the input.
  size_t lines = 0;
  for (const char c : bytes) lines += c == '\n';
  fuzz::Expect(records.size() <= lines, "at most one record per line");
  for (const auto& record : records) {
    const std::string line = FormatRecord(record);
    const bool whole = bytes.starts_with(line) || bytes.find("\n" + line) != std::string_view::npos;
    fuzz::Expect(whole, "a record is a line of the input, byte for byte");
    fuzz::Expect(record.move != 0, "no record of move 0");
  }
  // The ledger offers only moves that a parsed record made.
  MoveLedger ledger;
  for (const auto& record : records) ledger.Apply(record);
  for (const auto& move : ledger.Moves()) {
    bool recorded = false;
    for (const auto& record : records)
      recorded |= record.kind == RecordKind::kMove && record.move == move.id &&
                  record.from == move.file.from && record.to == move.file.to;
    fuzz::Expect(recorded, "every move from a move record");
    fuzz::Expect(!move.companion || move.companion->from == move.file.from + ".seg",
                 "a companion is the file's .seg");
  }
  // The file reader agrees with the bytes.
  std::vector<JournalRecord> read;
  fuzz::Expect(UndoJournal(AsJournal(data, size)).Read(read) && read == records,
               "the file reads as its bytes parse");
  return 0;
}
