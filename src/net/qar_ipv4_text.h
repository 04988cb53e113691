// IPv4 addresses as 32-bit numbers in host order (the first field in the top byte) and as text.
#pragma once

#include <cstdint>

// Swaps the byte order of a 32-bit value (network to host order and back).
uint32_t to_host_order(uint32_t value);
// The dotted quad as qar_read_dotted_quad reads it, as one number.
bool parse_ipv4_text(const char* text, uint32_t* address);
// Prints "%d.%d.%d.%d", the top byte first, into a buffer of 16 characters.
void format_ipv4_text(uint32_t address, char (&text)[16]);
