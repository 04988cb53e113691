/*
 * Tests the transport that opens a UDP socket to a named peer and plugs into a net-snmp transport
 * record, using a loopback UDP socket of the test's own as the peer. The parameterized suite runs
 * each case once over IPv4 and once over IPv6, checking the domain, message size, encoded remote
 * address, sends, reads with their source-address block, address formatting, empty reads and
 * repeated close. Other tests check that unopenable peer names are refused, that
 * qas_transport_data accepts only its own records, and that source-address blocks survive PDU
 * cloning and reject altered bytes. TransportHolder closes and frees each opened transport at
 * scope end, so a test that stops on a failed assertion still releases its socket.
 */
#include "worker/transport/qas_transport.h"

#include "corvane/qar_status.h"
#include "net/idatagram_socket.h"
#include "support/private_agent.h"
#include "worker/transport/qas_source_address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

// A test's own UDP socket on loopback that the transport talks to.
class LoopbackPeer {
 public:
  // Binds port 0 so the kernel picks a free port, then reads it back with getsockname; on any
  // failure the descriptor is closed and ok() reports false.
  explicit LoopbackPeer(bool ipv6) : ipv6_(ipv6) {
    fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    sockaddr_storage addr{};
    socklen_t len = fill(&addr, 0);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      close_fd();
      return;
    }
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                       : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    timeval limit{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~LoopbackPeer() { close_fd(); }

  bool ok() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }
  // The name uses net-snmp's peer syntax, e.g. port 40000 over IPv6 gives "udp6:[::1]:40000".
  std::string peer_name() const {
    return ipv6_ ? "udp6:[::1]:" + std::to_string(port_) : "udp:127.0.0.1:" + std::to_string(port_);
  }

  // Receives one datagram; its sender's port goes to *from_port.
  std::string receive(uint16_t* from_port) {
    char buffer[2048];
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // On timeout or error *from_port is left unchanged.
    if (n < 0) return "<none>";
    *from_port = ntohs(ipv6_ ? reinterpret_cast<sockaddr_in6*>(&from)->sin6_port
                             : reinterpret_cast<sockaddr_in*>(&from)->sin_port);
    return std::string(buffer, static_cast<size_t>(n));
  }
  void send_to(uint16_t port, const std::string& bytes) {
    sockaddr_storage addr{};
    socklen_t len = fill(&addr, port);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), len);
  }

 private:
  // Builds a loopback address of the socket's family with the port in network order and returns
  // the length that bind and sendto need.
  socklen_t fill(sockaddr_storage* addr, uint16_t port) const {
    if (ipv6_) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(addr);
      in6->sin6_family = AF_INET6;
      in6->sin6_addr = in6addr_loopback;
      in6->sin6_port = htons(port);
      return sizeof(sockaddr_in6);
    }
    auto* in = reinterpret_cast<sockaddr_in*>(addr);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in->sin_port = htons(port);
    return sizeof(sockaddr_in);
  }
  // Resetting to -1 keeps the destructor from closing a descriptor already closed by a failed
  // constructor.
  void close_fd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool ipv6_;
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Closes and frees a transport the way the library does.
struct TransportHolder {
  netsnmp_transport* t = nullptr;
  // Close comes before free; the first test closes the transport itself, so this second f_close
  // depends on close being repeatable.
  ~TransportHolder() {
    if (t != nullptr) {
      t->f_close(t);
      netsnmp_transport_free(t);
    }
  }
};

