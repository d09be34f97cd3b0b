#pragma once
// Small media files that ffmpeg makes once per test run, in a temporary
// folder that is removed at exit.

#include <string>

struct MediaFiles {
  std::string folder;    // with a trailing "/"
  std::string video;     // 2 s SMPTE colour bars 160x120 with a 440 Hz tone, .avi
  std::string videoMp4;  // the same in .mp4
  std::string mp3;       // 2 s tone
  std::string ogg;       // 2 s tone
  std::string text;      // a text file named .avi
  std::string empty;     // an empty file named .avi
  std::string dir;       // a folder named .mp3
  std::string missing;   // a path that does not exist

  /// The files, made at the first call; an empty folder when ffmpeg failed.
  static const MediaFiles& Get();
  /// A fresh copy of a file under a new name in the folder.
  static std::string CopyOf(const std::string& path, const std::string& newName);
};

/// The paths that the process holds open under /proc/self/fd that are `path`.
int OpenDescriptorsOf(const std::string& path);
