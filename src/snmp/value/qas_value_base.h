// QasValueBase: the common base of every value class, with the defaults that a class which does not
// offer an operation keeps.
#pragma once

#include "runtime/qar_memory.h"
#include "runtime/qar_set_status.h"
#include "snmp/value/qas_value_ids.h"

#include <new>

class QasValueBase : public virtual IQasValue {
 public:
  int accept(IQasValueVisitor* visitor) override;
  void release() override;
  IQasOid* as_oid() override;
  void query_interface(unsigned id, void** out) override;
  bool is_valid() const override;
  int32_t get_int32(int* err) const override;
  uint32_t get_uint32(int* err) const override;
  IQarByteString* to_string(int* err) const override;
  int to_string_into(IQarByteString* out) const override;
  const unsigned char* get_bytes(size_t* length, int* err) const override;
  IQarByteString* to_bytes(int* err) const override;
  int to_bytes_into(IQarByteString* out) const override;
  uint16_t get_port(int* err) const override;
  uint32_t get_high(int* err) const override;
  uint32_t get_low(int* err) const override;
  int set_int32(int32_t value) override;
  int set_uint32(uint32_t value) override;
  int set_string(const char* text) override;
  int set_string_from(const IQarByteString* text) override;
  int set_bytes(const unsigned char* bytes, size_t length) override;
  int set_bytes_from(const IQarByteString* bytes) override;
  int set_port(uint16_t port) override;
  int set_high(uint32_t value) override;
  int set_low(uint32_t value) override;
  size_t get_length() const override;
  size_t get_index_length(bool implied) const override;
  uint32_t get_element(size_t index, int* err) const override;
  int append_index(IQasOid* oid, bool implied) const override;
  int write_index(IQasOid* oid, bool implied) const override;
  int read_index(const IQasOid* oid, bool implied, uint32_t count) override;

  // Post-construction step: every factory runs it once and releases the object when it fails.
  virtual int init() { return kOk; }

  // Values come from the runtime's object blocks and never throw.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return qar_malloc_object(size);
  }
  static void operator delete(void* block, size_t size) noexcept { qar_free_object(block, size); }

 protected:
  QasValueBase() = default;
  virtual ~QasValueBase() = default;

  QasValueBase(const QasValueBase&) = delete;
  QasValueBase& operator=(const QasValueBase&) = delete;

  // True when `other` is a value of this value's tag.
  bool same_tag(const IQasValue* other) const {
    return other != nullptr && other->get_type() == get_type();
  }
};

// Allocates a value class and runs its post-construction step; on failure nothing is left behind.
template <typename T, typename... Args>
T* qas_make_value(int* err, Args... args) {
  T* value = new (std::nothrow) T(args...);
  if (value == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  // The object is exactly a T: no dispatch needed.
  int status = value->T::init();
  if (status != kOk) {
    value->release();
    qar_set_status(err, status);
    return nullptr;
  }
  qar_set_status(err, kOk);
  return value;
}

// A new object of the class of `source` (made as qas_make_value does) holding its contents.
template <typename T, typename... Args>
T* qas_clone_value(const T& source, int* err, Args... args) {
  T* copy = qas_make_value<T>(err, args...);
  if (copy == nullptr) return nullptr;
  int status = copy->assign(&source);
  if (status != kOk) {
    copy->release();
    qar_set_status(err, status);
    return nullptr;
  }
  return copy;
}
