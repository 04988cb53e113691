#include "platform/module_table.h"
#include "platform/net/winsock_control.h"
#include "platform/winsock2.h"
#include "platform/ws2tcpip.h"
#include "platform/wsipx.h"
#include "posix_socket_probe.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

template <typename F>
F entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The entry points as the system binds them: by name from a loaded module.
struct Winsock {
  HMODULE module;
  LPFN_WSASTARTUP WSAStartup;
  LPFN_WSACLEANUP WSACleanup;
  LPFN_WSAGETLASTERROR WSAGetLastError;
  LPFN_SOCKET socket;
  LPFN_BIND bind;
  LPFN_HTONS htons;
  LPFN_NTOHS ntohs;
  LPFN_GETSOCKNAME getsockname;
  LPFN_GETHOSTNAME gethostname;
  LPFN_GETHOSTBYNAME gethostbyname;
  LPFN_GETSOCKOPT getsockopt;
  LPFN_SETSOCKOPT setsockopt;
  LPFN_INET_ADDR inet_addr;
  LPFN_INET_NTOA inet_ntoa;
  LPFN_SENDTO sendto;
  LPFN_RECVFROM recvfrom;
  LPFN_SELECT select;
  LPFN_CLOSESOCKET closesocket;
  LPFN_GETHOSTBYADDR gethostbyaddr;
  LPFN_GETSERVBYNAME getservbyname;
  LPFN_GETADDRINFO getaddrinfo;
  LPFN_GETNAMEINFO getnameinfo;
  LPFN_FREEADDRINFO freeaddrinfo;
  LPFN_WSAIOCTL WSAIoctl;

  explicit Winsock(const char* name = "ws2_32.dll") : module(LoadLibraryA(name)) {
    WSAStartup = entry<LPFN_WSASTARTUP>(module, "WSAStartup");
    WSACleanup = entry<LPFN_WSACLEANUP>(module, "WSACleanup");
    WSAGetLastError = entry<LPFN_WSAGETLASTERROR>(module, "WSAGetLastError");
    socket = entry<LPFN_SOCKET>(module, "socket");
    bind = entry<LPFN_BIND>(module, "bind");
    htons = entry<LPFN_HTONS>(module, "htons");
    ntohs = entry<LPFN_NTOHS>(module, "ntohs");
    getsockname = entry<LPFN_GETSOCKNAME>(module, "getsockname");
    gethostname = entry<LPFN_GETHOSTNAME>(module, "gethostname");
    gethostbyname = entry<LPFN_GETHOSTBYNAME>(module, "gethostbyname");
    getsockopt = entry<LPFN_GETSOCKOPT>(module, "getsockopt");
    setsockopt = entry<LPFN_SETSOCKOPT>(module, "setsockopt");
    inet_addr = entry<LPFN_INET_ADDR>(module, "inet_addr");
    inet_ntoa = entry<LPFN_INET_NTOA>(module, "inet_ntoa");
    sendto = entry<LPFN_SENDTO>(module, "sendto");
    recvfrom = entry<LPFN_RECVFROM>(module, "recvfrom");
    select = entry<LPFN_SELECT>(module, "select");
    closesocket = entry<LPFN_CLOSESOCKET>(module, "closesocket");
    gethostbyaddr = entry<LPFN_GETHOSTBYADDR>(module, "gethostbyaddr");
    getservbyname = entry<LPFN_GETSERVBYNAME>(module, "getservbyname");
    getaddrinfo = entry<LPFN_GETADDRINFO>(module, "getaddrinfo");
    getnameinfo = entry<LPFN_GETNAMEINFO>(module, "getnameinfo");
    freeaddrinfo = entry<LPFN_FREEADDRINFO>(module, "freeaddrinfo");
    WSAIoctl = entry<LPFN_WSAIOCTL>(module, "WSAIoctl");
  }
  ~Winsock() {
    if (module != nullptr) FreeLibrary(module);
  }
  Winsock(const Winsock&) = delete;
  Winsock& operator=(const Winsock&) = delete;
};

class WinsockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qarplat_modules_reset();
    qarplat_winsock_reset();
    WSADATA data{};
    ASSERT_EQ(ws.WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override {
    for (SOCKET s : opened) ws.closesocket(s);
    ws.WSACleanup();
    EXPECT_EQ(qarplat_winsock_startup_count(), 0);
    qarplat_winsock_reset();
  }

  SOCKET open(int af) {
    SOCKET s = ws.socket(af, SOCK_DGRAM, IPPROTO_UDP);
    if (s != INVALID_SOCKET) opened.push_back(s);
    return s;
  }

  Winsock ws;
  std::vector<SOCKET> opened;
};

