#include "snmp/value/qas_number32.h"

#include "snmp/value/qas_number_index.h"
#include "snmp/value/qas_value_text.h"

#include <charconv>
#include <type_traits>

namespace {

// The number another value of the same tag holds, read through its own operation.
template <typename T>
T number_of(const IQasValue* other) {
  if constexpr (std::is_signed_v<T>) {
    return other->get_int32(nullptr);
  } else {
    return other->get_uint32(nullptr);
  }
}

}  // namespace

template <typename T>
int QasNumber32<T>::assign(const IQasValue* other) {
  if (!same_tag(other)) return kErrBadArgument;
  value_ = number_of<T>(other);
  return kOk;
}

template <typename T>
void QasNumber32<T>::clear() {
  value_ = 0;
}

template <typename T>
bool QasNumber32<T>::equals(const IQasValue* other) const {
  return same_tag(other) && number_of<T>(other) == value_;
}

template <typename T>
int QasNumber32<T>::to_string_into(IQarByteString* out) const {
  if (out == nullptr) return kErrBadArgument;
  char text[11 + std::is_signed_v<T>];
  char* end = std::to_chars(text, text + sizeof text, value_).ptr;
  return qas_assign_bytes(out, text, static_cast<size_t>(end - text));
}

template <typename T>
int QasNumber32<T>::set_string(const char* text) {
  if (text == nullptr) return kErrBadArgument;
  value_ = static_cast<T>(qas_read_decimal32(text));
  return kOk;
}

template <typename T>
size_t QasNumber32<T>::get_length() const {
  return 1;
}

// An INTEGER stands in an index as its unsigned 32-bit pattern.
template <typename T>
int QasNumber32<T>::append_index(IQasOid* oid, bool) const {
  return qas_append_number_index(oid, static_cast<uint32_t>(value_));
}

template <typename T>
int QasNumber32<T>::write_index(IQasOid* oid, bool) const {
  return qas_write_number_index(oid, static_cast<uint32_t>(value_));
}

template <typename T>
int QasNumber32<T>::read_index(const IQasOid* oid, bool, uint32_t) {
  uint32_t value = 0;
  int status = qas_read_number_index(oid, &value);
  if (status != kErrBadArgument) value_ = static_cast<T>(value);
  return status;
}

template class QasNumber32<int32_t>;
template class QasNumber32<uint32_t>;
