// BerReader: the read cursor of the BER decoder. It faces datagrams from the network, so no input
// can move it outside the bytes it was given: every read checks what remains first and fails at
// the end (no byte is ever made up), lengths are unsigned 64-bit and never wrap, the end can only
// move closer, and skips stay inside begin..end. Every failure is kErrDecode (-250) unless stated,
// and the reader keeps why (BerFault) for the decoder's log line.
#pragma once

#include "corvane/qar_status.h"
#include "snmp/ber/ber_fault.h"

#include <cstddef>
#include <cstdint>

class IQarByteString;

class BerReader {
 public:
  BerReader(const unsigned char* data, uint64_t size)
      : begin_(data), cur_(data), end_(data + size) {}

  int read_byte(uint8_t* out) {
    if (cur_ == end_) return refuse_past_end();
    *out = *cur_++;
    return kOk;
  }
  // The next byte, not consumed.
  int peek_tag(uint8_t* out) {
    if (cur_ == end_) return refuse(BerFault::kOutOfData);
    *out = *cur_;
    return kOk;
  }
  // A definite length: short form, or 0x81..0xFF followed by that many bytes. Leading zero bytes
  // are allowed; a value that needs more than 32 bits and the indefinite form 0x80 are refused.
  int read_length(uint64_t* out) {
    uint8_t first = 0;
    if (read_byte(&first) != kOk) return kErrDecode;
    if (first < 0x80) {
      *out = first;
      return kOk;
    }
    return read_long_length(first, out);
  }
  // A tag byte that must equal `expected`, then its length.
  int read_header(uint8_t expected, uint64_t* length) {
    if (cur_ == end_ || *cur_ != expected) return refuse_header();
    ++cur_;
    return read_length(length);
  }

  // Content bytes of an INTEGER-like element, refused when the two's-complement value does not
  // fit the type. Zero bytes read as 0. Redundant leading 00/FF bytes are accepted.
  int read_int32(uint64_t count, int32_t* out) {
    // One to four bytes always fit; the usual case needs no sign-byte trimming.
    if (count - 1 < 4 && count <= remaining()) {
      const unsigned char* p = cur_;
      cur_ += count;
      uint32_t value = (*p & 0x80) != 0 ? ~uint32_t{0} : 0;
      for (; p != cur_; ++p) value = (value << 8) | *p;
      *out = static_cast<int32_t>(value);
      return kOk;
    }
    return read_long_int32(count, out);
  }
  // Counter32, Gauge32 and TimeTicks: up to four bytes read as INTEGER does, the 32 bits kept as
  // the unsigned value (agents write 0x80000000 as 80 00 00 00); a fifth byte only as a leading 00.
  int read_uint32(uint64_t count, uint32_t* out) {
    if (count - 1 >= 4) return read_long_uint32(count, out);
    int32_t value = 0;
    int status = read_int32(count, &value);
    if (status == kOk) *out = static_cast<uint32_t>(value);
    return status;
  }
  // Counter64: up to eight bytes are the value, without sign; a ninth only as a leading 00.
  int read_uint64(uint64_t count, uint64_t* out) { return read_unsigned(count, 8, out); }

  // `count` bytes in place; refused before anything moves when fewer remain.
  int take(uint64_t count, const unsigned char** out) {
    if (count > remaining()) return refuse_past_end();
    *out = cur_;
    cur_ += count;
    return kOk;
  }
  // `count` bytes into a new byte string (-3 when it cannot be made); checked before allocating.
  int read_octets(uint64_t count, IQarByteString** out);
  // Moves by a signed number of bytes, which must stay inside begin..end.
  int skip(int64_t count);
  // Narrows the end to `count` bytes from the cursor; refused when fewer remain.
  int limit(uint64_t count);

  // Records why a read is refused and where (the cursor, or `at` inside begin..end), and gives
  // kErrDecode. A later reason replaces an earlier one: the decoder names the refusal it decides
  // on.
  [[gnu::cold]] int refuse(BerFault fault);
  [[gnu::cold]] int refuse_at(BerFault fault, const unsigned char* at);
  // Takes over the refusal of a reader over a part of this reader's bytes.
  void take_fault(const BerReader& inner);
  BerFault fault() const { return refusal_.fault; }
  // Where the refusal was found, in bytes from begin.
  uint32_t fault_offset() const { return refusal_.offset; }

  bool past_end() const { return refusal_.past_end; }
  bool at_end() const { return cur_ == end_; }
  uint64_t remaining() const { return static_cast<uint64_t>(end_ - cur_); }
  uint64_t consumed() const { return static_cast<uint64_t>(cur_ - begin_); }

 private:
  // The refusals of the inline reads, kept out of their way.
  [[gnu::cold]] int refuse_past_end();
  [[gnu::cold]] int refuse_header();
  int read_long_length(uint8_t first, uint64_t* out);
  // What the inline integer reads leave: no bytes, sign bytes to trim, or a refusal.
  int read_long_int32(uint64_t count, int32_t* out);
  int read_long_uint32(uint64_t count, uint32_t* out);
  // `count` content bytes of an unsigned type `width` bytes wide: at most `width` bytes are the
  // value as they stand; more only as leading zero bytes before a value that fits.
  int read_unsigned(uint64_t count, unsigned width, uint64_t* out);

  const unsigned char* begin_;
  const unsigned char* cur_;
  const unsigned char* end_;
  // Set on refusals only; one word, so that making a reader costs one store for it.
  struct Refusal {
    uint32_t offset;
    BerFault fault;
    bool past_end;
  };
  Refusal refusal_{};
};
