#pragma once
// Running a piece of a test in a forked child: as an unprivileged user
// (root ignores file permissions), or with system calls refused the way a
// file system that lacks them would refuse them.

#include <functional>

namespace testsupport {

/// What RunInChild gives when the body threw, or the child died or overran.
constexpr int kChildThrew = 251;
constexpr int kChildDied = -1;

/// Runs `body` in a forked child and returns what it returned (0..250).
/// The child is killed after `timeoutSeconds`, so a blocking body fails the
/// test instead of hanging it.
int RunInChild(const std::function<int()>& body, unsigned timeoutSeconds = 60);

/// The user and group "nobody" that permission tests act as.
constexpr unsigned kNobody = 65534;

/// In a child run by root: becomes kNobody with no supplementary groups.
/// False when that fails.
bool BecomeNobody();

struct Refusals {
  bool renameNoReplace = false;  // renameat2 with RENAME_NOREPLACE: EINVAL
  bool hardLinks = false;        // link, linkat: EPERM
  bool tmpFile = false;          // open with O_TMPFILE: EOPNOTSUPP
};

/// In a child: from now on the kernel refuses these calls (a seccomp
/// filter, checked before returning). False when it could not be set.
bool RefuseSystemCalls(const Refusals& refusals);

}  // namespace testsupport
