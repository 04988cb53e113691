// The host's copy of the exported interface (include/corvane) against the library's own
// declarations: every virtual operation in the same slot, and QarUsmParams with the same layout.
// The host headers are read into a namespace of their own so that both sets live in one program.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "api/iqar_get_data.h"
#include "runtime/container/iqar_ptr_list.h"
#include "runtime/text/qar_byte_string.h"
#include "snmp/value/iqas_oid.h"
#include "snmp/pdu/iqas_pdu.h"
#include "snmp/value/iqas_value.h"
#include "snmp/pdu/iqas_var_bind.h"
#include "snmp/pdu/iqas_var_bind_list.h"
#include "snmp/target/qar_usm_params.h"

namespace host {
#include "corvane/corvane.h"
}  // namespace host

namespace {

// The vtable offset a pointer to a virtual member function carries (Itanium C++ ABI: 1 + offset).
template <typename F>
uintptr_t slot_of(F member) {
  // A pointer to a member function is two words under the Itanium ABI. The first word holds either
  // the function's address or, for a virtual function, one plus its byte offset in the vtable. On
  // an ABI where the size differs, this assertion stops the build rather than letting the copy
  // below read the wrong bytes.
  static_assert(sizeof(F) == 2 * sizeof(uintptr_t));
  // A member pointer cannot be cast to an integer, so its bytes are copied into two plain words.
  // Copying with memcpy keeps the read defined, where a reinterpret_cast through pointers would
  // not be.
  uintptr_t raw[2];
  std::memcpy(raw, &member, sizeof(raw));
  // Only the first word is returned; the second, the adjustment applied to this, is left out of
  // the comparison. On a 64-bit build a function at vtable entry 3, counting from 0, gives 3 * 8 +
  // 1 = 25. If the host header put the same function one entry later, its side would give 33 and
  // the check would fail.
  return raw[0];
}

// Each interface's virtual functions are named in both declaration sets, and equal values mean a
// call made through the host's declaration lands in the same vtable entry the library fills.
// Inserting, removing or reordering a virtual function in one header alone shifts every later
// entry, so failures begin at the first moved name. A function that is virtual on one side only
// gives an address there and an offset on the other, and the two do not match.
TEST(HostHeaders, VirtualSlotsMatchTheLibrary) {
  {
    // The trace adds the interface's name to every failure in this block. Names such as release,
    // clone and equals recur in several interfaces, and the name streamed after each check would
    // not tell them apart.
    SCOPED_TRACE("IQarByteString");
    EXPECT_EQ(slot_of(&IQarByteString::release), slot_of(&host::IQarByteString::release)) << "release";
    EXPECT_EQ(slot_of(&IQarByteString::get_length), slot_of(&host::IQarByteString::get_length)) << "get_length";
    EXPECT_EQ(slot_of(&IQarByteString::get_data), slot_of(&host::IQarByteString::get_data)) << "get_data";
    // assign and assign_cstr are checked as separate names, as are the append and equals variants
    // that follow. Each variant therefore has to be its own virtual function, at the same position
    // in both sets.
    EXPECT_EQ(slot_of(&IQarByteString::assign), slot_of(&host::IQarByteString::assign)) << "assign";
    EXPECT_EQ(slot_of(&IQarByteString::assign_cstr), slot_of(&host::IQarByteString::assign_cstr)) << "assign_cstr";
    EXPECT_EQ(slot_of(&IQarByteString::append), slot_of(&host::IQarByteString::append)) << "append";
    EXPECT_EQ(slot_of(&IQarByteString::append_cstr), slot_of(&host::IQarByteString::append_cstr)) << "append_cstr";
    EXPECT_EQ(slot_of(&IQarByteString::append_string), slot_of(&host::IQarByteString::append_string)) << "append_string";
    EXPECT_EQ(slot_of(&IQarByteString::clone), slot_of(&host::IQarByteString::clone)) << "clone";
    EXPECT_EQ(slot_of(&IQarByteString::equals), slot_of(&host::IQarByteString::equals)) << "equals";
    EXPECT_EQ(slot_of(&IQarByteString::equals_cstr), slot_of(&host::IQarByteString::equals_cstr)) << "equals_cstr";
    EXPECT_EQ(slot_of(&IQarByteString::equals_string), slot_of(&host::IQarByteString::equals_string)) << "equals_string";
  }
  {
    SCOPED_TRACE("IQasValue");
    // Each name is compared on its own, so the order of these checks need not follow the order of
    // declaration. Only the two headers have to agree with each other, entry by entry.
    EXPECT_EQ(slot_of(&IQasValue::accept), slot_of(&host::IQasValue::accept)) << "accept";
    EXPECT_EQ(slot_of(&IQasValue::release), slot_of(&host::IQasValue::release)) << "release";
    EXPECT_EQ(slot_of(&IQasValue::clone), slot_of(&host::IQasValue::clone)) << "clone";
    EXPECT_EQ(slot_of(&IQasValue::assign), slot_of(&host::IQasValue::assign)) << "assign";
    EXPECT_EQ(slot_of(&IQasValue::clear), slot_of(&host::IQasValue::clear)) << "clear";
    EXPECT_EQ(slot_of(&IQasValue::get_type), slot_of(&host::IQasValue::get_type)) << "get_type";
    EXPECT_EQ(slot_of(&IQasValue::equals), slot_of(&host::IQasValue::equals)) << "equals";
    EXPECT_EQ(slot_of(&IQasValue::as_oid), slot_of(&host::IQasValue::as_oid)) << "as_oid";
    EXPECT_EQ(slot_of(&IQasValue::query_interface), slot_of(&host::IQasValue::query_interface)) << "query_interface";
    EXPECT_EQ(slot_of(&IQasValue::is_valid), slot_of(&host::IQasValue::is_valid)) << "is_valid";
    // The typed getters each take their own entry; a getter added for a new type in one header
    // alone moves every function declared after it.
    EXPECT_EQ(slot_of(&IQasValue::get_int32), slot_of(&host::IQasValue::get_int32)) << "get_int32";
    EXPECT_EQ(slot_of(&IQasValue::get_uint32), slot_of(&host::IQasValue::get_uint32)) << "get_uint32";
    EXPECT_EQ(slot_of(&IQasValue::to_string), slot_of(&host::IQasValue::to_string)) << "to_string";
    EXPECT_EQ(slot_of(&IQasValue::to_string_into), slot_of(&host::IQasValue::to_string_into)) << "to_string_into";
    EXPECT_EQ(slot_of(&IQasValue::get_bytes), slot_of(&host::IQasValue::get_bytes)) << "get_bytes";
    EXPECT_EQ(slot_of(&IQasValue::to_bytes), slot_of(&host::IQasValue::to_bytes)) << "to_bytes";
    EXPECT_EQ(slot_of(&IQasValue::to_bytes_into), slot_of(&host::IQasValue::to_bytes_into)) << "to_bytes_into";
    EXPECT_EQ(slot_of(&IQasValue::get_port), slot_of(&host::IQasValue::get_port)) << "get_port";
    EXPECT_EQ(slot_of(&IQasValue::get_high), slot_of(&host::IQasValue::get_high)) << "get_high";
    EXPECT_EQ(slot_of(&IQasValue::get_low), slot_of(&host::IQasValue::get_low)) << "get_low";
    // The setters are matched one by one like the getters. A setter declared between two getters
    // in only one header would shift the getters that follow it.
    EXPECT_EQ(slot_of(&IQasValue::set_int32), slot_of(&host::IQasValue::set_int32)) << "set_int32";
    EXPECT_EQ(slot_of(&IQasValue::set_uint32), slot_of(&host::IQasValue::set_uint32)) << "set_uint32";
    EXPECT_EQ(slot_of(&IQasValue::set_string), slot_of(&host::IQasValue::set_string)) << "set_string";
    EXPECT_EQ(slot_of(&IQasValue::set_string_from), slot_of(&host::IQasValue::set_string_from)) << "set_string_from";
    EXPECT_EQ(slot_of(&IQasValue::set_bytes), slot_of(&host::IQasValue::set_bytes)) << "set_bytes";
    EXPECT_EQ(slot_of(&IQasValue::set_bytes_from), slot_of(&host::IQasValue::set_bytes_from)) << "set_bytes_from";
    EXPECT_EQ(slot_of(&IQasValue::set_port), slot_of(&host::IQasValue::set_port)) << "set_port";
    EXPECT_EQ(slot_of(&IQasValue::set_high), slot_of(&host::IQasValue::set_high)) << "set_high";
    EXPECT_EQ(slot_of(&IQasValue::set_low), slot_of(&host::IQasValue::set_low)) << "set_low";
    EXPECT_EQ(slot_of(&IQasValue::get_length), slot_of(&host::IQasValue::get_length)) << "get_length";
    // The index functions close this interface's list. Being declared last does not exempt them,
    // because entries added anywhere earlier move them too.
    EXPECT_EQ(slot_of(&IQasValue::get_index_length), slot_of(&host::IQasValue::get_index_length)) << "get_index_length";
    EXPECT_EQ(slot_of(&IQasValue::get_element), slot_of(&host::IQasValue::get_element)) << "get_element";
    EXPECT_EQ(slot_of(&IQasValue::append_index), slot_of(&host::IQasValue::append_index)) << "append_index";
    EXPECT_EQ(slot_of(&IQasValue::write_index), slot_of(&host::IQasValue::write_index)) << "write_index";
    EXPECT_EQ(slot_of(&IQasValue::read_index), slot_of(&host::IQasValue::read_index)) << "read_index";
  }
  {
    // IQasOid has several pairs of a function and its _into form. Both forms have to sit at the
    // same entries on each side, not just the one the host happens to call.
    SCOPED_TRACE("IQasOid");
    EXPECT_EQ(slot_of(&IQasOid::clone), slot_of(&host::IQasOid::clone)) << "clone";
    EXPECT_EQ(slot_of(&IQasOid::compare), slot_of(&host::IQasOid::compare)) << "compare";
    EXPECT_EQ(slot_of(&IQasOid::compare_oid), slot_of(&host::IQasOid::compare_oid)) << "compare_oid";
    EXPECT_EQ(slot_of(&IQasOid::remove_prefix), slot_of(&host::IQasOid::remove_prefix)) << "remove_prefix";
    EXPECT_EQ(slot_of(&IQasOid::remove_prefix_oid), slot_of(&host::IQasOid::remove_prefix_oid)) << "remove_prefix_oid";
    EXPECT_EQ(slot_of(&IQasOid::append), slot_of(&host::IQasOid::append)) << "append";
    EXPECT_EQ(slot_of(&IQasOid::append_sub_id), slot_of(&host::IQasOid::append_sub_id)) << "append_sub_id";
    EXPECT_EQ(slot_of(&IQasOid::append_oid), slot_of(&host::IQasOid::append_oid)) << "append_oid";
    EXPECT_EQ(slot_of(&IQasOid::append_index_text), slot_of(&host::IQasOid::append_index_text)) << "append_index_text";
    EXPECT_EQ(slot_of(&IQasOid::append_index), slot_of(&host::IQasOid::append_index)) << "append_index";
    EXPECT_EQ(slot_of(&IQasOid::take_prefix), slot_of(&host::IQasOid::take_prefix)) << "take_prefix";
    // take_prefix_into comes right after take_prefix in this list. A host header that declared
    // only one of the pair would fail to compile here rather than fail the check.
    EXPECT_EQ(slot_of(&IQasOid::take_prefix_into), slot_of(&host::IQasOid::take_prefix_into)) << "take_prefix_into";
    EXPECT_EQ(slot_of(&IQasOid::take_sub_id), slot_of(&host::IQasOid::take_sub_id)) << "take_sub_id";
    EXPECT_EQ(slot_of(&IQasOid::take_prefix_text), slot_of(&host::IQasOid::take_prefix_text)) << "take_prefix_text";
    EXPECT_EQ(slot_of(&IQasOid::take_prefix_text_into), slot_of(&host::IQasOid::take_prefix_text_into)) << "take_prefix_text_into";
    EXPECT_EQ(slot_of(&IQasOid::take_index), slot_of(&host::IQasOid::take_index)) << "take_index";
    EXPECT_EQ(slot_of(&IQasOid::take_index_into), slot_of(&host::IQasOid::take_index_into)) << "take_index_into";
    EXPECT_EQ(slot_of(&IQasOid::remove), slot_of(&host::IQasOid::remove)) << "remove";
    EXPECT_EQ(slot_of(&IQasOid::get_index), slot_of(&host::IQasOid::get_index)) << "get_index";
    EXPECT_EQ(slot_of(&IQasOid::get_index_into), slot_of(&host::IQasOid::get_index_into)) << "get_index_into";
    EXPECT_EQ(slot_of(&IQasOid::set_index), slot_of(&host::IQasOid::set_index)) << "set_index";
    EXPECT_EQ(slot_of(&IQasOid::release), slot_of(&host::IQasOid::release)) << "release";
  }
  {
    // IQasVarBind's entries, from release through the status accessors, are compared the same way.
    SCOPED_TRACE("IQasVarBind");
    EXPECT_EQ(slot_of(&IQasVarBind::release), slot_of(&host::IQasVarBind::release)) << "release";
    EXPECT_EQ(slot_of(&IQasVarBind::clone), slot_of(&host::IQasVarBind::clone)) << "clone";
    EXPECT_EQ(slot_of(&IQasVarBind::equals), slot_of(&host::IQasVarBind::equals)) << "equals";
    EXPECT_EQ(slot_of(&IQasVarBind::set), slot_of(&host::IQasVarBind::set)) << "set";
    EXPECT_EQ(slot_of(&IQasVarBind::assign_parts), slot_of(&host::IQasVarBind::assign_parts)) << "assign_parts";
    EXPECT_EQ(slot_of(&IQasVarBind::detach), slot_of(&host::IQasVarBind::detach)) << "detach";
    EXPECT_EQ(slot_of(&IQasVarBind::set_oid), slot_of(&host::IQasVarBind::set_oid)) << "set_oid";
    EXPECT_EQ(slot_of(&IQasVarBind::set_value), slot_of(&host::IQasVarBind::set_value)) << "set_value";
    EXPECT_EQ(slot_of(&IQasVarBind::get_oid), slot_of(&host::IQasVarBind::get_oid)) << "get_oid";
    EXPECT_EQ(slot_of(&IQasVarBind::get_value), slot_of(&host::IQasVarBind::get_value)) << "get_value";
    EXPECT_EQ(slot_of(&IQasVarBind::get_status), slot_of(&host::IQasVarBind::get_status)) << "get_status";
    EXPECT_EQ(slot_of(&IQasVarBind::set_status), slot_of(&host::IQasVarBind::set_status)) << "set_status";
  }
  {
    // IQasVarBindList pairs add with append and add_front with insert_front. Each of these is
    // matched by its own name, so swapping two of them in one header is caught.
    SCOPED_TRACE("IQasVarBindList");
    EXPECT_EQ(slot_of(&IQasVarBindList::release), slot_of(&host::IQasVarBindList::release)) << "release";
    EXPECT_EQ(slot_of(&IQasVarBindList::clone), slot_of(&host::IQasVarBindList::clone)) << "clone";
    EXPECT_EQ(slot_of(&IQasVarBindList::equals), slot_of(&host::IQasVarBindList::equals)) << "equals";
    EXPECT_EQ(slot_of(&IQasVarBindList::get_count), slot_of(&host::IQasVarBindList::get_count)) << "get_count";
    EXPECT_EQ(slot_of(&IQasVarBindList::add), slot_of(&host::IQasVarBindList::add)) << "add";
    EXPECT_EQ(slot_of(&IQasVarBindList::append), slot_of(&host::IQasVarBindList::append)) << "append";
    EXPECT_EQ(slot_of(&IQasVarBindList::add_front), slot_of(&host::IQasVarBindList::add_front)) << "add_front";
    EXPECT_EQ(slot_of(&IQasVarBindList::insert_front), slot_of(&host::IQasVarBindList::insert_front)) << "insert_front";
    EXPECT_EQ(slot_of(&IQasVarBindList::remove_at), slot_of(&host::IQasVarBindList::remove_at)) << "remove_at";
    // pop_front_parts and pop_front are checked separately, and both must keep their entries on
    // each side.
    EXPECT_EQ(slot_of(&IQasVarBindList::pop_front_parts), slot_of(&host::IQasVarBindList::pop_front_parts)) << "pop_front_parts";
    EXPECT_EQ(slot_of(&IQasVarBindList::pop_front), slot_of(&host::IQasVarBindList::pop_front)) << "pop_front";
    EXPECT_EQ(slot_of(&IQasVarBindList::get_at), slot_of(&host::IQasVarBindList::get_at)) << "get_at";
    EXPECT_EQ(slot_of(&IQasVarBindList::copy_range), slot_of(&host::IQasVarBindList::copy_range)) << "copy_range";
    EXPECT_EQ(slot_of(&IQasVarBindList::take_first), slot_of(&host::IQasVarBindList::take_first)) << "take_first";
    EXPECT_EQ(slot_of(&IQasVarBindList::set_status_at), slot_of(&host::IQasVarBindList::set_status_at)) << "set_status_at";
    EXPECT_EQ(slot_of(&IQasVarBindList::set_status_all), slot_of(&host::IQasVarBindList::set_status_all)) << "set_status_all";
  }
  {
    // IQasPdu has the longest list here after IQasValue, covering the header fields, the variable
    // bindings and the time stamp and enterprise accessors.
    SCOPED_TRACE("IQasPdu");
    EXPECT_EQ(slot_of(&IQasPdu::release), slot_of(&host::IQasPdu::release)) << "release";
    EXPECT_EQ(slot_of(&IQasPdu::clear), slot_of(&host::IQasPdu::clear)) << "clear";
    EXPECT_EQ(slot_of(&IQasPdu::clone), slot_of(&host::IQasPdu::clone)) << "clone";
    EXPECT_EQ(slot_of(&IQasPdu::assign), slot_of(&host::IQasPdu::assign)) << "assign";
    EXPECT_EQ(slot_of(&IQasPdu::assign_header), slot_of(&host::IQasPdu::assign_header)) << "assign_header";
    EXPECT_EQ(slot_of(&IQasPdu::equals), slot_of(&host::IQasPdu::equals)) << "equals";
    EXPECT_EQ(slot_of(&IQasPdu::get_type), slot_of(&host::IQasPdu::get_type)) << "get_type";
    EXPECT_EQ(slot_of(&IQasPdu::set_type), slot_of(&host::IQasPdu::set_type)) << "set_type";
    EXPECT_EQ(slot_of(&IQasPdu::get_var_bind_list), slot_of(&host::IQasPdu::get_var_bind_list)) << "get_var_bind_list";
    EXPECT_EQ(slot_of(&IQasPdu::set_var_bind_list), slot_of(&host::IQasPdu::set_var_bind_list)) << "set_var_bind_list";
    EXPECT_EQ(slot_of(&IQasPdu::take_var_bind_list), slot_of(&host::IQasPdu::take_var_bind_list)) << "take_var_bind_list";
    EXPECT_EQ(slot_of(&IQasPdu::add_var_bind), slot_of(&host::IQasPdu::add_var_bind)) << "add_var_bind";
    EXPECT_EQ(slot_of(&IQasPdu::append_var_bind), slot_of(&host::IQasPdu::append_var_bind)) << "append_var_bind";
    EXPECT_EQ(slot_of(&IQasPdu::add_var_bind_front), slot_of(&host::IQasPdu::add_var_bind_front)) << "add_var_bind_front";
    EXPECT_EQ(slot_of(&IQasPdu::insert_var_bind_front), slot_of(&host::IQasPdu::insert_var_bind_front)) << "insert_var_bind_front";
    EXPECT_EQ(slot_of(&IQasPdu::pop_front_var_bind_parts), slot_of(&host::IQasPdu::pop_front_var_bind_parts)) << "pop_front_var_bind_parts";
    EXPECT_EQ(slot_of(&IQasPdu::pop_front_var_bind), slot_of(&host::IQasPdu::pop_front_var_bind)) << "pop_front_var_bind";
    // The request id, error status and error index accessors are compared getter by getter and
    // setter by setter. Moving one of them in one header alone would shift the time stamp and
    // enterprise accessors checked below.
    EXPECT_EQ(slot_of(&IQasPdu::get_request_id), slot_of(&host::IQasPdu::get_request_id)) << "get_request_id";
    EXPECT_EQ(slot_of(&IQasPdu::get_error_status), slot_of(&host::IQasPdu::get_error_status)) << "get_error_status";
    EXPECT_EQ(slot_of(&IQasPdu::get_error_index), slot_of(&host::IQasPdu::get_error_index)) << "get_error_index";
    EXPECT_EQ(slot_of(&IQasPdu::set_request_id), slot_of(&host::IQasPdu::set_request_id)) << "set_request_id";
    EXPECT_EQ(slot_of(&IQasPdu::set_error_status), slot_of(&host::IQasPdu::set_error_status)) << "set_error_status";
    EXPECT_EQ(slot_of(&IQasPdu::set_error_index), slot_of(&host::IQasPdu::set_error_index)) << "set_error_index";
    EXPECT_EQ(slot_of(&IQasPdu::get_time_stamp), slot_of(&host::IQasPdu::get_time_stamp)) << "get_time_stamp";
    EXPECT_EQ(slot_of(&IQasPdu::get_enterprise), slot_of(&host::IQasPdu::get_enterprise)) << "get_enterprise";
    EXPECT_EQ(slot_of(&IQasPdu::take_time_stamp), slot_of(&host::IQasPdu::take_time_stamp)) << "take_time_stamp";
    EXPECT_EQ(slot_of(&IQasPdu::take_enterprise), slot_of(&host::IQasPdu::take_enterprise)) << "take_enterprise";
    EXPECT_EQ(slot_of(&IQasPdu::set_time_stamp), slot_of(&host::IQasPdu::set_time_stamp)) << "set_time_stamp";
    EXPECT_EQ(slot_of(&IQasPdu::set_enterprise), slot_of(&host::IQasPdu::set_enterprise)) << "set_enterprise";
  }
  {
    // IQarGetData is checked the same way, from release through get_string_sized.
    SCOPED_TRACE("IQarGetData");
    EXPECT_EQ(slot_of(&IQarGetData::release), slot_of(&host::IQarGetData::release)) << "release";
    EXPECT_EQ(slot_of(&IQarGetData::set_community), slot_of(&host::IQarGetData::set_community)) << "set_community";
    EXPECT_EQ(slot_of(&IQarGetData::open), slot_of(&host::IQarGetData::open)) << "open";
    EXPECT_EQ(slot_of(&IQarGetData::add_oid), slot_of(&host::IQarGetData::add_oid)) << "add_oid";
    EXPECT_EQ(slot_of(&IQarGetData::add_oid_integer), slot_of(&host::IQarGetData::add_oid_integer)) << "add_oid_integer";
    EXPECT_EQ(slot_of(&IQarGetData::set), slot_of(&host::IQarGetData::set)) << "set";
    EXPECT_EQ(slot_of(&IQarGetData::walk), slot_of(&host::IQarGetData::walk)) << "walk";
    EXPECT_EQ(slot_of(&IQarGetData::get_string), slot_of(&host::IQarGetData::get_string)) << "get_string";
    EXPECT_EQ(slot_of(&IQarGetData::get_integers), slot_of(&host::IQarGetData::get_integers)) << "get_integers";
    EXPECT_EQ(slot_of(&IQarGetData::get_integer), slot_of(&host::IQarGetData::get_integer)) << "get_integer";
    EXPECT_EQ(slot_of(&IQarGetData::get_address_type), slot_of(&host::IQarGetData::get_address_type)) << "get_address_type";
    EXPECT_EQ(slot_of(&IQarGetData::get_string_sized), slot_of(&host::IQarGetData::get_string_sized)) << "get_string_sized";
  }
  {
    // A class template's vtable entries follow the order of its declarations, and one
    // instantiation on each side is enough to compare that order.
    SCOPED_TRACE("IQarPtrList");
    // The library side instantiates its own template with its own IQasPdu. The host side
    // instantiates host::IQarPtrList with host::IQasPdu, so the two are distinct types, each laid
    // out from its own header.
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::push_front), slot_of(&host::IQarPtrList<host::IQasPdu>::push_front)) << "push_front";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::push_back), slot_of(&host::IQarPtrList<host::IQasPdu>::push_back)) << "push_back";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::pop_front), slot_of(&host::IQarPtrList<host::IQasPdu>::pop_front)) << "pop_front";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::pop_back), slot_of(&host::IQarPtrList<host::IQasPdu>::pop_back)) << "pop_back";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::clear), slot_of(&host::IQarPtrList<host::IQasPdu>::clear)) << "clear";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::get_count), slot_of(&host::IQarPtrList<host::IQasPdu>::get_count)) << "get_count";
    // The position functions, create_position, move_first, get_at, move_next, remove_at and
    // release_position, are each matched by name like the rest.
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::create_position), slot_of(&host::IQarPtrList<host::IQasPdu>::create_position)) << "create_position";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::move_first), slot_of(&host::IQarPtrList<host::IQasPdu>::move_first)) << "move_first";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::release_position), slot_of(&host::IQarPtrList<host::IQasPdu>::release_position)) << "release_position";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::get_at), slot_of(&host::IQarPtrList<host::IQasPdu>::get_at)) << "get_at";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::move_next), slot_of(&host::IQarPtrList<host::IQasPdu>::move_next)) << "move_next";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::remove_at), slot_of(&host::IQarPtrList<host::IQasPdu>::remove_at)) << "remove_at";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::get_element_policy), slot_of(&host::IQarPtrList<host::IQasPdu>::get_element_policy)) << "get_element_policy";
    EXPECT_EQ(slot_of(&IQarPtrList<IQasPdu>::release), slot_of(&host::IQarPtrList<host::IQasPdu>::release)) << "release";
  }
}

