/*
 * Checks the journal that records file moves for a later undo, from the spelling of one record up
 * to a file shared by several programs. The format tests turn records into lines with FormatRecord
 * and back with ParseRecord, and give bad lines a right checksum to see the other rules at work.
 * The file tests append, read, rewrite and trim in temporary folders; a trim goes through
 * OpenForTrim, PrepareTrim and FinishTrim in that order. The guard tests set up journals that must
 * be refused or set aside, and read the reason from Refusal.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"
#include "util/UndoJournal.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Builds a move whose numbers sit at edges: 999999999 is the largest nanosecond value that reads
// back, and the second identity holds a negative number. The exact-spelling test searches its line
// for the default id, 2049: and 999999999, so these values cannot change alone.
JournalRecord Move(std::string from, std::string to, std::uint64_t id = 0x0123456789abcdefu) {
  return {RecordKind::kMove,
          id,
          std::move(from),
          std::move(to),
          FileIdentity{2049, 77, 5, 981173106, 999999999},
          FileIdentity{64, 78, 5, -3, 0}, {}};
}

// Holds NUL, tab, newline and backslash as well as bytes above 0x7F. The counter is an int because
// a char could not reach 256 and the loop would not end.
std::string EveryByte() {
  std::string s;
  for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

// Gives 0 when stat fails, so a missing file fails the mode checks instead of passing with stale
// bits. The mask keeps the setuid, setgid and sticky bits, which an exact comparison then catches.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(UndoJournalFormat, EveryByteOfANameSurvives) {
  const std::string names[] = {"/s/a.avi", "/s/line\nbreak",    "/s/tab\there",   "/s/back\\slash",
                               "/s/\\x41", "/s/" + EveryByte(), "/s/\xc0\xff\x98"};
  for (const auto& name : names) {
    const JournalRecord record = Move(name, "/d/" + name.substr(3));
    const std::string line = FormatRecord(record);
    // A newline inside a name must be escaped, because the journal is split into records at
    // newlines. ParseRecord takes the line without its final newline, hence the cut by one below.
    ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line per record";
    EXPECT_EQ(ParseRecord(std::string_view(line).substr(0, line.size() - 1)), record) << name;
  }
  // An undo record carries no paths and just one identity; the empty fields must come back empty.
  const JournalRecord undo{RecordKind::kUndo, 1, {}, {}, {1, 2, 3, 4, 5}, {}, {}};
  const std::string line = FormatRecord(undo);
  EXPECT_EQ(ParseRecord(std::string_view(line).substr(0, line.size() - 1)), undo);
}

// The records of a move written ahead: its intent with the hidden names, a
// placed inode, its end; a line of the old kinds with an eighth field, or
// an intent without one, is no record.
TEST(UndoJournalFormat, WriteAheadRecordsReadBackAndOnlyThey) {
  JournalRecord intent = Move("/s/a b", "/d/a b");
  intent.kind = RecordKind::kIntent;
  intent.hidden = {".sortelka-p0123", ".sortelka-s0123", ".sortelka-t0123"};
  JournalRecord back = intent;
  back.kind = RecordKind::kBack;
  // A placed record names what was placed by a word in the field that holds the target path in a
  // move.
  const JournalRecord placed{RecordKind::kPlaced, 7, "/d/a b", "placeholder", {3, 4, 0, 0, 0}, {}, {}};
  const JournalRecord end{RecordKind::kEnd, 7, {}, {}, {}, {}, {}};
  for (const auto& record : {intent, back, placed, end}) {
    const std::string line = FormatRecord(record);
    EXPECT_EQ(ParseRecord(std::string_view(line).substr(0, line.size() - 1)), record) << line;
  }
  // The kind letter swapped and the checksum made right again.
  const auto asKind = [](std::string line, char kind) {
    line[0] = kind;
    const size_t sum = line.rfind('\t');
    // The journal's checksum worked out independently: 64-bit FNV-1a over the bytes before the
    // last tab, xor first and then multiply. The cast to unsigned char matters, since a negative
    // char would be sign-extended and spoil the upper bits.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (size_t i = 0; i < sum; ++i) {
      hash ^= static_cast<unsigned char>(line[i]);
      hash *= 0x100000001b3u;
    }
    // Sixteen hex digits and the closing NUL. Leading zeros are written, so the field has a fixed
    // width.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return line.substr(0, sum + 1) + hex;
  };
  const std::string intentLine = FormatRecord(intent);
  const std::string moveLine = FormatRecord(Move("/s/a", "/d/a"));
  // Intent and back share one layout, so this swap must still parse. It also proves the recomputed
  // checksum right, which leaves the number of fields as the reason for the two refusals below.
  ASSERT_TRUE(ParseRecord(asKind(intentLine.substr(0, intentLine.size() - 1), 'B')));
  EXPECT_FALSE(ParseRecord(asKind(intentLine.substr(0, intentLine.size() - 1), 'M')));
  EXPECT_FALSE(ParseRecord(asKind(moveLine.substr(0, moveLine.size() - 1), 'I')));
  // FormatRecord writes the hidden name as given; the reader is the one to refuse it. A hidden
  // name is a bare file name, and a slash would let it point into another folder.
  intent.hidden = {"a/b"};
  const std::string slash = FormatRecord(intent);
  EXPECT_FALSE(ParseRecord(std::string_view(slash).substr(0, slash.size() - 1)));
  // Only known words are read back as the kind of thing placed, even when layout and checksum are
  // right.
  JournalRecord odd = placed;
  odd.to = "other";
  const std::string word = FormatRecord(odd);
  EXPECT_FALSE(ParseRecord(std::string_view(word).substr(0, word.size() - 1)));
}

TEST(UndoJournalFormat, OnlyTheExactSpellingOfARecordReadsBack) {
  // The tab in both paths gives the line an \x09 escape, which several cases below then misspell.
  const std::string good = FormatRecord(Move("/s/a\tb", "/d/a\tb"));
  const std::string_view line(good.data(), good.size() - 1);
  ASSERT_TRUE(ParseRecord(line));
  // Each case is the good line with one thing changed and its checksum made
  // right again, so that the change itself must be what is refused.
  auto resum = [](std::string body) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : body) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return body + "\t" + hex;
  };
  const std::string body(line.substr(0, line.rfind('\t')));
  // Changes the first match only, so 2049: is altered in the source identity and \x09 in the
  // source path. The searched text must occur in the body: otherwise find returns npos and replace
  // throws.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string b = body;
    b.replace(b.find(from), from.size(), to);
    return resum(b);
  };
  ASSERT_TRUE(ParseRecord(resum(body))) << "the test's own checksum";
  // The first two cases keep the old checksum, since there it is the checksum that must refuse the
  // line. The rest are resummed or empty. Escapes and numbers have a single accepted spelling:
  // \x2f for a slash is refused though it decodes well, and 18446744073709551616 is one more than
  // 64 bits can hold.
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"checksum off by one bit", std::string(line.substr(0, line.size() - 1)) + "e"},
      {"a byte of the path changed", std::string(line).replace(line.find("/s"), 2, "/t")},
      {"upper-case escape", replaced("\\x09", "\\X09")},
      {"upper-case hex digits", replaced("\\x09", "\\x0A")},
      {"needless escape", replaced("/s/", "\\x2fs/")},
      {"short escape", replaced("\\x09", "\\x9")},
      {"raw tab in a path", resum("M\t0123456789abcdef\t/s/a\tb\t/d/ab\t1:1:1:1:1\t1:1:1:1:1")},
      {"unknown kind", replaced("M\t", "Q\t")},
      {"move id 0", replaced("0123456789abcdef", "0000000000000000")},
      {"move id too short", replaced("0123456789abcdef", "123456789abcdef")},
      {"move with no source", replaced("/s/a\\x09b", "")},
      {"leading zero", replaced("2049:", "02049:")},
      {"plus sign", replaced("2049:", "+2049:")},
      {"nanoseconds beyond a second", replaced("999999999", "1000000000")},
      {"identity with four parts", replaced("2049:77:", "2049:")},
      {"number too large", replaced("2049:", "18446744073709551616:")},
      {"undo with a path", replaced("M\t", "U\t")},
      {"an eighth field", resum(body + "\textra")},
      {"empty", ""},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseRecord(c.line)) << c.what;
}

TEST(UndoJournalFormat, TornLastLineIsIgnoredAndBadLinesSkipped) {
  const std::string a = FormatRecord(Move("/s/a", "/d/a", 1));
  const std::string b = FormatRecord(Move("/s/b", "/d/b", 2));
  const std::string c = FormatRecord(Move("/s/c", "/d/c", 3));
  size_t skipped = 0;
  // Two lines are skipped, garbage and the 20 bytes of b that end in a newline. The last line, c,
  // is complete but for its newline; it is neither read nor counted, because without the newline
  // it may still be half written.
  const auto records = ParseJournal(
      a + "garbage\n\n" + b.substr(0, 20) + "\n" + b + c.substr(0, c.size() - 1), &skipped);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].move, 1u);
  EXPECT_EQ(records[1].move, 2u);
  EXPECT_EQ(skipped, 2u);  // the empty line is no bad record
}

TEST(UndoJournalFile, AppendMakesPrivateFoldersAndReadsBack) {
  TempFolder root;
  const std::string path = root / "state/deep/sortelka/moves.journal";
  // With no mask in the way, the modes checked below come from the journal's own calls and not
  // from the environment. The mask belongs to the whole process, so it is put back right after the
  // appends.
  const mode_t mask = ::umask(0);
  UndoJournal journal(path);
  const JournalRecord first = Move("/s/a\nb", "/d/a\nb", 1), second = Move("/s/c", "/d/c", 2);
  EXPECT_TRUE(journal.Append(first));
  EXPECT_TRUE(journal.Append(second));
  ::umask(mask);
  EXPECT_EQ(ModeOf(root / "state/deep/sortelka"), 0700u);
  EXPECT_EQ(ModeOf(root / "state"), 0700u);
  EXPECT_EQ(ModeOf(path), 0600u);
  std::vector<JournalRecord> records;
  ASSERT_TRUE(UndoJournal(path).Read(records));
  EXPECT_EQ(records, (std::vector{first, second}));
  // Its own appends do not count as a change; one made through another UndoJournal object does,
  // even within the same process.
  EXPECT_FALSE(journal.ChangedByOthers());
  UndoJournal other(path);
  EXPECT_TRUE(other.Append(Move("/s/e", "/d/e", 3)));
  EXPECT_TRUE(journal.ChangedByOthers());
}

TEST(UndoJournalFile, ARecordAfterATornOneStaysWhole) {
  TempFolder root;
  const std::string path = root / "moves.journal";
  const std::string torn = FormatRecord(Move("/s/a", "/d/a", 1));
  // Half a record without a newline, as a writer leaves it when it is killed in the middle of a
  // write.
  ASSERT_TRUE(WriteFile(path, torn.substr(0, torn.size() / 2)));
  UndoJournal journal(path);
  // The append must first end the torn line. Written straight after it, the new record would join
  // the half one and both would be lost.
  ASSERT_TRUE(journal.Append(Move("/s/b", "/d/b", 2)));
  std::vector<JournalRecord> records;
  ASSERT_TRUE(journal.Read(records));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].move, 2u);
}

TEST(UndoJournalFile, RewriteReplacesTheJournalAtOnce) {
  TempFolder root;
  const std::string path = root / "moves.journal";
  UndoJournal journal(path);
  for (std::uint64_t id = 1; id <= 5; ++id) ASSERT_TRUE(journal.Append(Move("/s", "/d", id)));
  UndoJournal other(path);
  ASSERT_TRUE(other.Append(Move("/s", "/d", 6)));  // judged too: read afresh
  std::vector<JournalRecord> kept;
  // The filter gets the six records now in the file, not just the five that this object wrote, and
  // returns those to keep: 4, 5 and 6.
  ASSERT_TRUE(journal.Rewrite(
      [](std::vector<JournalRecord> all) {
        all.erase(all.begin(), all.begin() + 3);
        return all;
      },
      kept));
  // If the journal still wrote through its old descriptor, record 7 would land in the replaced
  // file and be missing from the ids below.
  ASSERT_TRUE(journal.Append(Move("/s", "/d", 7)));  // into the new file
  std::vector<JournalRecord> records;
  ASSERT_TRUE(UndoJournal(path).Read(records));
  std::vector<std::uint64_t> ids;
  for (const auto& r : records) ids.push_back(r.move);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{4, 5, 6, 7}));
  EXPECT_EQ(ModeOf(path), 0600u);
  // Counts the entries of the folder; the journal alone makes 1.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), 1)
      << "no temporary file left";
}

// A trim prepared off the window's thread and swapped in later: what others
// did to the journal meanwhile is carried over in its order, or, where it
// cannot be, the trim is dropped and the journal left as they made it.
TEST(UndoJournalFile, ATrimCarriesOverWhatCameMeanwhileOrIsDropped) {
  using Step = UndoJournal::TrimStep;
  // Needs at least three records, as erasing past the end is undefined. Each case starts with ids
  // 1 to 5, so 4 and 5 remain.
  const UndoJournal::RecordFilter dropFirstThree = [](std::vector<JournalRecord> all) {
    all.erase(all.begin(), all.begin() + 3);
    return all;
  };
  // Writes past UndoJournal on purpose: without its lock and without its mending of a torn last
  // line. It returns nothing because the ASSERT macros need a void function.
  const auto appendRaw = [](const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  };
  const struct {
    const char* name;
    // Runs between PrepareTrim and FinishTrim, in the gap where others can still change the
    // journal.
    std::function<void(const std::string& path)> meanwhile;
    Step step;
    // Left empty where the ids are not compared, as for the journal with too much appended.
    std::vector<std::uint64_t> ids;  // the journal's records afterwards
  } cases[] = {
      {"nothing", [](const std::string&) {}, Step::kDone, {4, 5}},
      {"appended by another program",
       [](const std::string& path) {
         UndoJournal other(path);
         ASSERT_TRUE(other.Append(Move("/s", "/d", 6)));
         ASSERT_TRUE(other.Append(Move("/s", "/d", 1)));  // of a trimmed move: kept all the same
       },
       Step::kDone,
       {4, 5, 6, 1}},
      {"a torn line, then a record",
       [&](const std::string& path) {
         // The 20 bytes have no newline. The append ends that line before it writes 7, so the cut
         // record 8 is lost and 7 is carried over after 4 and 5.
         const std::string torn = FormatRecord(Move("/s", "/d", 8));
         appendRaw(path, torn.substr(0, 20));
         ASSERT_TRUE(UndoJournal(path).Append(Move("/s", "/d", 7)));
       },
       Step::kDone,
       {4, 5, 7}},
      {"a torn line left by a killed writer",
       [&](const std::string& path) {
         const std::string torn = FormatRecord(Move("/s", "/d", 8));
         appendRaw(path, torn.substr(0, 20));
       },
       Step::kDone,
       {4, 5}},
      {"trimmed by another program",
       [&](const std::string& path) {
         // The rewrite puts another file in place, holding record 5 alone. The prepared trim came
         // from the old file, and swapping it in would bring back record 4.
         UndoJournal other(path);
         std::vector<JournalRecord> kept;
         ASSERT_TRUE(other.Rewrite(
             [](std::vector<JournalRecord> all) {
               return std::vector<JournalRecord>(all.end() - 1, all.end());
             },
             kept));
       },
       Step::kDropped,
       {5}},
      {"set aside, a new one begun",
       [&](const std::string& path) {
         // The journal object still has the renamed file open, while the path now leads to a new
         // one. Finishing the trim would overwrite record 9.
         std::filesystem::rename(path, path + ".aside");
         ASSERT_TRUE(UndoJournal(path).Append(Move("/s", "/d", 9)));
       },
       Step::kDropped,
       {9}},
      {"cut back and written past where it was read",
       [&](const std::string& path) {
         // Cutting 10 bytes damages record 5, and the write then makes the file longer than it
         // was. Its size alone looks like a plain append, so the change must be noticed in another
         // way.
         const auto size = std::filesystem::file_size(path);
         std::filesystem::resize_file(path, size - 10);
         appendRaw(path, "\n" + FormatRecord(Move("/s", "/d", 10)));
       },
       Step::kDropped,
       {1, 2, 3, 4, 10}},
      {"too much appended",
       [&](const std::string& path) {
         std::string bytes;
         // Stops with the first record that takes the bytes over kMaxCarried, so the amount is
         // just beyond what a trim will carry.
         for (std::uint64_t id = 100; bytes.size() <= UndoJournal::kMaxCarried; ++id)
           bytes += FormatRecord(Move("/s", "/d", id));
         appendRaw(path, bytes);
       },
       Step::kDropped,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    const std::string path = root / "moves.journal";
    UndoJournal journal(path);
    for (std::uint64_t id = 1; id <= 5; ++id) ASSERT_TRUE(journal.Append(Move("/s", "/d", id)));
    // The order is fixed: open, prepare, then finish. The records that a case adds come after the
    // prepare, so the filter has not seen them.
    ASSERT_TRUE(journal.OpenForTrim());
    // Stays false throughout, so the preparation runs to its end.
    std::atomic<bool> cancel{false};
    auto trim = journal.PrepareTrim(dropFirstThree, cancel);
    ASSERT_TRUE(trim.Ready());
    c.meanwhile(path);
    std::vector<JournalRecord> carried;
    EXPECT_EQ(journal.FinishTrim(trim, carried), c.step);
    std::vector<JournalRecord> records;
    ASSERT_TRUE(UndoJournal(path).Read(records));
    std::vector<std::uint64_t> ids;
    for (const auto& r : records) ids.push_back(r.move);
    if (!c.ids.empty()) {
      EXPECT_EQ(ids, c.ids);
    }
    if (c.step == Step::kDone) {
      // The first two records are the 4 and 5 that the filter kept, so the rest must be just what
      // FinishTrim reported as carried, in the same order. With nothing added, both are empty.
      EXPECT_EQ(std::vector<JournalRecord>(records.begin() + 2, records.end()), carried);
      EXPECT_EQ(ModeOf(path), 0600u);
      // It appends to the new file, and counts it as read.
      EXPECT_FALSE(journal.ChangedByOthers());
      ASSERT_TRUE(journal.Append(Move("/s", "/d", 11)));
      std::vector<JournalRecord> fresh;
      // Starts as true so that ReadNew has to set it. False means that what it returned is an
      // addition and not the whole journal again; the addition is empty, because record 11 is the
      // object's own.
      bool whole = true;
      ASSERT_TRUE(journal.ReadNew(fresh, whole));
      EXPECT_FALSE(whole);
      EXPECT_TRUE(fresh.empty());
    }
    // The trim object is still alive here, so FinishTrim itself must have removed the replacement,
    // whether it was done or dropped.
    for (const auto& e : std::filesystem::directory_iterator(root.path()))
      EXPECT_EQ(e.path().filename().string().find(".trim."), std::string::npos)
          << "left behind: " << e.path();
  }
}

// The lock held elsewhere: the swap does not wait, and goes through later.
TEST(UndoJournalFile, ATrimWaitsForNoLock) {
  TempFolder root;
  const std::string path = root / "moves.journal";
  UndoJournal journal(path);
  for (std::uint64_t id = 1; id <= 5; ++id) ASSERT_TRUE(journal.Append(Move("/s", "/d", id)));
  ASSERT_TRUE(journal.OpenForTrim());
  std::atomic<bool> cancel{false};
  auto trim = journal.PrepareTrim(
      [](std::vector<JournalRecord> all) {
        return std::vector<JournalRecord>(all.end() - 2, all.end());
      },
      cancel);
  // The journal's lock is a flock on its folder. This separate open conflicts with it even inside
  // one process, because flock belongs to the open file and not to the process.
  const int held = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::vector<JournalRecord> carried;
  // Busy is no end: the prepared trim stays ready, and the same object is finished below once
  // closing the descriptor has let go of the lock.
  EXPECT_EQ(journal.FinishTrim(trim, carried), UndoJournal::TrimStep::kBusy);
  EXPECT_TRUE(trim.Ready());
  ::close(held);
  EXPECT_EQ(journal.FinishTrim(trim, carried), UndoJournal::TrimStep::kDone);
  std::vector<JournalRecord> records;
  ASSERT_TRUE(UndoJournal(path).Read(records));
  EXPECT_EQ(records.size(), 2u);
}

// A replacement left by a trim that was killed is removed by the next one;
// one that a live trim is writing is not.
TEST(UndoJournalFile, AKilledTrimsReplacementIsRemovedByTheNext) {
  TempFolder root;
  const std::string path = root / "moves.journal";
  UndoJournal journal(path);
  for (std::uint64_t id = 1; id <= 3; ++id) ASSERT_TRUE(journal.Append(Move("/s", "/d", id)));
  // Follows the naming of real replacements: a dot, the journal's name, .trim. and 16 hex digits.
  ASSERT_TRUE(WriteFile(root / ".moves.journal.trim.0123456789abcdef", "left by a kill"));
  const auto keepAll = [](std::vector<JournalRecord> all) { return all; };
  std::atomic<bool> cancel{false};
  ASSERT_TRUE(journal.OpenForTrim());
  auto live = journal.PrepareTrim(keepAll, cancel);
  UndoJournal other(path);
  ASSERT_TRUE(other.OpenForTrim());
  // This preparation clears the leftover but must spare the replacement of the live trim, which is
  // finished only afterwards and still has to succeed.
  auto next = other.PrepareTrim(keepAll, cancel);
  ASSERT_TRUE(live.Ready() && next.Ready());
  EXPECT_FALSE(std::filesystem::exists(root / ".moves.journal.trim.0123456789abcdef"));
  std::vector<JournalRecord> carried;
  EXPECT_EQ(journal.FinishTrim(live, carried), UndoJournal::TrimStep::kDone);
  // The first trim has put a new file at the path, so the second was prepared from one that is no
  // longer the journal.
  EXPECT_EQ(other.FinishTrim(next, carried), UndoJournal::TrimStep::kDropped);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), 1);
}

TEST(UndoJournalFile, UnwritableJournalFailsWithoutHarm) {
  TempFolder root;
  std::filesystem::create_directories(root / "locked");
  ::chmod((root / "locked").c_str(), 0755);
  // Root is not stopped by mode bits, so the body runs as an ordinary user, who may enter the 0755
  // folder but not create anything in it. A journal that does not exist still reads well, as one
  // without records.
  const std::string out = RunUnprivileged([&] {
    UndoJournal journal(root / "locked/sortelka/moves.journal");
    std::vector<JournalRecord> records;
    return std::string(journal.Append(Move("/s", "/d")) ? "appended" : "refused") +
           (journal.Read(records) && records.empty() ? " empty" : " ?");
  });
  EXPECT_EQ(out, "refused empty");
}

TEST(UndoJournalFile, LivesInTheStateFolder) {
  const char* oldState = std::getenv("XDG_STATE_HOME");
  // Copied, because a later setenv may change the memory that getenv points to. Afterwards
  // oldState serves only to tell an unset variable from an empty one.
  const std::string savedState = oldState ? oldState : "";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  // An absolute XDG_STATE_HOME is taken as it stands; a relative, empty or unset one gives way to
  // .local/state under HOME.
  const struct {
    const char* state;  // nullptr: unset
    const char* home;
    const char* expected;
  } cases[] = {
      {"/st", "/h", "/st/sortelka/moves.journal"},
      {"/st\xc0\xff", "/h", "/st\xc0\xff/sortelka/moves.journal"},  // bytes as they are
      {"relative", "/h", "/h/.local/state/sortelka/moves.journal"},
      {"", "/h", "/h/.local/state/sortelka/moves.journal"},
      {nullptr, "/h\xe9", "/h\xe9/.local/state/sortelka/moves.journal"},
  };
  for (const auto& c : cases) {
    if (c.state)
      ::setenv("XDG_STATE_HOME", c.state, 1);
    else
      ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(UndoJournalPath(), c.expected);
  }
  if (oldState)
    ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
  else
    ::unsetenv("XDG_STATE_HOME");
  ::setenv("HOME", savedHome.c_str(), 1);
}

// A journal that anyone but its user could have written is never read nor
// written: a planted record would steer an undo. Each case is set up by
// root and met by a second user whose state folder holds it.
TEST(UndoJournalGuard, NobodyElsesJournalIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's files";
  // The files are given to this id, which must be the user that RunUnprivileged runs as; otherwise
  // the owner checks would hide the other reasons for a refusal.
  const uid_t nobody = 65534;
  // A well-formed record, so a journal accepted by mistake would show up as one record read.
  const std::string planted = FormatRecord(Move("/home/u/a", "/evil/a", 1));
  enum Plant { kOpenFolder, kForeignFolder, kLinkedFolder, kLinkedJournal, kForeignJournal,
               kFifo, kDevice, kZeroLink };
  const struct {
    Plant plant;
    platform::PrivateRefusal::Kind kind;
  } cases[] = {
      {kOpenFolder, platform::PrivateRefusal::kWritableByOthers},
      {kForeignFolder, platform::PrivateRefusal::kOtherOwner},
      {kLinkedFolder, platform::PrivateRefusal::kLink},
      {kLinkedJournal, platform::PrivateRefusal::kLink},
      {kForeignJournal, platform::PrivateRefusal::kOtherOwner},
      {kFifo, platform::PrivateRefusal::kNotRegular},
      {kDevice, platform::PrivateRefusal::kNotRegular},
      {kZeroLink, platform::PrivateRefusal::kLink},
  };
  for (const auto& c : cases) {
    TempFolder root;
    const std::string state = root / "state", folder = state + "/sortelka",
                      journal = folder + "/moves.journal";
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    ASSERT_EQ(::chown(state.c_str(), nobody, nobody), 0);
    std::filesystem::create_directories(root / "elsewhere");
    ASSERT_TRUE(WriteFile(root / "elsewhere/moves.journal", planted));
    // The folder behind the link and its journal get the right owner, which leaves the link as the
    // only reason to refuse.
    if (c.plant == kLinkedFolder) {
      ASSERT_EQ(::chown((root / "elsewhere").c_str(), nobody, nobody), 0);
      ASSERT_EQ(::chown((root / "elsewhere/moves.journal").c_str(), nobody, nobody), 0);
      ASSERT_EQ(::symlink((root / "elsewhere").c_str(), folder.c_str()), 0);
    } else {
      ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
      if (c.plant != kForeignFolder) {
        ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
      }
      // Set with chmod because the mode given to mkdir is reduced by the umask, which could remove
      // the write bits that this case is about.
      if (c.plant == kOpenFolder) {
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
      }
    }
    switch (c.plant) {
      case kOpenFolder:
      case kForeignFolder:
        ASSERT_TRUE(WriteFile(journal, planted));
        // The journal itself belongs to the user, so only the folder can be at fault.
        ASSERT_EQ(::chown(journal.c_str(), nobody, nobody), 0);
        break;
      case kLinkedJournal:
        ASSERT_EQ(::symlink((root / "elsewhere/moves.journal").c_str(), journal.c_str()), 0);
        break;
      case kForeignJournal:
        // Stays root's but readable by all, so that the refusal comes from the owner check and not
        // from a failed open.
        ASSERT_TRUE(WriteFile(journal, planted));
        ::chmod(journal.c_str(), 0644);
        break;
      case kFifo:
        // A plain open for reading would block here until a writer came, and a read of the zero
        // device would never end, so these cases also show that the kind is checked without
        // hanging.
        ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
        ASSERT_EQ(::chown(journal.c_str(), nobody, nobody), 0);
        break;
      case kDevice:
        ASSERT_EQ(::mknod(journal.c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);  // a zero device
        ASSERT_EQ(::chown(journal.c_str(), nobody, nobody), 0);
        break;
      case kZeroLink:
        ASSERT_EQ(::symlink("/dev/zero", journal.c_str()), 0);
        break;
      case kLinkedFolder:
        break;
    }
    // The body reports through one string of digits: read result, number of records, refusal kind,
    // append result, refusal kind. Reader and writer are separate objects, so the second kind
    // cannot be left over from the first.
    const std::string out = RunUnprivileged([&] {
      UndoJournal reader(journal);
      std::vector<JournalRecord> records;
      const bool read = reader.Read(records);
      const auto readKind = reader.Refusal().kind;
      UndoJournal writer(journal);
      const bool appended = writer.Append(Move("/s", "/d", 2));
      return std::to_string(read) + std::to_string(records.size()) + std::to_string(readKind) +
             std::to_string(appended) + std::to_string(writer.Refusal().kind);
    });
    EXPECT_EQ(out, "00" + std::to_string(c.kind) + "0" + std::to_string(c.kind))
        << "case " << c.plant;
  }
}

// A lock that another program holds and does not let go of (stopped in a
// terminal) is waited for a moment only; the journal then counts as not
// writable. The test's own time bound catches a wait for good.
TEST(UndoJournalGuard, AHeldLockIsNotWaitedForForever) {
  TempFolder root;
  const std::string journal = root / "sortelka/moves.journal";
  UndoJournal first(journal);
  // Creates the folder that is opened next. The append must also have let go of its lock by the
  // time it returns, or the flock below would block.
  ASSERT_TRUE(first.Append(Move("/s", "/d", 1)));
  const int held = ::open((root / "sortelka").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // its own open file: it meets our lock
  UndoJournal blocked(journal);
  EXPECT_FALSE(blocked.Append(Move("/s", "/d", 2)));
  EXPECT_EQ(blocked.Refusal().kind, platform::PrivateRefusal::kSystem);
  // The refusal passes on the error of a lock attempt that does not block, which tells a held lock
  // from other system errors.
  EXPECT_EQ(blocked.Refusal().error, EWOULDBLOCK);
  ::close(held);
  // The same object succeeds once the lock is free, so an earlier refusal does not stick.
  EXPECT_TRUE(blocked.Append(Move("/s", "/d", 3)));
}

// A journal past the bound is set aside whole under another name and a new
// one begun; one at the bound reads as ever.
TEST(UndoJournalGuard, AJournalPastTheBoundIsSetAside) {
  TempFolder root;
  const std::string journal = root / "sortelka/moves.journal";
  std::filesystem::create_directories(root / "sortelka");
  ::chmod((root / "sortelka").c_str(), 0700);
  const std::string line = FormatRecord(Move("/s/a", "/d/a", 7));
  std::string bytes;
  while (bytes.size() + line.size() <= UndoJournal::kMaxBytes) bytes += line;
  // Pads with empty lines, which are no records: the size reaches the bound while the count stays
  // at kMaxBytes / line.size().
  bytes.append(UndoJournal::kMaxBytes - bytes.size(), '\n');  // exactly at the bound
  ASSERT_TRUE(WriteFile(journal, bytes));
  ::chmod(journal.c_str(), 0600);
  {
    UndoJournal atBound(journal);
    std::vector<JournalRecord> records;
    ASSERT_TRUE(atBound.Read(records));
    EXPECT_EQ(records.size(), UndoJournal::kMaxBytes / line.size());
    EXPECT_FALSE(atBound.TakeSetAside());
  }
  // One record more than the bound allows.
  ASSERT_TRUE(WriteFile(journal, bytes + line));
  UndoJournal past(journal);
  std::vector<JournalRecord> records;
  // Setting aside is not a failed read: the result is true with no records, and the reason is
  // found in Refusal.
  ASSERT_TRUE(past.Read(records));
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(past.TakeSetAside());
  // The notice is handed out once; asking clears it.
  EXPECT_FALSE(past.TakeSetAside());
  EXPECT_EQ(past.Refusal().kind, platform::PrivateRefusal::kTooLarge);
  EXPECT_FALSE(std::filesystem::exists(journal));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root / "sortelka"))
    names.push_back(entry.path().filename());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("moves.journal.too-large.")) << names[0];
  // The full size shows that the old journal was renamed as it was, with nothing cut off.
  EXPECT_EQ(std::filesystem::file_size(root / ("sortelka/" + names[0])), bytes.size() + line.size());
  EXPECT_TRUE(past.Append(Move("/s", "/d", 8)));  // a new one begun
  ASSERT_TRUE(UndoJournal(journal).Read(records));
  EXPECT_EQ(records.size(), 1u);
}

// The lock file beside the journal is held to the same rules: a link there
// (to a file of someone else's choosing) is not opened.
TEST(UndoJournalGuard, ALinkedLockFileIsRefused) {
  TempFolder root;
  std::filesystem::create_directories(root / "sortelka");
  ::chmod((root / "sortelka").c_str(), 0700);
  // An ordinary file in a folder of the right owner, so nothing but the link can cause the
  // refusal.
  ASSERT_TRUE(WriteFile(root / "target", ""));
  ASSERT_EQ(::symlink((root / "target").c_str(), (root / "sortelka/moves.lock").c_str()), 0);
  UndoJournal journal(root / "sortelka/moves.journal");
  // Refused with either value of the second argument, since the lock file has to be opened first
  // in both cases.
  EXPECT_FALSE(journal.LockMove(5, false));
  EXPECT_EQ(journal.Refusal().kind, platform::PrivateRefusal::kLink);
  EXPECT_FALSE(journal.LockMove(5, true));
}