// Loopback address of a family in Windows layout, on `port` (host order).
sockaddr_storage loopback(Winsock& ws, int af, USHORT port) {
  sockaddr_storage storage{};
  if (af == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    in->sin_family = AF_INET;
    in->sin_port = ws.htons(port);
    in->sin_addr.s_addr = ws.inet_addr("127.0.0.1");
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = ws.htons(port);
    in6->sin6_addr.s6_addr[15] = 1;
  }
  return storage;
}

int length_of(int af) { return af == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }

USHORT port_of(Winsock& ws, const sockaddr_storage& storage) {
  return ws.ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);  // same offset in both
}

TEST(WinsockStartup, NegotiatesVersionsAndCountsStartups) {
  qarplat_modules_reset();
  qarplat_winsock_reset();
  Winsock ws;
  struct Case {
    WORD requested;
    int result;
    WORD version;
  };
  const Case cases[] = {{0x0101, 0, 0x0101},
                        {0x0202, 0, 0x0202},
                        {0x0303, 0, 0x0202},
                        {0x0000, WSAVERNOTSUPPORTED, 0}};
  int expected_count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    WSADATA data{};
    SetLastError(1234);
    EXPECT_EQ(ws.WSAStartup(c.requested, &data), c.result);
    EXPECT_EQ(GetLastError(), 1234u) << "WSAStartup reports through its result only";
    if (c.result == 0) {
      ++expected_count;
      EXPECT_EQ(data.wVersion, c.version);
      EXPECT_EQ(data.wHighVersion, 0x0202);
      EXPECT_STREQ(data.szSystemStatus, "Running");
    }
    EXPECT_EQ(qarplat_winsock_startup_count(), expected_count);
  }
  EXPECT_EQ(ws.WSAStartup(0x0202, nullptr), WSAEFAULT);
  for (; expected_count > 0; --expected_count) EXPECT_EQ(ws.WSACleanup(), 0);
  EXPECT_EQ(ws.WSACleanup(), SOCKET_ERROR) << "an unbalanced clean-up shows";
  EXPECT_EQ(ws.WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(qarplat_winsock_startup_count(), 0);
}

TEST(WinsockStartup, EveryCallFailsWhileNotStarted) {
  qarplat_modules_reset();
  qarplat_winsock_reset();
  Winsock ws;
  WSADATA data{};
  ASSERT_EQ(ws.WSAStartup(0x0202, &data), 0);
  SOCKET s = ws.socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  ASSERT_EQ(ws.WSACleanup(), 0);

  sockaddr_storage address = loopback(ws, AF_INET, 0);
  auto* any = reinterpret_cast<sockaddr*>(&address);
  int length = sizeof(address);
  char buffer[16] = {};
  int option = 1;
  int option_length = sizeof(option);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  addrinfo* list = nullptr;
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"socket", [&] { return ws.socket(AF_INET, SOCK_DGRAM, 0) == INVALID_SOCKET; }},
      {"bind", [&] { return ws.bind(s, any, sizeof(sockaddr_in)) == SOCKET_ERROR; }},
      {"getsockname", [&] { return ws.getsockname(s, any, &length) == SOCKET_ERROR; }},
      {"setsockopt",
       [&] {
         return ws.setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&option), 4) ==
                SOCKET_ERROR;
       }},
      {"getsockopt",
       [&] {
         return ws.getsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&option),
                              &option_length) == SOCKET_ERROR;
       }},
      {"sendto",
       [&] { return ws.sendto(s, buffer, 1, 0, any, sizeof(sockaddr_in)) == SOCKET_ERROR; }},
      {"recvfrom",
       [&] { return ws.recvfrom(s, buffer, sizeof(buffer), 0, nullptr, nullptr) == SOCKET_ERROR; }},
      {"select", [&] { return ws.select(0, &set, nullptr, nullptr, nullptr) == SOCKET_ERROR; }},
      {"gethostname", [&] { return ws.gethostname(buffer, sizeof(buffer)) == SOCKET_ERROR; }},
      {"gethostbyname", [&] { return ws.gethostbyname("localhost") == nullptr; }},
      {"gethostbyaddr", [&] { return ws.gethostbyaddr("\x7f\0\0\x01", 4, AF_INET) == nullptr; }},
      {"getservbyname", [&] { return ws.getservbyname("snmp", "udp") == nullptr; }},
      {"getaddrinfo",
       [&] { return ws.getaddrinfo("127.0.0.1", nullptr, nullptr, &list) == WSANOTINITIALISED; }},
      {"getnameinfo",
       [&] {
         return ws.getnameinfo(any, sizeof(sockaddr_in), buffer, sizeof(buffer), nullptr, 0,
                               NI_NUMERICHOST) == WSANOTINITIALISED;
       }},
      {"closesocket", [&] { return ws.closesocket(s) == SOCKET_ERROR; }},
  };
  for (const auto& [name, call] : calls) {
    SetLastError(0);
    EXPECT_TRUE(call()) << name;
    EXPECT_EQ(ws.WSAGetLastError(), WSANOTINITIALISED) << name;
  }
  ASSERT_EQ(ws.WSAStartup(0x0202, &data), 0);
  EXPECT_EQ(ws.closesocket(s), 0);
  EXPECT_EQ(ws.WSACleanup(), 0);
}

