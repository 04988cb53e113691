#include "snmp/value/qas_unsigned32.h"

uint32_t QasUnsigned32::get_uint32(int* err) const {
  qar_set_status(err, kOk);
  return value_;
}

int QasUnsigned32::set_uint32(uint32_t value) {
  value_ = value;
  return kOk;
}
