// The kinds of network address a data-access object can be opened on.
#pragma once

#include <cstdint>

enum AddressType : int32_t {
  kAddressNone = 0,
  kAddressIPv4 = 1,  // family 2 (AF_INET)
  kAddressIPX = 2,   // family 6 (AF_IPX)
  kAddressIPv6 = 4,  // family 23 (AF_INET6)
};
