// The kinds of network address, with the Windows socket family of each.
#pragma once

#include <cstdint>

enum AddressType : int32_t {
  kAddressNone = 0,
  kAddressIPv4 = 1,  // family 2 (AF_INET)
  kAddressIPX = 2,   // family 6 (AF_IPX)
  kAddressIPv6 = 4,  // family 23 (AF_INET6)
};

// 0 for a family that is none of the three.
AddressType address_type_from_family(unsigned short family);
// 0 for kAddressNone and for any other code.
unsigned short family_from_address_type(AddressType type);
