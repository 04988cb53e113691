// Length-counted byte string: the bytes (NULs allowed) followed by one NUL, so that a text can be
// read as a C string. Owned by whoever created or received it; given back through release().
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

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
