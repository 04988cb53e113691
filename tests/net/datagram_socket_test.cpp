/*
 * Exercises the datagram socket of each address family through the creation function and the
 * IDataGramSocket interface, running each parameterised test once for IPv4 and once for IPv6. The
 * fixture opens a socket bound to a free port and builds loopback addresses to that same port, so
 * one socket sends to itself and reads back; QarHolder releases sockets and addresses at scope
 * end. Platform failures are armed with qarplat_winsock_fail just before the call they must hit,
 * and capture_socket_log has to run before the code under test for logged() to see its lines. The
 * last tests convert addresses without an open socket and check the hex dump.
 */
#include "net/datagram_socket.h"

#include "corvane/qar_status.h"
#include "net_test_support.h"
#include "platform/winsock2.h"
#include "platform/wsipx.h"
#include "runtime/container/qar_holder.h"

#include <fcntl.h>

#include <cstring>
#include <string>

namespace {

// One parameter set: the family passed to creation, its loopback text to send to, and the text a
// freshly bound socket reports as its own address.
struct Family {
  AddressType type;
  const char* loopback;
  const char* wildcard;  // the bound own address
};

const Family kIpv4{kAddressIPv4, "127.0.0.1", "0.0.0.0"};
const Family kIpv6{kAddressIPv6, "::1", "::"};

class DatagramSocket : public NetTest, public ::testing::WithParamInterface<Family> {
 protected:
  // A socket of the family on a free port; skips where ::1 cannot be used.
  IDataGramSocket* open_socket() {
    IDataGramSocket* socket = nullptr;
    int status = qar_create_datagram_socket(GetParam().type, &socket);
    // The IPv6 probe runs only after a failed creation; on a machine that cannot bind ::1 this
    // returns null with nothing recorded, which OPEN_OR_SKIP turns into a skip.
    if (status != kOk && GetParam().type == kAddressIPv6 && !ipv6_loopback_usable()) return nullptr;
    // Any other failure is recorded here; a null socket then also reaches OPEN_OR_SKIP, but the
    // test has already failed.
    EXPECT_EQ(status, kOk);
    if (socket == nullptr) ADD_FAILURE() << "no socket";
    return socket;
  }