// Returns 0 when getsockname fails, e.g. after close has set sock to -1; the family is taken from
// ss_family so both IPv4 and IPv6 sockets work.
uint16_t local_port(netsnmp_transport* t) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(t->sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

// Expected values for one address family: domain OID and its length, msgMaxSize, the sender as
// printed, and the f_fmtaddr prefix.
struct FamilyCase {
  bool ipv6;
  const oid* domain;
  int domain_length;
  size_t msg_max_size;
  const char* sender;
  const char* format_prefix;
};

class TransportFamily : public testing::TestWithParam<FamilyCase> {};

TEST_P(TransportFamily, SendsToThePeerAndReadsWithTheSender) {
  const FamilyCase& c = GetParam();
  // Hosts without an IPv6 loopback skip the IPv6 instance instead of failing.
  if (c.ipv6 && !ipv6_loopback_available()) GTEST_SKIP() << "::1 cannot be bound here";
  LoopbackPeer peer(c.ipv6);
  ASSERT_TRUE(peer.ok());
  TransportHolder holder;
  ASSERT_EQ(qas_open_transport(peer.peer_name().c_str(), &holder.t), kOk);
  netsnmp_transport* t = holder.t;

  QasTransportData* data = qas_transport_data(t);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(netsnmp_oid_equals(t->domain, t->domain_length, c.domain, c.domain_length), 0);
  EXPECT_EQ(t->msgMaxSize, c.msg_max_size);
  EXPECT_EQ(static_cast<uint64_t>(t->sock), data->socket->get_native_handle());
  // The remote record is the address bytes followed by the port: 4 + 2 = 6 for IPv4, 16 + 2 = 18
  // for IPv6.
  ASSERT_EQ(t->remote_length, c.ipv6 ? 18 : 6);
  const auto* remote = static_cast<const uint8_t*>(t->remote);
  // The port is stored big-endian in the last two bytes; port 161 is 0x00 0xA1, so 0 * 256 + 161.
  EXPECT_EQ(remote[t->remote_length - 2] * 256 + remote[t->remote_length - 1], peer.port());

  // Every send of the session leaves from the one local port.
  const std::string request = "request bytes";
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(t->f_send(t, request.data(), static_cast<int>(request.size()), nullptr, nullptr),
              static_cast<int>(request.size()));
    uint16_t from = 0;
    EXPECT_EQ(peer.receive(&from), request);
    EXPECT_EQ(from, local_port(t));
  }

  peer.send_to(local_port(t), "answer");
  char buffer[SNMP_MAX_RCV_MSG_SIZE];
  void* opaque = nullptr;
  int olength = 0;
  // A 5000 read timeout lets f_recv wait for the datagram just sent; the later step sets 0 to read
  // with nothing waiting.
  qas_transport_set_read_timeout(data, 5000);
  // f_recv returns the byte count, 6 for "answer", and hands back a heap-allocated source-address
  // block in opaque, freed below with std::free.
  ASSERT_EQ(t->f_recv(t, buffer, sizeof buffer, &opaque, &olength), 6);
  EXPECT_EQ(std::string(buffer, 6), "answer");
  // last_read is 1 after a read that consumed a datagram and 0 after the empty read below.
  EXPECT_EQ(data->last_read, 1);
  QasSourceAddress source;
  ASSERT_TRUE(qas_read_source_address(opaque, static_cast<size_t>(olength), &source));
  EXPECT_STREQ(source.text, c.sender);
  EXPECT_EQ(source.length, std::strlen(c.sender));
  EXPECT_EQ(source.port, peer.port());
  EXPECT_EQ(source.type, c.ipv6 ? kAddressIPv6 : kAddressIPv4);

  char* shown = t->f_fmtaddr(t, opaque, olength);
  EXPECT_EQ(std::string(shown),
            std::string(c.format_prefix) + "[" + c.sender + "]:" + std::to_string(peer.port()));
  std::free(shown);
  std::free(opaque);

  // IPX senders are shown with the library's IPX form.
  opaque = qas_make_source_address_block("0000000a:0080c7123456", kAddressIPX, 36879, &olength);
  shown = t->f_fmtaddr(t, opaque, olength);
  EXPECT_STREQ(shown, "IPX: 0000000A:0080C7123456/36879");
  std::free(shown);
  std::free(opaque);

  // Nothing arrives: "no packet", which the library skips.
  opaque = nullptr;
  qas_transport_set_read_timeout(data, 0);
  EXPECT_EQ(t->f_recv(t, buffer, sizeof buffer, &opaque, &olength), 0);
  // f_recv returns 0, sets the empty-packet flag and leaves opaque null.
  EXPECT_NE(t->flags & NETSNMP_TRANSPORT_FLAG_EMPTY_PKT, 0u);
  EXPECT_EQ(data->last_read, 0);
  EXPECT_EQ(opaque, nullptr);

  // Closing twice releases the socket and the peer once.
  EXPECT_EQ(t->f_close(t), 0);
  // After close both the native descriptor and the socket object are cleared, so the second close
  // returns 0 and send and recv report -1.
  EXPECT_EQ(t->sock, -1);
  EXPECT_EQ(data->socket, nullptr);
  EXPECT_EQ(t->f_close(t), 0);
  EXPECT_EQ(t->f_send(t, request.data(), static_cast<int>(request.size()), nullptr, nullptr), -1);
  EXPECT_EQ(t->f_recv(t, buffer, sizeof buffer, &opaque, &olength), -1);
}

