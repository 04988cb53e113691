#include "platform/windows.h"

#include <atomic>
#include <cstdint>

namespace {

// The lock word: free, held, or held with threads waiting to be woken at release.
PVOID const kFree = nullptr;
PVOID const kHeld = reinterpret_cast<PVOID>(uintptr_t{1});
PVOID const kContended = reinterpret_cast<PVOID>(uintptr_t{2});

}  // namespace

void AcquireSRWLockExclusive(PSRWLOCK lock) {
  std::atomic_ref<PVOID> word(lock->Ptr);
  PVOID expected = kFree;
  if (word.compare_exchange_strong(expected, kHeld, std::memory_order_acquire)) return;
  // A waiter leaves the word contended, so the thread that releases it wakes the next one.
  while (word.exchange(kContended, std::memory_order_acquire) != kFree) {
    word.wait(kContended, std::memory_order_relaxed);
  }
}

void ReleaseSRWLockExclusive(PSRWLOCK lock) {
  std::atomic_ref<PVOID> word(lock->Ptr);
  if (word.exchange(kFree, std::memory_order_release) == kContended) word.notify_one();
}