TEST_F(WinsockTest, SocketCreationRefusesWhatLinuxCannotOpen) {
  struct Case {
    int af, type, protocol, error;
  };
  const Case cases[] = {
      {AF_IPX, SOCK_DGRAM, NSPROTO_IPX, WSAEAFNOSUPPORT},
      {AF_UNSPEC, 0, 0, WSAEINVAL},  // nothing to choose a provider by
      {AF_UNSPEC, SOCK_DGRAM, 0, WSAEAFNOSUPPORT},
      {10, SOCK_DGRAM, 0, WSAEAFNOSUPPORT},  // Linux's AF_INET6 value means nothing here
      {AF_INET, 9, 0, WSAESOCKTNOSUPPORT},
      {AF_INET, SOCK_DGRAM, 200, WSAEPROTONOSUPPORT}};
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(ws.socket(c.af, c.type, c.protocol), INVALID_SOCKET)
        << c.af << "/" << c.type << "/" << c.protocol;
    EXPECT_EQ(ws.WSAGetLastError(), c.error) << c.af << "/" << c.type << "/" << c.protocol;
  }
}

TEST_F(WinsockTest, ErrorsOfSocketCallsAreWsaCodes) {
  SOCKET s = open(AF_INET);
  ASSERT_NE(s, INVALID_SOCKET);
  int value = 1;
  int length = sizeof(value);
  sockaddr_storage address{};
  int address_length = sizeof(address);
  SOCKADDR_IPX ipx{};
  ipx.sa_family = AF_IPX;
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  char buffer[16] = {};
  sockaddr_storage peer = loopback(ws, AF_INET, 9);
  // s stays unbound: no case sends on it successfully.
  const std::vector<std::tuple<const char*, std::function<int()>, int>> cases = {
      {"receive before any address",
       [&] { return ws.recvfrom(s, buffer, sizeof(buffer), 0, nullptr, nullptr); }, WSAEINVAL},
      {"unknown receive flag",
       [&] { return ws.recvfrom(s, buffer, sizeof(buffer), 0x100, nullptr, nullptr); }, WSAEINVAL},
      {"unknown send flag",
       [&] {
         return ws.sendto(s, buffer, 1, 0x100, reinterpret_cast<sockaddr*>(&peer),
                          sizeof(sockaddr_in));
       },
       WSAEINVAL},
      {"unknown option",
       [&] { return ws.setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&value), 4); },
       WSAENOPROTOOPT},
      {"unknown level",
       [&] { return ws.setsockopt(s, 0x4242, SO_BROADCAST, reinterpret_cast<char*>(&value), 4); },
       WSAEINVAL},
      {"short option",
       [&] {
         return ws.setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&value), 2);
       },
       WSAEFAULT},
      {"v6only on IPv4",
       [&] {
         return ws.getsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<char*>(&value),
                              &length);
       },
       WSAEINVAL},
      {"unbound name",
       [&] { return ws.getsockname(s, reinterpret_cast<sockaddr*>(&address), &address_length); },
       WSAEINVAL},
      {"IPX address", [&] { return ws.bind(s, reinterpret_cast<sockaddr*>(&ipx), sizeof(ipx)); },
       WSAEAFNOSUPPORT},
      {"short address", [&] { return ws.bind(s, reinterpret_cast<sockaddr*>(&address), 8); },
       WSAEFAULT},
      {"no socket", [&] { return ws.closesocket(0x7fffffff00ull); }, WSAENOTSOCK},
      {"a file, not a socket", [&] { return ws.closesocket(static_cast<SOCKET>(null_fd)); },
       WSAENOTSOCK},
      {"no sets", [&] { return ws.select(0, nullptr, nullptr, nullptr, nullptr); }, WSAEINVAL},
  };
  reinterpret_cast<sockaddr_in&>(address).sin_family = AF_INET;
  for (const auto& [name, call, error] : cases) {
    SetLastError(0);
    EXPECT_EQ(call(), SOCKET_ERROR) << name;
    EXPECT_EQ(ws.WSAGetLastError(), error) << name;
  }
  EXPECT_EQ(::close(null_fd), 0) << "closesocket must not close a descriptor that is no socket";
}

