/*
 * Carries cp1251 paths over to the kernel's UTF-8 and brings listed names back. Path queries and
 * folder creation go through NativePath first and fail when it gives nothing or an empty text.
 * ListFolder takes the folder's identity and its entries from one open handle, so both belong to
 * the same folder even if the path is renamed meanwhile. The device half of that identity is what
 * PseudoFileSystems looks up among the devices gathered from the mount table. Mask matching works
 * on text alone.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/CodePage.h"
#include "platform/Mounts.h"

namespace platform {
namespace {

bool StatPath(std::string_view path, struct stat& st) {
  const auto native = NativePath(path);
  if (!native || native->empty()) {
    errno = native ? ENOENT : EINVAL;
    return false;
  }
  // Follows links, so a dangling link counts as missing for both FileExists and FolderExists.
  return ::stat(native->c_str(), &st) == 0;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Fills the type marks of one entry; links and file systems that give no
// type in the listing need a stat through the link.
void ClassifyEntry(int dirFd, const dirent& e, FolderEntry& out) {
  switch (e.d_type) {
    case DT_DIR:
      out.folder = true;
      return;
    case DT_REG:
      out.regularFile = true;
      return;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat st;
      // On failure both marks stay false, yet the entry is still listed.
      if (::fstatat(dirFd, e.d_name, &st, 0) != 0) return;  // dangling link
      out.folder = S_ISDIR(st.st_mode);
      out.regularFile = S_ISREG(st.st_mode);
      return;
    }
    default:
      return;  // FIFOs, sockets, device nodes
  }
}

// Glob match of an upper-cased mask against a name of any case.
bool GlobMatch(std::string_view mask, std::string_view name) {
  // One point of return is enough: `starM` is the latest "*", `starN` the place in the name where
  // its run ends. On a mismatch that run grows by one character and matching resumes after the
  // star. Mask "A*BC" on "abbc": "C" fails at the second "b", the run becomes "b", then "B" and
  // "C" match the rest.
  size_t m = 0, n = 0;
  size_t starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // The mask's "*" is a wildcard first: a name may hold a "*" itself.
    if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() && (mask[m] == '?' || mask[m] == Cp1251Upper(name[n]))) {
      ++m, ++n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // The name is used up, so whatever is left of the mask must have been stars; an empty mask
  // matches only an empty name.
  return m == mask.size();
}

// Whole names are compared: "tmpfs" does not match "devtmpfs", so a walk may enter a tmpfs.
bool IsPseudoFileSystemType(std::string_view type) {
  static constexpr std::string_view kTypes[] = {
      "proc",      "sysfs",       "devtmpfs", "devpts", "cgroup",     "cgroup2", "debugfs",
      "tracefs",   "securityfs",  "pstore",   "bpf",    "configfs",   "fusectl", "mqueue",
      "hugetlbfs", "binfmt_misc", "efivarfs", "autofs", "rpc_pipefs", "nsfs",
  };
  for (auto t : kTypes)
    if (t == type) return true;
  return false;
}

}  // namespace

std::optional<std::string> NativePath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return Utf8FromCp1251(path);
}

bool FileExists(std::string_view path) {
  struct stat st;
  return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool FolderExists(std::string_view path) {
  struct stat st;
  return !path.empty() && StatPath(path, st) && S_ISDIR(st.st_mode);
}

// Entries are appended to what the vectors hold. False is returned only before the first entry is
// read, so a failure leaves all outputs untouched.
bool ListFolder(std::string_view folder, std::vector<FolderEntry>& entries, FolderId* id,
                std::vector<FolderEntry>* leftOut) {
  const auto native = NativePath(folder);
  if (!native || native->empty()) return false;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(native->c_str()));
  if (!dir) return false;
  const int fd = ::dirfd(dir.get());
  if (id) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  while (const dirent* e = ::readdir(dir.get())) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    auto name = ExactCp1251FromUtf8(e->d_name);
    FolderEntry entry;
    entry.hidden = e->d_name[0] == '.';
    if (!name) {  // an action on a name with "?" could reach another file
      if (!leftOut) continue;
      ClassifyEntry(fd, *e, entry);
      entry.name = e->d_name;
      leftOut->push_back(std::move(entry));
      continue;
    }
    ClassifyEntry(fd, *e, entry);
    entry.name = std::move(*name);
    entries.push_back(std::move(entry));
  }
  return true;
}

// `dotStarEnd_` reads `upper_`, so `upper_` must stay declared first in the class.
WildcardMask::WildcardMask(std::string_view mask)
    : upper_(Cp1251Upper(mask)), dotStarEnd_(upper_.ends_with(".*")) {}

// "*.*" thus matches any name: one with a dot by the full mask, one without by the "*" left after
// cutting two characters.
bool WildcardMask::Matches(std::string_view name) const {
  if (GlobMatch(upper_, name)) return true;
  // "name.*" also stands for "name" without any extension.
  return dotStarEnd_ && name.find('.') == std::string_view::npos &&
         GlobMatch(std::string_view(upper_).substr(0, upper_.size() - 2), name);
}

bool WildcardMatch(std::string_view mask, std::string_view name) {
  return WildcardMask(mask).Matches(name);
}

PseudoFileSystems PseudoFileSystems::Mounted() {
  PseudoFileSystems result;
  for (const Mount& m : MountsOfThisProcess())
    if (IsPseudoFileSystemType(m.type)) result.devices_.push_back(m.device);
  return result;
}

bool PseudoFileSystems::Contains(const FolderId& folder) const {
  return std::find(devices_.begin(), devices_.end(), folder.device) != devices_.end();
}

bool CreateFolder(std::string_view path) {
  const auto native = NativePath(path);
  if (!native || native->empty()) {
    errno = native ? ENOENT : EINVAL;
    return false;
  }
  // The umask narrows the mode. A folder that already exists is a failure too (EEXIST).
  return ::mkdir(native->c_str(), 0777) == 0;
}

std::string NativeExecutableFolder() {
  std::string buf(4096, '\0');
  const ssize_t len = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (len <= 0) return std::string(1, kSeparator);
  buf.resize(static_cast<size_t>(len));
  // Keeps the last "/": "/opt/app/run" gives "/opt/app/".
  return buf.substr(0, buf.rfind(kSeparator) + 1);
}

std::string ExecutableFolder() {
  return ExactCp1251FromUtf8(NativeExecutableFolder()).value_or("");
}

}  // namespace platform
