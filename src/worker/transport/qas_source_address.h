// The sender of a received PDU. The system's transports hand it to the library as the packet's
// transport data, which the library keeps in pdu->transport_data (copied by snmp_clone_pdu, freed
// by snmp_free_pdu): a malloc'd block with a magic, the sender's type and port, and its address
// text (without port) with a terminating NUL.
#pragma once

#include "corvane/address_type.h"

#include <cstddef>
#include <cstdint>

struct snmp_pdu;

struct QasSourceAddress {
  const char* text = nullptr;  // inside the PDU's block: valid while the PDU lives
  size_t length = 0;           // characters, without the NUL
  AddressType type = kAddressNone;
  uint16_t port = 0;
};

// A new block (malloc) for the library, or null when it cannot be allocated; *block_length gets
// its size in bytes.
void* qas_make_source_address_block(const char* text, AddressType type, uint16_t port,
                                    int* block_length);

// The sender of a PDU that one of the system's transports received; false (and *out cleared) when
// the PDU carries no such block.
bool qas_read_source_address(const void* block, size_t block_length, QasSourceAddress* out);
bool qas_pdu_source_address(const snmp_pdu* pdu, QasSourceAddress* out);
