// QasIpAddress: IpAddress, an IPv4 address as 4 bytes in network order. Also the base of the IPv4
// address with port.
#pragma once

#include "snmp/value/qas_octet_string.h"
#include "snmp/value/qas_value_class.h"

class QasIpAddress : public QasValueClass<QasIpAddress, QasOctetString, kIpAddress,
                                          &IQasValueVisitor::visit_ip_address> {
 public:
  QasIpAddress() : QasValueClass(4, 0) {}

  uint32_t get_uint32(int* err) const override;
  int to_string_into(IQarByteString* out) const override;
  int set_uint32(uint32_t value) override;
  int set_string(const char* text) override;

 protected:
  QasIpAddress(size_t fixed_size, uint32_t domain) : QasValueClass(fixed_size, domain) {}
  ~QasIpAddress() override = default;

  // Reads "a.b.c.d" into bytes 0 to 3; with `port` set, "a.b.c.d/port" as well.
  int read_text(const char* text, uint16_t* port);
};
