/*
 * Translates between AddressType and the Winsock family constants both ways; anything other than
 * IPv4, IPX and IPv6 maps to kAddressNone or 0.
 */
#include "net/address_family.h"

#include "platform/winsock2.h"

AddressType address_type_from_family(unsigned short family) {
  switch (family) {
    case AF_INET: return kAddressIPv4;
    case AF_IPX: return kAddressIPX;
    case AF_INET6: return kAddressIPv6;
    default: return kAddressNone;
  }
}

unsigned short family_from_address_type(AddressType type) {
  switch (type) {
    case kAddressIPv4: return AF_INET;
    case kAddressIPX: return AF_IPX;
    case kAddressIPv6: return AF_INET6;
    default: return 0;
  }
}
