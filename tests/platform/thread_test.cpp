#include "platform/process.h"

#include <gtest/gtest.h>

#include "support/hang_guard.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

namespace {

struct Body {
  std::atomic<int> runs{0};
  std::atomic<DWORD> thread_id{0};
  std::atomic<int> polls{0};
  std::atomic<bool> finish{false};
  unsigned exit_code = 0;
};

unsigned WINAPI count_run(void* argument) {
  auto* body = static_cast<Body*>(argument);
  body->thread_id = GetCurrentThreadId();
  ++body->runs;
  return body->exit_code;
}

// Polls its suspend point until told to finish.
unsigned WINAPI poll_until_told(void* argument) {
  auto* body = static_cast<Body*>(argument);
  while (!body->finish.load()) {
    qarplat_suspend_point();
    ++body->polls;
    std::this_thread::yield();
  }
  return 7;
}

TEST(Thread, CreatedSuspendedRunsOnlyOnceResumedAndKeepsItsExitCode) {
  Body body;
  body.exit_code = 42;
  unsigned id = 0;
  HANDLE thread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &count_run, &body, CREATE_SUSPENDED, &id));
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(qarplat_thread_is_held(id));
  EXPECT_EQ(body.runs, 0);

  EXPECT_EQ(SuspendThread(thread), 1u);  // now held twice
  EXPECT_EQ(ResumeThread(thread), 2u);
  EXPECT_EQ(body.runs, 0);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(body.runs, 1);
  EXPECT_EQ(body.thread_id, id);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(ResumeThread(thread), 0u);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, SuspensionIsCooperativeAtTheSuspendPoint) {
  Body body;
  unsigned id = 0;
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &poll_until_told, &body, 0, &id));
  ASSERT_NE(thread, nullptr);
  await_or_end("the thread's progress", [&] { return body.polls > 0; });
  EXPECT_FALSE(qarplat_thread_is_held(id));
  EXPECT_EQ(SuspendThread(thread), 0u);
  await_or_end("the thread's progress", [&] { return qarplat_thread_is_held(id); });
  const int polls = body.polls;
  body.finish = true;  // cannot act on it while held
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_EQ(body.polls, polls);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_FALSE(qarplat_thread_is_held(id));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(thread);
}

TEST(Thread, ClosingTheHandleLeavesTheThreadRunning) {
  struct Gate {
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
  };
  auto body = [](void* argument) -> unsigned {
    auto* gate = static_cast<Gate*>(argument);
    while (!gate->release) std::this_thread::yield();
    gate->done = true;  // the last touch: the test may free the gate once it sees this
    return 0;
  };
  auto gate = std::make_unique<Gate>();
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, gate.get(), 0, nullptr));
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  gate->release = true;
  await_or_end("the thread's progress", [&] { return gate->done.load(); });
  EXPECT_EQ(ResumeThread(thread), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Thread, CreationFailuresAreReported) {
  Body body;
  errno = 0;
  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, &body, 0, nullptr), 0u);
  EXPECT_EQ(errno, EINVAL);
  qarplat_fail_thread_creation(true);
  EXPECT_EQ(_beginthreadex(nullptr, 0, &count_run, &body, 0, nullptr), 0u);
  EXPECT_EQ(errno, EAGAIN);
  qarplat_fail_thread_creation(false);
  EXPECT_EQ(body.runs, 0);
}

TEST(Thread, ThreadCallsRefuseOtherHandles) {
  HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  DWORD code = 0;
  EXPECT_EQ(SuspendThread(semaphore), static_cast<DWORD>(-1));
  EXPECT_EQ(ResumeThread(semaphore), static_cast<DWORD>(-1));
  EXPECT_FALSE(GetExitCodeThread(semaphore, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(semaphore);
}

}  // namespace
