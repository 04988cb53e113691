// QasIpxAddress: an IPX address as 12 bytes: network number (4), node (6), socket number (2, high
// byte first). The system's own type: it never goes on the wire.
#pragma once

#include "snmp/value/qas_octet_string.h"
#include "snmp/value/qas_value_class.h"

class QasIpxAddress : public QasValueClass<QasIpxAddress, QasOctetString, kIpxAddress,
                                           &IQasValueVisitor::visit_ipx_address> {
 public:
  // In an index it follows the IPX transport domain's last sub-identifier.
  QasIpxAddress() : QasValueClass(12, 5) {}

  // The byte string's length counts the text's terminating NUL as well.
  int to_string_into(IQarByteString* out) const override;
  int set_string(const char* text) override;
  uint16_t get_port(int* err) const override;
  int set_port(uint16_t port) override;

 protected:
  ~QasIpxAddress() override = default;
};
