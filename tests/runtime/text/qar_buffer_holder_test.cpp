#include "runtime/text/qar_buffer_holder.h"

#include "runtime/qar_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

// Who frees a block is checked by AddressSanitizer: a block freed by the wrong holder shows as a
// use after free or double free, a block that nobody frees as a leak.
namespace {

void touch(void* block) { std::memset(block, 0x5A, 16); }

TEST(QarBufferHolder, OwnsANonNullBlock) {
  QarBufferHolder empty;
  EXPECT_EQ(empty.get(), nullptr);
  QarBufferHolder null_block(nullptr);
  EXPECT_EQ(null_block.get(), nullptr);
  QarBufferHolder holder(qar_malloc(16));
  ASSERT_NE(holder.get(), nullptr);
  touch(holder.get());
}

TEST(QarBufferHolder, ReleaseHandsOutTheBlockAndKeepsPointingAtIt) {
  void* block = qar_malloc(16);
  {
    QarBufferHolder holder(block);
    EXPECT_EQ(holder.release(), block);
    EXPECT_EQ(holder.get(), block);
  }
  touch(block);
  qar_free(block);
}

TEST(QarBufferHolder, TransferMovesOwnership) {
  void* b = qar_malloc(16);
  QarBufferHolder target;
  {
    QarBufferHolder source(b);
    target = std::move(source);
    EXPECT_EQ(target.get(), b);
    EXPECT_EQ(source.get(), b);
  }
  touch(target.get());  // the source's end must not have freed it
}

TEST(QarBufferHolder, TransferFreesTheTargetsOwnBlock) {
  QarBufferHolder target(qar_malloc(16));
  QarBufferHolder source(qar_malloc(16));
  void* b = source.get();
  target = std::move(source);
  EXPECT_EQ(target.get(), b);
  touch(target.get());
}

TEST(QarBufferHolder, TransferOfTheSameBlockKeepsOneOwner) {
  void* b = qar_malloc(16);
  QarBufferHolder target(b);
  {
    QarBufferHolder source(nullptr);
    source = std::move(target);  // source owns b, target points at it without owning
    EXPECT_EQ(source.get(), b);
    target = std::move(source);  // same block: ownership comes back
    EXPECT_EQ(target.get(), b);
  }
  touch(target.get());

  QarBufferHolder borrower;
  borrower = std::move(target);
  QarBufferHolder not_owning(b);
  EXPECT_EQ(not_owning.release(), b);
  borrower = std::move(not_owning);  // same block, the source owns nothing: borrower stays owner
  EXPECT_EQ(borrower.get(), b);
  touch(borrower.get());
}

TEST(QarBufferHolder, SelfTransferChangesNothing) {
  void* b = qar_malloc(16);
  QarBufferHolder holder(b);
  QarBufferHolder& alias = holder;
  holder = std::move(alias);
  EXPECT_EQ(holder.get(), b);
  touch(holder.get());
}

TEST(QarBufferHolder, TransferFromANonOwnerLeavesTheBlockToItsOwner) {
  void* b = qar_malloc(16);
  QarBufferHolder owner(b);
  QarBufferHolder viewer;
  {
    QarBufferHolder lender(b);
    lender.release();
    viewer = std::move(lender);
  }
  EXPECT_EQ(viewer.get(), b);
  touch(owner.get());
}

}  // namespace
