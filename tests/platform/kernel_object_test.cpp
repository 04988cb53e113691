/*
 * Tests the handle layer of kernel objects with Flag, a minimal QarKernelObject whose wait blocks
 * on a condition variable until it is set. A handle made by qarplat_open_handle owns its object:
 * CloseHandle deletes it once, and after that the handle is unknown. The wait tests drive
 * WaitForSingleObject and WaitForMultipleObjects through the Flag::wait override, and a last test
 * checks that Sleep goes to an installed hook.
 */
#include "platform/kernel_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A manual-reset flag: the smallest waitable object.
class Flag : public QarKernelObject {
 public:
  // The optional counter is bumped in the destructor, so a test can see exactly when the handle
  // layer deletes the object.
  explicit Flag(std::atomic<int>* destroyed = nullptr) : destroyed_(destroyed) {}
  ~Flag() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }
  void set() {
    std::lock_guard guard(lock_);
    set_ = true;
    // set_ is never cleared, so once set, every later wait returns at once.
    cv_.notify_all();
  }
  DWORD wait(DWORD ms) override {
    std::unique_lock guard(lock_);
    auto ready = [&] { return set_; };
    if (ms == INFINITE) {
      cv_.wait(guard, ready);
      return WAIT_OBJECT_0;
    }
    // wait_for with a predicate returns the predicate's last value, so a set that arrives just at
    // the timeout still counts as signalled.
    return cv_.wait_for(guard, std::chrono::milliseconds(ms), ready) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }

 private:
  std::atomic<int>* destroyed_;
  std::mutex lock_;
  std::condition_variable cv_;
  bool set_ = false;
};

TEST(KernelObject, CloseHandleDeletesOnceAndRefusesUnknownHandles) {
  std::atomic<int> destroyed{0};
  // The handle takes ownership; the test never deletes the Flag itself.
  HANDLE handle = qarplat_open_handle(new Flag(&destroyed));
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(CloseHandle(handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A closed handle cannot be waited on either.
  EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
}

TEST(KernelObject, WaitsReportSignalAndTimeout) {
  auto* a = new Flag;
  auto* b = new Flag;
  HANDLE list[] = {qarplat_open_handle(a), qarplat_open_handle(b)};
  EXPECT_EQ(WaitForSingleObject(list[0], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(2, list, FALSE, 10), WAIT_TIMEOUT);
  b->set();
  // Any-wait returns WAIT_OBJECT_0 plus the index of the signalled handle, here b at index 1.
  EXPECT_EQ(WaitForMultipleObjects(2, list, FALSE, 10), WAIT_OBJECT_0 + 1);
  // Wait-all times out while a is still unset.
  EXPECT_EQ(WaitForMultipleObjects(2, list, TRUE, 10), WAIT_TIMEOUT);
  // Sets a from another thread while the main thread blocks with no timeout.
  std::thread setter([&] { a->set(); });
  EXPECT_EQ(WaitForMultipleObjects(2, list, TRUE, INFINITE), WAIT_OBJECT_0);
  setter.join();
  // A wait on zero handles fails instead of returning at once.
  EXPECT_EQ(WaitForMultipleObjects(0, list, TRUE, 0), WAIT_FAILED);
  CloseHandle(list[0]);
  CloseHandle(list[1]);
}

DWORD g_slept = 0;
// Records the requested time instead of sleeping.
void fake_sleep(DWORD ms) { g_slept += ms; }

TEST(KernelObject, SleepHookReplacesTheRealSleep) {
  qarplat_set_sleep_hook(&fake_sleep);
  Sleep(60000);
  Sleep(500);
  qarplat_set_sleep_hook(nullptr);
  // 60000 plus 500 recorded, with no minute actually spent.
  EXPECT_EQ(g_slept, 60500u);
}

}  // namespace
