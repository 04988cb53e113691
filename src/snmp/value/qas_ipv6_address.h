// QasIpv6Address: an IPv6 address as 16 bytes in network order, under the system's own tag 0x48.
#pragma once

#include "snmp/value/qas_octet_string.h"

class QasIpv6Address : public QasOctetString {
 public:
  QasIpv6Address() : QasOctetString(16, 0) {}

  int accept(IQasValueVisitor* visitor) override;
  QasIpv6Address* clone(int* err) const override;
  int get_type() const override;
  void query_interface(unsigned id, void** out) override;
  int to_string_into(IQarByteString* out) const override;
  int set_string(const char* text) override;

 protected:
  ~QasIpv6Address() override = default;
};
