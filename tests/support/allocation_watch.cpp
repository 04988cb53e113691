#include "support/allocation_watch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*))
    __attribute__((weak));
void __sanitizer_print_stack_trace() __attribute__((weak));
}

namespace {

// Beyond this a block is sized from nonsense; making it whole could take the machine's memory.
constexpr size_t kEndAbove = size_t{1} << 30;

std::atomic<bool> g_counting{false};
std::atomic<size_t> g_largest{0};

// Runs once the block is made, before its caller sees it; allocates nothing.
void count_malloc(const volatile void*, size_t size) {
  if (!g_counting.load(std::memory_order_acquire)) return;
  size_t largest = g_largest.load(std::memory_order_relaxed);
  while (size > largest && !g_largest.compare_exchange_weak(largest, size)) {
  }
  if (size > kEndAbove) {
    std::fprintf(stderr, "a heap block of %zu bytes was asked for while a count was read:\n", size);
    if (__sanitizer_print_stack_trace != nullptr) __sanitizer_print_stack_trace();
    std::fflush(stderr);
    std::_Exit(1);
  }
}

void ignore_free(const volatile void*) {}

}  // namespace

bool AllocationWatch::available() { return __sanitizer_install_malloc_and_free_hooks != nullptr; }

AllocationWatch::AllocationWatch() {
  if (!available()) return;
  static std::once_flag installed;
  std::call_once(installed,
                 [] { __sanitizer_install_malloc_and_free_hooks(count_malloc, ignore_free); });
  g_largest.store(0);
  g_counting.store(true, std::memory_order_release);
}

AllocationWatch::~AllocationWatch() { g_counting.store(false, std::memory_order_release); }

size_t AllocationWatch::take_largest() { return g_largest.exchange(0); }
