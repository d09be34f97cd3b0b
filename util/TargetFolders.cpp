/*
 * Keeps a target folder for each of the keys 1 to 9 in a small tab-separated text file, and tells
 * whether such a folder can be reached now. Loading parses the file into a set; saving reads the
 * file afresh, changes the lines of one key, writes the text back and parses it again for the
 * caller. Folder names are UTF-8 in the file and cp1251 in the program. TargetFolderAt notes the
 * mount point a folder lies on, and TargetReachable later compares it with the current mounts,
 * which MountPointsNow keeps between calls.
 */
#include "util/TargetFolders.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "platform/FileSystem.h"
#include "platform/Mounts.h"
#include "platform/PrivateFile.h"

namespace {

constexpr char kFileName[] = "targets";
// Nine lines of paths and what a user adds by hand; more is no file of ours.
constexpr std::size_t kMaxFileSize = 64 * 1024;

// Both views point into the text that was cut, which must outlive them. Put together again they
// give back its exact bytes, and WithTargetFolder relies on that.
struct Line {
  std::string_view text;  // without its line end
  std::string_view end;   // "\n", "\r\n" or nothing (the last line)
};

std::vector<Line> Lines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t at = text.find('\n');
    // Without a further "\n" the line takes all the remaining text. A final "\n" adds no empty
    // line after it.
    Line line{text.substr(0, at), {}};
    text.remove_prefix(at == std::string_view::npos ? text.size() : at + 1);
    if (at != std::string_view::npos) line.end = "\n";
    if (!line.text.empty() && line.text.back() == '\r') {
      line.text.remove_suffix(1);
      line.end = line.end.empty() ? "\r" : "\r\n";
    }
    lines.push_back(line);
  }
  return lines;
}

bool Ignored(std::string_view line) {
  return line.empty() || line.front() == '#';
}

// Key and target of a good line; 0 for any other.
int TargetLine(std::string_view line, TargetFolder& target) {
  // "3\t/mnt/usb/Films\t/mnt/usb" gives key 3 with folder and mount point, and "3\t/home/u/Films"
  // leaves the mount point empty. "12\t/x" fails, as the tab must follow one digit.
  if (line.size() < 3 || line[0] < '1' || line[0] > '9' || line[1] != '\t') return 0;
  std::string_view rest = line.substr(2);
  const std::size_t tab = rest.find('\t');
  const std::string_view folder = rest.substr(0, tab);
  const std::string_view mount =
      tab == std::string_view::npos ? std::string_view{} : rest.substr(tab + 1);
  if (folder.empty() || folder.front() != '/' || mount.find('\t') != std::string_view::npos)
    return 0;
  if (!mount.empty() && mount.front() != '/') return 0;
  // A folder the window's boxes cannot hold is no target of ours.
  const auto cp1251 = platform::ExactCp1251FromUtf8(folder);
  if (!cp1251) return 0;
  target = {*cp1251, std::string(mount)};
  return line[0] - '0';
}

std::string LineOf(int key, const TargetFolder& target) {
  // Only the folder is converted; the mount point is stored and read back as the bytes it came in.
  std::string line = std::to_string(key) + "\t" + platform::Utf8FromCp1251(target.Folder);
  if (!target.MountPoint.empty()) line += "\t" + target.MountPoint;
  return line;
}

bool Missing(const platform::PrivateRefusal& refusal) {
  return refusal.kind == platform::PrivateRefusal::kSystem && refusal.error == ENOENT;
}

}  // namespace

TargetFolderSet ParseTargetFolders(std::string_view text, std::vector<int>& badLines) {
  TargetFolderSet set;
  int number = 0;
  for (const Line& line : Lines(text)) {
    // Blank lines and comments count too, so the number matches the line in the file, starting at
    // 1.
    ++number;
    if (Ignored(line.text)) continue;
    TargetFolder target;
    if (const int key = TargetLine(line.text, target))
      set[key - 1] = std::move(target);
    else
      badLines.push_back(number);
  }
  return set;
}

