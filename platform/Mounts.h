#pragma once
// The mounted file systems, as the kernel lists them in a mountinfo file:
// one reader for the walk (which skips the pseudo file systems) and for the
// drive box of the folder browser (which offers the mounts a user browses).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Mount {
  uint64_t device = 0;     // the st_dev of the files on it
  std::string mountPoint;  // the kernel's bytes, its octal escapes decoded
  std::string type;        // "ext4", "proc", ...
};

/// The mounts of a mountinfo text, in its order. Each line: id, parent,
/// major:minor, root, mount point, options, optional fields, "-", type,
/// source, super options. A line without a device number is left out.
std::vector<Mount> ParseMountInfo(std::string_view text);

/// The mounts of this process (/proc/self/mountinfo).
std::vector<Mount> MountsOfThisProcess();

/// The mount points a user browses: "/" always, then "/home", and what lies
/// under "/home/", "/media/", "/mnt/" and "/run/media/", sorted, in cp1251;
/// names without a cp1251 form are left out.
std::vector<std::string> BrowsableMounts(std::string_view mountinfo);
/// The same for this process.
std::vector<std::string> BrowsableMounts();

/// The index of the mount point among `mountPoints` that holds the normal
/// folder path `folder`: the longest that matches whole path parts; -1 when
/// none does.
int MountHolding(const std::vector<std::string>& mountPoints, std::string_view folder);

}  // namespace platform