// Equal size and equal member offsets mean a QarUsmParams written through the host's definition is
// read at the same places through the library's.
TEST(HostHeaders, UsmParamsLayoutMatchesTheLibrary) {
  // Comparing the size catches a difference in trailing padding, or an extra last member, that the
  // offset checks alone cannot see.
  EXPECT_EQ(sizeof(host::QarUsmParams), sizeof(QarUsmParams));
  // Each named member's offset is compared. A member inserted or resized in one definition alone
  // changes the offset of every member after it.
  EXPECT_EQ(offsetof(host::QarUsmParams, user_name), offsetof(QarUsmParams, user_name));
  EXPECT_EQ(offsetof(host::QarUsmParams, security_level), offsetof(QarUsmParams, security_level));
  EXPECT_EQ(offsetof(host::QarUsmParams, auth_protocol), offsetof(QarUsmParams, auth_protocol));
  EXPECT_EQ(offsetof(host::QarUsmParams, priv_protocol), offsetof(QarUsmParams, priv_protocol));
  EXPECT_EQ(offsetof(host::QarUsmParams, auth_pass_phrase), offsetof(QarUsmParams, auth_pass_phrase));
  EXPECT_EQ(offsetof(host::QarUsmParams, priv_pass_phrase), offsetof(QarUsmParams, priv_pass_phrase));
  EXPECT_EQ(offsetof(host::QarUsmParams, context_name), offsetof(QarUsmParams, context_name));
  // QarLong is checked against the number 4 itself, not against the library's declaration. A host
  // header that widened it fails here even if the library changed the same way.
  EXPECT_EQ(sizeof(host::QarLong), 4u);
  // Both enumerators are cast to int because the two enumerations are separate types declared in
  // separate namespaces.
  EXPECT_EQ(static_cast<int>(host::kAddressIPv6), static_cast<int>(kAddressIPv6));
  // The limit is compared by value, so changing it in one header alone fails this check.
  EXPECT_EQ(host::kQarMaxStringLength, kQarMaxStringLength);
}

}  // namespace
