/*
 * Tests the per-thread block caches behind qar_malloc_object and qar_malloc_message. Object blocks
 * fall into size classes. A released block of at most kQarObjectBlockMax bytes is kept in the
 * releasing thread's cache and given to the next request of its class, within a byte bound for the
 * whole cache. Message blocks keep a single buffer, the larger one, which is reused by any request
 * that fits. The failure switch set by qar_memory_fail_after is counted down by object allocations
 * and qar_malloc alike, and the object cache is set aside until qar_memory_reset. Under
 * AddressSanitizer, misuse of cached blocks is still reported.
 */
#include "runtime/qar_memory.h"

#include "runtime/log/logger_handle.h"
#include "support/block_cache.h"
#include "support/failing_heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

// Each case runs on a thread of its own, whose block cache starts empty and is handed back to the
// heap when the thread ends (a block left behind shows as a leak under AddressSanitizer).
namespace {

// Runs body on a fresh thread and waits for it, so each case starts with an empty cache, and that
// cache is handed back when the thread ends.
void on_new_thread(const std::function<void()>& body) {
  std::thread thread(body);
  thread.join();
}

// A block of released bytes is freed, then requested bytes are asked for, and reused says whether
// the same address must come back.
struct ReuseCase {
  const char* what;
  size_t released;   // size of the block released
  size_t requested;  // size asked for next
  bool reused;
};

// Lets gtest print a case by its description instead of its raw bytes.
void PrintTo(const ReuseCase& c, std::ostream* out) { *out << c.what; }

class ObjectBlockReuse : public testing::TestWithParam<ReuseCase> {};

TEST_P(ObjectBlockReuse, NextAllocationOfTheClassTakesTheReleasedBlock) {
  const ReuseCase& c = GetParam();
  on_new_thread([&] {
    void* block = qar_malloc_object(c.released);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, c.released);
    qar_free_object(block, c.released);
    // Only blocks up to kQarObjectBlockMax are kept; a larger one goes straight back to the heap,
    // so the count stays 0.
    const size_t kept = c.released <= kQarObjectBlockMax ? 1u : 0u;
    EXPECT_EQ(qar_object_cache_count(c.released), kept);
    void* next = qar_malloc_object(c.requested);
    ASSERT_NE(next, nullptr);
    // Filling every requested byte shows that a reused block is large enough for the whole class,
    // for example a 33-byte block handed out for 48 bytes.
    std::memset(next, 0xA5, c.requested);  // the whole size asked for is usable
    if (c.reused) {
      EXPECT_EQ(next, block);
      EXPECT_EQ(qar_object_cache_count(c.requested), 0u);
    } else {
      // The new request was not served from the cache, so the block released earlier must still be
      // cached and the count of its class is unchanged.
      EXPECT_EQ(qar_object_cache_count(c.released),
                kept);  // (the heap itself may hand out the same block)
    }
    qar_free_object(next, c.requested);
  });
}

