/*
 * Wraps one byte buffer together with a read start that can move inside it. attach and allocate
 * install a buffer and record how it must be freed. detach hands the buffer back unfreed and
 * leaves the packet empty. free releases the buffer according to that record. set_start and
 * get_length describe the window from the start to the end of the buffer.
 */
#include "snmp/pdu/qas_raw_packet.h"

#include "runtime/qar_memory.h"
#include "runtime/qar_set_status.h"

#include <cstdlib>
#include <new>

QasRawPacket::~QasRawPacket() { free(); }

void QasRawPacket::release() { delete this; }

void QasRawPacket::attach(void* data, size_t size, QasBufferOwnership ownership) {
  // Attaching the buffer already held keeps it, instead of freeing it under the caller.
  if (data != data_) free();
  data_ = static_cast<unsigned char*>(data);
  start_ = data_;
  // With no buffer the size is forced to 0, so get_length and get_size agree on an empty packet.
  size_ = data_ != nullptr ? size : 0;
  ownership_ = ownership;
}

void* QasRawPacket::detach(size_t* size) {
  void* data = data_;
  if (size != nullptr) *size = size_;
  // ownership_ is left as it was, and the next attach or allocate sets it anew.
  data_ = start_ = nullptr;
  size_ = 0;
  return data;
}

void QasRawPacket::free() {
  if (data_ != nullptr) {
    // A buffer from allocate goes back through qar_free_message. Any ownership other than the two
    // handled leaves the bytes to their owner, and only the pointers are cleared.
    if (ownership_ == kOwnedByNew) {
      qar_free_message(data_, size_);
    } else if (ownership_ == kOwnedByMalloc) {
      std::free(data_);
    }
  }
  data_ = start_ = nullptr;
  size_ = 0;
}

bool QasRawPacket::allocate(size_t size) {
  // A zero-byte request still gets a real block, so that a held buffer is never null.
  void* data = qar_malloc_message(size != 0 ? size : 1);
  if (data == nullptr) return false;
  attach(data, size, kOwnedByNew);
  return true;
}

// Without a buffer the start stays null.
void QasRawPacket::set_start(size_t offset) {
  if (data_ == nullptr) return;
  // The offset is clamped to the size. For example, with size 10 and offset 15 the start lands at
  // data_ + 10, and get_length returns 0.
  start_ = data_ + (offset < size_ ? offset : size_);
}

size_t QasRawPacket::get_length() {
  // Bytes from the start to the end. For example, size 10 with the start at offset 4 gives 6.
  return data_ != nullptr ? size_ - static_cast<size_t>(start_ - data_) : 0;
}

IQasRawPacket* qas_create_raw_packet(int* err) {
  auto* packet = new (std::nothrow) QasRawPacket();
  qar_set_status(err, packet != nullptr ? kOk : kErrNoMemory);
  return packet;
}
