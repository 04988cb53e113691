#include "snmp/value/qas_integer32.h"

int32_t QasInteger32::get_int32(int* err) const {
  qar_set_status(err, kOk);
  return value_;
}

int QasInteger32::set_int32(int32_t value) {
  value_ = value;
  return kOk;
}
