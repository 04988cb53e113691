#include "snmp/value/qas_ip_port_address.h"

#include "snmp/value/qas_value_text.h"

#include <cstdio>

int QasIpPortAddress::to_string_into(IQarByteString* out) const {
  if (out == nullptr) return kErrBadArgument;
  const unsigned char* b = bytes();
  char text[24];
  int n = std::snprintf(text, sizeof text, "%d.%d.%d.%d/%d", b[0], b[1], b[2], b[3], read_u16(4));
  return qas_assign_bytes(out, text, static_cast<size_t>(n));
}

int QasIpPortAddress::set_string(const char* text) {
  uint16_t port = 0;
  int status = read_text(text, &port);
  if (status != kOk) return status;
  return set_port(port);
}

uint16_t QasIpPortAddress::get_port(int* err) const {
  qar_set_status(err, kOk);
  return read_u16(4);
}

int QasIpPortAddress::set_port(uint16_t port) {
  write_u16(4, port);
  return kOk;
}
