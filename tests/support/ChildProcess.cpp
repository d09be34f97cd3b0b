/*
 * Runs a piece of a test in a forked child and limits what that child may do. RunInChild turns the
 * child's end into a return value; inside the body, BecomeNobody gives up root and
 * RefuseSystemCalls installs a seccomp filter built from Load, Fail and Refuse. Neither step can
 * be undone in the process that took it, so both belong in the child.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace testsupport {

int RunInChild(const std::function<int()>& body, unsigned timeoutSeconds) {
  const pid_t pid = ::fork();
  if (pid < 0) return kChildDied;
  if (pid == 0) {
    ::alarm(timeoutSeconds);
    // This value stays when the body throws. _exit then ends the child without running the exit
    // handlers or flushing the stdio buffers it inherited from the parent.
    int result = kChildThrew;
    try {
      result = body();
    } catch (...) {
    }
    ::_exit(result);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit status keeps only the low 8 bits of the result. A child killed by a signal, such as
  // SIGALRM from the alarm, has not exited normally and gives kChildDied.
  return WIFEXITED(status) ? WEXITSTATUS(status) : kChildDied;
}

bool BecomeNobody() {
  // The groups go first: once the user ID is no longer 0, the process may not change them. Setting
  // the real, effective and saved IDs leaves none to return to.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

constexpr unsigned kNr = offsetof(seccomp_data, nr);
// The low half of a 64-bit argument (little-endian).
constexpr unsigned Arg(int i) {
  // Each argument takes 8 bytes after the 16 bytes of header, so argument 4 lies at 16 + 8 * 4 =
  // 48.
  return offsetof(seccomp_data, args) + 8 * i;
}

sock_filter Load(unsigned offset) {
  return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
}
sock_filter Fail(int err) {
  return BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & 0xFFFF));
}

// Refuses system call `nr` with `err`, when its argument `arg` has a bit of
// `mask` set (any call when arg < 0).
void Refuse(std::vector<sock_filter>& f, long nr, int err, int arg = -1, unsigned mask = 0) {
  // The number is loaded again for each block, since the one before may have left an argument in
  // the accumulator.
  f.push_back(Load(kNr));
  if (arg < 0) {
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
  } else {
    // Jumps count the instructions to skip: 3 passes over the load, the bit test and the refusal,
    // so another call lands on the next block.
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 3));
    f.push_back(Load(Arg(arg)));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, mask, 0, 1));
  }
  f.push_back(Fail(err));
}

}  // namespace

bool RefuseSystemCalls(const Refusals& r) {
  if (kArch == 0) return false;
  std::vector<sock_filter> f;
  f.push_back(Load(offsetof(seccomp_data, arch)));
  // System call numbers differ between architectures. On a match this skips the next instruction;
  // a call made through another architecture is allowed unexamined.
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  if (r.renameNoReplace) Refuse(f, SYS_renameat2, EINVAL, 4, RENAME_NOREPLACE);
  if (r.hardLinks) {
#ifdef SYS_link
    Refuse(f, SYS_link, EPERM);
#endif
    Refuse(f, SYS_linkat, EPERM);
  }
  if (r.tmpFile) {
    // Testing O_DIRECTORY as well would refuse ordinary opens of directories.
    constexpr unsigned kTmpFileBit = O_TMPFILE & ~O_DIRECTORY;  // O_TMPFILE includes O_DIRECTORY
#ifdef SYS_open
    Refuse(f, SYS_open, EOPNOTSUPP, 1, kTmpFileBit);
#endif
    Refuse(f, SYS_openat, EOPNOTSUPP, 2, kTmpFileBit);
  }
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
  // Without no_new_privs the kernel lets only a privileged process install a filter.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    return false;
  }
  // Prove that the filter bites: without it these give ENOENT.
  const char* none = "/nonexistent/a";
  if (r.renameNoReplace &&
      (::renameat2(AT_FDCWD, none, AT_FDCWD, none, RENAME_NOREPLACE) == 0 || errno != EINVAL)) {
    return false;
  }
  if (r.hardLinks && (::link(none, none) == 0 || errno != EPERM)) return false;
  if (r.tmpFile &&
      (::open("/nonexistent", O_TMPFILE | O_WRONLY, 0600) >= 0 || errno != EOPNOTSUPP)) {
    return false;
  }
  return true;
}

}  // namespace testsupport
