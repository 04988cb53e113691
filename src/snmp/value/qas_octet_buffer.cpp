#include "snmp/value/qas_octet_buffer.h"

#include "corvane/qar_status.h"
#include "runtime/qar_memory.h"

#include <cstring>

namespace {
constexpr size_t kStep = 128;
}

int QasOctetBuffer::reserve(size_t n) {
  if (n <= capacity_) return kOk;
  if (n > SIZE_MAX - kStep) return kErrNoMemory;
  size_t size = (n / kStep + 1) * kStep;
  auto* grown = static_cast<unsigned char*>(qar_malloc_object(size));
  if (grown == nullptr) return kErrNoMemory;
  if (length_ != 0) std::memcpy(grown, data_, length());
  qar_free_object(data_, capacity());
  data_ = grown;
  capacity_ = size;
  return kOk;
}

int QasOctetBuffer::assign(const unsigned char* bytes, size_t n) {
  if (n == 0) {
    length_ = 0;
    return kOk;
  }
  // A source inside this buffer already fits, so no reallocation can move it.
  uintptr_t at = reinterpret_cast<uintptr_t>(bytes);
  uintptr_t begin = reinterpret_cast<uintptr_t>(data_);
  bool inside = data_ != nullptr && at >= begin && at - begin < capacity_;
  if (inside) {
    if (n > capacity() - (at - begin)) return kErrBadArgument;
  } else {
    int status = reserve(n);
    if (status != kOk) return status;
  }
  std::memmove(data_, bytes, n);
  length_ = n;
  return kOk;
}

int QasOctetBuffer::append(unsigned char byte) {
  int status = reserve(length() + 1);
  if (status != kOk) return status;
  data_[length_++] = byte;
  return kOk;
}

int QasOctetBuffer::append_zeros(size_t n) {
  if (n == 0) return kOk;
  if (n > SIZE_MAX - length()) return kErrNoMemory;
  int status = reserve(length() + n);
  if (status != kOk) return status;
  std::memset(data_ + length_, 0, n);
  length_ += n;
  return kOk;
}