  IQarNetworkAddress* loopback(unsigned short port) {
    int err = 0;
    return qar_create_network_address(GetParam().loopback, GetParam().type, port, &err);
  }
};

// Declares the holder in the caller's scope, so it must stand as a statement of the test body;
// GTEST_SKIP returns from the whole test, even inside a loop, so nothing after it runs on a null
// socket.
#define OPEN_OR_SKIP(holder)                        \
  QarHolder<IDataGramSocket> holder(open_socket()); \
  if (holder.get() == nullptr) GTEST_SKIP() << "IPv6 loopback is not usable here"

TEST_P(DatagramSocket, BindsToAFreePortAndExchangesDatagrams) {
  capture_socket_log();
  OPEN_OR_SKIP(socket);
  IQarNetworkAddress* local = socket.get()->get_local_address();
  // A socket opened without a port is bound to the wildcard address, not to the loopback it is
  // later reached through.
  EXPECT_STREQ(local->get_text(), GetParam().wildcard);
  EXPECT_EQ(local->get_type(), GetParam().type);
  // Port 0 would mean no port was chosen, and every later step sends to this port.
  ASSERT_NE(local->get_port(), 0);
  char expected_line[64];
  // The log shows the port in decimal and hex, e.g. port 40000 gives "port:40000(0x9c40)".
  std::snprintf(expected_line, sizeof(expected_line), "port:%d(0x%x)", local->get_port(),
                local->get_port());
  EXPECT_TRUE(logged(std::string("create socket. id:0x")));
  EXPECT_TRUE(logged(expected_line));
  // F_GETFD succeeds only on an open descriptor, so a non-negative result shows the native handle
  // is a real one of this process.
  EXPECT_GE(::fcntl(static_cast<int>(socket.get()->get_native_handle()), F_GETFD), 0)
      << "a real descriptor";

  // The loopback address on the socket's own port delivers the datagram back to the same socket.
  QarHolder<IQarNetworkAddress> self(loopback(local->get_port()));
  const std::string payload(100, 'p');
  ASSERT_EQ(socket.get()->send(payload.data(), 100, self.get()), kOk);
  char buffer[2048];
  int received = 0;
  QarHolder<IQarNetworkAddress> source;
  // The 2048-byte buffer holds the whole 100-byte datagram; source.out() lets receive hand back a
  // new address that the holder then owns.
  ASSERT_EQ(socket.get()->receive(buffer, sizeof(buffer), 5000, &received, source.out()), kOk);
  EXPECT_EQ(received, 100);
  EXPECT_EQ(std::string(buffer, 100), payload);
  EXPECT_STREQ(source.get()->get_text(), GetParam().loopback);
  EXPECT_EQ(source.get()->get_port(), local->get_port());
  EXPECT_EQ(source.get()->get_type(), GetParam().type);
  EXPECT_TRUE(logged("[DataGramSocket::receive] receive packet port:"));
}

TEST_P(DatagramSocket, TimesOutAndRefusesBadArguments) {
  OPEN_OR_SKIP(socket);
  char buffer[16];
  int received = -5;
  // A non-null sentinel in source proves that a timed-out receive writes null into it.
  IQarNetworkAddress* source = reinterpret_cast<IQarNetworkAddress*>(buffer);
  EXPECT_EQ(socket.get()->receive(buffer, sizeof(buffer), 0, &received, &source), kErrTimeout);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(socket.get()->receive(buffer, sizeof(buffer), 20, &received, &source), kErrTimeout);
  // A negative timeout is refused, while 0 is accepted and simply times out.
  EXPECT_EQ(socket.get()->receive(buffer, sizeof(buffer), -2, &received, &source), kErrBadArgument);
  EXPECT_EQ(socket.get()->receive(nullptr, sizeof(buffer), 0, &received, &source), kErrBadArgument);
  EXPECT_EQ(socket.get()->receive(buffer, sizeof(buffer), 0, nullptr, &source), kErrBadArgument);
  EXPECT_EQ(socket.get()->receive(buffer, sizeof(buffer), 0, &received, nullptr), kErrBadArgument);
  // The destination is valid so that the two sends below fail only for their null data or null
  // address.
  QarHolder<IQarNetworkAddress> self(loopback(socket.get()->get_local_address()->get_port()));
  EXPECT_EQ(socket.get()->send(nullptr, 1, self.get()), kErrBadArgument);
  EXPECT_EQ(socket.get()->send("x", 1, nullptr), kErrBadArgument);
}

TEST_P(DatagramSocket, SecondSocketOnAUsedPortCannotBind) {
  capture_socket_log();
  OPEN_OR_SKIP(first);
  // The output starts as a non-null sentinel (the holder's address) so the check below proves a
  // failed bind writes null into it.
  IDataGramSocket* second = reinterpret_cast<IDataGramSocket*>(&first);
  EXPECT_EQ(qar_create_datagram_socket(GetParam().type,
                                       first.get()->get_local_address()->get_port(), &second),
            kErrSocketBind);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(logged("fail bind(). WSAGetLastError()=10048"));
}

// A 100-byte datagram read into a 10-byte buffer fails the receive instead of returning a
// truncated part.
TEST_P(DatagramSocket, OversizedDatagramFailsTheReceive) {
  capture_socket_log();
  OPEN_OR_SKIP(socket);
  QarHolder<IQarNetworkAddress> self(loopback(socket.get()->get_local_address()->get_port()));
  const std::string payload(100, 'q');
  ASSERT_EQ(socket.get()->send(payload.data(), 100, self.get()), kOk);
  char small[10];
  int received = 0;
  QarHolder<IQarNetworkAddress> source;
  EXPECT_EQ(socket.get()->receive(small, sizeof(small), 5000, &received, source.out()),
            kErrReceive);
  // received holds SOCKET_ERROR rather than a byte count, and the platform's last error keeps
  // WSAEMSGSIZE for the caller.
  EXPECT_EQ(received, SOCKET_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEMSGSIZE));
  // The sender is still known, so that the caller can tell whose datagram was too big.
  ASSERT_NE(source.get(), nullptr);
  // Sender and receiver are the same socket, so the reported sender port is the port sent to.
  EXPECT_EQ(source.get()->get_port(), self.get()->get_port());
  EXPECT_TRUE(logged("fail recvfrom(). WSAGetLastError()=10040"));
}

