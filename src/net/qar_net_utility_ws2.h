// The IPv6-capable form of the name and address service, on getaddrinfo and getnameinfo.
#pragma once

#include "net/qar_net_utility.h"

class QarNetUtilityWs2 : public QarNetUtility {
 public:
  int normalize_address(const char* text, IQarByteString** out) override;
  int get_address_type(const char* text, AddressType* type) override;
};