// The cases mark out a size class: 33, 40 and 48 bytes share one, while 32 and 49 fall in the
// classes on either side, and 0 and 1 share a class.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ObjectBlockReuse,
    testing::Values(
        ReuseCase{"same size", 48, 48, true}, ReuseCase{"smaller in the class", 48, 40, true},
        ReuseCase{"larger in the class", 33, 48, true}, ReuseCase{"zero bytes", 0, 1, true},
        ReuseCase{"largest kept", kQarObjectBlockMax, kQarObjectBlockMax, true},
        ReuseCase{"next class", 48, 49, false}, ReuseCase{"previous class", 48, 32, false},
        ReuseCase{"too large to keep", kQarObjectBlockMax + 1, kQarObjectBlockMax + 1, false}),
    [](const testing::TestParamInfo<ReuseCase>& info) {
      // Turns the description into a test name by replacing spaces with underscores, since gtest
      // parameter names cannot hold spaces.
      std::string name = info.param.what;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

TEST(ObjectBlocks, ABlockReleasedOnAnotherThreadJoinsThatThreadsCache) {
  on_new_thread([] {
    void* block = qar_malloc_object(64);
    ASSERT_NE(block, nullptr);
    void* taken_there = nullptr;
    on_new_thread([&] {
      // Freeing on the inner thread puts the block into the inner thread's cache rather than the
      // allocating thread's, so the outer cache stays empty.
      qar_free_object(block, 64);
      EXPECT_EQ(qar_object_cache_count(64), 1u);
      taken_there = qar_malloc_object(64);
      qar_free_object(taken_there, 64);  // kept until this thread ends
    });
    EXPECT_EQ(taken_there, block);
    EXPECT_EQ(qar_object_cache_count(64), 0u);
  });
}

TEST(ObjectBlocks, FailureSwitchSetsTheCacheAside) {
  on_new_thread([] {
    void* block = qar_malloc_object(32);
    qar_free_object(block, 32);

    // fail_after(0) fails the very next allocation, and the cached 32-byte block is not handed out
    // in its place.
    qar_memory_fail_after(0);
    EXPECT_EQ(qar_malloc_object(32), nullptr);  // a cached block does not hide the failure

    qar_memory_fail_after(1);
    // fail_after(1) lets one allocation through and fails the second.
    void* first = qar_malloc_object(32);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(qar_malloc_object(32), nullptr);
    void* after = qar_malloc_object(32);  // the failure happens once
    EXPECT_NE(after, nullptr);
    qar_free_object(after, 32);
    qar_free_object(first, 32);
    // The two blocks freed while the switch was set do not join the restored cache, which
    // afterwards holds only the block cached before.
    qar_memory_reset();
    // The cache comes back as it was set aside.
    EXPECT_EQ(qar_object_cache_count(32), 1u);
    EXPECT_EQ(qar_malloc_object(32), block);
    qar_free_object(block, 32);

    // Both allocators count down the one switch.
    qar_memory_fail_after(1);
    // qar_malloc uses up the one allowed allocation, so the object allocation after it fails.
    void* plain = qar_malloc(8);
    EXPECT_NE(plain, nullptr);
    EXPECT_EQ(qar_malloc_object(32), nullptr);
    qar_memory_reset();
    qar_free(plain);
  });
}

TEST(ObjectBlocks, CacheKeepsABoundedAmount) {
  on_new_thread([] {
    // The cache holds at most kQarObjectCacheBytes, so with blocks of kQarObjectBlockMax only this
    // quotient is kept, and the 8 extra blocks go back to the heap.
    const size_t kept = kQarObjectCacheBytes / kQarObjectBlockMax;
    std::vector<void*> blocks(kept + 8);
    for (void*& block : blocks) {
      block = qar_malloc_object(kQarObjectBlockMax);
      ASSERT_NE(block, nullptr);
    }
    for (void* block : blocks) qar_free_object(block, kQarObjectBlockMax);
    EXPECT_EQ(qar_object_cache_count(kQarObjectBlockMax), kept);
    // A full cache turns away smaller blocks too.
    void* small = qar_malloc_object(16);
    qar_free_object(small, 16);
    EXPECT_EQ(qar_object_cache_count(16), 0u);
  });
}

TEST(ObjectBlocks, NullIsIgnored) {
  on_new_thread([] {
    // Freeing null is a no-op and adds nothing to the cache.
    qar_free_object(nullptr, 16);
    EXPECT_EQ(qar_object_cache_count(16), 0u);
  });
}

struct MessageCase {
  const char* what;
  size_t released;
  size_t requested;
  bool reused;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.what; }

class MessageBlockReuse : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageBlockReuse, NextMessageThatFitsTakesTheKeptBuffer) {
  const MessageCase& c = GetParam();
  on_new_thread([&] {
    void* block = qar_malloc_message(c.released);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, c.released);
    qar_free_message(block, c.released);
    size_t kept_size = 0;
    void* kept = qar_kept_message(&kept_size);
    // A buffer above kQarMessageBlockMax is not kept, so the slot stays empty.
    if (c.released <= kQarMessageBlockMax) {
      EXPECT_EQ(kept, block);
      EXPECT_EQ(kept_size, c.released);
    } else {
      EXPECT_EQ(kept, nullptr);
    }
    void* next = qar_malloc_message(c.requested);
    ASSERT_NE(next, nullptr);
    std::memset(next, 0xA5, c.requested);
    // A reused buffer leaves the slot empty; otherwise the kept buffer stays in it untouched.
    if (c.reused) {
      EXPECT_EQ(next, block);
      EXPECT_EQ(qar_kept_message(&kept_size), nullptr);
    } else {
      EXPECT_EQ(qar_kept_message(&kept_size), kept);
    }
    qar_free_message(next, c.requested);
  });
}

