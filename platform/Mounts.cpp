/*
 * Reads the kernel's mount table for this process and turns it into records or into a list of
 * places to browse. ParseMountInfo does the splitting for both uses and takes plain text, so it
 * does not depend on the running system. Its mount points stay in the kernel's bytes;
 * BrowsableMounts converts them to cp1251. MountHolding then finds which entry of such a list a
 * folder lies in.
 */
#include "platform/Mounts.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/CodePage.h"

namespace platform {
namespace {

// A space, a tab, a line break or a backslash in a mount point comes as
// "\ooo" (three octal digits).
std::string DecodeMountPath(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The bound makes sure three characters follow. "\040" gives 0*64 + 4*8 + 0 = 32, a space; a
    // backslash without three octal digits is kept as it is.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view oct = field.substr(i + 1, 3);
      if (std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>((oct[0] - '0') * 64 + (oct[1] - '0') * 8 + (oct[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool ParseDevice(std::string_view text, uint64_t& device) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  unsigned major = 0, minor = 0;
  const char* end = text.data() + text.size();
  const auto a = std::from_chars(text.data(), text.data() + colon, major);
  const auto b = std::from_chars(text.data() + colon + 1, end, minor);
  // Both numbers must fill their side of the colon: "8:1x" is refused.
  if (a.ec != std::errc() || a.ptr != text.data() + colon || b.ec != std::errc() || b.ptr != end)
    return false;
  // The same packing as `st_dev`, which lets a mount be compared with a folder's device.
  device = static_cast<uint64_t>(::makedev(major, minor));
  return true;
}

bool Browsable(const std::string& mount) {
  auto under = [&](std::string_view prefix) {
    return mount.size() > prefix.size() && mount.compare(0, prefix.size(), prefix) == 0;
  };
  return mount == "/" || mount == "/home" || under("/home/") || under("/media/") ||
         under("/mnt/") || under("/run/media/");
}

std::string ReadMountInfo() {
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream text;
  // If the file cannot be opened the text stays empty, and callers see no mounts instead of an
  // error.
  text << file.rdbuf();
  return text.str();
}

}  // namespace

std::vector<Mount> ParseMountInfo(std::string_view text) {
  std::vector<Mount> mounts;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint, word;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    Mount mount;
    if (!ParseDevice(device, mount.device)) continue;
    // Decoded only after the split, since a decoded space would have cut the field in two.
    mount.mountPoint = DecodeMountPath(mountPoint);
    // The number of fields before the lone "-" varies, so the type is found by that mark and not
    // by position.
    while (fields >> word && word != "-") {
    }
    fields >> mount.type;
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

std::vector<Mount> MountsOfThisProcess() {
  return ParseMountInfo(ReadMountInfo());
}

std::vector<std::string> BrowsableMounts(std::string_view mountinfo) {
  // "/" is listed even when the table is empty; its second copy from the table goes with the
  // duplicates below.
  std::vector<std::string> mounts{"/"};
  for (const Mount& m : ParseMountInfo(mountinfo)) {
    const auto name = ExactCp1251FromUtf8(m.mountPoint);
    if (name && Browsable(*name)) mounts.push_back(*name);
  }
  // `unique` drops only neighbours, so the sort must come first.
  std::sort(mounts.begin(), mounts.end());
  mounts.erase(std::unique(mounts.begin(), mounts.end()), mounts.end());
  return mounts;
}

std::vector<std::string> BrowsableMounts() {
  return BrowsableMounts(ReadMountInfo());
}

int MountHolding(const std::vector<std::string>& mountPoints, std::string_view folder) {
  int best = -1;
  size_t bestLength = 0;
  for (int i = 0; i < static_cast<int>(mountPoints.size()); ++i) {
    const std::string& mount = mountPoints[i];
    // The "/" after the prefix keeps "/mnt/usb2" out of "/mnt/usb". Equality is tested first, so
    // the index stays inside `folder`.
    const bool holds = mount == "/" || folder == mount ||
                       (folder.starts_with(mount) && folder[mount.size()] == '/');
    // The longest holder wins: "/mnt/usb/a" belongs to "/mnt/usb", not "/".
    if (holds && (best < 0 || mount.size() > bestLength)) {
      best = i;
      bestLength = mount.size();
    }
  }
  return best;
}

}  // namespace platform
