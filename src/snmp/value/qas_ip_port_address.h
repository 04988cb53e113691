// QasIpPortAddress: an IPv4 address and UDP port (6 bytes, port high byte first). The system's own
// type: it never goes on the wire.
#pragma once

#include "snmp/value/qas_ip_address.h"
#include "snmp/value/qas_value_class.h"

// Queries pass over the IpAddress class id: code that takes an IpAddress would drop the port.
class QasIpPortAddress
    : public QasValueClass<QasIpPortAddress, QasIpAddress, kIpPortAddress,
                           &IQasValueVisitor::visit_ip_port_address, QasOctetString> {
 public:
  // In an index it follows the UDP transport domain's last sub-identifier.
  QasIpPortAddress() : QasValueClass(6, 1) {}

  int to_string_into(IQarByteString* out) const override;
  int set_string(const char* text) override;
  uint16_t get_port(int* err) const override;
  int set_port(uint16_t port) override;

 protected:
  ~QasIpPortAddress() override = default;
};