TEST_F(WinsockTest, BroadcastOptionRoundTrips) {
  SOCKET s = open(AF_INET);
  ASSERT_NE(s, INVALID_SOCKET);
  for (int wanted : {1, 0}) {
    ASSERT_EQ(ws.setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&wanted),
                            sizeof(wanted)),
              0);
    int value = -1;
    int length = sizeof(value);
    ASSERT_EQ(ws.getsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&value), &length),
              0);
    EXPECT_EQ(value != 0, wanted != 0);
    EXPECT_EQ(length, 4);
  }
  int type = 0;
  int length = sizeof(type);
  ASSERT_EQ(ws.getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length), 0);
  EXPECT_EQ(type, SOCK_DGRAM);
}

class WinsockLoopback : public WinsockTest, public ::testing::WithParamInterface<int> {
 protected:
  // A socket bound to the loopback address on a free port, or INVALID_SOCKET when the family
  // cannot be bound here.
  SOCKET bound(sockaddr_storage* local) {
    SOCKET s = open(GetParam());
    if (s == INVALID_SOCKET) return s;
    sockaddr_storage address = loopback(ws, GetParam(), 0);
    if (ws.bind(s, reinterpret_cast<sockaddr*>(&address), length_of(GetParam())) != 0)
      return INVALID_SOCKET;
    int length = sizeof(*local);
    EXPECT_EQ(ws.getsockname(s, reinterpret_cast<sockaddr*>(local), &length), 0);
    EXPECT_EQ(length, length_of(GetParam()));
    return s;
  }

  // The address of a port that was bound and is closed again: false when none can be bound.
  bool closed_port(sockaddr_storage* closed) {
    SOCKET gone = bound(closed);
    if (gone == INVALID_SOCKET) return false;
    ws.closesocket(gone);
    opened.erase(std::find(opened.begin(), opened.end(), gone));
    return true;
  }
  bool readable(SOCKET s, int timeout_ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    int n = ws.select(0, &set, nullptr, nullptr, &tv);
    EXPECT_GE(n, 0);
    return n == 1 && FD_ISSET(s, &set);
  }
};

