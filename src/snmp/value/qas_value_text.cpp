/*
 * Holds the byte-string accessors and the number readers that the value classes use to parse text.
 * The two decimal readers keep no state between calls. QasFieldScanner keeps one cursor, pos_.
 * literal moves it only on a match. number always moves it past leading white space, but moves it
 * past the digits only when at least one digit is read.
 */
#include "snmp/value/qas_value_text.h"

#include "runtime/text/qar_byte_string.h"
#include "runtime/text/qar_hex_digit.h"

#include <cctype>
#include <new>

IQarByteString* qas_new_byte_string() { return new (std::nothrow) QarByteString(); }

int qas_assign_bytes(IQarByteString* out, const void* bytes, size_t length) {
  return out->assign(bytes, length);
}

const char* qas_byte_string_text(const IQarByteString* text) { return text->get_data(); }

const unsigned char* qas_byte_string_bytes(const IQarByteString* bytes) {
  return reinterpret_cast<const unsigned char*>(bytes->get_data());
}

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c, unsigned base) {
  if (base == 16) return qar_hex_digit(c);
  return is_digit(c) ? c - '0' : -1;
}

}  // namespace

uint32_t qas_read_decimal32(const char* text) {
  const char* p = text;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  uint32_t value = 0;  // unsigned arithmetic: the wrap-around modulo 2^32 is intended
  for (; is_digit(*p); ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  // Negation is done on the unsigned value: "-1" reads 1 and returns 4294967295, "4294967297"
  // wraps to 1, and "-0" returns 0.
  return negative ? 0u - value : value;
}

bool qas_read_decimal64(const char* text, uint64_t* value) {
  uint64_t result = 0;
  // An empty text returns true with 0; "12a" stores 12 and returns false.
  for (const char* p = text; *p != '\0'; ++p) {
    if (!is_digit(*p)) {
      *value = result;
      return false;
    }
    result = result * 10u + static_cast<uint64_t>(*p - '0');
  }
  *value = result;
  return true;
}

bool QasFieldScanner::literal(char c) {
  // The '\0' test keeps the cursor from stepping past the end of the text when the terminator is
  // asked for.
  if (*pos_ != c || c == '\0') return false;
  ++pos_;
  return true;
}

bool QasFieldScanner::number(unsigned base, int width, QasScannedNumber* out) {
  while (is_space(*pos_)) ++pos_;
  const char* p = pos_;
  // A width of 0 becomes -1, and decrementing it only moves it further below zero, so with no
  // width the loop ends only at a non-digit.
  int left = width > 0 ? width : -1;
  QasScannedNumber result;
  if (left != 0 && (*p == '+' || *p == '-')) {
    result.negative = *p == '-';
    ++p;
    --left;
  }
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && left != 0) {
    // "%x" takes a "0x" prefix; one without a digit after it inside the field would read as a
    // silent 0, so it is refused.
    if ((left > 0 && left < 3) || digit_value(p[2], base) < 0) return false;
    p += 2;
    left -= left > 0 ? 2 : 0;
  }
  bool any = false;
  for (; left != 0; ++p, --left) {
    int d = digit_value(*p, base);
    if (d < 0) break;
    uint32_t digit = static_cast<uint32_t>(d);
    // Tested before the multiply so that the overflow is seen: too_big is set while the low 32
    // bits keep accumulating.
    if (result.magnitude > (0xFFFFFFFFu - digit) / base) result.too_big = true;
    result.magnitude = result.magnitude * base + digit;
    any = true;
  }
  // A sign with no digits after it is no number; pos_ then stays just after the skipped white
  // space.
  if (!any) return false;
  pos_ = p;
  *out = result;
  return true;
}
