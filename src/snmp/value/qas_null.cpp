#include "snmp/value/qas_null.h"

#include "snmp/value/iqas_value_visitor.h"

int QasNull::accept(IQasValueVisitor* visitor) {
  if (visitor == nullptr) return kErrBadArgument;
  return visitor->visit_null(this);
}

QasNull* QasNull::clone(int* err) const { return qas_clone_value(*this, err); }

int QasNull::assign(const IQasValue* other) { return same_tag(other) ? kOk : kErrBadArgument; }

void QasNull::clear() {}

int QasNull::get_type() const { return kNull; }

bool QasNull::equals(const IQasValue* other) const { return same_tag(other); }

void QasNull::query_interface(unsigned id, void** out) {
  if (out != nullptr && id == kIidClassBase + kNull) {
    *out = this;
    return;
  }
  QasValueBase::query_interface(id, out);
}
