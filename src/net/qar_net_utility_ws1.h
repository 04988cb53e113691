// The IPv4-only form of the name and address service: dotted quads and IPX texts, read without
// any socket call.
#pragma once

#include "net/qar_net_utility.h"

class QarNetUtilityWs1 : public QarNetUtility {
 public:
  int normalize_address(const char* text, IQarByteString** out) override;
  int get_address_type(const char* text, AddressType* type) override;
  int resolve_host(const char* name, IQarNetworkAddressList** out) override;
  int resolve_address(const char* text, IQarByteString** out) override;
  int get_local_address(AddressType type, IQarNetworkAddress** out) override;
  int get_service_port(const char* service, AddressType type, unsigned short* port) override;
};
