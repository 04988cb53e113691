#include "snmp/value/qas_number_index.h"

#include "corvane/qar_status.h"
#include "snmp/value/qas_oid.h"

int qas_append_number_index(IQasOid* oid, uint32_t value) {
  if (oid == nullptr) return kErrBadArgument;
  return oid->append_sub_id(value);
}

int qas_write_number_index(IQasOid* oid, uint32_t value) {
  if (oid == nullptr) return kErrBadArgument;
  return QasOid::from(oid)->set_uint32(value);
}

int qas_read_number_index(const IQasOid* oid, uint32_t* value) {
  if (oid == nullptr) return kErrBadArgument;
  int status = kOk;
  *value = QasOid::from(oid)->get_element(0, &status);
  return status;
}