// A reply comes from where its request went: a datagram from anyone else is read and dropped, as
// "no packet", until the socket broadcasts and any responder may answer.
TEST_P(TransportFamily, OnlyThePeerAnswersUntilTheSocketBroadcasts) {
  const FamilyCase& c = GetParam();
  if (c.ipv6 && !ipv6_loopback_available()) GTEST_SKIP() << "::1 cannot be bound here";
  LoopbackPeer peer(c.ipv6);
  LoopbackPeer stranger(c.ipv6);
  ASSERT_TRUE(peer.ok() && stranger.ok());
  TransportHolder holder;
  ASSERT_EQ(qas_open_transport(peer.peer_name().c_str(), &holder.t), kOk);
  netsnmp_transport* t = holder.t;
  QasTransportData* data = qas_transport_data(t);
  ASSERT_NE(data, nullptr);

  char buffer[SNMP_MAX_RCV_MSG_SIZE];
  // The empty-packet flag is cleared before each read so a flag left by a dropped datagram cannot
  // satisfy a later check; the sender port is "none" when no source block comes back.
  auto read = [&](std::string* sender_port) {
    void* opaque = nullptr;
    int olength = 0;
    t->flags &= ~NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
    qas_transport_set_read_timeout(data, 5000);
    int n = t->f_recv(t, buffer, sizeof buffer, &opaque, &olength);
    QasSourceAddress source;
    *sender_port = qas_read_source_address(opaque, static_cast<size_t>(olength), &source)
                       ? std::to_string(source.port)
                       : "none";
    std::free(opaque);
    return n;
  };
  std::string sender;
  stranger.send_to(local_port(t), "forged");
  // The stranger's datagram is consumed but reported as no packet, with no source block.
  EXPECT_EQ(read(&sender), 0);
  EXPECT_NE(t->flags & NETSNMP_TRANSPORT_FLAG_EMPTY_PKT, 0u);
  EXPECT_EQ(data->last_read, 1) << "a datagram was read";
  EXPECT_EQ(sender, "none");

  peer.send_to(local_port(t), "answer");
  EXPECT_EQ(read(&sender), 6);
  EXPECT_EQ(sender, std::to_string(peer.port()));

  // Once broadcast is enabled the stranger is accepted; 9 is the length of "responder".
  qas_transport_enable_broadcast(data);
  stranger.send_to(local_port(t), "responder");
  EXPECT_EQ(read(&sender), 9);
  EXPECT_EQ(sender, std::to_string(stranger.port()));
}

// Payload limits follow from the 65535-byte IP datagram: 65535 - 8 UDP - 20 IPv4 = 65507, and
// 65535 - 8 - 40 IPv6 = 65487.
INSTANTIATE_TEST_SUITE_P(
    Families, TransportFamily,
    testing::Values(FamilyCase{false, netsnmpUDPDomain, 7, 65507, "127.0.0.1", "UDP: "},
                    FamilyCase{true, netsnmp_UDPIPv6Domain, 9, 65487, "::1", "UDP/IPv6: "}));

TEST(Transport, RefusesWhatItCannotOpen) {
  struct Case {
    const char* peer;
    int status;
  };
  // No IPX in the kernel: the name parses, the socket cannot be made, nothing is left behind.
  const std::vector<Case> cases = {{"ipx:0000000a:0080c7123456/36879", kErrSocketCreate},
                                   {"ipx:0000000a:0080c712345/36879", kErrBadAddress},
                                   {"tcp:127.0.0.1:161", kErrNotSupported},
                                   {"udp:10.0.0.1:65536", kErrBadAddress}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer);
    // The out-pointer starts at a stack record so the test can see that a failed open writes null
    // into it.
    netsnmp_transport untouched{};
    netsnmp_transport* t = &untouched;
    int status = qas_open_transport(c.peer, &t);
    EXPECT_NE(status, kOk);
    // For the socket-creation case only failure is required, not that exact status.
    if (c.status != kErrSocketCreate) {
      EXPECT_EQ(status, c.status);
    }
    EXPECT_EQ(t, nullptr);
  }
  // A null out-pointer is refused before the peer name is looked at.
  EXPECT_EQ(qas_open_transport("127.0.0.1", nullptr), kErrBadArgument);
}

