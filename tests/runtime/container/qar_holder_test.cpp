#include "runtime/container/qar_holder.h"

#include "test_elements.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A factory in the system's style: the new object through an out-parameter.
int make_element(int id, std::vector<int>* disposed, TestElement** out) {
  *out = new TestElement(id, disposed);
  return 0;
}

// A holder starts empty unless given a pointer, gives its object up on take(), and releases
// whatever it still holds at scope exit; out() first releases the held object and then hands a
// cleared slot to a factory. TestElement appends its id to the disposed vector when it goes away,
// which is what the expectations check.
TEST(QarHolder, ReleasesAtScopeExitUnlessTaken) {
  std::vector<int> disposed;
  TestElement* taken = nullptr;
  {
    QarHolder<TestElement> empty;
    EXPECT_EQ(empty.get(), nullptr);
    QarHolder<TestElement> kept(new TestElement(1, &disposed));
    QarHolder<TestElement> handed(new TestElement(2, &disposed));
    taken = handed.take();
    EXPECT_EQ(handed.get(), nullptr);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->id(), 2);
  }
  // Only element 1 is disposed here: the empty holder had nothing, and take() moved element 2 out
  // of its holder's care.
  EXPECT_EQ(disposed, (std::vector<int>{1}));
  // The holder no longer owns element 2, so the test must release it or it leaks.
  taken->release();
}

TEST(QarHolder, OutReleasesTheHeldObjectFirst) {
  std::vector<int> disposed;
  {
    QarHolder<TestElement> holder;
    ASSERT_EQ(make_element(1, &disposed, holder.out()), 0);
    ASSERT_NE(holder.get(), nullptr);
    EXPECT_EQ(holder.get()->id(), 1);

    // The second out() call must release element 1 before the factory overwrites the slot.
    ASSERT_EQ(make_element(2, &disposed, holder.out()), 0);
    EXPECT_EQ(disposed, (std::vector<int>{1})) << "the first object must not leak";
    EXPECT_EQ(holder.get()->id(), 2);

    // Calling out() with no factory run stands for a failing factory: element 2 is released and
    // the slot reads null, so the holder's destructor releases nothing more, giving {1, 2} at the
    // end.
    TestElement** slot = holder.out();
    EXPECT_EQ(*slot, nullptr) << "a factory that fails without writing leaves the holder empty";
  }
  EXPECT_EQ(disposed, (std::vector<int>{1, 2}));
}

}  // namespace
