#include "platform/windows.h"

#include <gtest/gtest.h>

#include "support/wait_until.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

constinit SRWLOCK g_lock = SRWLOCK_INIT;
// The lock word of a lock held with no waiter.
PVOID const kHeld = reinterpret_cast<PVOID>(uintptr_t{1});

TEST(SrwLockTest, ConstantInitialisedLockExcludesOtherThreads) {
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        AcquireSRWLockExclusive(&g_lock);
        long seen = counter;
        if (i % 64 == 0) std::this_thread::yield();
        counter = seen + 1;
        ReleaseSRWLockExclusive(&g_lock);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
}

TEST(SrwLockTest, WaiterRunsOnlyAfterRelease) {
  SRWLOCK lock = SRWLOCK_INIT;
  std::atomic<bool> released{false};
  std::atomic<bool> entered_before_release{false};
  AcquireSRWLockExclusive(&lock);
  std::thread waiter([&] {
    AcquireSRWLockExclusive(&lock);
    entered_before_release = !released.load();
    ReleaseSRWLockExclusive(&lock);
  });
  // The waiter has found the lock held and marked it, so that the release wakes it.
  EXPECT_TRUE(wait_until([&] { return std::atomic_ref<PVOID>(lock.Ptr).load() != kHeld; }));
  released = true;
  ReleaseSRWLockExclusive(&lock);
  waiter.join();
  EXPECT_FALSE(entered_before_release.load());
  EXPECT_EQ(lock.Ptr, nullptr);
}

}  // namespace
