// The one implementation of IQasRawPacket.
#pragma once

#include "runtime/qar_memory.h"
#include "snmp/pdu/iqas_raw_packet.h"

#include <cstddef>
#include <new>

// Declares one buffer, data_ and size_, with a read position start_ that always lies from data_ to
// data_ + size_. ownership_ tells free how to give the bytes back.
class QasRawPacket : public IQasRawPacket {
 public:
  QasRawPacket() = default;
  QasRawPacket(const QasRawPacket&) = delete;
  QasRawPacket& operator=(const QasRawPacket&) = delete;
  ~QasRawPacket() override;

  // Packets come from the runtime's object blocks and never throw.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return qar_malloc_object(size);
  }
  static void operator delete(void* block, size_t size) noexcept { qar_free_object(block, size); }

  void release() override;
  void attach(void* data, size_t size, QasBufferOwnership ownership) override;
  void* detach(size_t* size) override;
  void free() override;
  unsigned char* get_data() override { return data_; }
  // Returns the beginning of the buffer, as get_data does; only get_start reflects set_start.
  unsigned char* get_buffer() override { return data_; }
  size_t get_size() override { return size_; }
  bool allocate(size_t size) override;
  unsigned char* get_start() override { return start_; }
  void set_start(size_t offset) override;
  size_t get_length() override;

 private:
  // The beginning of the buffer, or null when none is held.
  unsigned char* data_ = nullptr;
  // The read position, moved only by set_start and reset to data_ by attach.
  unsigned char* start_ = nullptr;
  size_t size_ = 0;
  // Defaults to the kind that allocate uses.
  QasBufferOwnership ownership_ = kOwnedByNew;
};
