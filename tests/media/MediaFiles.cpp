/*
 * Makes the test media on demand: the first Get() builds one static Maker, which runs ffmpeg in a
 * new temporary folder, and its destructor deletes that folder at exit. CopyOf() writes into the
 * same folder, so copies go with it. An empty `video` path marks a failed setup, even where other
 * paths are set.
 */
#include "tests/media/MediaFiles.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

const char kBars[] = "-f lavfi -i smptebars=size=160x120:rate=25:duration=2 ";
const char kTone[] = "-f lavfi -i sine=frequency=440:duration=2 ";

struct Maker {
  MediaFiles files;
  Maker() {
    std::string pattern = (fs::temp_directory_path() / "sortelka-media-XXXXXX").string();
    // mkdtemp fills in the X's in place, so `pattern` then holds the real name; on failure every
    // path stays empty.
    if (!mkdtemp(pattern.data())) return;
    files.folder = pattern + "/";
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    const std::string& d = files.folder;
    files.video = d + "bars.avi";
    files.videoMp4 = d + "bars.mp4";
    files.mp3 = d + "tone.mp3";
    files.ogg = d + "tone.ogg";
    files.text = d + "text.avi";
    files.empty = d + "empty.avi";
    files.dir = d + "folder.mp3";
    files.missing = d + "missing.avi";
    // The first failing command skips the rest.
    bool ok =
        Run(ff + kBars + kTone + "-c:v mpeg4 -q:v 4 -c:a libmp3lame -b:a 64k " + files.video) &&
        Run(ff + kBars + kTone + "-c:v mpeg4 -q:v 4 -c:a aac " + files.videoMp4) &&
        Run(ff + kTone + "-c:a libmp3lame -b:a 64k " + files.mp3) &&
        Run(ff + kTone + "-c:a libvorbis " + files.ogg);
    std::ofstream(files.text) << "This is not a video.\n";
    std::ofstream(files.empty).flush();
    fs::create_directory(files.dir);
    // `folder` stays set, so the destructor still removes what was made.
    if (!ok) files.video.clear();
  }
  ~Maker() {
    std::error_code ec;
    if (!files.folder.empty()) fs::remove_all(files.folder, ec);
  }
};

}  // namespace

const MediaFiles& MediaFiles::Get() {
  static Maker maker;
  return maker.files;
}

std::string MediaFiles::CopyOf(const std::string& path, const std::string& newName) {
  const std::string target = Get().folder + newName;
  fs::copy_file(path, target, fs::copy_options::overwrite_existing);
  return target;
}

int OpenDescriptorsOf(const std::string& path) {
  int count = 0;
  std::error_code ec;
  // The links under /proc/self/fd show resolved paths, so symlinks in `path` are resolved too; the
  // file itself may be gone.
  const fs::path wanted = fs::weakly_canonical(path, ec);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code e;
    const fs::path target = fs::read_symlink(entry.path(), e);
    // Linux adds " (deleted)" to the link of an unlinked file, so one removed while open still
    // counts.
    if (!e && (target == wanted || target.string() == wanted.string() + " (deleted)")) ++count;
  }
  return count;
}
