#include "platform/mbctype.h"

#include <atomic>
#include <cstring>

namespace {

// Read from any thread; only tests write it.
std::atomic<bool> g_lead[256];

}  // namespace

int _ismbblead(unsigned int c) { return g_lead[c & 0xFFu].load(std::memory_order_relaxed) ? 1 : 0; }

const unsigned char* _mbschr(const unsigned char* str, unsigned int c) {
  const unsigned char* p = str;
  while (*p != 0) {
    if (_ismbblead(*p)) {
      if (p[1] == 0) return nullptr;
      if (c == ((static_cast<unsigned int>(p[0]) << 8) | p[1])) return p;
      p += 2;
    } else {
      if (c == *p) return p;
      ++p;
    }
  }
  return c == 0 ? p : nullptr;
}

const unsigned char* _mbsstr(const unsigned char* str, const unsigned char* sub) {
  const size_t k = std::strlen(reinterpret_cast<const char*>(sub));
  if (k == 0) return str;
  const unsigned char* p = str;
  while (*p != 0) {
    if (std::strncmp(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(sub), k) == 0)
      return p;
    if (_ismbblead(*p)) {
      if (p[1] == 0) return nullptr;
      p += 2;
    } else {
      ++p;
    }
  }
  return nullptr;
}

void qarplat_mbcs_set_lead_ranges(
    std::initializer_list<std::pair<unsigned char, unsigned char>> ranges) {
  qarplat_mbcs_reset();
  for (const auto& [first, last] : ranges) {
    for (unsigned int b = first; b <= last; ++b) g_lead[b].store(true, std::memory_order_relaxed);
  }
}

void qarplat_mbcs_reset() {
  for (auto& lead : g_lead) lead.store(false, std::memory_order_relaxed);
}
