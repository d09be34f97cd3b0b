#pragma once
// The readers take paths, so each fuzz input becomes a file: an in-memory
// file (memfd) reached through /proc/self/fd, rewritten for every input.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

/// The path of a file that holds exactly these bytes.
const std::string& AsFile(const uint8_t* data, size_t size);

/// The lowest free descriptor number: the same before and after a Load
/// unless the Load left a descriptor open.
int FreeDescriptor();

/// Aborts with a message when `ok` is false (an invariant of a reader).
void Expect(bool ok, const char* what);

}  // namespace fuzz
