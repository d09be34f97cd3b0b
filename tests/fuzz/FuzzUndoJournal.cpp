// The undo journal's reader on any bytes: nothing but what reads back as a
// record may reach the ledger, and nothing may crash.

#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "util/MoveUndo.h"
#include "util/UndoJournal.h"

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
  fuzz::Expect(UndoJournal(fuzz::AsFile(data, size)).Read(read) && read == records,
               "the file reads as its bytes parse");
  return 0;
}
