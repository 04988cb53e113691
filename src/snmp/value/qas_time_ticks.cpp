#include "snmp/value/qas_time_ticks.h"

#include "snmp/value/iqas_value_visitor.h"

int QasTimeTicks::accept(IQasValueVisitor* visitor) {
  if (visitor == nullptr) return kErrBadArgument;
  return visitor->visit_time_ticks(this);
}

QasTimeTicks* QasTimeTicks::clone(int* err) const { return qas_clone_value(*this, err); }

int QasTimeTicks::get_type() const { return kTimeTicks; }

void QasTimeTicks::query_interface(unsigned id, void** out) {
  if (out != nullptr && id == kIidClassBase + kTimeTicks) {
    *out = this;
    return;
  }
  QasUnsigned32::query_interface(id, out);
}
