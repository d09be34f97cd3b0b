#pragma once
// The rows that the folder list shows above a folder's subfolders, worked
// out by the standard library: "/", then one per part of the path.

#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts{"/"};
  for (const auto& p : std::filesystem::path(path)) {
    if (p != "/") parts.push_back(p.string());
  }
  return parts;
}
