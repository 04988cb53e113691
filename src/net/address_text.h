// The one reading of IPv4, IPv6 and IPX address texts, shared by recognition, normalisation, the
// conversion to socket addresses, multicast groups and peer names, so that a text is never judged
// as one host and sent to another.
#pragma once

#include <cstdint>

// Exactly four decimal fields of 0 to 255 joined by '.', digits only: no sign, blank, or other
// base ("010" is ten). Null or anything else gives false.
bool qar_read_dotted_quad(const char* text, uint8_t out[4]);
// Exactly 8 hexadecimal digits (network), ':' and 12 hexadecimal digits (node).
bool qar_read_ipx_text(const char* text, uint8_t network[4], uint8_t node[6]);
// Hexadecimal groups of one to four digits joined by ':', at most one "::" standing for one or
// more zero groups, and optionally a dotted quad for the last two groups; eight groups in all.
// No blank, sign, "0x" or scope. The bytes in network order.
bool qar_read_ipv6_text(const char* text, uint8_t out[16]);
