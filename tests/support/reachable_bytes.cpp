/*
 * Copies memory and, when AddressSanitizer's allocator hooks are linked, each heap block reachable
 * from it through pointer-sized words the sanitizer owns, so that find() can later search every
 * copy for patterns. seen_ stops a block from being copied twice and stops pointer cycles; copies_
 * holds the snapshots find() reads.
 */
#include "support/reachable_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" {
// Weak, so without a sanitizer runtime these are null, which available() checks before any call.
int __sanitizer_get_ownership(const volatile void* p) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
}

namespace {

// A copy of memory the sanitizer may have marked, read without its checks.
__attribute__((no_sanitize("address"))) std::string copy_of(const void* bytes, size_t length) {
  std::string out(length, '\0');
  const auto* from = static_cast<const volatile unsigned char*>(bytes);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(from[i]);
  return out;
}

}  // namespace

bool ReachableBytes::available() {
  return __sanitizer_get_ownership != nullptr && __sanitizer_get_allocated_size != nullptr;
}

void ReachableBytes::add(const void* bytes, size_t length, int depth) {
  if (!available() || bytes == nullptr) return;
  if (std::find(seen_.begin(), seen_.end(), bytes) != seen_.end()) return;
  seen_.push_back(bytes);
  std::string copy = copy_of(bytes, length);
  copies_.push_back(copy);
  // Depth 0 keeps this copy but follows none of its pointers.
  if (depth == 0) return;
  // Only whole words from the start are tried: a 20-byte block on 8-byte pointers is read at 0 and
  // 8, and its last 4 bytes never.
  for (size_t at = 0; at + sizeof(void*) <= copy.size(); at += sizeof(void*)) {
    const void* word = nullptr;
    std::memcpy(&word, copy.data() + at, sizeof word);
    if (word != nullptr && __sanitizer_get_ownership(word) != 0)
      add(word, __sanitizer_get_allocated_size(word), depth - 1);
  }
}

std::vector<size_t> ReachableBytes::find(const std::vector<std::string>& patterns) const {
  std::vector<size_t> found;
  for (size_t i = 0; i < patterns.size(); ++i) {
    for (const std::string& copy : copies_) {
      // An empty pattern is never reported; each index appears once at most, in pattern order.
      if (!patterns[i].empty() && copy.find(patterns[i]) != std::string::npos) {
        found.push_back(i);
        break;
      }
    }
  }
  return found;
}
