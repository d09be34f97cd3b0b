#pragma once
// Every folder below a root, listed by several threads at once. Each folder
// (by device and inode) is listed once, however many ways lead to it; every
// way is kept, so that a walk of the graph can take each folder by the way
// in that comes first in its own order.

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

struct FolderNode {
  static constexpr uint32_t kNone = UINT32_MAX;  // not listed, or not to be entered
  struct Way {
    std::string name;
    uint32_t node = kNone;
  };
  std::vector<platform::FolderEntry> files;  // regular, not hidden
  std::vector<Way> subfolders;               // not hidden
  // Regular files and folders, not hidden, whose names have no cp1251
  // form, named as the kernel has them (UTF-8).
  std::vector<platform::FolderEntry> leftOut;
};

/// Lists a folder sorted by name, without regard to case.
bool ListFolderByName(const std::string& folder, std::vector<platform::FolderEntry>& entries,
                      platform::FolderId* id = nullptr,
                      std::vector<platform::FolderEntry>* leftOut = nullptr);

/// What a listing left out for their names that a list of files would
/// have shown: regular files and folders, not hidden.
void KeepListableLeftOut(std::vector<platform::FolderEntry>& leftOut);

/// Node 0 is `root` (ending in a separator); none when it cannot be listed.
/// Files and subfolders keep the order of ListFolderByName. Folders whose
/// names begin with "." are not listed, nor kernel pseudo file systems.
/// Stops early, leaving ways unresolved, when `stop` is requested. `threads`
/// counts the calling thread, which lists too.
std::vector<FolderNode> ListFolderGraph(const std::string& root, unsigned threads,
                                        std::stop_token stop = {});

/// The threads of a walk: a few, as beyond about eight the kernel's own
/// locks leave little to gain.
unsigned FolderListingThreads();
