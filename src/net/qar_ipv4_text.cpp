#include "net/qar_ipv4_text.h"

uint32_t to_host_order(uint32_t value) {
  return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

bool parse_ipv4_text(const char* text, uint32_t* address) {
  if (text == nullptr || address == nullptr) return false;
  uint32_t result = 0;
  const char* at = text;
  for (int field = 0; field < 4; ++field) {
    if (field > 0 && *at++ != '.') return false;
    if (*at < '0' || *at > '9') return false;
    unsigned value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
      value = value * 10 + static_cast<unsigned>(*at - '0');
      if (value > 255) return false;  // refused before it can overflow
    }
    result = (result << 8) | value;
  }
  if (*at != '\0') return false;
  *address = result;
  return true;
}

void format_ipv4_text(uint32_t address, char (&text)[16]) {
  // Every request formats its peer's address: no printf machinery for four small numbers.
  char* out = text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned field = (address >> shift) & 0xFFu;
    if (field >= 100) *out++ = static_cast<char>('0' + field / 100);
    if (field >= 10) *out++ = static_cast<char>('0' + field / 10 % 10);
    *out++ = static_cast<char>('0' + field % 10);
    *out++ = shift != 0 ? '.' : '\0';
  }
}
