#include "worker/netsnmp/netsnmp_added_calls.h"

#include <cstring>

int qas_snmp_add_var(netsnmp_pdu* pdu, const oid* name, size_t name_length, char type,
                     const char* value, size_t value_length) {
  if (type != 's') return snmp_add_var(pdu, name, name_length, type, value);
  if (pdu == nullptr || name == nullptr || value == nullptr) return SNMPERR_GENERR;
  size_t length = value_length != 0 ? value_length : std::strlen(value);
  return snmp_pdu_add_variable(pdu, name, name_length, ASN_OCTET_STR, value, length) != nullptr
             ? SNMPERR_SUCCESS
             : SNMPERR_MALLOC;
}
