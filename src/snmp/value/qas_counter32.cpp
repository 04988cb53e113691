#include "snmp/value/qas_counter32.h"

#include "snmp/value/iqas_value_visitor.h"

int QasCounter32::accept(IQasValueVisitor* visitor) {
  if (visitor == nullptr) return kErrBadArgument;
  return visitor->visit_counter32(this);
}

QasCounter32* QasCounter32::clone(int* err) const { return qas_clone_value(*this, err); }

int QasCounter32::get_type() const { return kCounter32; }

void QasCounter32::query_interface(unsigned id, void** out) {
  if (out != nullptr && id == kIidClassBase + kCounter32) {
    *out = this;
    return;
  }
  QasUnsigned32::query_interface(id, out);
}
