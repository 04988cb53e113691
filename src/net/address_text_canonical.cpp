/*
 * Classifies IPv4 and IPX texts and rewrites them with the strict readers. Each result is a new
 * byte string that the caller owns. IPv6 texts are kAddressNone here and kErrBadAddress for the
 * canonical form.
 */
#include "net/address_text_canonical.h"

#include "corvane/qar_status.h"
#include "net/address_text.h"
#include "net/qar_ipv4_text.h"

#include <cstdio>
#include <new>

AddressType qar_simple_address_type(const char* text) {
  uint8_t quad[4];
  uint8_t network[4];
  uint8_t node[6];
  // IPv4 is tried first; both readings cannot match one text, because an IPX text has no dots.
  if (qar_read_dotted_quad(text, quad)) return kAddressIPv4;
  if (qar_read_ipx_text(text, network, node)) return kAddressIPX;
  return kAddressNone;
}

// On failure nothing is handed out and *out is left as it was.
int qar_new_text(const char* text, IQarByteString** out) {
  IQarByteString* string = new (std::nothrow) QarByteString();
  if (string == nullptr) return kErrNoMemory;
  if (string->assign_cstr(text) != kOk) {
    string->release();
    return kErrNoMemory;
  }
  *out = string;
  return kOk;
}

int qar_canonical_simple_address(const char* text, IQarByteString** out) {
  uint8_t quad[4];
  uint8_t network[4];
  uint8_t node[6];
  char canonical[32];
  if (qar_read_dotted_quad(text, quad)) {
    char text[16];
    format_ipv4_text(static_cast<uint32_t>(quad[0]) << 24 | static_cast<uint32_t>(quad[1]) << 16 |
                         static_cast<uint32_t>(quad[2]) << 8 | quad[3],
                     text);
    return qar_new_text(text, out);
  } else if (qar_read_ipx_text(text, network, node)) {
    // %02x gives two lower-case digits for each byte, so "0000000A:..." becomes "0000000a:...".
    std::snprintf(canonical, sizeof(canonical), "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x",
                  network[0], network[1], network[2], network[3], node[0], node[1], node[2],
                  node[3], node[4], node[5]);
  } else {
    return kErrBadAddress;
  }
  return qar_new_text(canonical, out);
}
