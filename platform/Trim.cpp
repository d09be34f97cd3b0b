#include "platform/Trim.h"

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return TrimRight(text);
}

std::string_view TrimRight(std::string_view text) {
  // Texts from fixed-size areas end in long runs of zero bytes: eight at once.
  uint64_t word = 0;
  while (text.size() >= sizeof word &&
         (std::memcpy(&word, text.data() + text.size() - sizeof word, sizeof word), word == 0))
    text.remove_suffix(sizeof word);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace platform
