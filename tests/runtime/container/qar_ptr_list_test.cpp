#include "runtime/container/qar_ptr_list.h"

#include "runtime/alloc_failure.h"
#include "runtime/container/qar_element_policies.h"
#include "test_elements.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using List = IQarPtrList<TestElement>;
using Position = QarPtrListPosition<TestElement>;

class PtrList : public ::testing::Test {
 protected:
  void SetUp() override {
    int err = 1;
    list_ = qar_create_ptr_list<TestElement, QarReleasePolicy<TestElement>>(&err);
    ASSERT_NE(list_, nullptr);
    ASSERT_EQ(err, kOk);
  }
  void TearDown() override {
    if (list_ != nullptr) list_->release();
  }

  TestElement* element(int id) { return new TestElement(id, &disposed_); }

  // Fills the list as [c=3, a=1, b=2].
  void fill_cab() {
    ASSERT_EQ(list_->push_back(element(1)), kOk);
    ASSERT_EQ(list_->push_back(element(2)), kOk);
    ASSERT_EQ(list_->push_front(element(3)), kOk);
  }

  std::vector<int> walk() {
    std::vector<int> ids;
    Position* pos = list_->create_position(nullptr);
    for (TestElement* e; (e = list_->get_at(pos)) != nullptr; list_->move_next(pos))
      ids.push_back(e->id());
    list_->release_position(pos);
    return ids;
  }

  List* list_ = nullptr;
  std::vector<int> disposed_;
};

TEST_F(PtrList, RefusesNullItems) {
  fill_cab();
  EXPECT_EQ(list_->push_back(nullptr), kErrBadArgument);
  EXPECT_EQ(list_->push_front(nullptr), kErrBadArgument);
  EXPECT_EQ(list_->get_count(), 3u);
  EXPECT_EQ(walk(), (std::vector<int>{3, 1, 2}));
}

TEST_F(PtrList, EmptyListOperationsDoNothing) {
  list_->pop_front();
  list_->pop_back();
  list_->clear();
  EXPECT_EQ(list_->get_count(), 0u);

  int err = 1;
  Position* pos = list_->create_position(&err);
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(list_->get_at(pos), nullptr);
  list_->move_next(pos);
  list_->remove_at(pos);
  EXPECT_EQ(list_->get_at(pos), nullptr);
  EXPECT_EQ(list_->get_count(), 0u);
  list_->release_position(pos);
  EXPECT_TRUE(disposed_.empty());
}

TEST_F(PtrList, NullPositionsAreIgnored) {
  fill_cab();
  EXPECT_EQ(list_->get_at(nullptr), nullptr);
  list_->move_first(nullptr);
  list_->move_next(nullptr);
  list_->remove_at(nullptr);
  list_->release_position(nullptr);
  EXPECT_EQ(list_->get_count(), 3u);
  EXPECT_TRUE(disposed_.empty());
}

TEST_F(PtrList, WalksInInsertionOrderAndClearsFrontToBack) {
  fill_cab();
  EXPECT_EQ(list_->get_count(), 3u);
  EXPECT_EQ(walk(), (std::vector<int>{3, 1, 2}));
  list_->clear();
  EXPECT_EQ(disposed_, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(list_->get_count(), 0u);
  EXPECT_EQ(list_->push_back(element(4)), kOk) << "a cleared list is usable again";
  EXPECT_EQ(walk(), (std::vector<int>{4}));
}

TEST_F(PtrList, PopsDestroyTheElementAtTheirEnd) {
  fill_cab();
  list_->pop_back();
  EXPECT_EQ(disposed_, (std::vector<int>{2}));
  list_->pop_front();
  EXPECT_EQ(disposed_, (std::vector<int>{2, 3}));
  EXPECT_EQ(list_->get_count(), 1u);
  EXPECT_EQ(walk(), (std::vector<int>{1}));
  list_->pop_back();
  EXPECT_EQ(list_->get_count(), 0u);
  EXPECT_EQ(walk(), (std::vector<int>{}));
}

TEST_F(PtrList, ReleaseDestroysFrontToBack) {
  fill_cab();
  list_->release();
  list_ = nullptr;
  EXPECT_EQ(disposed_, (std::vector<int>{3, 1, 2}));
}

TEST_F(PtrList, RemoveAtHandsTheElementToTheCallerAndAdvances) {
  fill_cab();
  Position* pos = list_->create_position(nullptr);
  list_->move_next(pos);
  TestElement* a = list_->get_at(pos);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->id(), 1);

  list_->remove_at(pos);
  EXPECT_TRUE(disposed_.empty()) << "remove_at must not destroy the element";
  EXPECT_EQ(list_->get_count(), 2u);
  ASSERT_NE(list_->get_at(pos), nullptr);
  EXPECT_EQ(list_->get_at(pos)->id(), 2);
  EXPECT_EQ(walk(), (std::vector<int>{3, 2}));

  TestElement* b = list_->get_at(pos);
  list_->remove_at(pos);  // the last element: the position moves to the end
  EXPECT_EQ(list_->get_at(pos), nullptr);
  list_->remove_at(pos);
  EXPECT_EQ(list_->get_count(), 1u);
  list_->release_position(pos);

  list_->release();
  list_ = nullptr;
  EXPECT_EQ(disposed_, (std::vector<int>{3})) << "removed elements belong to the caller";
  a->release();
  b->release();
  EXPECT_EQ(disposed_, (std::vector<int>{3, 1, 2}));
}

