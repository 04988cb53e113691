#include "snmp/value/qas_integer32.h"

#include "snmp/value/iqas_value_visitor.h"
#include "snmp/value/qas_number_index.h"
#include "snmp/value/qas_value_text.h"

#include <charconv>

int QasInteger32::accept(IQasValueVisitor* visitor) {
  if (visitor == nullptr) return kErrBadArgument;
  return visitor->visit_integer(this);
}

QasInteger32* QasInteger32::clone(int* err) const { return qas_clone_value(*this, err); }

int QasInteger32::assign(const IQasValue* other) {
  if (!same_tag(other)) return kErrBadArgument;
  value_ = other->get_int32(nullptr);
  return kOk;
}

void QasInteger32::clear() { value_ = 0; }

int QasInteger32::get_type() const { return kInteger; }

bool QasInteger32::equals(const IQasValue* other) const {
  return same_tag(other) && other->get_int32(nullptr) == value_;
}

void QasInteger32::query_interface(unsigned id, void** out) {
  if (out != nullptr && id == kIidClassBase + kInteger) {
    *out = this;
    return;
  }
  QasValueBase::query_interface(id, out);
}

int32_t QasInteger32::get_int32(int* err) const {
  qar_set_status(err, kOk);
  return value_;
}

int QasInteger32::to_string_into(IQarByteString* out) const {
  if (out == nullptr) return kErrBadArgument;
  char text[12];
  char* end = std::to_chars(text, text + sizeof text, value_).ptr;
  return qas_assign_bytes(out, text, static_cast<size_t>(end - text));
}

int QasInteger32::set_int32(int32_t value) {
  value_ = value;
  return kOk;
}

int QasInteger32::set_string(const char* text) {
  if (text == nullptr) return kErrBadArgument;
  value_ = static_cast<int32_t>(qas_read_decimal32(text));
  return kOk;
}

size_t QasInteger32::get_length() const { return 1; }

int QasInteger32::append_index(IQasOid* oid, bool) const {
  return qas_append_number_index(oid, static_cast<uint32_t>(value_));
}

int QasInteger32::write_index(IQasOid* oid, bool) const {
  return qas_write_number_index(oid, static_cast<uint32_t>(value_));
}

int QasInteger32::read_index(const IQasOid* oid, bool, uint32_t) {
  uint32_t value = 0;
  int status = qas_read_number_index(oid, &value);
  if (status != kErrBadArgument) value_ = static_cast<int32_t>(value);
  return status;
}
