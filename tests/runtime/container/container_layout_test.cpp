// Hosts call the list through its virtual table, so the slot of every operation is fixed.
#include "corvane/iqar_element_policy.h"
#include "corvane/iqar_ptr_list.h"
#include "runtime/container/iqar_ptr_array.h"

#include <gtest/gtest.h>

#include "support/vtable_slot.h"

#include <cstddef>
#include <vector>

namespace {

// Item is only declared: taking member pointers of these interfaces needs no complete element
// type.
struct Item;

TEST(ContainerLayout, ListSlotsAreInInterfaceOrder) {
  using L = IQarPtrList<Item>;
  // The list is compared with slots_in_order(14) as a whole, so it must name every operation in
  // declaration order; inserting or reordering a virtual function moves the slots after it and
  // fails here.
  std::vector<std::ptrdiff_t> slots = {
      slot_of(&L::push_front),
      slot_of(&L::push_back),
      slot_of(&L::pop_front),
      slot_of(&L::pop_back),
      slot_of(&L::clear),
      slot_of(&L::get_count),
      slot_of(&L::create_position),
      slot_of(&L::move_first),
      slot_of(&L::release_position),
      slot_of(&L::get_at),
      slot_of(&L::move_next),
      slot_of(&L::remove_at),
      slot_of(&L::get_element_policy),
      slot_of(&L::release),
  };
  EXPECT_EQ(slots, slots_in_order(14));
}

TEST(ContainerLayout, ArrayAndPolicySlotsAreInInterfaceOrder) {
  using A = IQarPtrArray<Item>;
  std::vector<std::ptrdiff_t> array_slots = {
      slot_of(&A::release),   slot_of(&A::is_empty), slot_of(&A::get_count),   slot_of(&A::get_at),
      slot_of(&A::get_first), slot_of(&A::clear),    slot_of(&A::remove_last), slot_of(&A::add),
  };
  EXPECT_EQ(array_slots, slots_in_order(8));

  using P = IQarElementPolicy<Item>;
  // The element policy interface has two operations, duplicate then destroy, checked the same way.
  std::vector<std::ptrdiff_t> policy_slots = {slot_of(&P::duplicate), slot_of(&P::destroy)};
  EXPECT_EQ(policy_slots, slots_in_order(2));
}

}  // namespace
