// What a host program compiled against include/ relies on without asking the library: the slot
// of every operation it calls and the layout of the record it passes. Built like a host (public
// headers only, C++17), so that a change to the one declaration that moves any of these fails
// here. The PDU, binding and list interfaces are pinned the same way by the engine's layout
// tests, the status codes' values beside the engine's status header.
#include "corvane/corvane.h"
#include "support/vtable_slot.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

TEST(HostLayout, DataAccessObjectSlots) {
  using D = IQarGetData;
  std::vector<std::ptrdiff_t> slots = {
      slot_of(&D::release),     slot_of(&D::set_community),    slot_of(&D::open),
      slot_of(&D::add_oid),     slot_of(&D::add_oid_integer),  slot_of(&D::set),
      slot_of(&D::walk),        slot_of(&D::get_string),       slot_of(&D::get_integers),
      slot_of(&D::get_integer), slot_of(&D::get_address_type), slot_of(&D::get_string_sized),
  };
  EXPECT_EQ(slots, slots_in_order(12));
}

TEST(HostLayout, ValueAndOidSlots) {
  using V = IQasValue;
  std::vector<std::ptrdiff_t> value = {
      slot_of(&V::accept),           slot_of(&V::release),        slot_of(&V::clone),
      slot_of(&V::assign),           slot_of(&V::clear),          slot_of(&V::get_type),
      slot_of(&V::equals),           slot_of(&V::as_oid),         slot_of(&V::query_interface),
      slot_of(&V::is_valid),         slot_of(&V::get_int32),      slot_of(&V::get_uint32),
      slot_of(&V::to_string),        slot_of(&V::to_string_into), slot_of(&V::get_bytes),
      slot_of(&V::to_bytes),         slot_of(&V::to_bytes_into),  slot_of(&V::get_port),
      slot_of(&V::get_high),         slot_of(&V::get_low),        slot_of(&V::set_int32),
      slot_of(&V::set_uint32),       slot_of(&V::set_string),     slot_of(&V::set_string_from),
      slot_of(&V::set_bytes),        slot_of(&V::set_bytes_from), slot_of(&V::set_port),
      slot_of(&V::set_high),         slot_of(&V::set_low),        slot_of(&V::get_length),
      slot_of(&V::get_index_length), slot_of(&V::get_element),    slot_of(&V::append_index),
      slot_of(&V::write_index),      slot_of(&V::read_index),
  };
  EXPECT_EQ(value, slots_in_order(35));

  using O = IQasOid;
  std::vector<std::ptrdiff_t> oid = {
      slot_of(&O::clone),
      slot_of(&O::compare),
      slot_of(&O::compare_oid),
      slot_of(&O::remove_prefix),
      slot_of(&O::remove_prefix_oid),
      slot_of(&O::append),
      slot_of(&O::append_sub_id),
      slot_of(&O::append_oid),
      slot_of(&O::append_index_text),
      slot_of(&O::append_index),
      slot_of(&O::take_prefix),
      slot_of(&O::take_prefix_into),
      slot_of(&O::take_sub_id),
      slot_of(&O::take_prefix_text),
      slot_of(&O::take_prefix_text_into),
      slot_of(&O::take_index),
      slot_of(&O::take_index_into),
      slot_of(&O::remove),
      slot_of(&O::get_index),
      slot_of(&O::get_index_into),
      slot_of(&O::set_index),
      slot_of(&O::release),
  };
  EXPECT_EQ(oid, slots_in_order(22));
}

TEST(HostLayout, ByteStringSlots) {
  using B = IQarByteString;
  std::vector<std::ptrdiff_t> slots = {
      slot_of(&B::release),     slot_of(&B::get_length),    slot_of(&B::get_data),
      slot_of(&B::assign),      slot_of(&B::assign_cstr),   slot_of(&B::append),
      slot_of(&B::append_cstr), slot_of(&B::append_string), slot_of(&B::clone),
      slot_of(&B::equals),      slot_of(&B::equals_cstr),   slot_of(&B::equals_string),
  };
  EXPECT_EQ(slots, slots_in_order(12));
}

TEST(HostLayout, RecordsAndScalars) {
  EXPECT_EQ(offsetof(QarUsmParams, user_name), 0u);
  EXPECT_EQ(offsetof(QarUsmParams, security_level), 8u);
  EXPECT_EQ(offsetof(QarUsmParams, auth_protocol), 12u);
  EXPECT_EQ(offsetof(QarUsmParams, priv_protocol), 16u);
  EXPECT_EQ(offsetof(QarUsmParams, auth_pass_phrase), 24u);
  EXPECT_EQ(offsetof(QarUsmParams, priv_pass_phrase), 32u);
  EXPECT_EQ(offsetof(QarUsmParams, context_name), 40u);
  EXPECT_EQ(sizeof(QarUsmParams), 48u);
  EXPECT_EQ(sizeof(QarLong), 4u);
  EXPECT_EQ(sizeof(AddressType), 4u);
}

}  // namespace
