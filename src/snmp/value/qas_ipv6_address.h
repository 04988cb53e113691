// QasIpv6Address: an IPv6 address as 16 bytes in network order, under the system's own tag 0x48.
#pragma once

#include "snmp/value/qas_octet_string.h"
#include "snmp/value/qas_value_class.h"

class QasIpv6Address : public QasValueClass<QasIpv6Address, QasOctetString, kIpv6Address,
                                            &IQasValueVisitor::visit_ipv6_address> {
 public:
  QasIpv6Address() : QasValueClass(16, 0) {}

  int to_string_into(IQarByteString* out) const override;
  int set_string(const char* text) override;

 protected:
  ~QasIpv6Address() override = default;
};
