// Text helpers shared by the value classes: byte-string access and the number readers.
#pragma once

#include <cstddef>
#include <cstdint>

class IQarByteString;

// A new empty byte string, or null when it cannot be allocated.
IQarByteString* qas_new_byte_string();

// Replaces the contents of `out`; the status of the byte string's assign.
int qas_assign_bytes(IQarByteString* out, const void* bytes, size_t length);

// The byte string's data as text or as bytes (null while it is empty).
const char* qas_byte_string_text(const IQarByteString* text);
const unsigned char* qas_byte_string_bytes(const IQarByteString* bytes);

// Decimal reading of the 32-bit numbers: leading white space, one optional sign, digits taken
// modulo 2^32 up to the first non-digit; no digits read as 0. The result is the 32-bit pattern.
uint32_t qas_read_decimal32(const char* text);

// Decimal reading of a 64-bit number: digits only, modulo 2^64. Returns false at the first
// character that is no digit; `*value` then holds the digits taken before it.
bool qas_read_decimal64(const char* text, uint64_t* value);

// One number converted the way the C library's formatted input would convert it, with its
// magnitude kept modulo 2^32 and a flag for larger magnitudes instead of undefined behaviour.
struct QasScannedNumber {
  uint32_t magnitude = 0;
  bool negative = false;
  bool too_big = false;  // the magnitude did not fit in 32 bits

  // Whether the number lies in 0..max.
  bool within(uint32_t max) const {
    return !too_big && magnitude <= max && (!negative || magnitude == 0);
  }
  // The number's low 16 bits (a negative number as its two's complement).
  uint16_t low16() const { return static_cast<uint16_t>(negative ? 0u - magnitude : magnitude); }
};

// Reads numbers and separators from a text in the manner of sscanf with %d, %x, %2x and literal
// characters: white space is skipped before each number, a number may carry a sign (and a
// hexadecimal one a "0x" prefix), and at most `width` characters (0: no limit) make up a number,
// its sign and prefix included. A "0x" without a digit after it in the field is no number.
class QasFieldScanner {
 public:
  explicit QasFieldScanner(const char* text) : pos_(text) {}

  bool decimal(QasScannedNumber* out) { return number(10, 0, out); }
  bool hex(QasScannedNumber* out, int width = 0) { return number(16, width, out); }
  // Matches one literal character (no white space is skipped before it).
  bool literal(char c);

 private:
  bool number(unsigned base, int width, QasScannedNumber* out);

  const char* pos_;
};
