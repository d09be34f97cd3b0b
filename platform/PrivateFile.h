#pragma once
// The program's own files: $XDG_STATE_HOME/sortelka/ and
// $XDG_CONFIG_HOME/sortelka/. The folders above "sortelka" may be links
// (a home on another disk); "sortelka" and every file in it must be the
// user's own, not links, and writable by nobody else, or they are refused
// before a byte is read or written. Paths here are the kernel's bytes (they
// come from the environment), not cp1251.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// Why a private folder or file was refused.
struct PrivateRefusal {
  enum Kind {
    kNone,
    kOtherOwner,        // the folder or file belongs to another user
    kWritableByOthers,  // group or others may write to it
    kLink,              // a symbolic link stands there
    kNotRegular,        // a FIFO, a device, a socket; a file where a folder belongs
    kTooLarge,          // larger than the caller's cap
    kSystem,            // the kernel refused: `error` is its errno
  };
  Kind kind = kNone;
  int error = 0;

  explicit operator bool() const { return kind != kNone; }
  /// The refusal in words for the user, cp1251.
  std::string Text() const;
};

/// $HOME, or the account's home folder where HOME is unset or empty.
std::string HomeFolder();

/// Which of the user's XDG folders.
enum class PrivatePlace { kState, kConfig };

/// $XDG_STATE_HOME or ~/.local/state; $XDG_CONFIG_HOME or ~/.config. A
/// relative XDG value is ignored, as the XDG rules ask.
std::string PrivateBase(PrivatePlace place);

/// An open "sortelka" folder inside `base`. All files are reached through
/// its descriptor, so a folder renamed or replaced meanwhile is not followed.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  /// Opens `base`/sortelka; with `create`, missing levels are made 0700.
  /// Without `create` a missing folder is a kSystem refusal with ENOENT.
  static PrivateFolder Open(const std::string& base, bool create, PrivateRefusal& refusal);
  /// The same for a folder of another name inside `base`, for a caller
  /// handed its folder's path (the journal's, in tests).
  static PrivateFolder Open(const std::string& base, std::string_view name, bool create,
                            PrivateRefusal& refusal);
  static PrivateFolder Open(PrivatePlace place, bool create, PrivateRefusal& refusal) {
    return Open(PrivateBase(place), create, refusal);
  }

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  /// The folder's path, for messages and for callers that lock it.
  const std::string& Path() const { return path_; }

  /// Reads the whole of `name` when it holds at most `cap` bytes. A missing
  /// file is a kSystem refusal with ENOENT.
  bool Read(std::string_view name, std::size_t cap, std::string& data,
            PrivateRefusal& refusal) const;

  /// Opens `name` checked, for a caller that reads it as a stream or appends
  /// to it: O_RDONLY or O_RDWR, optionally with O_APPEND and O_CREAT (made
  /// 0600). Returns the descriptor in blocking mode, or -1 with `refusal`.
  /// `cap` (0: none) refuses a file already larger than it.
  int OpenFile(std::string_view name, int flags, std::size_t cap, PrivateRefusal& refusal) const;

  /// Replaces `name` with `data`: a temporary file in the folder, flushed,
  /// renamed over the old name, then the folder flushed. A failure leaves
  /// the old file as it was. What stands at `name` now must pass the same
  /// checks as a file that is read (a link or another user's file is not
  /// replaced).
  bool WriteAtomically(std::string_view name, std::string_view data, PrivateRefusal& refusal) const;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform
