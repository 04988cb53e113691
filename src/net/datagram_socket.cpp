/*
 * Wraps a Winsock UDP socket for IPv4, IPX or IPv6, bound to the local address held in own_.
 * create picks the family subclass, gives own_ the type and port, fills in the any-address and
 * calls open. open starts Winsock, makes and binds the socket, then reads the bound address back
 * into own_, so own_ holds the port really given. send and receive convert between
 * IQarNetworkAddress and raw sockaddr bytes. IPv4 senders arrive as bytes only and destinations
 * remember their bytes, so replies can be matched without formatting text.
 */
#include "net/datagram_socket.h"

#include "corvane/qar_status.h"
#include "net/address_text.h"
#include "net/cqar_network_address.h"
#include "net/nqar_socket_api.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

IQarLogger* logger() { return socket_logger.get(); }

int last_socket_error() { return NQarSocketAPI::WSAGetLastError(); }

// Keeps logging working for an address whose text could not be built.
const char* text_or_empty(IQarNetworkAddress* address) {
  const char* text = address->get_text();
  return text == nullptr ? "" : text;
}

// The four bytes of an IPv4 socket address, in network order, and its port; false for any other
// family.
bool ipv4_of(const unsigned char* sockaddr, uint8_t (&bytes)[4], unsigned short* port) {
  // The bytes are copied into a sockaddr_in before reading, because the buffer may hold any
  // family.
  sockaddr_in in{};
  std::memcpy(&in, sockaddr, sizeof(in));
  if (in.sin_family != AF_INET) return false;
  // sin_addr is already in network order, so its bytes are copied as they are; only the port is
  // turned to host order.
  std::memcpy(bytes, &in.sin_addr, sizeof bytes);
  *port = NQarSocketAPI::ntohs(in.sin_port);
  return true;
}

}  // namespace

int qar_create_datagram_socket(AddressType type, IDataGramSocket** out) {
  if (out == nullptr) return kErrBadArgument;
  return DataGramSocket::create(type, 0, out);
}

int qar_create_datagram_socket(AddressType type, unsigned short port, IDataGramSocket** out) {
  if (out == nullptr) return kErrBadArgument;
  return DataGramSocket::create(type, port, out);
}

int DataGramSocket::create(AddressType type, unsigned short port, IDataGramSocket** out) {
  if (out == nullptr) return kErrBadArgument;
  *out = nullptr;
  DataGramSocket* socket = nullptr;
  switch (type) {
    case kAddressIPv4: socket = new (std::nothrow) DataGramSocketV4(); break;
    case kAddressIPX: socket = new (std::nothrow) DataGramSocketIpx(); break;
    case kAddressIPv6: socket = new (std::nothrow) DataGramSocketV6(); break;
    // kAddressNone and any other code have no subclass.
    default: return kErrBadArgument;
  }
  if (socket == nullptr) return kErrNoMemory;
  int status = kOk;
  socket->own_ = qar_create_network_address(&status);
  if (socket->own_ == nullptr) {
    // destroy checks own_, socket_ and started_ before undoing each one, so a half-built socket
    // can be released.
    socket->release();
    return kErrNoMemory;
  }
  socket->own_->set_type(type);
  socket->own_->set_port(port);
  // The order matters: open binds from own_, so the port given to create becomes the bound port,
  // and 0 lets the system choose.
  status = socket->set_any_address();
  if (status == kOk) status = socket->open();
  if (status != kOk) {
    socket->release();
    return status;
  }
  *out = socket;
  return kOk;
}

DataGramSocket::~DataGramSocket() = default;

void DataGramSocket::release() { destroy(); }

void DataGramSocket::destroy() {
  if (own_ != nullptr) own_->release();
  own_ = nullptr;
  if (socket_ != kNoSocket) NQarSocketAPI::closesocket(socket_);
  socket_ = kNoSocket;
  // cleanup is called only after a successful startup, so each startup gets exactly one cleanup.
  if (started_) NQarSocketAPI::cleanup();
  started_ = false;
  delete this;
}

int DataGramSocket::open() {
  int status = startup();
  if (status != kOk) return status;
  // started_ is set as soon as startup succeeds, so destroy balances it even when a later step
  // fails.
  started_ = true;
  if (create_socket() != kOk) {
    logger()->log(kLogError, "fail socket(). WSAGetLastError()=%d", last_socket_error());
    return kErrSocketCreate;
  }
  // A failure there is only logged; the socket is still used.
  ignore_port_unreachable();
  unsigned char local[kSockaddrSize] = {};
  if (!sockaddr_from_address(own_, local)) return kErrSocketBind;
  if (NQarSocketAPI::bind(socket_, reinterpret_cast<sockaddr*>(local), kSockaddrSize) ==
      SOCKET_ERROR) {
    logger()->log(kLogError, "fail bind(). WSAGetLastError()=%d", last_socket_error());
    return kErrSocketBind;
  }
  unsigned char bound[kSockaddrSize] = {};
  int length = kSockaddrSize;
  if (NQarSocketAPI::getsockname(socket_, reinterpret_cast<sockaddr*>(bound), &length) ==
      SOCKET_ERROR) {
    return kErrFailed;
  }
  // Reading the name back gives the port the system chose for a bind to port 0; for IPv4, own_
  // then becomes a pending address with those bytes.
  if (!take_address(bound, own_)) return kErrFailed;
  logger()->log(kLogDebug, "create socket. id:0x%llx port:%d(0x%x)",
                static_cast<unsigned long long>(socket_), own_->get_port(), own_->get_port());
  return kOk;
}

bool DataGramSocket::take_address(const unsigned char* sockaddr, IQarNetworkAddress* address) {
  uint8_t ipv4[4];
  unsigned short port = 0;
  // Families other than IPv4 go through address_from_sockaddr.
  if (!ipv4_of(sockaddr, ipv4, &port)) return address_from_sockaddr(sockaddr, address);
  // Kept as it arrived: a sender is compared far more often than it is read as text.
  CQarNetworkAddress::from(address)->set_arrived_ipv4(ipv4, port);
  return true;
}

void DataGramSocket::ignore_port_unreachable() {
  // A device whose SNMP is off answers with an ICMP port-unreachable, which Windows would hand to
  // the next recvfrom as WSAECONNRESET: such a device is one that does not answer.
  if (NQarSocketAPI::WSAIoctl == nullptr) return;
  BOOL report = FALSE;
  DWORD returned = 0;
  if (NQarSocketAPI::WSAIoctl(socket_, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0,
                              &returned, nullptr, nullptr) == SOCKET_ERROR) {
    logger()->log(kLogDebug, "fail WSAIoctl(SIO_UDP_CONNRESET). WSAGetLastError()=%d",
                  last_socket_error());
  }
}

int DataGramSocket::send(const void* data, unsigned int length, IQarNetworkAddress* destination) {
  if (data == nullptr || destination == nullptr) return kErrBadArgument;
  logger()->log(kLogDebug, "[DataGramSocket::send] send packet. port:%d(0x%x) -> %s:%d(0x%x).",
                own_->get_port(), own_->get_port(), text_or_empty(destination),
                destination->get_port(), destination->get_port());
  // The length is checked before any conversion because sendto takes an int.
  if (length > static_cast<unsigned int>(INT_MAX)) return kErrBadArgument;
  unsigned char peer[kSockaddrSize] = {};
  if (!sockaddr_from_address(destination, peer)) return kErrBadArgument;
  uint8_t ipv4[4];
  unsigned short port = 0;
  // The destination remembers its bytes, so an arriving sender can be compared with it by bytes.
  if (ipv4_of(peer, ipv4, &port)) CQarNetworkAddress::from(destination)->remember_ipv4(ipv4);
  int sent =
      NQarSocketAPI::sendto(socket_, static_cast<const char*>(data), static_cast<int>(length), 0,
                            reinterpret_cast<sockaddr*>(peer), kSockaddrSize);
  if (sent == SOCKET_ERROR) {
    logger()->log(kLogError, "fail send(). WSAGetLastError()=%d", last_socket_error());
    return kErrSend;
  }
  // A short send only warns and still returns kOk.
  if (static_cast<unsigned int>(sent) < length) {
    logger()->log(kLogWarn, "send(). size of sended bytes is not same that of buffer.");
  }
  return kOk;
}