TEST_P(WinsockLoopback, SendsReceivesAndReportsOversizedDatagrams) {
  sockaddr_storage local{};
  SOCKET s = bound(&local);
  if (s == INVALID_SOCKET && GetParam() == AF_INET6) GTEST_SKIP() << "::1 cannot be bound here";
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(local.ss_family, GetParam());
  ASSERT_NE(port_of(ws, local), 0);

  EXPECT_FALSE(readable(s, 0));
  const std::string payload(100, 'x');
  ASSERT_EQ(ws.sendto(s, payload.data(), 100, 0, reinterpret_cast<sockaddr*>(&local),
                      length_of(GetParam())),
            100);
  ASSERT_TRUE(readable(s, 5000));
  char buffer[2048];
  sockaddr_storage from{};
  int from_length = sizeof(from);
  ASSERT_EQ(
      ws.recvfrom(s, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &from_length),
      100);
  EXPECT_EQ(std::string(buffer, 100), payload);
  EXPECT_EQ(from_length, length_of(GetParam()));
  EXPECT_EQ(from.ss_family, GetParam());
  EXPECT_EQ(port_of(ws, from), port_of(ws, local));

  // Too large for the buffer: the first bytes arrive, the call fails, the datagram is gone.
  std::string numbered;
  for (int i = 0; i < 100; ++i) numbered.push_back(static_cast<char>('0' + i % 10));
  ASSERT_EQ(ws.sendto(s, numbered.data(), 100, 0, reinterpret_cast<sockaddr*>(&local),
                      length_of(GetParam())),
            100);
  ASSERT_TRUE(readable(s, 5000));
  char small[10];
  EXPECT_EQ(ws.recvfrom(s, small, sizeof(small), 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(std::string(small, 10), numbered.substr(0, 10));
  EXPECT_FALSE(readable(s, 0));
}

// Sending gives an unbound socket its address, after which it can receive the answer.
TEST_P(WinsockLoopback, SendingBindsTheSenderForTheAnswer) {
  sockaddr_storage local{};
  SOCKET server = bound(&local);
  if (server == INVALID_SOCKET && GetParam() == AF_INET6)
    GTEST_SKIP() << "::1 cannot be bound here";
  ASSERT_NE(server, INVALID_SOCKET);
  SOCKET client = open(GetParam());
  ASSERT_NE(client, INVALID_SOCKET);
  ASSERT_EQ(
      ws.sendto(client, "ask", 3, 0, reinterpret_cast<sockaddr*>(&local), length_of(GetParam())),
      3);
  char buffer[8];
  sockaddr_storage from{};
  int from_length = sizeof(from);
  ASSERT_TRUE(readable(server, 5000));
  ASSERT_EQ(ws.recvfrom(server, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                        &from_length),
            3);
  ASSERT_EQ(ws.sendto(server, "yes", 3, 0, reinterpret_cast<sockaddr*>(&from), from_length), 3);
  ASSERT_TRUE(readable(client, 5000));
  EXPECT_EQ(ws.recvfrom(client, buffer, sizeof(buffer), 0, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(buffer, 3), "yes");
}

// An ICMP port-unreachable for a datagram sent comes back as WSAECONNRESET on the next recvfrom,
// once, as on Windows, unless SIO_UDP_CONNRESET turned the report off.
TEST_P(WinsockLoopback, APortUnreachableIsReportedUntilTurnedOff) {
  sockaddr_storage closed{};
  if (!closed_port(&closed) && GetParam() == AF_INET6) GTEST_SKIP() << "::1 cannot be bound here";
  ASSERT_NE(port_of(ws, closed), 0);
  // The settings made in turn; the last one holds.
  const std::vector<std::vector<BOOL>> cases = {{}, {FALSE}, {FALSE, TRUE}};
  for (const std::vector<BOOL>& settings : cases) {
    sockaddr_storage local{};
    SOCKET s = bound(&local);
    ASSERT_NE(s, INVALID_SOCKET);
    BOOL report = TRUE;
    for (BOOL setting : settings) {
      DWORD returned = 1;
      ASSERT_EQ(ws.WSAIoctl(s, SIO_UDP_CONNRESET, &setting, sizeof setting, nullptr, 0, &returned,
                            nullptr, nullptr),
                0);
      EXPECT_EQ(returned, 0u);
      report = setting;
    }
    ASSERT_EQ(
        ws.sendto(s, "ask", 3, 0, reinterpret_cast<sockaddr*>(&closed), length_of(GetParam())), 3);
    char buffer[8];
    if (report) {
      ASSERT_TRUE(readable(s, 5000));
      EXPECT_EQ(ws.recvfrom(s, buffer, sizeof(buffer), 0, nullptr, nullptr), SOCKET_ERROR);
      EXPECT_EQ(ws.WSAGetLastError(), WSAECONNRESET);
    }
    // Nothing more to read: the report came once, or not at all.
    EXPECT_FALSE(readable(s, 200)) << "settings " << settings.size();
  }
  SOCKET s = open(GetParam());
  BOOL off = FALSE;
  EXPECT_EQ(ws.WSAIoctl(s, 0x12345678, &off, sizeof off, nullptr, 0, nullptr, nullptr, nullptr),
            SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(ws.WSAIoctl(s, SIO_UDP_CONNRESET, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr),
            SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEFAULT);
}

// The kernel is asked to queue port-unreachable reports only for a socket that wants them: not when
// the socket is made, never for one turned off before it sends (every socket of the library), and
// before the first datagram of one that keeps them.
TEST_P(WinsockLoopback, ReportsAreAskedForOnlyWhenWanted) {
  sockaddr_storage peer{};
  SOCKET receiver = bound(&peer);
  if (receiver == INVALID_SOCKET && GetParam() == AF_INET6)
    GTEST_SKIP() << "::1 cannot be bound here";
  ASSERT_NE(receiver, INVALID_SOCKET);
  const bool ipv6 = GetParam() == AF_INET6;
  struct Case {
    const char* name;
    std::vector<BOOL> settings;  // SIO_UDP_CONNRESET, in turn
    int asked;
  };
  const std::vector<Case> cases = {{"left on", {}, 1},
                                   {"turned off", {FALSE}, 0},
                                   {"turned off and on again", {FALSE, TRUE}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SOCKET s = open(GetParam());
    ASSERT_NE(s, INVALID_SOCKET);
    const int fd = static_cast<int>(s);
    EXPECT_EQ(posix_reports_errors(fd, ipv6), 0) << "not when made";
    for (BOOL setting : c.settings) {
      ASSERT_EQ(ws.WSAIoctl(s, SIO_UDP_CONNRESET, &setting, sizeof setting, nullptr, 0, nullptr,
                            nullptr, nullptr),
                0);
    }
    EXPECT_EQ(posix_reports_errors(fd, ipv6), 0) << "nothing sent yet";
    ASSERT_EQ(ws.sendto(s, "ask", 3, 0, reinterpret_cast<sockaddr*>(&peer), length_of(GetParam())),
              3);
    EXPECT_EQ(posix_reports_errors(fd, ipv6), c.asked) << "after the first datagram";
  }
}

// Reports that reached the socket before SIO_UDP_CONNRESET turned them off stay unseen too: the
// next recvfrom waits for a datagram and times out, and the one that comes next is received. A
// socket bound by bind or by its first send; one report or several.
TEST_P(WinsockLoopback, ReportsThatCameBeforeTheyWereTurnedOffAreNotReported) {
  sockaddr_storage closed{};
  if (!closed_port(&closed) && GetParam() == AF_INET6) GTEST_SKIP() << "::1 cannot be bound here";
  ASSERT_NE(port_of(ws, closed), 0);
  struct Case {
    bool bind_first;
    int reports;
  };
  for (const Case& c : {Case{true, 1}, Case{true, 3}, Case{false, 1}, Case{false, 3}}) {
    SCOPED_TRACE(std::string(c.bind_first ? "bound" : "bound by sending") + ", " +
                 std::to_string(c.reports) + " report(s)");
    sockaddr_storage local{};
    SOCKET s = c.bind_first ? bound(&local) : open(GetParam());
    ASSERT_NE(s, INVALID_SOCKET);
    for (int i = 0; i < c.reports; ++i) {
      ASSERT_EQ(
          ws.sendto(s, "ask", 3, 0, reinterpret_cast<sockaddr*>(&closed), length_of(GetParam())),
          3);
      // The report has come once the socket shows it.
      ASSERT_TRUE(readable(s, 5000));
    }
    BOOL off = FALSE;
    DWORD returned = 1;
    ASSERT_EQ(ws.WSAIoctl(s, SIO_UDP_CONNRESET, &off, sizeof off, nullptr, 0, &returned, nullptr,
                          nullptr),
              0);
    const DWORD wait_ms = 200;
    ASSERT_EQ(ws.setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait_ms),
                            sizeof wait_ms),
              0);
    char buffer[8];
    EXPECT_EQ(ws.recvfrom(s, buffer, sizeof(buffer), 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAETIMEDOUT);
    // Still a socket that receives.
    int length = sizeof(local);
    ASSERT_EQ(ws.getsockname(s, reinterpret_cast<sockaddr*>(&local), &length), 0);
    ASSERT_EQ(ws.sendto(s, "me", 2, 0, reinterpret_cast<sockaddr*>(&local), length), 2);
    ASSERT_TRUE(readable(s, 5000));
    EXPECT_EQ(ws.recvfrom(s, buffer, sizeof(buffer), 0, nullptr, nullptr), 2);
  }
}

// The time-outs are DWORDs of milliseconds; a receive that runs out of it fails with WSAETIMEDOUT.
TEST_P(WinsockLoopback, TimeoutsAreMillisecondsAndEndABlockingReceive) {
  sockaddr_storage local{};
  SOCKET s = bound(&local);
  if (s == INVALID_SOCKET && GetParam() == AF_INET6) GTEST_SKIP() << "::1 cannot be bound here";
  ASSERT_NE(s, INVALID_SOCKET);
  for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    for (DWORD wanted : {1500u, 0u, 20u}) {
      SCOPED_TRACE(std::to_string(option) + " " + std::to_string(wanted));
      ASSERT_EQ(ws.setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&wanted),
                              sizeof(wanted)),
                0)
          << ws.WSAGetLastError();
      DWORD value = 12345;
      int length = sizeof(value);
      ASSERT_EQ(ws.getsockopt(s, SOL_SOCKET, option, reinterpret_cast<char*>(&value), &length), 0);
      EXPECT_EQ(value, wanted);
      EXPECT_EQ(length, 4);
    }
  }
  char buffer[8];
  EXPECT_EQ(ws.recvfrom(s, buffer, sizeof(buffer), 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAETIMEDOUT);
}

TEST_P(WinsockLoopback, SecondBindOnAUsedPortFails) {
  sockaddr_storage local{};
  SOCKET first = bound(&local);
  if (first == INVALID_SOCKET && GetParam() == AF_INET6) GTEST_SKIP() << "::1 cannot be bound here";
  ASSERT_NE(first, INVALID_SOCKET);
  SOCKET second = open(GetParam());
  ASSERT_NE(second, INVALID_SOCKET);
  EXPECT_EQ(ws.bind(second, reinterpret_cast<sockaddr*>(&local), length_of(GetParam())),
            SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEADDRINUSE);
}

TEST_P(WinsockLoopback, SelectHasNoDescriptorLimit) {
  sockaddr_storage local{};
  SOCKET s = bound(&local);
  if (s == INVALID_SOCKET && GetParam() == AF_INET6) GTEST_SKIP() << "::1 cannot be bound here";
  ASSERT_NE(s, INVALID_SOCKET);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < 2100) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2100);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  int high = ::fcntl(static_cast<int>(s), F_DUPFD_CLOEXEC, 2000);
  if (high < 0) GTEST_SKIP() << "cannot place a descriptor above 2000";
  opened.push_back(static_cast<SOCKET>(high));
  ASSERT_EQ(ws.sendto(s, "ping", 4, 0, reinterpret_cast<sockaddr*>(&local), length_of(GetParam())),
            4);

  fd_set read_set;
  fd_set write_set;
  FD_ZERO(&read_set);
  FD_ZERO(&write_set);
  FD_SET(static_cast<SOCKET>(high), &read_set);
  FD_SET(static_cast<SOCKET>(high), &write_set);
  timeval tv{5, 0};
  EXPECT_EQ(ws.select(0, &read_set, &write_set, nullptr, &tv), 2)
      << "a socket ready in two sets counts twice";
  EXPECT_TRUE(FD_ISSET(static_cast<SOCKET>(high), &read_set));
}

