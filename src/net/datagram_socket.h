// The datagram socket and its per-family operations. Socket addresses are built in, and read from,
// buffers of kSockaddrSize bytes in the platform's layout.
#pragma once

#include <new>

#include "net/idatagram_socket.h"
#include "runtime/qar_memory.h"

class DataGramSocket : public IDataGramSocket {
 public:
  static constexpr int kSockaddrSize = 128;

  static int create(AddressType type, unsigned short port, IDataGramSocket** out);

  // One is made and released for every request: object blocks, never throwing.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return qar_malloc_object(size);
  }
  static void operator delete(void* block, size_t size) noexcept { qar_free_object(block, size); }

  void release() override;
  int send(const void* data, unsigned int length, IQarNetworkAddress* destination) override;
  int receive(void* buffer, unsigned int size, int timeout, int* received,
              IQarNetworkAddress** source) override;
  IQarNetworkAddress* get_local_address() override { return own_; }
  int set_broadcast(bool on) override;
  int join_multicast_group(const char* group) override;
  uint64_t get_native_handle() override { return socket_; }

  // Closes the socket, balances the start-up and frees the object.
  virtual void destroy();
  virtual int startup() = 0;
  // The wildcard text of the family into the own address.
  virtual int set_any_address() = 0;
  virtual bool address_from_sockaddr(const unsigned char* sockaddr,
                                     IQarNetworkAddress* address) = 0;
  virtual bool sockaddr_from_address(IQarNetworkAddress* address, unsigned char* sockaddr) = 0;
  virtual int create_socket() = 0;

  DataGramSocket(const DataGramSocket&) = delete;
  DataGramSocket& operator=(const DataGramSocket&) = delete;

 protected:
  static constexpr uint64_t kNoSocket = ~uint64_t{0};

  DataGramSocket() = default;
  virtual ~DataGramSocket();

  int open();
  // Turns off the report of an ICMP port-unreachable as a receive error, where the system has it.
  void ignore_port_unreachable();
  // The address of a socket address into `address`: an IPv4 one kept as its bytes, any other
  // through the family's own address_from_sockaddr.
  bool take_address(const unsigned char* sockaddr, IQarNetworkAddress* address);

  uint64_t socket_ = kNoSocket;
  IQarNetworkAddress* own_ = nullptr;
  bool started_ = false;
};

// Winsock 1.1 families.
class DataGramSocketWs1 : public DataGramSocket {
 public:
  int startup() override;
};

class DataGramSocketV4 : public DataGramSocketWs1 {
 public:
  int set_any_address() override;
  bool address_from_sockaddr(const unsigned char* sockaddr, IQarNetworkAddress* address) override;
  bool sockaddr_from_address(IQarNetworkAddress* address, unsigned char* sockaddr) override;
  int create_socket() override;
};

class DataGramSocketIpx : public DataGramSocketWs1 {
 public:
  int set_any_address() override;
  bool address_from_sockaddr(const unsigned char* sockaddr, IQarNetworkAddress* address) override;
  bool sockaddr_from_address(IQarNetworkAddress* address, unsigned char* sockaddr) override;
  int create_socket() override;
};

// Winsock 2.2, with the protocol-independent name service.
class DataGramSocketV6 : public DataGramSocket {
 public:
  int startup() override;
  int set_any_address() override;
  bool address_from_sockaddr(const unsigned char* sockaddr, IQarNetworkAddress* address) override;
  bool sockaddr_from_address(IQarNetworkAddress* address, unsigned char* sockaddr) override;
  int create_socket() override;
};
