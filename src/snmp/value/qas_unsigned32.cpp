#include "snmp/value/qas_unsigned32.h"

#include "snmp/value/iqas_value_visitor.h"
#include "snmp/value/qas_number_index.h"
#include "snmp/value/qas_value_text.h"

#include <charconv>

int QasUnsigned32::accept(IQasValueVisitor* visitor) {
  if (visitor == nullptr) return kErrBadArgument;
  return visitor->visit_unsigned32(this);
}

QasUnsigned32* QasUnsigned32::clone(int* err) const { return qas_clone_value(*this, err); }

int QasUnsigned32::assign(const IQasValue* other) {
  if (!same_tag(other)) return kErrBadArgument;
  value_ = other->get_uint32(nullptr);
  return kOk;
}

void QasUnsigned32::clear() { value_ = 0; }

int QasUnsigned32::get_type() const { return kUnsigned32; }

bool QasUnsigned32::equals(const IQasValue* other) const {
  return same_tag(other) && other->get_uint32(nullptr) == value_;
}

void QasUnsigned32::query_interface(unsigned id, void** out) {
  if (out != nullptr && id == kIidClassBase + kUnsigned32) {
    *out = static_cast<QasUnsigned32*>(this);
    return;
  }
  QasValueBase::query_interface(id, out);
}

uint32_t QasUnsigned32::get_uint32(int* err) const {
  qar_set_status(err, kOk);
  return value_;
}

int QasUnsigned32::to_string_into(IQarByteString* out) const {
  if (out == nullptr) return kErrBadArgument;
  char text[11];
  char* end = std::to_chars(text, text + sizeof text, value_).ptr;
  return qas_assign_bytes(out, text, static_cast<size_t>(end - text));
}

int QasUnsigned32::set_uint32(uint32_t value) {
  value_ = value;
  return kOk;
}

int QasUnsigned32::set_string(const char* text) {
  if (text == nullptr) return kErrBadArgument;
  value_ = qas_read_decimal32(text);
  return kOk;
}

size_t QasUnsigned32::get_length() const { return 1; }

int QasUnsigned32::append_index(IQasOid* oid, bool) const {
  return qas_append_number_index(oid, value_);
}

int QasUnsigned32::write_index(IQasOid* oid, bool) const {
  return qas_write_number_index(oid, value_);
}

int QasUnsigned32::read_index(const IQasOid* oid, bool, uint32_t) {
  uint32_t value = 0;
  int status = qas_read_number_index(oid, &value);
  if (status != kErrBadArgument) value_ = value;
  return status;
}