std::string WithTargetFolder(std::string_view text, int key,
                             const std::optional<TargetFolder>& target) {
  std::string out;
  bool placed = false;
  for (const Line& line : Lines(text)) {
    TargetFolder old;
    // Bad lines give 0, which is no key, so they are copied unchanged along with comments and the
    // lines of other keys.
    if (Ignored(line.text) || TargetLine(line.text, old) != key) {
      out.append(line.text).append(line.end);
      continue;
    }
    // The first line of the key is replaced and keeps its line end; further ones are dropped.
    // Without a target all of them go.
    if (target && !placed) out.append(LineOf(key, *target)).append(line.end);
    placed = true;
  }
  if (target && !placed) {
    // The last line may lack a line end, and the new one would otherwise be joined to it.
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += '\n';
    out += LineOf(key, *target) + "\n";
  }
  return out;
}

std::string MountPointOf(const std::vector<std::string>& mountPoints, const std::string& folder) {
  const int at = platform::MountHolding(mountPoints, platform::Utf8FromCp1251(folder));
  return at < 0 ? std::string() : mountPoints[static_cast<std::size_t>(at)];
}

namespace {

// The mount points of this process, read again only when the kernel says
// the table changed (poll on mountinfo reports POLLPRI then): a digit key
// checks its folder's mount on every press.
const std::vector<std::string>& MountPointsNow() {
  static std::vector<std::string> points;
  static int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  static bool read = false;
  pollfd watch{fd, POLLPRI, 0};
  // The timeout of 0 makes this a check without waiting. A failed open or poll counts as a change,
  // so the list is then read again.
  const bool changed = fd < 0 || ::poll(&watch, 1, 0) != 0;
  if (read && !changed) return points;
  std::string text;
  // The descriptor stays open between calls, so each reading has to start from the beginning
  // again.
  if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
    char buf[8192];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
  }
  points.clear();
  const auto mounts = text.empty() ? platform::MountsOfThisProcess() : platform::ParseMountInfo(text);
  for (const auto& mount : mounts) points.push_back(mount.mountPoint);
  // A list taken from the fallback is not marked as read, so the next call builds it anew.
  read = fd >= 0 && !text.empty();
  return points;
}

}  // namespace

bool TargetReachable(const TargetFolder& target, const std::vector<std::string>& mountPoints) {
  if (!platform::FolderExists(target.Folder)) return false;
  // With a drive unmounted, an empty /mnt/usb/Films may remain on the disk beneath. The folder
  // exists, but its mount point is now "/" instead of "/mnt/usb", so it is not reachable.
  return target.MountPoint.empty() || MountPointOf(mountPoints, target.Folder) == target.MountPoint;
}

bool TargetReachable(const TargetFolder& target) {
  return TargetReachable(target, MountPointsNow());
}

TargetFolder TargetFolderAt(const std::string& folder) {
  return {folder, MountPointOf(MountPointsNow(), folder)};
}

TargetFolderSet LoadTargetFolders(std::vector<int>& badLines) {
  platform::PrivateRefusal refusal;
  const platform::PrivateFolder folder =
      platform::PrivateFolder::Open(platform::PrivatePlace::kConfig, false, refusal);
  std::string text;
  if (folder.IsOpen()) folder.Read(kFileName, kMaxFileSize, text, refusal);
  if (refusal) {
    // A file that does not exist yet is the normal first start and is not logged. Either way the
    // caller gets an empty set.
    if (!Missing(refusal))
      platform::DebugLog("targets", "not read: " + platform::Utf8FromCp1251(refusal.Text()));
    return {};
  }
  return ParseTargetFolders(text, badLines);
}

bool SaveTargetFolder(int key, const std::optional<TargetFolder>& target, TargetFolderSet& now,
                      std::string& error) {
  platform::PrivateRefusal refusal;
  const platform::PrivateFolder folder =
      platform::PrivateFolder::Open(platform::PrivatePlace::kConfig, true, refusal);
  std::string text;
  // A missing file means starting from empty text. Any other refusal stands and skips the write,
  // so a file that could not be read is not replaced.
  if (folder.IsOpen() && !folder.Read(kFileName, kMaxFileSize, text, refusal) && Missing(refusal))
    refusal = {};
  if (!refusal) {
    text = WithTargetFolder(text, key, target);
    folder.WriteAtomically(kFileName, text, refusal);
  }
  if (refusal) {
    error = refusal.Text();
    platform::DebugLog("targets", "not written: " + platform::Utf8FromCp1251(error));
    return false;
  }
  std::vector<int> badLines;
  // `now` changes only after a successful write, and it also takes in what others altered in the
  // file since it was loaded.
  now = ParseTargetFolders(text, badLines);
  return true;
}
