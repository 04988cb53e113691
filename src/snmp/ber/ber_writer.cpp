#include "snmp/ber/ber_writer.h"

#include <cstring>

void BerWriter::write_bytes(const unsigned char* bytes, size_t count) {
  written_ += count;
  if (overflow_ || count > pos_) {
    overflow_ = true;
    return;
  }
  pos_ -= count;
  if (count != 0) std::memcpy(data_ + pos_, bytes, count);
}

size_t BerWriter::write_long_length(uint64_t length) {
  size_t n = 0;
  for (; length != 0; length >>= 8, ++n) write_byte(static_cast<uint8_t>(length));
  write_byte(static_cast<uint8_t>(0x80 | n));
  return n + 1;
}

size_t BerWriter::write_long_sub_id(uint32_t value) {
  write_byte(static_cast<uint8_t>(value & 0x7F));
  size_t n = 1;
  for (value >>= 7; value != 0; value >>= 7, ++n)
    write_byte(static_cast<uint8_t>(0x80 | (value & 0x7F)));
  return n;
}

size_t BerWriter::write_int32(int32_t value) {
  // Arithmetic shift until the rest is pure sign that the last byte written already carries.
  size_t n = 0;
  int64_t v = value;
  do {
    write_byte(static_cast<uint8_t>(v));
    ++n;
    bool sign = (v & 0x80) != 0;
    v >>= 8;
    if ((v == 0 && !sign) || (v == -1 && sign)) break;
  } while (true);
  return n;
}

size_t BerWriter::write_uint32(uint32_t value) { return write_uint64(value); }

size_t BerWriter::write_uint64(uint64_t value) {
  size_t n = 0;
  do {
    write_byte(static_cast<uint8_t>(value));
    ++n;
    bool top = (value & 0x80) != 0;
    value >>= 8;
    if (value == 0) {
      if (top) {
        write_byte(0);
        ++n;
      }
      break;
    }
  } while (true);
  return n;
}
