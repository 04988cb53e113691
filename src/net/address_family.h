// The Windows socket family of each kind of network address, both ways.
#pragma once

#include "corvane/address_type.h"

// 0 for a family that is none of the three.
AddressType address_type_from_family(unsigned short family);
// 0 for kAddressNone and for any other code.
unsigned short family_from_address_type(AddressType type);
