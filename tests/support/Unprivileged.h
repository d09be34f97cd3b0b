#pragma once
// Runs a piece of a test as an unprivileged user, since root ignores file
// permissions. Without root the current user is unprivileged already.

#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/ChildProcess.h"

/// Runs `body` as user nobody in a child process and returns what it
/// returned; "<failed>" when the child could not drop its rights or died.
inline std::string RunUnprivileged(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int fds[2];
  if (::pipe(fds) != 0) return "<failed>";
  const int status = testsupport::RunInChild([&] {
    ::close(fds[0]);
    if (!testsupport::BecomeNobody()) return 2;
    const std::string out = body();
    const ssize_t n = ::write(fds[1], out.data(), out.size());
    return n == static_cast<ssize_t>(out.size()) ? 0 : 3;
  });
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  return status == 0 ? out : "<failed>";
}