// A peer whose port is closed answers with an ICMP port-unreachable: no answer, so the receive
// waits out its time, also where the report cannot be turned off, and still takes a real answer.
TEST_P(DatagramSocket, APortUnreachableIsNoAnswer) {
  // With turned_off false, a WSAIoctl failure is armed before the socket opens, so that socket
  // keeps the platform's unreachable report.
  for (bool turned_off : {true, false}) {
    SCOPED_TRACE(turned_off ? "report turned off" : "report still on");
    unsigned short closed_port = 0;
    {
      // Opened and released in this inner scope only to learn a port that no socket holds once the
      // brace closes.
      OPEN_OR_SKIP(gone);
      closed_port = gone.get()->get_local_address()->get_port();
    }
    QarHolder<IQarNetworkAddress> closed(loopback(closed_port));
    if (!turned_off) qarplat_winsock_fail("WSAIoctl", WSAEINVAL);
    OPEN_OR_SKIP(socket);
    QarHolder<IQarNetworkAddress> self(loopback(socket.get()->get_local_address()->get_port()));
    ASSERT_EQ(socket.get()->send("ask", 3, closed.get()), kOk);
    char buffer[16];
    int received = 0;
    QarHolder<IQarNetworkAddress> source;
    // The datagram to the closed port draws no answer, so the receive waits out its 300 and
    // reports kErrTimeout rather than an error.
    EXPECT_EQ(socket.get()->receive(buffer, sizeof(buffer), 300, &received, source.out()),
              kErrTimeout);
    // A further send to the closed port and then one to itself: the receive must get past whatever
    // the closed port caused and return the real "yes".
    ASSERT_EQ(socket.get()->send("ask", 3, closed.get()), kOk);
    ASSERT_EQ(socket.get()->send("yes", 3, self.get()), kOk);
    ASSERT_EQ(socket.get()->receive(buffer, sizeof(buffer), 5000, &received, source.out()), kOk);
    EXPECT_EQ(std::string(buffer, 3), "yes");
  }
}

// Each step arms one platform failure right before the call it hits, then checks the status it
// becomes and the logged line.
TEST_P(DatagramSocket, PlatformFailuresBecomeStatuses) {
  capture_socket_log();
  OPEN_OR_SKIP(socket);
  QarHolder<IQarNetworkAddress> self(loopback(socket.get()->get_local_address()->get_port()));
  char buffer[16];
  int received = 0;
  QarHolder<IQarNetworkAddress> source;
  qarplat_winsock_fail("select", WSAENETDOWN);
  EXPECT_EQ(socket.get()->receive(buffer, sizeof(buffer), 0, &received, source.out()), kErrReceive);
  EXPECT_TRUE(logged("fail select(). WSAGetLastError()=10050"));
  qarplat_winsock_fail("sendto", WSAENETUNREACH);
  EXPECT_EQ(socket.get()->send("x", 1, self.get()), kErrSend);
  EXPECT_TRUE(logged("fail send(). WSAGetLastError()=10051"));
  qarplat_winsock_fail("setsockopt", WSAENOBUFS);
  // On IPv4 the armed setsockopt failure becomes kErrFailed with a log line; on IPv6 the same call
  // returns kOk with the failure still armed.
  if (GetParam().type == kAddressIPv4) {
    EXPECT_EQ(socket.get()->set_broadcast(true), kErrFailed);
    EXPECT_TRUE(logged("fail setsockopt(). can't set broadcast flag. WSAGetLastError()=10055"));
  } else {
    EXPECT_EQ(socket.get()->set_broadcast(true), kOk) << "IPv6 has no broadcast: nothing to change";
  }
  // Clears any failure still armed, so only the socket() failure is in force for the creation
  // below.
  qarplat_winsock_reset();
  QarHolder<IDataGramSocket> broken;
  qarplat_winsock_fail("socket", WSAEMFILE);
  EXPECT_EQ(qar_create_datagram_socket(GetParam().type, broken.out()), kErrSocketCreate);
  EXPECT_TRUE(logged("fail socket(). WSAGetLastError()=10024"));
}

