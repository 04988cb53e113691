// A datagram socket of one AddressType, bound to the wildcard address of its type on a given or
// a free local port. Used by one thread at a time.
#pragma once

#include "corvane/address_type.h"
#include "net/iqar_network_address.h"

#include <cstdint>

class IDataGramSocket {
 public:
  virtual void release() = 0;
  // Sends one datagram to the destination's address and port.
  virtual int send(const void* data, unsigned int length, IQarNetworkAddress* destination) = 0;
  // Waits up to `timeout` ms (-1: without limit) for one datagram; hands out a new sender address,
  // also when the datagram did not fit `size` (-204, last error WSAEMSGSIZE).
  virtual int receive(void* buffer, unsigned int size, int timeout, int* received,
                      IQarNetworkAddress** source) = 0;
  // The bound local address (borrowed).
  virtual IQarNetworkAddress* get_local_address() = 0;
  virtual int set_broadcast(bool on) = 0;
  virtual int join_multicast_group(const char* group) = 0;
  // The platform SOCKET, which on this platform is also the descriptor, for code that waits on
  // the socket itself.
  virtual uint64_t get_native_handle() = 0;

 protected:
  ~IDataGramSocket() = default;
};

int qar_create_datagram_socket(AddressType type, IDataGramSocket** out);
int qar_create_datagram_socket(AddressType type, unsigned short port, IDataGramSocket** out);

// Prints a buffer to standard output: 16 byte values per line, then their printable characters.
void qar_dump_hex(const char* data, int count);
