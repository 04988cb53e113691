// The kinds of network address a data-access object can be opened on.
#pragma once

#include <cstdint>

enum AddressType : int32_t {
  kAddressNone = 0,
  kAddressIPv4 = 1,
  kAddressIPX = 2,
  kAddressIPv6 = 4,
};
