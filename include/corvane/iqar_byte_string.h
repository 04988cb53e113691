// A length-counted byte string followed by one NUL; the text form of a value (IQasValue::to_string).
// The order of the virtual operations is the library's; do not reorder or insert.
#pragma once

#include <cstdint>

class IQarByteString {
 public:
  virtual void release() = 0;
  virtual uint64_t get_length() const = 0;
  // The NUL-terminated bytes; null when the length is 0.
  virtual const char* get_data() const = 0;
  virtual int assign(const void* bytes, uint64_t length) = 0;
  virtual int assign_cstr(const char* text) = 0;
  virtual int append(const void* bytes, uint64_t length) = 0;
  virtual int append_cstr(const char* text) = 0;
  virtual int append_string(const IQarByteString* other) = 0;
  virtual int clone(IQarByteString** out) const = 0;
  virtual bool equals(const void* bytes, uint64_t length) const = 0;
  virtual bool equals_cstr(const char* text) const = 0;
  virtual bool equals_string(const IQarByteString* other) const = 0;

 protected:
  virtual ~IQarByteString() = default;
};
