// QasOctetBuffer: the growable byte buffer behind the octet-string and address values. It grows in
// 128-byte steps and never shrinks, so that bytes appended one at a time reallocate rarely.
#pragma once

#include "runtime/qar_memory.h"

#include <cstddef>
#include <cstdint>

class QasOctetBuffer {
 public:
  QasOctetBuffer() = default;
  ~QasOctetBuffer() { qar_free_object(data_, capacity()); }
  QasOctetBuffer(const QasOctetBuffer&) = delete;
  QasOctetBuffer& operator=(const QasOctetBuffer&) = delete;

  const unsigned char* data() const { return data_; }
  unsigned char* data() { return data_; }
  size_t length() const { return static_cast<size_t>(length_); }
  size_t capacity() const { return static_cast<size_t>(capacity_); }

  // Makes room for n bytes in all; -3 and nothing changed when the block cannot grow.
  int reserve(size_t n);
  // Replaces the bytes; `bytes` may point into this buffer.
  int assign(const unsigned char* bytes, size_t n);
  int append(unsigned char byte);
  int append_zeros(size_t n);
  // Length 0; the block stays for reuse.
  void empty() { length_ = 0; }

 private:
  unsigned char* data_ = nullptr;
  uint64_t length_ = 0;
  uint64_t capacity_ = 0;
};
