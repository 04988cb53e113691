// QarByteString: the one implementation of the byte string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "corvane/iqar_byte_string.h"

// The one implementation. Heap objects are made with new (std::nothrow) and end in release();
// one embedded in another object or on the stack frees only its bytes when destroyed.
class QarByteString : public IQarByteString {
 public:
  QarByteString() = default;
  ~QarByteString() override;
  QarByteString(const QarByteString&) = delete;
  QarByteString& operator=(const QarByteString&) = delete;

  // Heap objects come from the runtime's object blocks and never throw.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block, size_t size) noexcept;

  void release() override;
  uint64_t get_length() const override { return length_; }
  const char* get_data() const override { return data_; }
  int assign(const void* bytes, uint64_t length) override;
  int assign_cstr(const char* text) override;
  int append(const void* bytes, uint64_t length) override;
  int append_cstr(const char* text) override;
  int append_string(const IQarByteString* other) override;
  int clone(IQarByteString** out) const override;
  bool equals(const void* bytes, uint64_t length) const override;
  bool equals_cstr(const char* text) const override;
  bool equals_string(const IQarByteString* other) const override;

 private:
  uint64_t length_ = 0;
  char* data_ = nullptr;
};