TEST_F(PtrList, DropsElementsWhileWalking) {
  for (int id = 1; id <= 6; ++id) ASSERT_EQ(list_->push_back(element(id)), kOk);
  Position* pos = list_->create_position(nullptr);
  while (TestElement* e = list_->get_at(pos)) {
    if (e->id() % 2 == 0) {
      list_->remove_at(pos);
      e->release();
    } else {
      list_->move_next(pos);
    }
  }
  list_->release_position(pos);
  EXPECT_EQ(disposed_, (std::vector<int>{2, 4, 6}));
  EXPECT_EQ(walk(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(list_->get_count(), 3u);
}

TEST_F(PtrList, PositionsAreIndependent) {
  fill_cab();
  Position* first = list_->create_position(nullptr);
  Position* second = list_->create_position(nullptr);
  list_->move_next(second);
  list_->move_next(second);
  EXPECT_EQ(list_->get_at(first)->id(), 3);
  EXPECT_EQ(list_->get_at(second)->id(), 2);
  list_->move_next(second);
  list_->move_next(second);  // stays at the end
  EXPECT_EQ(list_->get_at(second), nullptr);
  list_->move_first(second);
  EXPECT_EQ(list_->get_at(second)->id(), 3);
  list_->release_position(first);
  list_->release_position(second);
}

TEST_F(PtrList, PositionMadeBeforeAddingStaysAtTheEndUntilMovedFirst) {
  Position* pos = list_->create_position(nullptr);
  ASSERT_EQ(list_->push_back(element(1)), kOk);
  EXPECT_EQ(list_->get_at(pos), nullptr);
  list_->move_first(pos);
  EXPECT_EQ(list_->get_at(pos)->id(), 1);
  list_->release_position(pos);
}

TEST_F(PtrList, OutOfMemoryLeavesTheListUnchanged) {
  fill_cab();
  TestElement* item = element(9);
  {
    AllocFailure fail(1);
    EXPECT_EQ(list_->push_back(item), kErrNoMemory);
    EXPECT_TRUE(fail.triggered());
  }
  {
    AllocFailure fail(1);
    EXPECT_EQ(list_->push_front(item), kErrNoMemory);
  }
  EXPECT_EQ(list_->get_count(), 3u);
  EXPECT_EQ(walk(), (std::vector<int>{3, 1, 2}));
  EXPECT_TRUE(disposed_.empty()) << "the caller keeps an item that was not added";
  item->release();

  int err = 0;
  {
    AllocFailure fail(1);
    EXPECT_EQ(list_->create_position(&err), nullptr);
    EXPECT_EQ(err, kErrNoMemory);
  }
  {
    AllocFailure fail(1);
    EXPECT_EQ(list_->create_position(nullptr), nullptr);
  }
}

TEST(PtrListFactory, ReportsOutOfMemory) {
  int err = 0;
  AllocFailure fail(1);
  EXPECT_EQ((qar_create_ptr_list<TestElement, QarReleasePolicy<TestElement>>(&err)), nullptr);
  EXPECT_EQ(err, kErrNoMemory);
  AllocFailure again(1);
  EXPECT_EQ((qar_create_ptr_list<TestElement, QarReleasePolicy<TestElement>>(nullptr)), nullptr);
}

// A policy that refuses every item, to reach the "policy yields null" path.
class RefusingPolicy : public IQarElementPolicy<TestElement> {
 public:
  TestElement* duplicate(TestElement*) override { return nullptr; }
  void destroy(TestElement* item) override { item->release(); }
};

TEST(PtrListPolicy, RefusedItemIsNotAdded) {
  std::vector<int> disposed;
  QarPtrList<TestElement, RefusingPolicy> list;
  TestElement* item = new TestElement(1, &disposed);
  EXPECT_EQ(list.push_back(item), kErrNoMemory);
  EXPECT_EQ(list.push_front(item), kErrNoMemory);
  EXPECT_EQ(list.get_count(), 0u);
  EXPECT_TRUE(disposed.empty());
  item->release();
}

TEST(PtrListPolicy, StoresTheItemItself) {
  std::vector<int> disposed;
  IQarPtrList<TestElement>* list =
      qar_create_ptr_list<TestElement, QarReleasePolicy<TestElement>>(nullptr);
  ASSERT_NE(list, nullptr);
  TestElement* item = new TestElement(1, &disposed);
  IQarElementPolicy<TestElement>* policy = list->get_element_policy();
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(policy->duplicate(item), item);
  ASSERT_EQ(list->push_back(item), kOk);
  Position* pos = list->create_position(nullptr);
  EXPECT_EQ(list->get_at(pos), item);
  list->release_position(pos);
  list->release();
  EXPECT_EQ(disposed, (std::vector<int>{1}));
}

TEST(PtrListPolicy, NonOwningListLeavesElementsToTheirOwner) {
  std::vector<int> disposed;
  TestRow owned[3] = {{1, &disposed}, {2, &disposed}, {3, &disposed}};
  IQarPtrList<TestRow>* list = qar_create_ptr_list<TestRow, QarNonOwningPolicy<TestRow>>(nullptr);
  ASSERT_NE(list, nullptr);
  for (TestRow& row : owned) ASSERT_EQ(list->push_back(&row), kOk);
  list->pop_front();
  list->pop_back();
  list->push_back(&owned[0]);
  list->clear();
  list->push_back(&owned[2]);
  list->release();
  EXPECT_TRUE(disposed.empty());
}

}  // namespace
