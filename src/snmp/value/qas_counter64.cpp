#include "snmp/value/qas_counter64.h"

#include "snmp/value/qas_value_text.h"

#include <charconv>

int QasCounter64::assign(const IQasValue* other) {
  if (!same_tag(other)) return kErrBadArgument;
  high_ = other->get_high(nullptr);
  low_ = other->get_low(nullptr);
  return kOk;
}

void QasCounter64::clear() { high_ = low_ = 0; }

bool QasCounter64::equals(const IQasValue* other) const {
  return same_tag(other) && other->get_high(nullptr) == high_ && other->get_low(nullptr) == low_;
}

uint32_t QasCounter64::get_uint32(int* err) const {
  qar_set_status(err, kOk);
  return low_;
}

int QasCounter64::to_string_into(IQarByteString* out) const {
  if (out == nullptr) return kErrBadArgument;
  char text[20];
  uint64_t value = (static_cast<uint64_t>(high_) << 32) | low_;
  char* end = std::to_chars(text, text + sizeof text, value).ptr;
  return qas_assign_bytes(out, text, static_cast<size_t>(end - text));
}

uint32_t QasCounter64::get_high(int* err) const {
  qar_set_status(err, kOk);
  return high_;
}

uint32_t QasCounter64::get_low(int* err) const {
  qar_set_status(err, kOk);
  return low_;
}

int QasCounter64::set_uint32(uint32_t value) {
  high_ = 0;
  low_ = value;
  return kOk;
}

int QasCounter64::set_string(const char* text) {
  if (text == nullptr) return kErrBadArgument;
  uint64_t value = 0;
  bool complete = qas_read_decimal64(text, &value);
  set_value(value);  // a failed reading keeps the digits taken before it
  return complete ? kOk : kErrBadArgument;
}

int QasCounter64::set_high(uint32_t value) {
  high_ = value;
  return kOk;
}

int QasCounter64::set_low(uint32_t value) {
  low_ = value;
  return kOk;
}

size_t QasCounter64::get_length() const { return 1; }

void QasCounter64::set_value(uint64_t value) {
  high_ = static_cast<uint32_t>(value >> 32);
  low_ = static_cast<uint32_t>(value);
}
