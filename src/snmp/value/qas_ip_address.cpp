#include "snmp/value/qas_ip_address.h"

#include "snmp/value/qas_value_text.h"

#include <cstdio>

uint32_t QasIpAddress::get_uint32(int* err) const {
  qar_set_status(err, kOk);
  return read_u32(0);
}

int QasIpAddress::to_string_into(IQarByteString* out) const {
  if (out == nullptr) return kErrBadArgument;
  const unsigned char* b = bytes();
  char text[16];
  int n = std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return qas_assign_bytes(out, text, static_cast<size_t>(n));
}

int QasIpAddress::set_uint32(uint32_t value) {
  write_u32(0, value);
  return kOk;
}

int QasIpAddress::set_string(const char* text) { return read_text(text, nullptr); }

int QasIpAddress::read_text(const char* text, uint16_t* port) {
  if (text == nullptr) return kErrBadArgument;
  clear();
  QasFieldScanner scan(text);
  QasScannedNumber fields[5];
  int wanted = port != nullptr ? 5 : 4;
  int converted = 0;
  while (converted < wanted) {
    if (converted > 0 && !scan.literal(converted == 4 ? '/' : '.')) break;
    if (!scan.decimal(&fields[converted])) break;
    ++converted;
  }
  if (converted != wanted) return kErrBadArgument;
  unsigned char* b = bytes();
  for (int i = 0; i < 4; ++i) {
    if (!fields[i].within(255)) return kErrBadArgument;  // the bytes before it stay
    b[i] = static_cast<unsigned char>(fields[i].magnitude);
  }
  if (port != nullptr) {
    if (!fields[4].within(0xFFFF)) return kErrBadArgument;
    *port = static_cast<uint16_t>(fields[4].magnitude);
  }
  return kOk;
}
