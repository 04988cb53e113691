/*
 * Turns a value tag into a new value object, and for the typed creators applies one setter to it
 * through create_and_set. qas_create_value is the only switch from tag to class, and every other
 * creator calls it first, so a tag it refuses fails them all with the same status. The new value
 * stays owned by a QarHolder until the setter's status is known. On kOk the caller receives the
 * pointer; otherwise the holder releases the value and null is returned.
 */
#include "snmp/value/qas_value_factory.h"

#include "runtime/container/qar_holder.h"
#include "snmp/value/qas_counter32.h"
#include "snmp/value/qas_counter64.h"
#include "snmp/value/qas_exception_value.h"
#include "snmp/value/qas_integer32.h"
#include "snmp/value/qas_ip_address.h"
#include "snmp/value/qas_ip_port_address.h"
#include "snmp/value/qas_ipv6_address.h"
#include "snmp/value/qas_ipx_address.h"
#include "snmp/value/qas_null.h"
#include "snmp/value/qas_octet_string.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_opaque.h"
#include "snmp/value/qas_time_ticks.h"
#include "snmp/value/qas_unsigned32.h"

// The three exception tags share one class, which is given the tag so that it keeps which
// exception it is; any tag without a case sets kErrBadArgument and makes nothing.
IQasValue* qas_create_value(int tag, int* err) {
  switch (tag) {
    case kInteger: return qas_make_value<QasInteger32>(err);
    case kOctetString: return qas_make_value<QasOctetString>(err);
    case kNull: return qas_make_value<QasNull>(err);
    case kObjectId: return qas_make_value<QasOid>(err);
    case kIpAddress: return qas_make_value<QasIpAddress>(err);
    case kCounter32: return qas_make_value<QasCounter32>(err);
    case kUnsigned32: return qas_make_value<QasUnsigned32>(err);
    case kTimeTicks: return qas_make_value<QasTimeTicks>(err);
    case kOpaque: return qas_make_value<QasOpaque>(err);
    case kCounter64: return qas_make_value<QasCounter64>(err);
    case kIpv6Address: return qas_make_value<QasIpv6Address>(err);
    case kNoSuchObject:
    case kNoSuchInstance:
    case kEndOfMibView: return qas_make_value<QasExceptionValue>(err, tag);
    case kIpPortAddress: return qas_make_value<QasIpPortAddress>(err);
    case kIpxAddress: return qas_make_value<QasIpxAddress>(err);
    default: qar_set_status(err, kErrBadArgument); return nullptr;
  }
}

namespace {

// Makes a value of the tag and applies `set` to it; a failing set releases the value.
template <typename Set>
IQasValue* create_and_set(int tag, int* err, Set set) {
  QarHolder<IQasValue> value(qas_create_value(tag, err));
  // A null here already carries qas_create_value's status in *err, so it is returned without
  // setting the status again.
  if (value.get() == nullptr) return nullptr;
  int status = set(value.get());
  qar_set_status(err, status);
  // take() passes ownership to the caller only on kOk; on any other status the holder's destructor
  // releases the value.
  return status == kOk ? value.take() : nullptr;
}

}  // namespace

IQasValue* qas_create_int_value(int32_t value, int tag, int* err) {
  return create_and_set(tag, err, [value](IQasValue* v) { return v->set_int32(value); });
}

IQasValue* qas_create_uint_value(uint32_t value, int tag, int* err) {
  return create_and_set(tag, err, [value](IQasValue* v) { return v->set_uint32(value); });
}

IQasValue* qas_create_value_from_string(const char* text, int tag, int* err) {
  if (text == nullptr) {
    qar_set_status(err, kErrBadArgument);
    return nullptr;
  }
  return create_and_set(tag, err, [text](IQasValue* v) {
    int status = v->set_string(text);
    // A text that set_string accepts but that leaves the value invalid still fails, as
    // kErrBadArgument.
    if (status == kOk && !v->is_valid()) status = kErrBadArgument;
    // An OID value goes on the wire: the same rules as every OID text taken in.
    if (status == kOk && v->as_oid() != nullptr) status = qas_check_oid(v->as_oid());
    return status;
  });
}

IQasValue* qas_create_counter64(uint32_t high, uint32_t low, int* err) {
  return create_and_set(kCounter64, err, [high, low](IQasValue* v) {
    // set_high's status is not checked; only set_low's status decides the result.
    v->set_high(high);
    return v->set_low(low);
  });
}
