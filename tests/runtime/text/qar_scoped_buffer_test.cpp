#include "runtime/text/qar_scoped_buffer.h"

#include "runtime/qar_memory.h"
#include "support/failing_heap.h"

#include <gtest/gtest.h>

#include <cstring>

// Frees, double frees and leaks show under AddressSanitizer, which these tests run with.
namespace {

void fill(void* block, std::size_t size) { std::memset(block, 0x5A, size); }

TEST(QarScopedBuffer, MakesABlockOfTheSizeOrNone) {
  QarScopedBuffer none(std::size_t{0});
  EXPECT_EQ(none.get(), nullptr);
  QarScopedBuffer empty;
  EXPECT_EQ(empty.get(), nullptr);
  QarScopedBuffer block(std::size_t{64});
  ASSERT_NE(block.get(), nullptr);
  fill(block.get(), 64);
}

TEST(QarScopedBuffer, ResetBySizeReplacesTheBlock) {
  QarScopedBuffer buffer(std::size_t{16});
  void* block = buffer.reset(std::size_t{256});
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(buffer.get(), block);
  fill(block, 256);
  EXPECT_EQ(buffer.reset(std::size_t{0}), nullptr);
  EXPECT_EQ(buffer.get(), nullptr);

  buffer.reset(std::size_t{8});
  qar_memory_fail_after(0);
  EXPECT_EQ(buffer.reset(std::size_t{32}), nullptr);
  EXPECT_EQ(buffer.get(), nullptr);
  qar_memory_reset();
}

TEST(QarScopedBuffer, ResetByPointerKeepsTheSameBlock) {
  QarScopedBuffer buffer(qar_malloc(32));
  void* block = buffer.get();
  buffer.reset(block);
  fill(buffer.get(), 32);  // still alive: resetting to the same block must not free it
  void* other = qar_malloc(8);
  buffer.reset(other);
  EXPECT_EQ(buffer.get(), other);
  buffer.reset(nullptr);
  EXPECT_EQ(buffer.get(), nullptr);
}

TEST(QarScopedBuffer, FailedAllocationHoldsNothing) {
  qar_memory_fail_after(0);
  QarScopedBuffer buffer(std::size_t{64});
  qar_memory_reset();
  EXPECT_EQ(buffer.get(), nullptr);
}

}  // namespace
