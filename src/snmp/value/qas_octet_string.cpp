#include "snmp/value/qas_octet_string.h"

#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_text.h"

#include <cstring>

int QasOctetString::assign(const IQasValue* other) {
  if (!same_tag(other)) return kErrBadArgument;
  size_t length = 0;
  const unsigned char* data = other->get_bytes(&length, nullptr);
  return buffer_.assign(data, length);
}

void QasOctetString::clear() {
  if (is_fixed()) {
    std::memset(buffer_.data(), 0, buffer_.length());
  } else {
    buffer_.empty();
  }
}

bool QasOctetString::equals(const IQasValue* other) const {
  if (!same_tag(other)) return false;  // every class of these tags is an octet string
  size_t length = 0;
  const unsigned char* data = other->get_bytes(&length, nullptr);
  return length == buffer_.length() &&
         (length == 0 || std::memcmp(data, buffer_.data(), length) == 0);
}

int QasOctetString::to_string_into(IQarByteString* out) const {
  if (out == nullptr) return kErrBadArgument;
  return qas_assign_bytes(out, buffer_.data(), buffer_.length());
}

const unsigned char* QasOctetString::get_bytes(size_t* length, int* err) const {
  if (length == nullptr) {
    qar_set_status(err, kErrBadArgument);
    return nullptr;
  }
  *length = buffer_.length();
  qar_set_status(err, kOk);
  return buffer_.data();
}

int QasOctetString::set_string(const char* text) {
  if (text == nullptr) {
    buffer_.empty();
    return kOk;
  }
  return buffer_.assign(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

int QasOctetString::set_bytes(const unsigned char* bytes, size_t length) {
  if (is_fixed()) {
    if (bytes == nullptr || length != fixed_size_) return kErrBadArgument;
    return buffer_.assign(bytes, length);
  }
  if (bytes == nullptr || length == 0) {
    buffer_.empty();
    return kOk;
  }
  return buffer_.assign(bytes, length);
}

size_t QasOctetString::get_length() const { return buffer_.length(); }

size_t QasOctetString::get_index_length(bool implied) const {
  return (domain_ != 0 ? 1 : 0) + (implied ? 0 : 1) + buffer_.length();
}

uint32_t QasOctetString::get_element(size_t index, int* err) const {
  if (index >= buffer_.length()) {
    qar_set_status(err, kErrBadArgument);
    return 0xFFFFFFFF;
  }
  qar_set_status(err, kOk);
  return buffer_.data()[index];
}

int QasOctetString::append_index(IQasOid* oid, bool implied) const {
  if (oid == nullptr) return kErrBadArgument;
  int status = kOk;
  if (domain_ != 0) status = oid->append_sub_id(domain_);
  // The byte count fits a sub-identifier: an index cannot announce more than 2^32 - 1 bytes.
  if (status == kOk && !implied)
    status = oid->append_sub_id(static_cast<uint32_t>(buffer_.length()));
  for (size_t i = 0; status == kOk && i < buffer_.length(); ++i)
    status = oid->append_sub_id(buffer_.data()[i]);
  return status;
}

int QasOctetString::write_index(IQasOid* oid, bool implied) const {
  if (oid == nullptr) return kErrBadArgument;
  QasOid::from(oid)->clear();
  return append_index(oid, implied);
}

int QasOctetString::read_index(const IQasOid* oid, bool implied, uint32_t count) {
  if (oid == nullptr) return kErrBadArgument;
  const QasOid* source = QasOid::from(oid);
  clear();
  size_t available = source->get_length();
  size_t first = 0;  // the component of the first byte
  size_t n = fixed_size_;
  int status = kOk;
  if (!is_fixed()) {
    if (implied) {
      n = count < available ? count : available;
    } else {
      n = source->get_element(0, &status);
      if (status != kOk) return status;
      if (n > available - 1) return kErrBadIndex;
      first = 1;
    }
    status = buffer_.reserve(n);
    if (status != kOk) return status;
  } else if (domain_ == 0) {
    if (!implied) {
      if (source->get_element(0, &status) != fixed_size_ || status != kOk) return kErrBadIndex;
      first = 1;
    }
  } else {
    uint32_t domain = source->get_element(0, &status);
    if (status != kOk) return status;
    if (domain != domain_) return kErrBadIndex;
    first = 1;
    if (!implied) {
      if (source->get_element(1, &status) != fixed_size_ || status != kOk) return kErrBadIndex;
      first = 2;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    uint32_t byte = source->get_element(first + i, &status);
    if (status != kOk) return status;
    if (byte > 255) return kErrBadIndex;
    if (is_fixed()) {
      buffer_.data()[i] = static_cast<unsigned char>(byte);
    } else {
      buffer_.append(static_cast<unsigned char>(byte));  // room was reserved above
    }
  }
  return kOk;
}

int QasOctetString::init() {
  if (!is_fixed()) return kOk;
  int status = buffer_.reserve(fixed_size_);
  if (status != kOk) return status;
  return buffer_.append_zeros(fixed_size_);
}

uint16_t QasOctetString::read_u16(size_t at) const {
  return static_cast<uint16_t>((buffer_.data()[at] << 8) | buffer_.data()[at + 1]);
}

void QasOctetString::write_u16(size_t at, uint16_t value) {
  buffer_.data()[at] = static_cast<unsigned char>(value >> 8);
  buffer_.data()[at + 1] = static_cast<unsigned char>(value);
}

uint32_t QasOctetString::read_u32(size_t at) const {
  const unsigned char* p = buffer_.data() + at;
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void QasOctetString::write_u32(size_t at, uint32_t value) {
  unsigned char* p = buffer_.data() + at;
  p[0] = static_cast<unsigned char>(value >> 24);
  p[1] = static_cast<unsigned char>(value >> 16);
  p[2] = static_cast<unsigned char>(value >> 8);
  p[3] = static_cast<unsigned char>(value);
}
