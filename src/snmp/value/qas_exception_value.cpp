#include "snmp/value/qas_exception_value.h"

#include "snmp/value/iqas_value_visitor.h"

int QasExceptionValue::accept(IQasValueVisitor* visitor) {
  if (visitor == nullptr) return kErrBadArgument;
  return visitor->visit_exception(this);
}

IQasValue* QasExceptionValue::clone(int* err) const { return qas_clone_value(*this, err, tag_); }

// Equal tags are all there is to copy or compare.
int QasExceptionValue::assign(const IQasValue* other) {
  return same_tag(other) ? kOk : kErrBadArgument;
}

void QasExceptionValue::clear() {}

int QasExceptionValue::get_type() const { return tag_; }

bool QasExceptionValue::equals(const IQasValue* other) const { return same_tag(other); }

void QasExceptionValue::query_interface(unsigned id, void** out) {
  if (out != nullptr && id == kIidExceptionClass) {
    *out = static_cast<QasExceptionValue*>(this);
    return;
  }
  QasValueBase::query_interface(id, out);
}
