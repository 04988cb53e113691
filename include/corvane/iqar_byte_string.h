// A length-counted byte string: the bytes (NULs allowed) followed by one NUL, so that a text can
// be read as a C string; the text form of a value (IQasValue::to_string). Owned by whoever
// created or received it; given back through release(). The order of the virtual operations is
// the library's; do not reorder or insert.
#pragma once

#include <cstdint>

class IQarByteString {
 public:
  // Destroys the byte string (heap block, then the object).
  virtual void release() = 0;
  virtual uint64_t get_length() const = 0;
  // The NUL-terminated bytes; null when the length is 0.
  virtual const char* get_data() const = 0;
  // 0, -2 for null bytes with a non-zero length, -3 when memory runs out (contents unchanged).
  virtual int assign(const void* bytes, uint64_t length) = 0;
  // A null text empties the string.
  virtual int assign_cstr(const char* text) = 0;
  virtual int append(const void* bytes, uint64_t length) = 0;
  // A null text returns 0 and changes nothing.
  virtual int append_cstr(const char* text) = 0;
  // A null string returns 0 and changes nothing.
  virtual int append_string(const IQarByteString* other) = 0;
  // On failure *out is null and the result -3 (or -2 for a null out).
  virtual int clone(IQarByteString** out) const = 0;
  virtual bool equals(const void* bytes, uint64_t length) const = 0;
  // A null text gives false.
  virtual bool equals_cstr(const char* text) const = 0;
  // A null string gives false.
  virtual bool equals_string(const IQarByteString* other) const = 0;

 protected:
  virtual ~IQarByteString() = default;
};
