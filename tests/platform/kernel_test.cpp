/*
 * Checks the Windows kernel functions against what Linux reports: last error per thread, process
 * and thread ids against getpid and gettid, tick counts against CLOCK_MONOTONIC, and local time
 * against CLOCK_REALTIME in a fixed zone. Each clock check brackets the call between two reads of
 * the reference clock. TimeZone sets TZ for one test and restores it afterwards, calling tzset
 * both times so the C library rereads it.
 */
#include "platform/windows.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

namespace {

// The kernel's thread id, read through syscall.
DWORD kernel_thread_id() { return static_cast<DWORD>(syscall(SYS_gettid)); }

uint64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// Sets TZ for the life of the object.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Remembers the previous TZ; if there was none, the destructor unsets it.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(Kernel, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seen_on_other = 1;
  std::thread other([&] {
    // A new thread starts with last error 0, and its own SetLastError must not reach the main
    // thread.
    seen_on_other = GetLastError();
    SetLastError(ERROR_NO_DATA);
  });
  other.join();
  EXPECT_EQ(seen_on_other, 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Kernel, IdsAreTheKernelsIdsOfThisProcessAndThread) {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  EXPECT_EQ(GetCurrentThreadId(), kernel_thread_id());

  DWORD other_thread = 0;
  DWORD other_kernel_thread = 0;
  DWORD other_process = 0;
  std::thread([&] {
    other_thread = GetCurrentThreadId();
    other_kernel_thread = kernel_thread_id();
    other_process = GetCurrentProcessId();
  }).join();
  // A thread's id is its kernel thread id, not a counter of the library's own.
  EXPECT_EQ(other_thread, other_kernel_thread);
  EXPECT_NE(other_thread, GetCurrentThreadId());
  EXPECT_EQ(other_process, GetCurrentProcessId());

  // A child process reports its own id, not one remembered from its parent.
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DWORD id = GetCurrentProcessId();
    // The child sends its id through the pipe; _exit leaves without running the test framework's
    // exit handlers, and its status reports whether the write was whole.
    _exit(write(channel[1], &id, sizeof id) == sizeof id ? 0 : 1);
  }
  close(channel[1]);
  DWORD child_id = 0;
  EXPECT_EQ(read(channel[0], &child_id, sizeof child_id), static_cast<ssize_t>(sizeof child_id));
  close(channel[0]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  // The child's reported id is its own pid as fork returned it.
  EXPECT_EQ(child_id, static_cast<DWORD>(child));
}

TEST(Kernel, TickCountIsTheMillisecondsSinceBoot) {
  uint64_t before = monotonic_ms();
  ULONGLONG tick64 = GetTickCount64();
  // DWORD subtraction wraps: if before truncates to 4294967290 and tick has wrapped to 3, the
  // difference is 9, still within after minus before.
  DWORD tick = GetTickCount();
  uint64_t after = monotonic_ms();
  // The 64-bit count must fall between the two monotonic reads.
  EXPECT_GE(tick64, before);
  EXPECT_LE(tick64, after);
  // The 32-bit count is the same clock, wrapped.
  EXPECT_LE(static_cast<DWORD>(tick - static_cast<DWORD>(before)), after - before);
}

TEST(Kernel, LocalTimeIsTheWallClockInTheLocalZone) {
  // 19800 seconds, the zone's offset from UTC.
  constexpr time_t kOffset = 5 * 3600 + 30 * 60;
  TimeZone zone("QST-5:30");  // 5 h 30 east of UTC, no daylight saving
  // The wall clock GetLocalTime reads: time() may read a coarser one that lags it by a tick, and
  // so be a second behind at the turn of a second.
  auto wall_seconds = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
  };
  time_t before = wall_seconds();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  time_t after = wall_seconds();

  tm fields{};
  fields.tm_year = now.wYear - 1900;
  fields.tm_mon = now.wMonth - 1;
  fields.tm_mday = now.wDay;
  fields.tm_hour = now.wHour;
  fields.tm_min = now.wMinute;
  fields.tm_sec = now.wSecond;
  // timegm reads the fields as UTC, so subtracting the offset gives back the UTC second
  // GetLocalTime saw; it also fills tm_wday from the date.
  time_t read = timegm(&fields) - kOffset;
  EXPECT_GE(read, before);
  EXPECT_LE(read, after);
  // The weekday must agree with the one computed from the same date.
  EXPECT_EQ(now.wDayOfWeek, fields.tm_wday);
  EXPECT_LT(now.wMilliseconds, 1000);
}

}  // namespace
