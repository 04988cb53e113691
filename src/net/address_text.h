// The one reading of IPv4 and IPX address texts, shared by recognition, normalisation and the
// conversion to socket addresses, so that a text is never judged as one host and sent to another.
#pragma once

#include <cstdint>

// Exactly four decimal fields of 0 to 255 joined by '.', digits only: no sign, blank, or other
// base ("010" is ten). Null or anything else gives false.
bool qar_read_dotted_quad(const char* text, uint8_t out[4]);
// Exactly 8 hexadecimal digits (network), ':' and 12 hexadecimal digits (node).
bool qar_read_ipx_text(const char* text, uint8_t network[4], uint8_t node[6]);
