// QasIpAddress: IpAddress, an IPv4 address as 4 bytes in network order. Also the base of the IPv4
// address with port.
#pragma once

#include "snmp/value/qas_octet_string.h"

class QasIpAddress : public QasOctetString {
 public:
  QasIpAddress() : QasOctetString(4, 0) {}

  int accept(IQasValueVisitor* visitor) override;
  QasIpAddress* clone(int* err) const override;
  int get_type() const override;
  void query_interface(unsigned id, void** out) override;
  uint32_t get_uint32(int* err) const override;
  int to_string_into(IQarByteString* out) const override;
  int set_uint32(uint32_t value) override;
  int set_string(const char* text) override;

 protected:
  QasIpAddress(size_t fixed_size, uint32_t domain) : QasOctetString(fixed_size, domain) {}
  ~QasIpAddress() override = default;

  // Reads "a.b.c.d" into bytes 0 to 3; with `port` set, "a.b.c.d/port" as well.
  int read_text(const char* text, uint16_t* port);
};
