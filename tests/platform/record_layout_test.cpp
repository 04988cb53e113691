// The records and constants the system shares with Windows, held to their x64 Windows values.
// Built twice: here against the stand-in headers, and by tests/windows_build against mingw-w64's
// SDK headers, so that a figure below is Windows's own and not only the stand-in's.
#include "platform/winsock2.h"
#include "platform/ws2tcpip.h"
#include "platform/wsipx.h"
// After Winsock, which it needs first.
#include "platform/iphlpapi.h"
#include "platform/setupapi.h"
#include "platform/wincrypt.h"
#include "platform/windows.h"

#include <cstddef>
#include <type_traits>

namespace {

// Winsock: addresses, start-up data, name records, socket sets and waits.
static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16 && sizeof(sockaddr_in6) == 28);
static_assert(sizeof(SOCKADDR_IPX) == 14 && sizeof(sockaddr_storage) == 128);
static_assert(sizeof(WSADATA) == 408 && offsetof(WSADATA, szDescription) == 16);
static_assert(sizeof(hostent) == 32 && offsetof(hostent, h_addr_list) == 24);
static_assert(sizeof(servent) == 32 && offsetof(servent, s_port) == 24);
static_assert(sizeof(addrinfo) == 48 && offsetof(addrinfo, ai_addr) == 32);
static_assert(sizeof(fd_set) == 520 && sizeof(ip_mreq) == 8 && sizeof(ipv6_mreq) == 20);
static_assert(std::is_same_v<timeval, TIMEVAL>, "system code names the record timeval");
static_assert(sizeof(TIMEVAL) == 8 && offsetof(TIMEVAL, tv_usec) == 4, "two LONGs");

static_assert(AF_UNSPEC == 0 && AF_INET == 2 && AF_IPX == 6 && AF_INET6 == 23);
static_assert(SOL_SOCKET == 0xffff && SO_BROADCAST == 0x20 && SO_RCVBUF == 0x1002);
static_assert(SO_SNDTIMEO == 0x1005 && SO_RCVTIMEO == 0x1006);
static_assert(WSAEINVAL == 10022 && WSAEMSGSIZE == 10040 && WSAEAFNOSUPPORT == 10047 &&
              WSAETIMEDOUT == 10060 && WSANOTINITIALISED == 10093);

// IP Helper: the tables and both adapter lists.
static_assert(sizeof(MIB_IPFORWARDROW) == 56 && sizeof(MIB_IFROW) == 860 &&
              sizeof(MIB_IPADDRROW) == 24);
static_assert(sizeof(IP_ADDR_STRING) == 48 && sizeof(IP_ADAPTER_INFO) == 704);
static_assert(sizeof(SOCKET_ADDRESS) == 16 && sizeof(IP_ADAPTER_UNICAST_ADDRESS) == 64 &&
              offsetof(IP_ADAPTER_UNICAST_ADDRESS, OnLinkPrefixLength) == 56);
static_assert(sizeof(IP_ADAPTER_ADDRESSES) == 448);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, Next) == 8 &&
              offsetof(IP_ADAPTER_ADDRESSES, FirstUnicastAddress) == 24 &&
              offsetof(IP_ADAPTER_ADDRESSES, FriendlyName) == 72 &&
              offsetof(IP_ADAPTER_ADDRESSES, PhysicalAddress) == 80 &&
              offsetof(IP_ADAPTER_ADDRESSES, IfType) == 100 &&
              offsetof(IP_ADAPTER_ADDRESSES, Ipv6IfIndex) == 108 &&
              offsetof(IP_ADAPTER_ADDRESSES, FirstPrefix) == 176);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, TransmitLinkSpeed) == 184 &&
              offsetof(IP_ADAPTER_ADDRESSES, Ipv4Metric) == 216 &&
              offsetof(IP_ADAPTER_ADDRESSES, Luid) == 224 &&
              offsetof(IP_ADAPTER_ADDRESSES, Dhcpv4Server) == 232 &&
              offsetof(IP_ADAPTER_ADDRESSES, NetworkGuid) == 252 &&
              offsetof(IP_ADAPTER_ADDRESSES, Dhcpv6Server) == 280 &&
              offsetof(IP_ADAPTER_ADDRESSES, Dhcpv6ClientDuid) == 296 &&
              offsetof(IP_ADAPTER_ADDRESSES, Dhcpv6Iaid) == 432 &&
              offsetof(IP_ADAPTER_ADDRESSES, FirstDnsSuffix) == 440);

// SetupAPI: the records a co-installer is handed or fills in.
static_assert(sizeof(SP_DEVINFO_DATA) == 32 && sizeof(SP_DEVINSTALL_PARAMS_W) == 584);
static_assert(sizeof(SP_DRVINFO_DATA_V1_W) == 1552 && sizeof(SP_DRVINFO_DATA_V2_W) == 1568);
static_assert(sizeof(SP_DRVINFO_DETAIL_DATA_W) == 1584 &&
              offsetof(SP_DRVINFO_DETAIL_DATA_W, HardwareID) == 1576);
static_assert(sizeof(GUID) == 16);

// Error values.
static_assert(NTE_BAD_PROV_TYPE == static_cast<HRESULT>(0x80090014u));
static_assert(ERROR_FILE_NOT_FOUND == 2 && ERROR_PATH_NOT_FOUND == 3 &&
              ERROR_INVALID_USER_BUFFER == 1784);

}  // namespace
