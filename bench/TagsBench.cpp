// Our tag readers against TagLib on the same files, driven by tags.bench.sh.
//
//   tags_bench time LIST ROUNDS     each reads every file once per round, the
//                                   two in turns (the first of a round
//                                   alternates), after one untimed pass of
//                                   both that warms the page cache; prints
//                                   "ours_median ours_min peer_median
//                                   peer_min" in ms; fails when the two
//                                   disagree on a field
//   tags_bench memory ours|peer LIST  reads every file once and prints the
//                                   peak resident size of this process (KiB)
//
// LIST names one file a line. Both sides read the six fields the program
// shows (title, artist, album, year, comment, genre) out of each file, each
// in its own text form: ours by the path the main window takes, the tag
// summary by extension (ID3v2, then ID3v1 when the ID3v2 tag gives no
// title, artist, album or year, for .mp3, the Vorbis reader for .ogg) and
// the six memo lines made from it; TagLib through FileRef without audio
// properties, its cheapest way to the same tags.

#include <sys/resource.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/TagSummary.h"
#include "platform/CodePage.h"

namespace {

// Title, artist, album, year, comment, genre.
template <typename Text>
using Six = std::array<Text, 6>;

Six<std::string> OurFields(const std::string& path) {
  const std::optional<TagStrings> t = summary::ReadTagsByExtension(path);
  if (!t) return {};
  return {t->Title, t->Artist, t->Album, t->Year, t->Comment, t->Genre};
}

struct PeerSix {
  Six<TagLib::String> texts;  // year left empty: TagLib holds it as a number
  unsigned year = 0;
};

PeerSix PeerFields(const std::string& path) {
  TagLib::FileRef file(path.c_str(), false);
  if (file.isNull() || !file.tag()) return {};
  const TagLib::Tag& t = *file.tag();
  return {{t.title(), t.artist(), t.album(), {}, t.comment(), t.genre()}, t.year()};
}

// What the window does with a file it previews: the summary, then the memo.
size_t OurSize(const std::string& path) {
  const std::optional<TagStrings> t = summary::ReadTagsByExtension(path);
  size_t n = 0;
  for (const std::string& line : summary::MemoLines(t ? *t : TagStrings{})) n += line.size();
  return n;
}

size_t PeerSize(const std::string& path) {
  const PeerSix six = PeerFields(path);
  size_t n = six.year;
  for (const TagLib::String& s : six.texts) n += s.size();
  return n;
}

// Fields on which the two disagree, compared as UTF-8; a year by its
// first four characters (a recording time gives its year), a number for
// TagLib.
size_t Disagreements(const std::string& path) {
  const Six<std::string> ours = OurFields(path);
  const PeerSix peer = PeerFields(path);
  size_t differ = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const std::string mine = platform::Utf8FromCp1251(ours[i]);
    const std::string theirs =
        i == 3 ? (peer.year ? std::to_string(peer.year) : "") : peer.texts[i].to8Bit(true);
    differ += (i == 3 ? mine.substr(0, 4) : mine) != theirs;
  }
  return differ;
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
  for (const std::string& f : files) checksum += read(f);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Time(const std::vector<std::string>& files, int rounds) {
  size_t disagree = 0;
  for (const std::string& f : files) disagree += Disagreements(f);  // also warms the cache
  if (disagree > 0) {
    std::fprintf(stderr, "the readers disagree on %zu fields\n", disagree);
    return 1;
  }
  std::vector<double> ours, peer;
  size_t checksum = 0;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) ours.push_back(Milliseconds(files, OurSize, checksum));
    peer.push_back(Milliseconds(files, PeerSize, checksum));
    if (r % 2 == 1) ours.push_back(Milliseconds(files, OurSize, checksum));
  }
  std::printf("%.3f %.3f %.3f %.3f\n", Median(ours), *std::min_element(ours.begin(), ours.end()),
              Median(peer), *std::min_element(peer.begin(), peer.end()));
  return checksum == 0;  // nothing read at all
}

int Memory(const std::vector<std::string>& files, bool ours) {
  size_t checksum = 0;
  Milliseconds(files, ours ? OurSize : PeerSize, checksum);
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
