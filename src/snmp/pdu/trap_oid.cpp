/*
 * Converts between SNMPv1 trap numbers and the trap OID carried in a PDU's enterprise.
 * make_trap_oid extends or replaces the OID in place. split_trap_oid removes the last two
 * components and returns the final one. trap_numbers_from_oid reads the generic and specific
 * numbers back from the base and that final component.
 */
#include "snmp/pdu/trap_oid.h"

#include "corvane/iqas_oid.h"
#include "corvane/qar_status.h"
#include "snmp/value/qas_oid.h"

int make_trap_oid(IQasOid* oid, uint32_t generic, int32_t specific) {
  int status = kOk;
  // For an enterprise-specific trap, 0 and the specific number are appended to the enterprise as
  // given. For example, enterprise E with specific 5 becomes E.0.5.
  if (generic == 6) {
    if ((status = oid->append_sub_id(0)) != kOk) return status;
    return oid->append_sub_id(static_cast<uint32_t>(specific));
  }
  if (generic > 6) return kErrDecode;
  // For a generic trap the content is replaced by the standard base plus 0. For example, generic 2
  // becomes 1.3.6.1.6.3.1.1.5.0.3, which split_trap_oid turns back into the base and 3.
  if ((status = QasOid::from(oid)->set_string("1.3.6.1.6.3.1.1.5.0")) != kOk) return status;
  return oid->append_sub_id(generic + 1);
}

int split_trap_oid(IQasOid* oid, uint32_t* last) {
  QasOid* value = QasOid::from(oid);
  size_t n = value->get_length();
  if (n < 2) return kErrBadArgument;
  int err = kOk;
  // The next-to-last component must be 0, matching the 0 that make_trap_oid inserts.
  if (value->get_element(n - 2, &err) != 0 || err != kOk) return kErrBadArgument;
  *last = value->get_element(n - 1, &err);
  if (err != kOk) return err;
  // Drops the 0 and the last component, leaving the base.
  return oid->remove(n - 2, 2);
}

void trap_numbers_from_oid(const IQasOid* base, uint32_t last, int32_t* generic,
                           int32_t* specific) {
  int err = kOk;
  // The standard base gives generic = last - 1 and specific 0; for example, last 3 gives generic
  // 2. Any other base is enterprise-specific: generic 6 and specific = last.
  if (base->compare(kStandardTrapBase, &err) == kOidEqual) {
    *generic = static_cast<int32_t>(last - 1);
    *specific = 0;
  } else {
    *generic = 6;
    *specific = static_cast<int32_t>(last);
  }
}
