/*
 * QarPtrArray keeps element pointers in the order added and hands each one it gives up to its
 * element policy, which deletes or releases it. clear, the destructor and release go from last to
 * first, remove_last drops only the final element, out-of-range reads give null and a null add is
 * ignored. rows_ keeps the raw pointers for identity checks, and each TestRow appends its id to
 * disposed_ when destroyed, which records the order.
 */
#include "runtime/container/qar_ptr_array.h"

#include "runtime/alloc_failure.h"
#include "runtime/container/qar_element_policies.h"
#include "test_elements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using RowArray = QarPtrArray<TestRow, QarDeletePolicy<TestRow>>;

class PtrArray : public ::testing::Test {
 protected:
  void add_rows(IQarPtrArray<TestRow>* array, int from, int to) {
    for (int id = from; id <= to; ++id) {
      rows_.push_back(new TestRow(id, &disposed_));
      array->add(rows_.back());
    }
  }

  std::vector<TestRow*> rows_;
  std::vector<int> disposed_;
};

TEST_F(PtrArray, IndexesAndClearsLastToFirst) {
  RowArray array;
  add_rows(&array, 1, 3);
  EXPECT_EQ(array.get_count(), 3u);
  EXPECT_FALSE(array.is_empty());
  EXPECT_EQ(array.get_first(), rows_[0]);

  struct Case {
    std::uint32_t index;
    TestRow* expected;
  };
  // Indexes at or past the count, up to UINT32_MAX, read as null instead of failing.
  for (const Case& c : std::vector<Case>{
           {0, rows_[0]}, {1, rows_[1]}, {2, rows_[2]}, {3, nullptr}, {UINT32_MAX, nullptr}}) {
    EXPECT_EQ(array.get_at(c.index), c.expected) << "index " << c.index;
  }

  array.clear();
  EXPECT_EQ(disposed_, (std::vector<int>{3, 2, 1}));
  EXPECT_TRUE(array.is_empty());
  EXPECT_EQ(array.get_count(), 0u);
  EXPECT_EQ(array.get_first(), nullptr);
  EXPECT_EQ(array.get_at(0), nullptr);

  add_rows(&array, 4, 4);
  EXPECT_EQ(array.get_first(), rows_[3]) << "a cleared array is usable again";
}

TEST_F(PtrArray, EmptyArrayAndNullItems) {
  RowArray array;
  EXPECT_TRUE(array.is_empty());
  // add(nullptr) stores nothing, and remove_last and clear on an empty array change nothing.
  array.add(nullptr);
  array.remove_last();
  array.clear();
  EXPECT_TRUE(array.is_empty());
  EXPECT_EQ(array.get_count(), 0u);
  EXPECT_EQ(array.get_first(), nullptr);
  EXPECT_EQ(array.get_at(0), nullptr);

  add_rows(&array, 1, 2);
  // The null add leaves the count at 2, and no row is disposed.
  array.add(nullptr);
  EXPECT_EQ(array.get_count(), 2u);
  EXPECT_TRUE(disposed_.empty());
}

TEST_F(PtrArray, RemoveLastDestroysOnlyTheLastElement) {
  RowArray array;
  add_rows(&array, 1, 3);
  array.remove_last();
  EXPECT_EQ(disposed_, (std::vector<int>{3}));
  EXPECT_EQ(array.get_count(), 2u);
  EXPECT_EQ(array.get_at(1), rows_[1]);
  EXPECT_EQ(array.get_at(2), nullptr);
}

TEST_F(PtrArray, DestructionDestroysLastToFirst) {
  {
    RowArray local;
    add_rows(&local, 1, 3);
  }
  EXPECT_EQ(disposed_, (std::vector<int>{3, 2, 1}));

  disposed_.clear();
  // release ends a heap array and, through the policy, every element it holds, last first.
  IQarPtrArray<TestRow>* heap = new RowArray;
  add_rows(heap, 4, 6);
  heap->release();
  EXPECT_EQ(disposed_, (std::vector<int>{6, 5, 4}));
}

TEST_F(PtrArray, KeepsOrderAcrossGrowth) {
  RowArray array;
  // A hundred adds pass several growths of storage; every index must still hold the row added at
  // that position.
  add_rows(&array, 1, 100);
  ASSERT_EQ(array.get_count(), 100u);
  for (std::uint32_t i = 0; i < 100; ++i) ASSERT_EQ(array.get_at(i), rows_[i]) << "index " << i;
}

TEST_F(PtrArray, ItemThatCannotBeStoredGoesToThePolicy) {
  RowArray array;
  add_rows(&array, 1, 4);  // fills the first storage block
  TestRow* extra = new TestRow(5, &disposed_);
  {
    // The next nothrow allocation, the growth for a fifth item, fails; instead of leaking, the
    // array gives extra to the policy, so 5 is disposed and the count stays 4.
    AllocFailure fail(1);
    array.add(extra);
    EXPECT_TRUE(fail.triggered());
  }
  EXPECT_EQ(disposed_, (std::vector<int>{5}));
  EXPECT_EQ(array.get_count(), 4u);
  // extra never entered rows_, so rows_[4] is row 6, which shows the array still grows after the
  // failure.
  add_rows(&array, 6, 6);
  EXPECT_EQ(array.get_at(4), rows_[4]);
}

TEST(PtrArrayPolicy, ReleasesElementsWithTheirOwnOperation) {
  std::vector<int> disposed;
  // With the release policy each element is ended through its own release, here 3 from remove_last
  // and then 2 and 1 when the array is released.
  auto* array = new QarPtrArray<TestElement, QarReleasePolicy<TestElement>>;
  for (int id = 1; id <= 3; ++id) array->add(new TestElement(id, &disposed));
  array->remove_last();
  EXPECT_EQ(disposed, (std::vector<int>{3}));
  array->release();
  EXPECT_EQ(disposed, (std::vector<int>{3, 2, 1}));
}

}  // namespace
