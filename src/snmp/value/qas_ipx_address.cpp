#include "snmp/value/qas_ipx_address.h"

#include "snmp/value/qas_value_text.h"

#include <cstdio>

int QasIpxAddress::to_string_into(IQarByteString* out) const {
  if (out == nullptr) return kErrBadArgument;
  const unsigned char* b = bytes();
  char text[32];
  int n = std::snprintf(text, sizeof text, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x/%x", b[0],
                        b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], read_u16(10));
  if (n < 0) return kErrBadArgument;
  return qas_assign_bytes(out, text, static_cast<size_t>(n) + 1);
}

// "nnnnnnnn:hhhhhhhhhhhh/socket": ten byte fields of at most two hex digits each, then the socket.
int QasIpxAddress::set_string(const char* text) {
  if (text == nullptr) return kErrBadArgument;
  clear();
  QasFieldScanner scan(text);
  QasScannedNumber fields[11];
  int converted = 0;
  while (converted < 11) {
    if (converted == 4 && !scan.literal(':')) break;
    if (converted == 10 && !scan.literal('/')) break;
    if (!(converted < 10 ? scan.hex(&fields[converted], 2) : scan.hex(&fields[converted]))) break;
    ++converted;
  }
  if (converted != 11) return kErrBadArgument;
  unsigned char* b = bytes();
  for (int i = 0; i < 10; ++i) {
    if (!fields[i].within(255)) return kErrBadArgument;  // the bytes before it stay
    b[i] = static_cast<unsigned char>(fields[i].magnitude);
  }
  if (!fields[10].within(0xFFFF)) return kErrBadArgument;
  return set_port(static_cast<uint16_t>(fields[10].magnitude));
}

uint16_t QasIpxAddress::get_port(int* err) const {
  qar_set_status(err, kOk);
  return read_u16(10);
}

int QasIpxAddress::set_port(uint16_t port) {
  write_u16(10, port);
  return kOk;
}
