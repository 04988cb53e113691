#include "net/qar_ipv4_text.h"

#include <cstdio>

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
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(address >> 24),
                static_cast<int>((address >> 16) & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                static_cast<int>(address & 0xFF));
}
