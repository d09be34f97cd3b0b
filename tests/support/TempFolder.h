#pragma once
// A fresh folder for one test, removed with everything in it.

#include <string>
#include <string_view>

namespace testsupport {

class TempFolder {
 public:
  /// Made under `parent` ($TMPDIR or /tmp when empty) with mode 0755, so
  /// that an unprivileged user can reach into it.
  explicit TempFolder(const std::string& parent = {});
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

/// Writes a whole file (created or truncated); false on any failure.
bool WriteFile(const std::string& path, std::string_view content);

/// The whole content of a file; nothing read gives an empty text.
std::string ReadFile(const std::string& path);

}  // namespace testsupport
