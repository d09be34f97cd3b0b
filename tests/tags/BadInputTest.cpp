// What every reader does with paths that are not files and with files that
// are cut short, huge or hostile: no crash, no hang, no open descriptor left
// behind, small allocations whatever the file announces.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

#include "TagTestSupport.h"
#include "tags/ID3v1.h"
#include "tags/ID3v2.h"
#include "tags/OggVorbis.h"

using namespace tagtest;

namespace {

// 65536 bytes. A reader that reserved what a file announces, such as 0xFFFFFFFF bytes, would go
// past this at once.
constexpr size_t kAllocationLimit = 64 * 1024;

struct Outcome {
  bool v1, v2, ogg;
  int oggError;  // errno of the raised std::system_error, 0 when none
};

// Runs three fresh readers over one path. The outcome starts zeroed, so when the Ogg reader
// raises, ogg stays false and oggError holds the errno. The ID3 readers are not guarded: an
// exception from them fails the test.
Outcome LoadAll(const std::string& path) {
  Outcome o{};
  TID3v1 v1;
  TID3v2 v2;
  TOggVorbis ogg;
  o.v1 = v1.Load(path);
  o.v2 = v2.Load(path);
  try {
    o.ogg = ogg.Load(path);
  } catch (const std::system_error& e) {
    o.oggError = e.code().value();
  }
  return o;
}

// The name selects the branch in MakePath and labels the case. Only the Ogg error differs between
// cases; all three readers must refuse each path.
struct PathCase {
  const char* name;
  int oggError;
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.name;
}

class NotAFile : public testing::TestWithParam<PathCase> {
 protected:
  // Returns an empty text when the setup fails or the name is unknown, which the test's first
  // assertion catches. The tagged real.mp3 is written for each case, so that NulInPath and
  // Vanished start from a file that would load.
  std::string MakePath(const Scratch& s) {
    const std::string name = GetParam().name, p = s.Dir() + "/x.mp3";
    const std::string file = s.Write("real.mp3", Tag(3, Frame("TIT2", std::string("\0T", 2))));
    if (name == "Missing") return p;
    if (name == "Folder") return s.Dir();
    // Opening a fifo for reading normally waits for a writer, so a reader that did not guard
    // against it would hang here.
    if (name == "Fifo") return ::mkfifo(p.c_str(), 0600) == 0 ? p : "";
    // A device that delivers zeros without end; reading until end of file would not finish.
    if (name == "CharacterDevice") return "/dev/zero";
    if (name == "LinkToFolder" || name == "DanglingLink")
      return ::symlink(name == "DanglingLink" ? "/nonexistent" : "/tmp", p.c_str()) == 0 ? p : "";
    // The path is "real.mp3", a zero byte, then "x". A C call would stop at the zero and open the
    // valid file, so the reader has to look at the whole string.
    if (name == "NulInPath") return file + std::string(1, '\0') + "x";
    if (name == "Vanished") return ::unlink(file.c_str()) == 0 ? file : "";
    return "";
  }
};

TEST_P(NotAFile, RefusedWithoutBlocking) {
  Scratch scratch;
  const std::string path = MakePath(scratch);
  ASSERT_FALSE(path.empty());
  // Taken after the setup and compared after the loads, so a descriptor left open on a refusal
  // path shows as a higher count.
  const int descriptors = OpenDescriptors();
  const Outcome o = LoadAll(path);
  EXPECT_FALSE(o.v1);
  EXPECT_FALSE(o.v2);
  EXPECT_FALSE(o.ogg);
  EXPECT_EQ(o.oggError, GetParam().oggError);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

// Links are judged by their target: one to a folder gives EISDIR like the folder itself, one to
// nothing gives ENOENT. EINVAL covers both the non-regular files and the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Paths, NotAFile,
    testing::Values(PathCase{"Missing", ENOENT}, PathCase{"Folder", EISDIR},
                    PathCase{"Fifo", EINVAL}, PathCase{"CharacterDevice", EINVAL},
                    PathCase{"LinkToFolder", EISDIR}, PathCase{"DanglingLink", ENOENT},
                    PathCase{"NulInPath", EINVAL}, PathCase{"Vanished", ENOENT}));

// Root reads any file, so a child process that runs as nobody tries a file
// without read permission.
TEST(BadInput, UnreadableFile) {
  Scratch scratch;
  const std::string path =
      scratch.Write("locked.mp3", Tag(3, Frame("TIT2", std::string("\0T", 2))));
  // Lets the other user pass through the folder, so that the file's own mode is what refuses the
  // read.
  ASSERT_EQ(::chmod(scratch.Dir().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // The child reports through its exit status: 0 for the expected refusal, 1 for any other
  // outcome, 2 when it could not change user, which skips the test. It leaves with _exit, so
  // destructors and exit handlers inherited from the parent do not run twice.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(2);
    const Outcome o = LoadAll(path);
    ::_exit(!o.v1 && !o.v2 && !o.ogg && o.oggError == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot switch to the unprivileged user 65534";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a reader read a file it may not read, or the Ogg reader "
                                       "did not raise EACCES";
}

TEST(BadInput, LinkToFileIsRead) {
  Scratch scratch;
  const std::string file = scratch.Write("real.mp3", Tag(3, Frame("TIT2", std::string("\0T", 2))));
  const std::string link = scratch.Dir() + "/link.mp3";
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  TID3v2 tag;
  EXPECT_TRUE(tag.Load(link));
  EXPECT_EQ(tag.Title, "T");
}

// A 4 GB sparse file: a tag that announces its largest size, then nothing
// but zeros, and an ID3v1 tag at the very end.
TEST(BadInput, FourGigabyteSparseFile) {
  Scratch scratch;
  const std::string path = scratch.Dir() + "/big.mp3";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // Shifting an off_t gives 4294967296; the same shift on an int would overflow.
  const off_t size = off_t{4} << 30;
  // The four size bytes carry 7 bits each, so 7F 7F 7F 7F means 0x0FFFFFFF, or 268435455 bytes.
  // The zero byte is added as a string of length 1 because a plain literal would end there.
  const std::string head = "ID3\x03" + std::string(1, '\0') + "\x80" + "\x7F\x7F\x7F\x7F" +
                           Frame("TIT2", std::string("\0Big", 4));
  // 3 + 4 + 121 = 128 bytes, written at size - 128 so that they end exactly with the file.
  const std::string tail = "TAG" + std::string("Tail", 4) + std::string(121, '\0');
  const bool written = ::ftruncate(fd, size) == 0 &&
                       ::pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size()) &&
                       ::pwrite(fd, tail.data(), tail.size(), size - 128) == 128;
  ::close(fd);
  if (!written) GTEST_SKIP() << "no room for a sparse 4 GB file here";

  ResetAllocationPeak();
  TID3v1 v1;
  TID3v2 v2;
  TOggVorbis ogg;
  EXPECT_TRUE(v1.Load(path));
  EXPECT_TRUE(v2.Load(path));
  EXPECT_FALSE(ogg.Load(path));
  EXPECT_LT(AllocationPeak(), kAllocationLimit);
  EXPECT_EQ(v1.Title, "Tail");
  EXPECT_EQ(v2.Title, "Big");
  // The announced size plus the 10-byte tag header: 268435465.
  EXPECT_EQ(v2.TagSize, 0x0FFFFFFF + 10);
}

// mutagen's truncation test: every fixture cut after every byte (the first
// 4 KB byte by byte, then in steps).
TEST(BadInput, EveryFixtureCutEverywhere) {
  Scratch scratch;
  const int descriptors = OpenDescriptors();
  size_t loads = 0;
  for (const std::string& fixture : AllFixtures()) {
    SCOPED_TRACE(fixture);
    const std::string bytes = ReadAll(fixture);
    const std::string path = scratch.Write("cut", bytes);
    // The test compares before it decrements, so n runs from the full size down to 0. Going
    // downwards lets one file be cut shorter each time without writing it again.
    for (size_t n = bytes.size() + 1; n-- > 0;) {
      // Above 4096 only multiples of 1009 are tried, the lowest being 5045.
      if (n > 4096 && n % 1009 != 0) continue;
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(n)), 0);
      ResetAllocationPeak();
      const Outcome o = LoadAll(path);
      ASSERT_LT(AllocationPeak(), kAllocationLimit) << n;
      // The results depend on length alone: 128 bytes for ID3v1 and 10 for an ID3v2 header,
      // whether or not a tag is there.
      ASSERT_EQ(o.v1, n >= 128) << n;
      ASSERT_EQ(o.v2, n >= 10) << n;
      ASSERT_EQ(o.oggError, 0) << n;
      ++loads;
    }
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  // Keeps the test from passing without work, for example when the fixture list is empty.
  EXPECT_GT(loads, 10000u);
}

// Sizes that point far past the data, and a page chain of tiny pages.
TEST(BadInput, AnnouncedSizesAllocateNothing) {
  Scratch scratch;
  const std::string huge = "\xFF\xFF\xFF\xFF";
  // The ID3 entries each give one frame an impossible size. The first Ogg entry does so for the
  // vendor text, the second for the comment count and the first comment's length. The last holds a
  // real comment of 100000 bytes, which would break the limit if it were kept whole.
  const std::string files[] = {
      Tag(3, "TIT2" + huge + std::string(2, '\0')),
      Tag(4, "TIT2" + huge + std::string(2, '\0')),
      Tag(3, "TIT2" + huge + std::string(2, '\0'), 0x80),
      Tag(2, "TT2\xFF\xFF\xFF"),
      OggStream({VorbisId(), "\x03vorbis" + huge + "v"}),
      OggStream({VorbisId(), "\x03vorbis" + LittleEndian32(1) + "v" + huge + huge}),
      OggStream({VorbisId(), VorbisComments("v", {std::string(100000, 'x')})}, 1),
  };
  for (const std::string& file : files) {
    ResetAllocationPeak();
    const Outcome o = LoadAll(scratch.Write("f", file));
    EXPECT_LT(AllocationPeak(), kAllocationLimit);
    EXPECT_EQ(o.oggError, 0);
  }
}

}  // namespace