TEST_F(WinsockTest, Ipv6SocketsAreIpv6Only) {
  SOCKET s = open(AF_INET6);
  if (s == INVALID_SOCKET) GTEST_SKIP() << "no IPv6 here";
  int value = 0;
  int length = sizeof(value);
  ASSERT_EQ(ws.getsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<char*>(&value), &length),
            0);
  EXPECT_EQ(value, 1);
}

INSTANTIATE_TEST_SUITE_P(Families, WinsockLoopback, ::testing::Values(AF_INET, AF_INET6),
                         [](const auto& info) { return info.param == AF_INET ? "IPv4" : "IPv6"; });

TEST_F(WinsockTest, HostAndServiceRecordsArePerThread) {
  hostent* host = ws.gethostbyname("localhost");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->h_addrtype, AF_INET);
  EXPECT_EQ(host->h_length, 4);
  ASSERT_NE(host->h_addr, nullptr);
  EXPECT_EQ(std::memcmp(host->h_addr, "\x7f\0\0\x01", 4), 0);

  hostent* other = nullptr;
  std::thread([&] {
    WSADATA data{};
    ws.WSAStartup(0x0202, &data);
    other = ws.gethostbyname("127.0.0.2");
    ws.WSACleanup();
  }).join();
  EXPECT_NE(other, host);
  EXPECT_EQ(std::memcmp(host->h_addr_list[0], "\x7f\0\0\x01", 4), 0)
      << "another thread's look-up left this one alone";

  hostent* reverse = ws.gethostbyaddr("\x7f\0\0\x01", 4, AF_INET);
  ASSERT_NE(reverse, nullptr);
  EXPECT_STRNE(reverse->h_name, "");
  EXPECT_EQ(ws.gethostbyaddr("\x7f\0\0\x01", 4, AF_IPX), nullptr);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEAFNOSUPPORT);

  servent* service = ws.getservbyname("snmp", "udp");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(ws.ntohs(static_cast<USHORT>(service->s_port)), 161);
  EXPECT_STREQ(service->s_proto, "udp");

  char name[256] = {};
  EXPECT_EQ(ws.gethostname(name, sizeof(name)), 0);
  EXPECT_STRNE(name, "");
  EXPECT_EQ(ws.gethostname(name, 1), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEFAULT);
}

