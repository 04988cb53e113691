// Canonical texts of the address kinds that both forms of the name service read themselves.
#pragma once

#include "corvane/address_type.h"
#include "runtime/text/qar_byte_string.h"

// The type of an IPv4 or IPX text by the one strict reading, or kAddressNone.
AddressType qar_simple_address_type(const char* text);
// A new byte string holding `text`: 0, or -3 (nothing handed out).
int qar_new_text(const char* text, IQarByteString** out);
// IPv4: decimal fields without leading zeros; IPX: lower-case digits. -7 for any other text.
int qar_canonical_simple_address(const char* text, IQarByteString** out);
