#include "platform/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

struct CreateCase {
  const char* name;
  LONG initial;
  LONG maximum;
  bool named;
  DWORD error;  // ERROR_SUCCESS when creation succeeds
};

class SemaphoreCreate : public ::testing::TestWithParam<CreateCase> {};

TEST_P(SemaphoreCreate, ChecksCountsAndName) {
  const CreateCase& c = GetParam();
  SetLastError(ERROR_SUCCESS);
  HANDLE semaphore = CreateSemaphoreW(nullptr, c.initial, c.maximum, c.named ? u"queue" : nullptr);
  if (c.error == ERROR_SUCCESS) {
    ASSERT_NE(semaphore, nullptr);
    EXPECT_TRUE(CloseHandle(semaphore));
  } else {
    EXPECT_EQ(semaphore, nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SemaphoreCreate,
    ::testing::Values(CreateCase{"Empty", 0, 1, false, ERROR_SUCCESS},
                      CreateCase{"Full", 200, 200, false, ERROR_SUCCESS},
                      CreateCase{"LargestMaximum", 0, 0x7FFFFFFF, false, ERROR_SUCCESS},
                      CreateCase{"InitialAboveMaximum", 2, 1, false, ERROR_INVALID_PARAMETER},
                      CreateCase{"NegativeInitial", -1, 1, false, ERROR_INVALID_PARAMETER},
                      CreateCase{"ZeroMaximum", 0, 0, false, ERROR_INVALID_PARAMETER},
                      CreateCase{"Named", 0, 1, true, ERROR_NOT_SUPPORTED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Semaphore, WaitsTakeTheCountAndTimeOutAtZero) {
  HANDLE semaphore = CreateSemaphoreA(nullptr, 2, 5, nullptr);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(semaphore, 20), WAIT_TIMEOUT);
  CloseHandle(semaphore);
}

TEST(Semaphore, ReleaseReportsPreviousCountAndRefusesPastTheMaximum) {
  HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 3, nullptr);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 1);
  previous = -1;
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(previous, -1);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, -1, nullptr));
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 2);
  // The failed releases left the count alone: exactly three waits succeed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  CloseHandle(semaphore);
}

TEST(Semaphore, ReleaseWakesBlockedWaiters) {
  HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 10, nullptr);
  DWORD results[3] = {};
  std::thread waiters[3];
  for (int i = 0; i < 3; ++i) {
    waiters[i] = std::thread([&, i] { results[i] = WaitForSingleObject(semaphore, INFINITE); });
  }
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 3, nullptr));
  for (auto& waiter : waiters) waiter.join();
  for (DWORD result : results) EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  CloseHandle(semaphore);
}

TEST(Semaphore, ReleaseRefusesClosedHandles) {
  HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  CloseHandle(semaphore);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
