// IQasRawPacket: the buffer that carries one encoded message between the codec and the sockets.
// The message is the part of the buffer from its start to the buffer's end.
#pragma once

#include <cstddef>

// Who frees a raw packet's buffer.
enum QasBufferOwnership : int {
  kOwnedByNew = 1,     // qar_malloc: the encoder's output
  kOwnedByMalloc = 2,  // the C runtime's malloc/realloc: received datagrams
  kNotOwned = 0,       // any other value: the packet never frees the buffer
};

class IQasRawPacket {
 public:
  virtual void release() = 0;
  // Frees the buffer held before and takes the new one; the start moves to its first byte.
  virtual void attach(void* data, size_t size, QasBufferOwnership ownership) = 0;
  // Hands the buffer out without freeing it; *size is required.
  virtual void* detach(size_t* size) = 0;
  virtual void free() = 0;
  virtual unsigned char* get_data() = 0;
  virtual unsigned char* get_buffer() = 0;
  virtual size_t get_size() = 0;
  // A buffer of `size` bytes from qar_malloc (kOwnedByNew); false and nothing changed on failure.
  virtual bool allocate(size_t size) = 0;
  virtual unsigned char* get_start() = 0;
  // The start moves to `offset` bytes into the buffer (at most its size).
  virtual void set_start(size_t offset) = 0;
  // Bytes from the start to the end of the buffer.
  virtual size_t get_length() = 0;
  virtual ~IQasRawPacket() = default;
};

// A new packet without buffer (ownership kOwnedByNew); null and -3 when it cannot be made.
IQasRawPacket* qas_create_raw_packet(int* err);