TEST_F(WinsockTest, AddressInfoIsInWindowsLayout) {
  struct Case {
    const char* text;
    int family;
    size_t length;
    const char* numeric;
  };
  const Case cases[] = {
      {"127.0.0.1", AF_INET, sizeof(sockaddr_in), "127.0.0.1"},
      {"::1", AF_INET6, sizeof(sockaddr_in6), "::1"},
      {"0000:0000:0000:0000:0000:0000:0000:0000", AF_INET6, sizeof(sockaddr_in6), "::"},
      {"FE80::0001", AF_INET6, sizeof(sockaddr_in6), "fe80::1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    ASSERT_EQ(ws.getaddrinfo(c.text, "161", &hints, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ai_family, c.family);
    EXPECT_EQ(list->ai_addr->sa_family, c.family);
    EXPECT_EQ(list->ai_addrlen, c.length);
    EXPECT_EQ(list->ai_socktype, SOCK_DGRAM);
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    EXPECT_EQ(ws.getnameinfo(list->ai_addr, static_cast<int>(list->ai_addrlen), host, sizeof(host),
                             service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV),
              0);
    EXPECT_STREQ(host, c.numeric);
    EXPECT_STREQ(service, "161");
    EXPECT_EQ(ws.getnameinfo(list->ai_addr, static_cast<int>(list->ai_addrlen) - 1, host,
                             sizeof(host), nullptr, 0, NI_NUMERICHOST),
              WSAEFAULT);
    ws.freeaddrinfo(list);
  }

  struct Refusal {
    const char* text;
    int flags;
    int family;
    int error;
  };
  const Refusal refusals[] = {{"localhost", AI_NUMERICHOST, AF_UNSPEC, EAI_NONAME},
                              {"1.2.3.4 ", AI_NUMERICHOST, AF_UNSPEC, EAI_NONAME},
                              {"127.0.0.1", 0x4000, AF_UNSPEC, EAI_BADFLAGS},
                              {"127.0.0.1", AI_NUMERICHOST, AF_IPX, EAI_FAMILY}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.text);
    addrinfo hints{};
    hints.ai_flags = r.flags;
    hints.ai_family = r.family;
    addrinfo* list = reinterpret_cast<addrinfo*>(&hints);
    EXPECT_EQ(ws.getaddrinfo(r.text, nullptr, &hints, &list), r.error);
    EXPECT_EQ(ws.WSAGetLastError(), r.error);
    EXPECT_EQ(list, nullptr);
  }
}