TEST_P(DatagramSocket, MulticastGroupTextsAreChecked) {
  capture_socket_log();
  OPEN_OR_SKIP(socket);
  // The IPv4 socket reads group texts with inet_addr, so a field over 255 and an IPv6 text both
  // give kErrFailed; the IPv6 socket refuses a text with too few groups as kErrBadArgument.
  if (GetParam().type == kAddressIPv4) {
    EXPECT_EQ(socket.get()->join_multicast_group("239.1.2.300"), kErrFailed);
    EXPECT_TRUE(logged("fail inet_addr()."));
    EXPECT_EQ(socket.get()->join_multicast_group("ff02::1"), kErrFailed);
  } else {
    EXPECT_EQ(socket.get()->join_multicast_group("ff02:1"), kErrBadArgument);
  }
  EXPECT_EQ(socket.get()->join_multicast_group(nullptr), kErrBadArgument);
}

INSTANTIATE_TEST_SUITE_P(Families, DatagramSocket, ::testing::Values(kIpv4, kIpv6),
                         [](const auto& info) {
                           return info.param.type == kAddressIPv4 ? "IPv4" : "IPv6";
                         });

using DatagramSocketCreation = NetTest;

TEST_F(DatagramSocketCreation, RefusesWhatCannotBeOpened) {
  capture_socket_log();
  // A non-null sentinel (this fixture's address) shows that each failed creation writes null into
  // the output.
  IDataGramSocket* socket = reinterpret_cast<IDataGramSocket*>(this);
  EXPECT_EQ(qar_create_datagram_socket(static_cast<AddressType>(3), &socket), kErrBadArgument);
  EXPECT_EQ(socket, nullptr);
  EXPECT_EQ(qar_create_datagram_socket(kAddressIPv4, nullptr), kErrBadArgument);
  // IPX passes the argument check, but the platform's socket() refuses it, which becomes
  // kErrSocketCreate with the error logged.
  EXPECT_EQ(qar_create_datagram_socket(kAddressIPX, &socket), kErrSocketCreate)
      << "Linux has no IPX";
  EXPECT_TRUE(logged("fail socket(). WSAGetLastError()=10047"));

  qarplat_winsock_fail("WSAStartup", WSASYSNOTREADY);
  EXPECT_EQ(qar_create_datagram_socket(kAddressIPv4, &socket), kErrFailed);
  EXPECT_EQ(socket, nullptr);

  // Clears the armed start-up failure and module changes before both libraries are removed.
  reset_network_state();
  no_socket_library();
  EXPECT_EQ(qar_create_datagram_socket(kAddressIPv4, &socket), kErrLibraryMissing);

  // Without the protocol-independent name service IPv6 texts are no addresses.
  reset_network_state();
  only_wsock32();
  EXPECT_EQ(qar_create_datagram_socket(kAddressIPv6, &socket), kErrBadAddress);
  EXPECT_EQ(qar_create_datagram_socket(kAddressIPv4, &socket), kOk)
      << "IPv4 works on the older library";
  // A raw pointer from creation has no holder, so it is released by hand before TearDown checks
  // that start-ups are balanced.
  socket->release();
}

TEST_F(DatagramSocketCreation, BroadcastOnIpv4) {
  QarHolder<IDataGramSocket> socket;
  ASSERT_EQ(qar_create_datagram_socket(kAddressIPv4, socket.out()), kOk);
  EXPECT_EQ(socket.get()->set_broadcast(true), kOk);
  EXPECT_EQ(socket.get()->set_broadcast(false), kOk);
}

