#include "alloc_failure.h"

#include <cstddef>
#include <new>

namespace {

thread_local int countdown = 0;  // 0: disarmed
thread_local bool fired = false;

bool fail_now() {
  if (countdown == 0 || --countdown != 0) return false;
  fired = true;
  return true;
}

}  // namespace

AllocFailure::AllocFailure(int nth) {
  countdown = nth;
  fired = false;
}

AllocFailure::~AllocFailure() { countdown = 0; }

bool AllocFailure::triggered() const { return fired; }

// The successful path goes through the ordinary operator new, so the sanitizer still pairs
// every allocation with its delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (fail_now()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (fail_now()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
