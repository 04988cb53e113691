#include "snmp/value/qas_opaque.h"

QasOpaque* QasOpaque::clone(int* err) const { return qas_clone_value(*this, err); }

int QasOpaque::get_type() const { return kOpaque; }

void QasOpaque::query_interface(unsigned id, void** out) {
  if (out != nullptr && id == kIidClassBase + kOpaque) {
    *out = this;
    return;
  }
  QasOctetString::query_interface(id, out);
}
