// Our tag readers against TagLib on the same files, driven by tags.bench.sh.
//
//   tags_bench time LIST ROUNDS     best time of each over ROUNDS rounds, in
//                                   turns, as "ours_ms peer_ms"; fails when
//                                   the two disagree on a title
//   tags_bench memory ours|peer LIST  reads every file once and prints the
//                                   peak resident size of this process (KiB)
//
// LIST names one file a line. Ours read as the program does: ID3v2, then
// ID3v1 when the ID3v2 tag gives no title, artist, album or year, for .mp3;
// the Vorbis reader for .ogg. TagLib reads through FileRef without audio
// properties, its cheapest way to the same tags.

#include <sys/resource.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "tags/ID3v1.h"
#include "tags/ID3v2.h"
#include "tags/OggVorbis.h"
#include "tags/TagText.h"

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  const std::string_view end(suffix);
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The title as UTF-8, read by our readers.
std::string OurTitle(const std::string& path) {
  if (EndsWith(path, ".mp3")) {
    TID3v2 v2;
    v2.Load(path);
    if (!tags::Trim(v2.Title + v2.Artist + v2.Album + v2.Year).empty())
      return platform::Utf8FromCp1251(v2.Title);
    TID3v1 v1;
    v1.Load(path);
    return platform::Utf8FromCp1251(v1.Title);
  }
  TOggVorbis ogg;
  try {
    ogg.Load(path);
  } catch (const std::exception&) {
  }
  return platform::Utf8FromCp1251(ogg.Title);
}

std::string PeerTitle(const std::string& path) {
  TagLib::FileRef file(path.c_str(), false);
  return file.isNull() || !file.tag() ? std::string() : file.tag()->title().to8Bit(true);
}

std::vector<std::string> ReadList(const char* listFile) {
  std::vector<std::string> files;
  std::ifstream in(listFile);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) files.push_back(line);
  return files;
}

template <typename Read>
double Milliseconds(const std::vector<std::string>& files, Read read, size_t& checksum) {
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& f : files) checksum += read(f).size();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

int Time(const std::vector<std::string>& files, int rounds) {
  size_t disagree = 0;
  for (const std::string& f : files) disagree += OurTitle(f) != PeerTitle(f);  // also warms
  if (disagree > 0) {
    std::fprintf(stderr, "the readers disagree on %zu titles\n", disagree);
    return 1;
  }
  double ours = 1e300, peer = 1e300;
  size_t checksum = 0;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) ours = std::min(ours, Milliseconds(files, OurTitle, checksum));
    peer = std::min(peer, Milliseconds(files, PeerTitle, checksum));
    if (r % 2 == 1) ours = std::min(ours, Milliseconds(files, OurTitle, checksum));
  }
  std::printf("%.3f %.3f\n", ours, peer);
  return checksum == 0;  // nothing read at all
}

int Memory(const std::vector<std::string>& files, bool ours) {
  size_t checksum = 0;
  Milliseconds(files, ours ? OurTitle : PeerTitle, checksum);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "time" && argc == 4) return Time(ReadList(argv[2]), std::max(1, std::atoi(argv[3])));
  if (mode == "memory" && argc == 4)
    return Memory(ReadList(argv[3]), std::string(argv[2]) == "ours");
  std::fprintf(stderr, "usage: tags_bench time LIST ROUNDS | memory ours|peer LIST\n");
  return 2;
}