// A kept 1400-byte buffer serves 1400 bytes but not 1401, while a kept 65507-byte buffer serves a
// 484-byte request.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MessageBlockReuse,
    testing::Values(MessageCase{"same_size", 1400, 1400, true},
                    MessageCase{"smaller", 65507, 484, true},
                    MessageCase{"larger", 1400, 1401, false},
                    MessageCase{"largest_kept", kQarMessageBlockMax, kQarMessageBlockMax, true},
                    MessageCase{"too_large_to_keep", kQarMessageBlockMax + 1, 16, false}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.what); });

TEST(MessageBlocks, TheLargerBufferStaysAndTheSwitchComesFirst) {
  on_new_thread([] {
    void* small = qar_malloc_message(100);
    void* large = qar_malloc_message(1400);
    void* smaller = qar_malloc_message(50);
    qar_free_message(small, 100);
    qar_free_message(large, 1400);
    qar_free_message(smaller, 50);
    size_t kept_size = 0;
    // Of the three released buffers, the 1400-byte one is kept, although the 50-byte buffer was
    // released after it.
    EXPECT_EQ(qar_kept_message(&kept_size), large);
    EXPECT_EQ(kept_size, 1400u);

    qar_memory_fail_after(0);
    // The switch fails the request before the kept buffer is looked at, so the buffer is still
    // there after the reset.
    EXPECT_EQ(qar_malloc_message(1400), nullptr);
    qar_memory_reset();
    EXPECT_EQ(qar_kept_message(&kept_size), large);
    qar_free_message(nullptr, 10);
    EXPECT_EQ(qar_kept_message(&kept_size), large);
  });
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer still sees a cached block as released and the rest of its class as out of bounds.
struct MisuseCase {
  const char* what;
  void (*misuse)();
};

class ObjectBlockMisuse : public testing::TestWithParam<MisuseCase> {};

TEST_P(ObjectBlockMisuse, IsReported) {
  // The threadsafe style re-runs the test binary for the death test, which is needed because the
  // tests start threads.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(GetParam().misuse(), "AddressSanitizer");
}

INSTANTIATE_TEST_SUITE_P(
    Asan, ObjectBlockMisuse,
    testing::Values(MisuseCase{"use_after_release",
                               [] {
                                 auto* block = static_cast<volatile char*>(qar_malloc_object(24));
                                 qar_free_object(const_cast<char*>(block), 24);
                                 // A write after release must be reported even though the block
                                 // now sits in the cache.
                                 block[0] = 1;
                               }},
                    MisuseCase{"past_the_size_asked_for",
                               [] {
                                 auto* block = static_cast<volatile char*>(qar_malloc_object(24));
                                 block[24] = 1;
                               }},
                    MisuseCase{"reuse_past_the_size_asked_for",
                               [] {
                                 qar_free_object(qar_malloc_object(32), 32);
                                 auto* block = static_cast<volatile char*>(qar_malloc_object(24));
                                 // The reused block comes from a 32-byte release but was asked for
                                 // with 24 bytes, so byte 24 lies inside the block yet past the
                                 // request and must be reported.
                                 block[24] = 1;
                               }},
                    MisuseCase{"message_use_after_release",
                               [] {
                                 auto* block =
                                     static_cast<volatile char*>(qar_malloc_message(1400));
                                 qar_free_message(const_cast<char*>(block), 1400);
                                 block[700] = 1;
                               }},
                    MisuseCase{"released_twice",
                               [] {
                                 void* block = qar_malloc_object(24);
                                 qar_free_object(block, 24);
                                 // A second release of the same block must be reported rather than
                                 // caching the block twice.
                                 qar_free_object(block, 24);
                               }}),
    [](const testing::TestParamInfo<MisuseCase>& info) { return std::string(info.param.what); });

// Exit handlers run on the exiting thread after its thread_local destructors: blocks that a
// lazily built singleton releases there must still go back to the heap, or LeakSanitizer fails
// the host at exit. The first call on another thread builds the log manager and its loggers.
TEST(ObjectBlocksAtExit, ReleasedByExitHandlersAreNotLeaked) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The child builds the logger on a short-lived thread and then exits with 0. A leak report at
  // exit would change that outcome and fail the case.
  EXPECT_EXIT(
      {
        on_new_thread([] { socket_logger.get(); });
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