TEST_F(WinsockTest, InetAddrReadsAsWindowsDoes) {
  struct Case {
    const char* text;
    ULONG address;  // network order bytes, read as stored
  };
  auto bytes = [](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    in_addr in{};
    in.S_un.S_un_b = {a, b, c, d};
    return in.s_addr;
  };
  const Case cases[] = {{"1.2.3.4", bytes(1, 2, 3, 4)},
                        {"010.0.0.1", bytes(8, 0, 0, 1)},  // the BSD reading: octal
                        {"0x7f.1", bytes(127, 0, 0, 1)},
                        {"255.255.255.255", INADDR_NONE},
                        {"1.2.3.256", INADDR_NONE},
                        {"", INADDR_NONE},
                        {"host", INADDR_NONE}};
  for (const auto& c : cases) EXPECT_EQ(ws.inet_addr(c.text), c.address) << c.text;
  EXPECT_EQ(ws.inet_addr(nullptr), INADDR_NONE);
  in_addr in{};
  in.s_addr = bytes(192, 168, 1, 20);
  EXPECT_STREQ(ws.inet_ntoa(in), "192.168.1.20");
  in.s_addr = bytes(0, 9, 10, 255);
  EXPECT_STREQ(ws.inet_ntoa(in), "0.9.10.255");
}

TEST_F(WinsockTest, OlderModuleLacksTheProtocolIndependentNameService) {
  Winsock old("wsock32.dll");
  ASSERT_NE(old.module, nullptr);
  for (const char* name : {"getaddrinfo", "getnameinfo", "freeaddrinfo"}) {
    EXPECT_EQ(GetProcAddress(old.module, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_NE(old.socket, nullptr);
  EXPECT_NE(old.getservbyname, nullptr);
  // One start-up count behind both modules.
  WSADATA data{};
  ASSERT_EQ(old.WSAStartup(0x0101, &data), 0);
  EXPECT_EQ(qarplat_winsock_startup_count(), 2);
  EXPECT_EQ(ws.WSACleanup(), 0);
}

TEST_F(WinsockTest, PlannedFailuresHitTheNamedEntryOnly) {
  SOCKET s = open(AF_INET);
  ASSERT_NE(s, INVALID_SOCKET);
  qarplat_winsock_fail("socket", WSAENOBUFS, 2);
  EXPECT_EQ(ws.socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(ws.WSAGetLastError(), WSAENOBUFS);
  EXPECT_EQ(ws.socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_NE(open(AF_INET), INVALID_SOCKET) << "the plan was used up";

  qarplat_winsock_fail("WSAStartup", WSASYSNOTREADY, -1);
  WSADATA data{};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ws.WSAStartup(0x0202, &data), WSASYSNOTREADY);
  EXPECT_EQ(qarplat_winsock_startup_count(), 1);

  qarplat_winsock_fail("recvfrom", WSAENETDOWN);
  char buffer[4];
  EXPECT_EQ(ws.recvfrom(s, buffer, sizeof(buffer), 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAENETDOWN);
}

TEST(WinsockFdSet, HoldsEachSocketOnceUpToItsSize) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(SOCKET{7}, &set);
  FD_SET(SOCKET{7}, &set);
  FD_SET(SOCKET{0x1234567890ull}, &set);
  EXPECT_EQ(set.fd_count, 2u);
  EXPECT_TRUE(FD_ISSET(SOCKET{0x1234567890ull}, &set));
  FD_CLR(SOCKET{7}, &set);
  EXPECT_FALSE(FD_ISSET(SOCKET{7}, &set));
  for (SOCKET s = 100; s < 200; ++s) FD_SET(s, &set);
  EXPECT_EQ(set.fd_count, static_cast<u_int>(FD_SETSIZE));
}

}  // namespace
