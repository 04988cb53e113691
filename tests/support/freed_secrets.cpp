#include "support/freed_secrets.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
// AddressSanitizer's interface; weak, so that builds without it link and see null.
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*))
    __attribute__((weak));
int __sanitizer_get_ownership(const volatile void* p) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
void __sanitizer_print_stack_trace() __attribute__((weak));
}

namespace {

constexpr size_t kMaxPatterns = 64;

std::atomic<bool> g_watching{false};
std::atomic<uint64_t> g_found{0};
bool g_trace = false;  // FREED_SECRETS_TRACE set: the stack of each finding goes to stderr
const std::vector<std::string>* g_patterns = nullptr;

void ignore_malloc(const volatile void*, size_t) {}

// Runs before the block is taken back, while it is still readable; allocates nothing.
void search_freed(const volatile void* block) {
  if (!g_watching.load(std::memory_order_acquire) || block == nullptr) return;
  if (__sanitizer_get_ownership(block) == 0) return;
  size_t size = __sanitizer_get_allocated_size(block);
  const void* bytes = const_cast<const void*>(block);
  for (size_t i = 0; i < g_patterns->size() && i < kMaxPatterns; ++i) {
    const std::string& pattern = (*g_patterns)[i];
    if (!pattern.empty() && memmem(bytes, size, pattern.data(), pattern.size()) != nullptr) {
      g_found.fetch_or(uint64_t{1} << i);
      if (g_trace && __sanitizer_print_stack_trace != nullptr) {
        std::fprintf(stderr, "pattern %zu in a freed block of %zu bytes:\n", i, size);
        __sanitizer_print_stack_trace();
      }
    }
  }
}

}  // namespace

bool FreedSecrets::available() {
  return __sanitizer_install_malloc_and_free_hooks != nullptr &&
         __sanitizer_get_ownership != nullptr && __sanitizer_get_allocated_size != nullptr;
}

FreedSecrets::FreedSecrets(const std::vector<std::string>& patterns) : patterns_(patterns) {
  if (!available()) return;
  // Hooks stay installed for the life of the process.
  static std::once_flag installed;
  std::call_once(installed,
                 [] { __sanitizer_install_malloc_and_free_hooks(ignore_malloc, search_freed); });
  g_trace = std::getenv("FREED_SECRETS_TRACE") != nullptr;
  g_patterns = &patterns_;
  g_found.store(0);
  g_watching.store(true, std::memory_order_release);
}

FreedSecrets::~FreedSecrets() { stop(); }

void FreedSecrets::stop() {
  if (g_patterns == &patterns_) g_watching.store(false, std::memory_order_release);
}

std::vector<size_t> FreedSecrets::found() const {
  std::vector<size_t> out;
  uint64_t bits = g_found.load();
  for (size_t i = 0; i < patterns_.size() && i < kMaxPatterns; ++i) {
    if ((bits >> i) & 1) out.push_back(i);
  }
  return out;
}
