#include "snmp/value/qas_ipv6_address.h"

#include "snmp/value/qas_value_text.h"

#include <cstdio>

// Eight groups, never compressed to "::".
int QasIpv6Address::to_string_into(IQarByteString* out) const {
  if (out == nullptr) return kErrBadArgument;
  char text[40];
  int n = std::snprintf(text, sizeof text, "%x:%x:%x:%x:%x:%x:%x:%x", read_u16(0), read_u16(2),
                        read_u16(4), read_u16(6), read_u16(8), read_u16(10), read_u16(12),
                        read_u16(14));
  return qas_assign_bytes(out, text, static_cast<size_t>(n));
}

// Exactly eight groups (a text with "::" is refused); each group keeps its low 16 bits.
int QasIpv6Address::set_string(const char* text) {
  if (text == nullptr) return kErrBadArgument;
  clear();
  QasFieldScanner scan(text);
  QasScannedNumber groups[8];
  int converted = 0;
  while (converted < 8) {
    if (converted > 0 && !scan.literal(':')) break;
    if (!scan.hex(&groups[converted])) break;
    ++converted;
  }
  if (converted != 8) return kErrBadArgument;
  for (int i = 0; i < 8; ++i) write_u16(static_cast<size_t>(2 * i), groups[i].low16());
  return kOk;
}
