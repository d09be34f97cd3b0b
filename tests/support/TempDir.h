#pragma once
// A temporary tree for one test, with paths as the program holds them
// (cp1251) and as the kernel holds them (UTF-8).

#include <filesystem>
#include <string>

#include "tests/support/TempFolder.h"

class TempDir {
 public:
  /// The cp1251 path of an entry (the root's own path is plain ASCII).
  std::string Path(const std::string& rel) const { return folder_.path() + "/" + rel; }
  /// The kernel's (UTF-8) path of an entry whose name is given in UTF-8.
  std::string NativePath(const std::string& utf8Rel) const {
    return folder_.path() + "/" + utf8Rel;
  }
  std::filesystem::path Root() const { return folder_.path(); }

  /// Writes a file, making its folders; the name is taken as the bytes of
  /// the name on disk.
  void WriteFile(const std::string& nativeRel, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(NativePath(nativeRel)).parent_path());
    testsupport::WriteFile(NativePath(nativeRel), content);
  }
  void MakeDir(const std::string& nativeRel) const {
    std::filesystem::create_directories(NativePath(nativeRel));
  }

 private:
  testsupport::TempFolder folder_;
};
