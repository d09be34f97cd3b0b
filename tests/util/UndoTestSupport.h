#pragma once
// Files with given bytes, mode and time, a tree's snapshot, and a sorting
// move as the window makes it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/FileMove.h"
#include "platform/FileSystem.h"
#include "tests/support/TempFolder.h"
#include "util/MoveUndo.h"
#include "util/SortingMove.h"

namespace undotest {

namespace fs = std::filesystem;

inline const FileMoveCall kMove = [](const std::string& from, const std::string& to) {
  return platform::MoveFileNoReplace(from, to);
};

// 2001-02-03 04:05:06.5 UTC.
constexpr timespec kTime{981173106, 500000000};

inline void MakeFile(const std::string& path, const std::string& content, mode_t mode = 0640,
                     timespec mtime = kTime) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(testsupport::WriteFile(path, content)) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  const timespec times[2] = {mtime, mtime};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// What a tree holds: relative path -> bytes, mode and modification time.
using Tree = std::map<std::string, std::string>;

inline Tree Snapshot(const std::string& root, const std::set<std::string>& skip = {}) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_directory()) continue;
    const std::string rel = fs::relative(e.path(), root).string();
    if (skip.count(rel.substr(0, rel.find('/')))) continue;
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    tree[rel] = testsupport::ReadFile(e.path()) + " mode " + std::to_string(st.st_mode & 07777) +
                " mtime " + std::to_string(st.st_mtim.tv_sec) + "." +
                std::to_string(st.st_mtim.tv_nsec);
  }
  return tree;
}

// A sorting move as the window makes it, through the one sorting move; its
// journal id, 0 when it failed or was not journalled.
inline std::uint64_t SortingMove(MoveUndo& undo, const std::string& from, const std::string& to) {
  const fs::path target(to);
  return SortingMoves(undo)
      .Move(from, target.parent_path().string(), target.filename().string())
      .move;
}

}  // namespace undotest
