// QasIpPortAddress: an IPv4 address and UDP port (6 bytes, port high byte first). The system's own
// type: it never goes on the wire.
#pragma once

#include "snmp/value/qas_ip_address.h"

class QasIpPortAddress : public QasIpAddress {
 public:
  // In an index it follows the UDP transport domain's last sub-identifier.
  QasIpPortAddress() : QasIpAddress(6, 1) {}

  int accept(IQasValueVisitor* visitor) override;
  QasIpPortAddress* clone(int* err) const override;
  int get_type() const override;
  void query_interface(unsigned id, void** out) override;
  int to_string_into(IQarByteString* out) const override;
  int set_string(const char* text) override;
  uint16_t get_port(int* err) const override;
  int set_port(uint16_t port) override;

 protected:
  ~QasIpPortAddress() override = default;
};
