#include "platform/DebugLog.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

bool DebugLogEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("SORTELKA_DEBUG");
    return value && *value && std::string_view(value) != "0";
  }();
  return enabled;
}

void DebugLog(std::string_view source, std::string_view message) {
  if (!DebugLogEnabled()) return;
  while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  std::string line = "sortelka: ";
  line.append(source).append(": ").append(message).append("\n");
  // One write per line, so lines of several threads do not interleave.
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace platform