// A record with no data, and one whose data has the right length but zeroed content, are both
// rejected, so the check rests on more than data_length.
TEST(Transport, ForeignRecordsAreNotTheSystems) {
  netsnmp_transport foreign{};
  EXPECT_EQ(qas_transport_data(nullptr), nullptr);
  EXPECT_EQ(qas_transport_data(&foreign), nullptr);
  uint32_t not_ours[16] = {};
  foreign.data = not_ours;
  foreign.data_length = sizeof(QasTransportData);
  EXPECT_EQ(qas_transport_data(&foreign), nullptr);
}

TEST(SourceAddress, TravelsWithThePduAndItsClones) {
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
  ASSERT_NE(pdu, nullptr);
  QasSourceAddress source;
  // A PDU that was not received has no transport_data; the call returns false and sets text to
  // null.
  EXPECT_FALSE(qas_pdu_source_address(pdu, &source)) << "a PDU that was not received has no sender";
  EXPECT_EQ(source.text, nullptr);

  pdu->transport_data =
      qas_make_source_address_block("fe80::1", kAddressIPv6, 161, &pdu->transport_data_length);
  ASSERT_NE(pdu->transport_data, nullptr);
  // The block rides in transport_data and transport_data_length, and the clone keeps a readable
  // copy after the original is freed.
  netsnmp_pdu* clone = snmp_clone_pdu(pdu);
  snmp_free_pdu(pdu);
  ASSERT_NE(clone, nullptr);
  ASSERT_TRUE(qas_pdu_source_address(clone, &source));
  EXPECT_STREQ(source.text, "fe80::1");
  // 7 is the length of "fe80::1".
  EXPECT_EQ(source.length, 7u);
  EXPECT_EQ(source.type, kAddressIPv6);
  EXPECT_EQ(source.port, 161);
  snmp_free_pdu(clone);
}

TEST(SourceAddress, RefusesBlocksThatAreNotOurs) {
  int length = 0;
  auto* block = static_cast<unsigned char*>(
      qas_make_source_address_block("10.0.0.1", kAddressIPv4, 161, &length));
  ASSERT_NE(block, nullptr);
  QasSourceAddress source;
  EXPECT_TRUE(qas_read_source_address(block, static_cast<size_t>(length), &source));
  struct Case {
    const char* what;
    size_t length;
    size_t flip;  // byte to change, or SIZE_MAX
  };
  // Each case either cuts or extends the length, or flips one byte: byte 0 for the magic, the last
  // byte for the terminating NUL.
  const std::vector<Case> cases = {
      {"shorter", static_cast<size_t>(length) - 1, SIZE_MAX},
      {"longer", static_cast<size_t>(length) + 1, SIZE_MAX},
      {"head only", 16, SIZE_MAX},
      {"tiny", 3, SIZE_MAX},
      {"magic", static_cast<size_t>(length), 0},
      {"no NUL", static_cast<size_t>(length), static_cast<size_t>(length) - 1}};
  std::vector<unsigned char> copy(block, block + length);
  // The extra zero keeps the "longer" case reading inside the vector.
  copy.push_back(0);  // room for the "longer" case
  std::free(block);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bytes = copy;
    if (c.flip != SIZE_MAX) bytes[c.flip] ^= 0x5a;
    // Setting text before each call shows that a refused block resets it to null.
    source.text = "x";
    EXPECT_FALSE(qas_read_source_address(bytes.data(), c.length, &source));
    EXPECT_EQ(source.text, nullptr);
  }
  EXPECT_FALSE(qas_read_source_address(nullptr, 20, &source));
  // A null address text produces no block.
  EXPECT_EQ(qas_make_source_address_block(nullptr, kAddressIPv4, 0, &length), nullptr);
}

}  // namespace
