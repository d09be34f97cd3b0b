#pragma once
// The file system as the program sees it: cp1251 paths with "/" separators.
// Names are converted to and from UTF-8 here, at the kernel border.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr char kSeparator = '/';

/// The UTF-8 form of a cp1251 path for the kernel; nothing when the path
/// holds a NUL byte (such a path would name another file).
std::optional<std::string> NativePath(std::string_view path);

/// True when the path names an existing file that is not a folder.
bool FileExists(std::string_view path);

/// True when the path names an existing folder; false for an empty text.
bool FolderExists(std::string_view path);

struct FolderEntry {
  std::string name;  // cp1251
  bool folder = false;
  bool hidden = false;       // the name begins with "."
  bool regularFile = false;  // a regular file, or a link to one
};

/// Which folder a listing came from: the same folder reached by two paths
/// has the same identity.
struct FolderId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

/// Lists a folder's entries ("." and ".." left out) in the kernel's order.
/// Names without an exact cp1251 form are left out. False when the folder
/// cannot be listed. `id`, when given, receives the folder's identity;
/// `leftOut` the entries left out for their names, each `name` as the
/// kernel has it (UTF-8), for telling the user how many are not shown.
bool ListFolder(std::string_view folder, std::vector<FolderEntry>& entries, FolderId* id = nullptr,
                std::vector<FolderEntry>* leftOut = nullptr);

/// The kernel's pseudo file systems (proc, sys, dev and their kin) as
/// mounted when this was built; a walk does not enter them.
class PseudoFileSystems {
 public:
  static PseudoFileSystems Mounted();
  bool Contains(const FolderId& folder) const;

 private:
  std::vector<uint64_t> devices_;
};

/// A wildcard mask: "*" any run, "?" one character, letters without regard
/// to case (cp1251); a final ".*" also matches a name without a dot.
class WildcardMask {
 public:
  explicit WildcardMask(std::string_view mask);
  bool Matches(std::string_view name) const;

 private:
  std::string upper_;
  bool dotStarEnd_;
};

bool WildcardMatch(std::string_view mask, std::string_view name);

/// Creates one folder level; false when it cannot (errno tells why).
bool CreateFolder(std::string_view path);

/// The folder that holds the running executable, with the trailing "/", as
/// the kernel names it (bytes, not cp1251).
std::string NativeExecutableFolder();

/// The same folder in cp1251; empty when its name has no exact cp1251 form
/// (a path with "?" in it would name another folder).
std::string ExecutableFolder();

}  // namespace platform
