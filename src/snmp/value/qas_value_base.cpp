#include "snmp/value/qas_value_base.h"

#include "snmp/value/qas_value_text.h"

#include "runtime/qar_memory.h"
#include "runtime/text/qar_byte_string.h"

int QasValueBase::accept(IQasValueVisitor*) { return kErrNotSupported; }

void QasValueBase::release() { delete this; }

IQasOid* QasValueBase::as_oid() { return nullptr; }

void QasValueBase::query_interface(unsigned id, void** out) {
  if (out == nullptr) return;
  if (id == kIidValue) {
    *out = static_cast<IQasValue*>(this);
  } else if (id == kIidValueBase) {
    *out = this;
  } else {
    *out = nullptr;
  }
}

bool QasValueBase::is_valid() const { return true; }

int32_t QasValueBase::get_int32(int* err) const {
  qar_set_status(err, kErrNotSupported);
  return -1;
}

uint32_t QasValueBase::get_uint32(int* err) const {
  qar_set_status(err, kErrNotSupported);
  return 0xFFFFFFFF;
}

IQarByteString* QasValueBase::to_string(int* err) const {
  IQarByteString* text = qas_new_byte_string();
  if (text == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  qar_set_status(err, to_string_into(text));
  return text;
}

int QasValueBase::to_string_into(IQarByteString*) const { return kErrNotSupported; }

const unsigned char* QasValueBase::get_bytes(size_t*, int* err) const {
  qar_set_status(err, kErrNotSupported);
  return nullptr;
}

IQarByteString* QasValueBase::to_bytes(int* err) const {
  IQarByteString* bytes = qas_new_byte_string();
  if (bytes == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  qar_set_status(err, to_bytes_into(bytes));
  return bytes;
}

int QasValueBase::to_bytes_into(IQarByteString* out) const {
  if (out == nullptr) return kErrBadArgument;
  size_t length = 0;
  int status = kOk;
  const unsigned char* bytes = get_bytes(&length, &status);
  if (status != kOk) return status;
  return qas_assign_bytes(out, bytes, length);
}

uint16_t QasValueBase::get_port(int* err) const {
  qar_set_status(err, kErrNotSupported);
  return 0xFFFF;
}

uint32_t QasValueBase::get_high(int* err) const {
  qar_set_status(err, kErrNotSupported);
  return 0xFFFFFFFF;
}

uint32_t QasValueBase::get_low(int* err) const {
  qar_set_status(err, kErrNotSupported);
  return 0xFFFFFFFF;
}

int QasValueBase::set_int32(int32_t) { return kErrNotSupported; }
int QasValueBase::set_uint32(uint32_t) { return kErrNotSupported; }
int QasValueBase::set_string(const char*) { return kErrNotSupported; }

int QasValueBase::set_string_from(const IQarByteString* text) {
  if (text == nullptr) return kErrBadArgument;
  // An empty byte string has no data pointer; it still stands for the empty text.
  const char* data = qas_byte_string_text(text);
  return set_string(data != nullptr ? data : "");
}

int QasValueBase::set_bytes(const unsigned char*, size_t) { return kErrNotSupported; }

int QasValueBase::set_bytes_from(const IQarByteString* bytes) {
  if (bytes == nullptr) return kErrBadArgument;
  return set_bytes(qas_byte_string_bytes(bytes), bytes->get_length());
}

int QasValueBase::set_port(uint16_t) { return kErrNotSupported; }
int QasValueBase::set_high(uint32_t) { return kErrNotSupported; }
int QasValueBase::set_low(uint32_t) { return kErrNotSupported; }

size_t QasValueBase::get_length() const { return 0; }

size_t QasValueBase::get_index_length(bool) const { return get_length(); }

uint32_t QasValueBase::get_element(size_t, int* err) const {
  qar_set_status(err, kErrNotSupported);
  return 0xFFFFFFFF;
}

int QasValueBase::append_index(IQasOid*, bool) const { return kErrNotSupported; }
int QasValueBase::write_index(IQasOid*, bool) const { return kErrNotSupported; }
int QasValueBase::read_index(const IQasOid*, bool, uint32_t) { return kErrNotSupported; }