int DataGramSocket::receive(void* buffer, unsigned int size, int timeout, int* received,
                            IQarNetworkAddress** source) {
  // A timeout of -1 waits forever, 0 only polls, and anything below -1 is rejected.
  if (buffer == nullptr || received == nullptr || source == nullptr || timeout < -1)
    return kErrBadArgument;
  *source = nullptr;
  unsigned char from[kSockaddrSize] = {};
  const DWORD start = GetTickCount();
  for (;;) {
    // left is worked out again on each pass, so skipped reports never stretch the overall timeout.
    int left = timeout;
    if (timeout != -1) {
      const DWORD spent = GetTickCount() - start;
      // Unsigned subtraction of tick counts stays right when the counter wraps; with timeout 500
      // and 120 ms spent, left is 380, giving tv_sec 0 and tv_usec 380000.
      left = spent >= static_cast<DWORD>(timeout) ? 0 : timeout - static_cast<int>(spent);
    }
    timeval wait{};
    wait.tv_sec = left / 1000;
    wait.tv_usec = (left % 1000) * 1000;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    int ready =
        NQarSocketAPI::select(0, &readable, nullptr, nullptr, timeout == -1 ? nullptr : &wait);
    if (ready == SOCKET_ERROR) {
      logger()->log(kLogError, "fail select(). WSAGetLastError()=%d", last_socket_error());
      return kErrReceive;
    }
    if (ready == 0) {
      logger()->log(kLogTrace, "select API timeout.");
      return kErrTimeout;
    }
    int from_length = kSockaddrSize;
    // The capacity is capped at INT_MAX for recvfrom's int.
    int capacity = size > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    *received = NQarSocketAPI::recvfrom(socket_, static_cast<char*>(buffer), capacity, 0,
                                        reinterpret_cast<sockaddr*>(from), &from_length);
    // A port-unreachable report that came through although it was turned off (or could not be)
    // is no answer: the wait goes on.
    if (*received >= 0 || last_socket_error() != WSAECONNRESET) break;
    logger()->log(kLogDebug, "recvfrom(): a port-unreachable report skipped.");
  }
  // Every error except WSAEMSGSIZE returns kErrReceive and leaves *source null.
  if (*received < 0) {
    int error = last_socket_error();
    logger()->log(kLogError, "fail recvfrom(). WSAGetLastError()=%d", error);
    // A datagram cut by the buffer still names its sender: whether it was the awaited answer
    // depends on who sent it.
    if (error == WSAEMSGSIZE) {
      // For a datagram cut short, the sender is handed back together with kErrReceive, and the
      // caller owns it.
      IQarNetworkAddress* sender = qar_create_network_address(nullptr);
      if (sender != nullptr && take_address(from, sender)) {
        *source = sender;
      } else if (sender != nullptr) {
        sender->release();
      }
      // The error code is set again so a caller can tell a cut datagram from other failures
      // through GetLastError.
      SetLastError(static_cast<DWORD>(error));
    }
    return kErrReceive;
  }
  IQarNetworkAddress* sender = qar_create_network_address(nullptr);
  if (sender == nullptr) return kErrNoMemory;
  if (!take_address(from, sender)) {
    logger()->log(
        kLogError,
        "[DataGramSocket::receive] fail create CQarNetworkAddress ( success recvfrom() ).");
    sender->release();
    return kErrFailed;
  }
  // Checking the mask first avoids building the sender's text, which for IPv4 would materialize
  // it, when debug output is off.
  if ((logger()->get_level_mask() & kLogDebug) != 0) {
    logger()->log(kLogDebug,
                  "[DataGramSocket::receive] receive packet port:%d(0x%x) <- %s:%d(0x%x).",
                  own_->get_port(), own_->get_port(), text_or_empty(sender), sender->get_port(),
                  sender->get_port());
  }
  *source = sender;
  return kOk;
}

