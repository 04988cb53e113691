// QasIpxAddress: an IPX address as 12 bytes: network number (4), node (6), socket number (2, high
// byte first). The system's own type: it never goes on the wire.
#pragma once

#include "snmp/value/qas_octet_string.h"

class QasIpxAddress : public QasOctetString {
 public:
  // In an index it follows the IPX transport domain's last sub-identifier.
  QasIpxAddress() : QasOctetString(12, 5) {}

  int accept(IQasValueVisitor* visitor) override;
  QasIpxAddress* clone(int* err) const override;
  int get_type() const override;
  void query_interface(unsigned id, void** out) override;
  // The byte string's length counts the text's terminating NUL as well.
  int to_string_into(IQarByteString* out) const override;
  int set_string(const char* text) override;
  uint16_t get_port(int* err) const override;
  int set_port(uint16_t port) override;

 protected:
  ~QasIpxAddress() override = default;
};
