/*
 * Converts IPv4 addresses between dotted-quad text and 32-bit host-order numbers, with the first
 * field in the top byte; it also swaps byte order.
 */
#include "net/qar_ipv4_text.h"

#include "net/address_text.h"

// Swaps whatever the machine's order is: 0x0A000001 becomes 0x0100000A.
uint32_t to_host_order(uint32_t value) {
  return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) |
         (value >> 24);
}

bool parse_ipv4_text(const char* text, uint32_t* address) {
  uint8_t quad[4];
  if (address == nullptr || !qar_read_dotted_quad(text, quad)) return false;
  *address = static_cast<uint32_t>(quad[0]) << 24 | static_cast<uint32_t>(quad[1]) << 16 |
             static_cast<uint32_t>(quad[2]) << 8 | quad[3];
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
