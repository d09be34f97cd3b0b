// Counts the bytes held through operator new, so that a test can show that
// a reader's allocations stay small whatever sizes a file announces.

#include <cstdlib>
#include <new>

#include "TagTestSupport.h"

namespace {

// Each block carries its size in front; the header keeps max_align_t.
constexpr size_t kHeader = alignof(std::max_align_t);
size_t held = 0, base = 0, peak = 0;

void* Allocate(size_t n) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(p) = n;
  held += n;
  if (held > peak) peak = held;
  return p + kHeader;
}

void Release(void* q) {
  if (!q) return;
  auto* p = static_cast<unsigned char*>(q) - kHeader;
  held -= *reinterpret_cast<size_t*>(p);
  std::free(p);
}

}  // namespace

void* operator new(size_t n) {
  return Allocate(n);
}
void* operator new[](size_t n) {
  return Allocate(n);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, size_t) noexcept {
  Release(p);
}

namespace tagtest {

void ResetAllocationPeak() {
  base = peak = held;
}
size_t AllocationPeak() {
  return peak - base;
}

}  // namespace tagtest
