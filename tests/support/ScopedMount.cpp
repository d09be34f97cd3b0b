/*
 * Mounts a tmpfs directly through mount(2), while the image-backed file systems take three steps:
 * size an empty file, format it with the matching mkfs program, and attach it with the mount
 * program. Each factory constructs its ScopedMount only after the mount has succeeded, so the
 * destructor has a mount to undo. A failure gives null and puts the reason in why, along with what
 * the failed program printed. The image file and the folder stay on disk after unmounting.
 */
#include "tests/support/ScopedMount.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace testsupport {

// args[0] names the program, so args must not be empty. A -1 covers a failed pipe, a failed start
// and an end by a signal; an ordinary exit status, say 1, comes back unchanged. What the program
// prints is appended to output, but a failed start replaces the text there.
int RunProgram(const std::vector<std::string>& args, std::string* output) {
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the new program; it gets only the copies at 1 and 2,
  // since dup2 clears the flag on a copy.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that asks a question reads end of file here instead of waiting for the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  // The pointers borrow the strings in args, which outlive the call; the list has to end with a
  // null.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp returns its error number instead of setting errno, hence strerror(spawned) below.
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  char buf[4096];
  ssize_t n;
  // A FUSE daemon keeps the pipe open: read only what the program said
  // before it returned.
  if (spawned == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    // Ends at 0 when no writer is left, or at -1 (EAGAIN) when a daemon still holds the other end.
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) {
      if (output) output->append(buf, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(pipeFds[0]);
  if (output) *output = std::string(args[0]) + ": " + std::strerror(spawned);
  return -1;
}

std::unique_ptr<ScopedMount> ScopedMount::Tmpfs(const std::string& folder, std::uint64_t bytes,
                                                std::string& why) {
  ::mkdir(folder.c_str(), 0755);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why = "cannot mount a tmpfs (" + std::string(std::strerror(errno)) + "; needs root)";
    return nullptr;
  }
  return std::unique_ptr<ScopedMount>(new ScopedMount(folder));
}

namespace {

// Truncating to zero and then extending gives a file that reads as zeros, whatever it held before,
// and is sparse where the file system allows it.
bool MakeImage(const std::string& image, std::uint64_t bytes) {
  const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool sized = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
  if (fd >= 0) ::close(fd);
  return sized;
}

}  // namespace

std::unique_ptr<ScopedMount> ScopedMount::Ext4(const std::string& image, const std::string& folder,
                                               std::uint64_t bytes, std::string& why) {
  std::string said;
  // -F makes mkfs.ext4 accept a regular file instead of a block device. When MakeImage fails, mkfs
  // is not run and said stays empty.
  if (!MakeImage(image, bytes) || RunProgram({"mkfs.ext4", "-q", "-F", image}, &said) != 0) {
    why = "cannot make an ext4 image (mkfs.ext4 from e2fsprogs): " + said;
    return nullptr;
  }
  ::mkdir(folder.c_str(), 0755);
  // RunProgram appends, so mkfs output would otherwise stand in front of the mount error.
  said.clear();
  if (RunProgram({"mount", "-t", "ext4", "-o", "loop", image, folder}, &said) != 0) {
    why = "cannot loop-mount an ext4 image (needs root and a loop device): " + said;
    return nullptr;
  }
  return std::unique_ptr<ScopedMount>(new ScopedMount(folder));
}

std::unique_ptr<ScopedMount> ScopedMount::ExFat(const std::string& image, const std::string& folder,
                                                std::uint64_t bytes, std::string& why,
                                                bool uncached) {
  std::string said;
  if (!MakeImage(image, bytes) || RunProgram({"mkfs.exfat", image}, &said) != 0) {
    why = "cannot make an exFAT image (mkfs.exfat from exfatprogs): " + said;
    return nullptr;
  }
  ::mkdir(folder.c_str(), 0755);
  // exfat-fuse run by root wants a block device: a loop device, freed again
  // when the file system is unmounted.
  said.clear();
  const std::string options = uncached ? "loop,entry_timeout=0,attr_timeout=0" : "loop";
  if (RunProgram({"mount", "-t", "exfat-fuse", "-o", options, image, folder}, &said) != 0) {
    why =
        "cannot mount an exFAT image through FUSE (needs root, /dev/fuse, a loop device and "
        "exfat-fuse): " +
        said;
    return nullptr;
  }
  return std::unique_ptr<ScopedMount>(new ScopedMount(folder));
}

// Compares the mount point with the arguments of each running process; the first match wins.
pid_t ScopedMount::Daemon() const {
  // mount gives the helper the mount point made absolute, as one argument.
  std::error_code error;
  const std::string point = std::filesystem::canonical(folder_, error).string();
  if (error) return -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only process folders have all-digit names; this passes over entries such as "self" and
    // "meminfo".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string argument;
    // Arguments in cmdline end with a zero byte. The first is the program's own name and cannot
    // match. A process that has ended meanwhile yields nothing to read.
    for (bool first = true; std::getline(in, argument, '\0'); first = false)
      if (!first && argument == point) return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

// Retries only while the mount is busy: 100 tries with 20 ms between them, about 2 seconds. Any
// other error ends the attempts. After that a lazy unmount takes the folder out of the tree at
// once and finishes when the last user lets go.
ScopedMount::~ScopedMount() {
  // A FUSE daemon may still hold the mount for a moment after a test.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (::umount2(folder_.c_str(), 0) == 0 || errno != EBUSY) return;
    ::usleep(20000);
  }
  ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace testsupport
