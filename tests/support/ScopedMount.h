#pragma once
// File systems that a test mounts for itself (needs root: CAP_SYS_ADMIN,
// and /dev/fuse plus a loop device for exFAT). Unmounted when destroyed.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class ScopedMount {
 public:
  /// A tmpfs of `bytes` at `folder` (made when missing). Null, with the
  /// reason in `why`, when it cannot be mounted.
  static std::unique_ptr<ScopedMount> Tmpfs(const std::string& folder, std::uint64_t bytes,
                                            std::string& why);

  /// A fresh exFAT image file of `bytes` (4 MiB at least) mounted at
  /// `folder` through FUSE (exfat-fuse). Such a file system has neither
  /// RENAME_NOREPLACE nor hard links nor O_TMPFILE. `uncached`: the
  /// kernel keeps no names or attributes of it, so that every look at the
  /// mount asks its daemon (and waits while the daemon is stopped).
  static std::unique_ptr<ScopedMount> ExFat(const std::string& image, const std::string& folder,
                                            std::uint64_t bytes, std::string& why,
                                            bool uncached = false);

  /// A fresh ext4 image file of `bytes` loop-mounted at `folder`.
  static std::unique_ptr<ScopedMount> Ext4(const std::string& image, const std::string& folder,
                                           std::uint64_t bytes, std::string& why);

  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;
  ~ScopedMount();

  const std::string& folder() const { return folder_; }
  /// The FUSE daemon serving the mount, found by its mount point; -1 when
  /// none is (not a FUSE mount).
  pid_t Daemon() const;

 private:
  explicit ScopedMount(std::string folder) : folder_(std::move(folder)) {}
  std::string folder_;
};

/// Runs a program (searched in PATH) and waits; its exit status, or -1.
/// Its output goes to `output` when given, else nowhere.
int RunProgram(const std::vector<std::string>& args, std::string* output = nullptr);

}  // namespace testsupport
