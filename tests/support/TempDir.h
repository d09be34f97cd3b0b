#pragma once
// A temporary folder for one test, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CodePage.h"

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sortelka-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The cp1251 path of an entry (the root's own path is plain ASCII).
  std::string Path(const std::string& rel) const { return root_.string() + "/" + rel; }
  /// The kernel's (UTF-8) path of an entry whose name is given in UTF-8.
  std::string NativePath(const std::string& utf8Rel) const {
    return root_.string() + "/" + utf8Rel;
  }
  const std::filesystem::path& Root() const { return root_; }

  /// Writes a file; the name is taken as the bytes of the name on disk.
  void WriteFile(const std::string& nativeRel, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(NativePath(nativeRel)).parent_path());
    std::ofstream(NativePath(nativeRel), std::ios::binary) << content;
  }
  void MakeDir(const std::string& nativeRel) const {
    std::filesystem::create_directories(NativePath(nativeRel));
  }

 private:
  std::filesystem::path root_;
};
