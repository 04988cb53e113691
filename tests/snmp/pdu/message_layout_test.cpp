// Hosts call PDUs, their binding lists and bindings through the virtual table, and pass
// QarUsmParams by layout: slots and field order are fixed.
#include "corvane/iqas_pdu.h"
#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_usm_params.h"

#include <gtest/gtest.h>

#include "support/vtable_slot.h"

#include <cstddef>
#include <type_traits>
#include <vector>

namespace {

TEST(MessageLayout, PduSlots) {
  using P = IQasPdu;
  std::vector<std::ptrdiff_t> slots = {
      slot_of(&P::release),
      slot_of(&P::clear),
      slot_of(&P::clone),
      slot_of(&P::assign),
      slot_of(&P::assign_header),
      slot_of(&P::equals),
      slot_of(&P::get_type),
      slot_of(&P::set_type),
      slot_of(&P::get_var_bind_list),
      slot_of(&P::set_var_bind_list),
      slot_of(&P::take_var_bind_list),
      slot_of(&P::add_var_bind),
      slot_of(&P::append_var_bind),
      slot_of(&P::add_var_bind_front),
      slot_of(&P::insert_var_bind_front),
      slot_of(&P::pop_front_var_bind_parts),
      slot_of(&P::pop_front_var_bind),
      slot_of(&P::get_request_id),
      slot_of(&P::get_error_status),
      slot_of(&P::get_error_index),
      slot_of(&P::set_request_id),
      slot_of(&P::set_error_status),
      slot_of(&P::set_error_index),
      slot_of(&P::get_time_stamp),
      slot_of(&P::get_enterprise),
      slot_of(&P::take_time_stamp),
      slot_of(&P::take_enterprise),
      slot_of(&P::set_time_stamp),
      slot_of(&P::set_enterprise),
  };
  EXPECT_EQ(slots, slots_in_order(29));
  static_assert(!std::has_virtual_destructor_v<IQasPdu>);
}

TEST(MessageLayout, VarBindListSlots) {
  using L = IQasVarBindList;
  std::vector<std::ptrdiff_t> slots = {
      slot_of(&L::release),         slot_of(&L::clone),        slot_of(&L::equals),
      slot_of(&L::get_count),       slot_of(&L::add),          slot_of(&L::append),
      slot_of(&L::add_front),       slot_of(&L::insert_front), slot_of(&L::remove_at),
      slot_of(&L::pop_front_parts), slot_of(&L::pop_front),    slot_of(&L::get_at),
      slot_of(&L::copy_range),      slot_of(&L::take_first),   slot_of(&L::set_status_at),
      slot_of(&L::set_status_all),
  };
  EXPECT_EQ(slots, slots_in_order(16));
  static_assert(!std::has_virtual_destructor_v<IQasVarBindList>);
}

TEST(MessageLayout, VarBindSlots) {
  using B = IQasVarBind;
  std::vector<std::ptrdiff_t> slots = {
      slot_of(&B::release),   slot_of(&B::clone),        slot_of(&B::equals),
      slot_of(&B::set),       slot_of(&B::assign_parts), slot_of(&B::detach),
      slot_of(&B::set_oid),   slot_of(&B::set_value),    slot_of(&B::get_oid),
      slot_of(&B::get_value), slot_of(&B::get_status),   slot_of(&B::set_status),
  };
  EXPECT_EQ(slots, slots_in_order(12));
  static_assert(!std::has_virtual_destructor_v<IQasVarBind>);
}

TEST(MessageLayout, UsmParamsFieldOrder) {
  static_assert(std::is_standard_layout_v<QarUsmParams>);
  EXPECT_EQ(offsetof(QarUsmParams, user_name), 0u);
  EXPECT_LT(offsetof(QarUsmParams, user_name), offsetof(QarUsmParams, security_level));
  EXPECT_LT(offsetof(QarUsmParams, security_level), offsetof(QarUsmParams, auth_protocol));
  EXPECT_LT(offsetof(QarUsmParams, auth_protocol), offsetof(QarUsmParams, priv_protocol));
  EXPECT_LT(offsetof(QarUsmParams, priv_protocol), offsetof(QarUsmParams, auth_pass_phrase));
  EXPECT_LT(offsetof(QarUsmParams, auth_pass_phrase), offsetof(QarUsmParams, priv_pass_phrase));
  EXPECT_LT(offsetof(QarUsmParams, priv_pass_phrase), offsetof(QarUsmParams, context_name));
  EXPECT_EQ(sizeof(QarUsmParams), 48u);
}

}  // namespace