// Address rules of the families, applied without a socket.
class AddressRules : public NetTest {
 protected:
  // The API is loaded up front because convert() builds socket objects without opening them.
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_EQ(NQarSocketAPI::load(), kOk);
  }
  // Builds a socket object of the class directly, fills a fresh address with the text, no type and
  // the port, and lets the class write sockaddr bytes into out, which must hold kSockaddrSize
  // bytes; kAddressNone leaves the class alone to decide how the text reads.
  template <typename Socket>
  bool convert(const char* text, unsigned short port, unsigned char* out) {
    Socket* socket = new (std::nothrow) Socket();
    QarHolder<IQarNetworkAddress> address(qar_create_network_address(nullptr));
    address.get()->set(text, kAddressNone, port);
    bool converted = socket->sockaddr_from_address(address.get(), out);
    socket->release();
    return converted;
  }
};

TEST_F(AddressRules, Ipv4TextsReadStrictly) {
  struct Case {
    const char* text;
    bool converted;
    unsigned char address[4];
  };
  const Case cases[] = {
      {"255.255.255.255", true, {255, 255, 255, 255}},
      {"010.001.002.003", true, {10, 1, 2, 3}},  // as it was recognised and compared
      {"300.1.1.1", false, {}},
      {"1.2.3", false, {}},
      {"4294967296.0.0.1", false, {}}};
  for (const auto& c : cases) {
    unsigned char out[DataGramSocket::kSockaddrSize] = {};
    ASSERT_EQ(convert<DataGramSocketV4>(c.text, 0x1234, out), c.converted) << c.text;
    if (!c.converted) continue;
    sockaddr_in in{};
    std::memcpy(&in, out, sizeof(in));
    EXPECT_EQ(in.sin_family, AF_INET);
    // The port 0x1234 is stored in network byte order.
    EXPECT_EQ(in.sin_port, NQarSocketAPI::htons(0x1234));
    EXPECT_EQ(std::memcmp(&in.sin_addr, c.address, 4), 0) << c.text;
  }
}

TEST_F(AddressRules, IpxTextsConvertWhole) {
  unsigned char out[DataGramSocket::kSockaddrSize] = {};
  ASSERT_TRUE(convert<DataGramSocketIpx>("0000000a:00c0ffee0001", 0x4000, out));
  // Checked whole over 14 bytes; the hex digits of the text appear in their text order, and the
  // port 0x4000 closes the table as 0x40, 0x00.
  const unsigned char expected[14] = {6,    0,    0x00, 0x00, 0x00, 0x0a, 0x00,
                                      0xc0, 0xff, 0xee, 0x00, 0x01, 0x40, 0x00};
  EXPECT_EQ(std::memcmp(out, expected, sizeof(expected)), 0);
  // A node part of six hex digits instead of twelve is refused.
  EXPECT_FALSE(convert<DataGramSocketIpx>("0000000a:00c0ff", 1, out))
      << "a short text is no IPX address";

  DataGramSocketIpx* socket = new (std::nothrow) DataGramSocketIpx();
  QarHolder<IQarNetworkAddress> back(qar_create_network_address(nullptr));
  // address_from_sockaddr reverses the same bytes into the text, the port and the IPX type.
  ASSERT_TRUE(socket->address_from_sockaddr(expected, back.get()));
  EXPECT_STREQ(back.get()->get_text(), "0000000a:00c0ffee0001");
  EXPECT_EQ(back.get()->get_port(), 0x4000);
  EXPECT_EQ(back.get()->get_type(), kAddressIPX);
  socket->release();
}

// Each line shows up to 16 bytes as hex, then their characters; a byte below 0x10 is padded with a
// space (" 0"), non-printable bytes show as '.', a short last line is not padded, and a length of
// 0 prints nothing.
TEST(DumpHex, PrintsSixteenBytesALine) {
  std::string data = "ABCDEFGHIJKLMNOP";
  data += std::string("\x00\x7f\x80\x7a", 4);
  testing::internal::CaptureStdout();
  qar_dump_hex(data.data(), static_cast<int>(data.size()));
  qar_dump_hex(data.data(), 0);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n"
            " 0 7f 80 7a ...z\n");
}

}  // namespace
