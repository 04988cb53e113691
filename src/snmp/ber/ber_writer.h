// BerWriter: the backward write cursor of the BER encoder. Elements are written after their
// content, so every length is known when it is written. A write that would go before the first
// byte of the buffer sets the overflow flag and stores nothing; from then on nothing is stored,
// but the written length keeps counting so that the caller still learns the message's size.
#pragma once

#include <cstddef>
#include <cstdint>

class BerWriter {
 public:
  BerWriter(unsigned char* data, size_t size) : data_(data), pos_(size) {}

  void write_byte(uint8_t byte) {
    ++written_;
    if (overflow_ || pos_ == 0) {
      overflow_ = true;
      return;
    }
    data_[--pos_] = byte;
  }
  // A run of bytes in their own order, ending at the cursor; all or nothing.
  void write_bytes(const unsigned char* bytes, size_t count);
  // Returns the number of bytes written.
  size_t write_length(uint64_t length) {
    if (length < 0x80) {
      write_byte(static_cast<uint8_t>(length));
      return 1;
    }
    return write_long_length(length);
  }
  size_t write_sub_id(uint32_t value) {
    if (value < 0x80) {
      write_byte(static_cast<uint8_t>(value));
      return 1;
    }
    return write_long_sub_id(value);
  }

  // Content of INTEGER-like elements in the fewest bytes; each returns the byte count.
  size_t write_int32(int32_t value);
  size_t write_uint32(uint32_t value);
  size_t write_uint64(uint64_t value);

  uint64_t get_written_length() const { return written_; }
  bool overflow() const { return overflow_; }
  // Offset of the first written byte in the buffer (meaningful without overflow).
  size_t start_offset() const { return pos_; }

 private:
  size_t write_long_length(uint64_t length);
  size_t write_long_sub_id(uint32_t value);

  unsigned char* data_;
  size_t pos_;  // bytes still free in front of the cursor
  uint64_t written_ = 0;
  bool overflow_ = false;
};
