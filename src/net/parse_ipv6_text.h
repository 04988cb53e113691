// IPv6 address text to its 16 bytes in network order, for joining a multicast group.
#pragma once

// 0, or -2 for a null text, an expansion of "::" longer than 43 characters, or fewer than eight
// groups. Groups are read as by "%x"; bits above 15 are dropped and a ninth group is ignored.
int parse_ipv6_text(const char* text, unsigned char out[16]);
