/*
 * A byte string whose nonempty bytes live in one object block of length plus one, ending in a zero
 * byte; an empty string holds a null pointer. assign and append first build the new block and copy
 * into it, and only then free the old one. The object itself also comes from the object blocks,
 * through its nothrow new and sized delete, and release deletes it.
 */
#include "runtime/text/qar_byte_string.h"

#include "corvane/qar_status.h"
#include "runtime/qar_memory.h"

#include <cstring>
#include <limits>

namespace {

// Most texts are addresses and names: their bytes come from the object blocks too.
char* new_bytes(uint64_t length) {
  // The extra byte is the terminator. A length of 16 asks for 17 bytes, which is the second
  // 16-byte class.
  return static_cast<char*>(qar_malloc_object(static_cast<size_t>(length) + 1));
}

void free_bytes(char* data, uint64_t length) {
  // The size must match the allocation, so length_ must still describe data when this runs.
  if (data != nullptr) qar_free_object(data, static_cast<size_t>(length) + 1);
}

}  // namespace

QarByteString::~QarByteString() { free_bytes(data_, length_); }

void* QarByteString::operator new(size_t size, const std::nothrow_t&) noexcept {
  return qar_malloc_object(size);
}

// The sized delete supplies the size qar_free_object needs to find the block's class.
void QarByteString::operator delete(void* block, size_t size) noexcept {
  qar_free_object(block, size);
}

void QarByteString::release() { delete this; }

int QarByteString::assign(const void* bytes, uint64_t length) {
  // A zero length empties the string whatever bytes is, even null.
  if (length == 0) {
    free_bytes(data_, length_);
    data_ = nullptr;
    length_ = 0;
    return kOk;
  }
  if (bytes == nullptr) return kErrBadArgument;
  // length plus one must fit in size_t; SIZE_MAX would wrap round to a zero-byte request.
  if (length >= std::numeric_limits<size_t>::max()) return kErrNoMemory;
  // The copy is made before the old block goes, so a source inside our own bytes stays valid.
  char* block = new_bytes(length);
  if (block == nullptr) return kErrNoMemory;
  std::memcpy(block, bytes, length);
  block[length] = '\0';
  free_bytes(data_, length_);
  data_ = block;
  length_ = length;
  return kOk;
}

int QarByteString::assign_cstr(const char* text) {
  if (text == nullptr) return assign(nullptr, 0);
  return assign(text, std::strlen(text));
}

int QarByteString::append(const void* bytes, uint64_t length) {
  if (length == 0) return kOk;
  if (bytes == nullptr) return kErrBadArgument;
  // Keeps total plus one within size_t. With length_ 10, any length from SIZE_MAX minus 10 upward
  // is refused.
  if (length >= std::numeric_limits<size_t>::max() - length_) return kErrNoMemory;
  const uint64_t total = length_ + length;
  char* block = new_bytes(total);
  if (block == nullptr) return kErrNoMemory;
  if (length_ != 0) std::memcpy(block, data_, length_);
  std::memcpy(block + length_, bytes, length);
  block[total] = '\0';
  free_bytes(data_, length_);
  data_ = block;
  length_ = total;
  return kOk;
}

int QarByteString::append_cstr(const char* text) {
  // A null text appends nothing and succeeds, just as assign_cstr treats null as empty.
  if (text == nullptr) return kOk;
  return append(text, std::strlen(text));
}

int QarByteString::append_string(const IQarByteString* other) {
  if (other == nullptr) return kOk;
  return append(other->get_data(), other->get_length());
}

int QarByteString::clone(IQarByteString** out) const {
  if (out == nullptr) return kErrBadArgument;
  *out = nullptr;
  QarByteString* copy = new (std::nothrow) QarByteString();
  if (copy == nullptr) return kErrNoMemory;
  // An empty source assigns length 0, which succeeds and leaves the copy with null data.
  if (copy->assign(data_, length_) != kOk) {
    copy->release();
    return kErrNoMemory;
  }
  *out = copy;
  return kOk;
}

bool QarByteString::equals(const void* bytes, uint64_t length) const {
  // A zero length matches only an empty string, whatever bytes is.
  if (length == 0) return length_ == 0;
  if (length != length_ || bytes == nullptr) return false;
  return std::memcmp(data_, bytes, length) == 0;
}

bool QarByteString::equals_cstr(const char* text) const {
  // A null text never matches, not even an empty string, although assign_cstr treats null as
  // empty.
  if (text == nullptr) return false;
  return equals(text, std::strlen(text));
}

bool QarByteString::equals_string(const IQarByteString* other) const {
  if (other == nullptr) return false;
  return equals(other->get_data(), other->get_length());
}