int DataGramSocket::set_broadcast(bool on) {
  AddressType type = own_->get_type();
  // Broadcast applies only to IPv4 and IPX; for IPv6 this returns kOk without a call.
  if (type != kAddressIPv4 && type != kAddressIPX) return kOk;
  int value = on ? 1 : 0;
  if (NQarSocketAPI::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST,
                                reinterpret_cast<const char*>(&value),
                                sizeof(value)) == SOCKET_ERROR) {
    logger()->log(kLogError, "fail setsockopt(). can't set broadcast flag. WSAGetLastError()=%d",
                  last_socket_error());
    return kErrFailed;
  }
  return kOk;
}

int DataGramSocket::join_multicast_group(const char* group) {
  if (group == nullptr) return kErrBadArgument;
  int result = SOCKET_ERROR;
  switch (own_->get_type()) {
    case kAddressIPv4: {
      ip_mreq request{};
      uint8_t bytes[4];
      // The strict reading that also decides what an address text is.
      if (!qar_read_dotted_quad(group, bytes)) {
        logger()->log(kLogError, "fail inet_addr(). WSAGetLastError()=%d", last_socket_error());
        return kErrFailed;
      }
      std::memcpy(&request.imr_multiaddr, bytes, 4);
      // INADDR_ANY leaves the choice of interface to the system.
      request.imr_interface.s_addr = INADDR_ANY;
      result = NQarSocketAPI::setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                                         reinterpret_cast<const char*>(&request), sizeof(request));
      break;
    }
    case kAddressIPv6: {
      // Value-initialising leaves ipv6mr_interface at 0, so the system chooses the interface.
      ipv6_mreq request{};
      // The same strict reading as every other IPv6 text.
      if (!qar_read_ipv6_text(group, request.ipv6mr_multiaddr.s6_addr)) return kErrBadArgument;
      result = NQarSocketAPI::setsockopt(socket_, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP,
                                         reinterpret_cast<const char*>(&request), sizeof(request));
      break;
    }
    // IPX and any other type have no multicast here.
    default: return kErrBadArgument;
  }
  if (result == SOCKET_ERROR) {
    logger()->log(kLogError, "fail setsockopt(). can't set multicast flag. WSAGetLastError()=%d",
                  last_socket_error());
    return kErrFailed;
  }
  return kOk;
}

// This subclass starts Winsock through startup_v11; the other subclasses supply their own startup.
int DataGramSocketWs1::startup() { return NQarSocketAPI::startup_v11(); }

// Prints count bytes to stdout as hex, sixteen to a line, each line followed by the bytes as
// characters, with any byte outside 0x20 to 0x7a shown as '.'.
void qar_dump_hex(const char* data, int count) {
  if (data == nullptr || count <= 0) return;
  char line[17] = {};
  for (int i = 0; i < count; ++i) {
    unsigned char byte = static_cast<unsigned char>(data[i]);
    std::printf("%2x", byte);
    std::printf(" ");
    line[i % 16] = (byte >= 0x20 && byte <= 0x7a) ? static_cast<char>(byte) : '.';
    // The NUL written after each character keeps a partial last line ended; with count 20, one
    // full line is printed at byte 15, and the last four characters are printed after the loop.
    line[i % 16 + 1] = '\0';
    if (i % 16 == 15) std::printf("%s\n", line);
  }
  if (count % 16 != 0) std::printf("%s\n", line);
}
