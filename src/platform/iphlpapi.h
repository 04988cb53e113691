// IP Helper names, records and constants used by corvane ("iphlpapi.dll").
// On Windows the SDK provides them (after winsock2.h). Elsewhere the records keep their x64
// Windows layout; socket addresses in them are the Windows records of platform/winsock_abi.h,
// which platform/winsock2.h names sockaddr, sockaddr_in and sockaddr_in6. This header includes no
// POSIX socket header, so the stand-in's implementation can use both.
#pragma once

#include "platform/windows.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs first.
#include <iphlpapi.h>
#else

#include "platform/winsock_abi.h"

#include <ctime>

inline constexpr DWORD ANY_SIZE = 1;
inline constexpr DWORD MAX_INTERFACE_NAME_LEN = 256;
inline constexpr DWORD MAXLEN_PHYSADDR = 8;
inline constexpr DWORD MAXLEN_IFDESCR = 256;
inline constexpr DWORD MAX_ADAPTER_NAME_LENGTH = 256;
inline constexpr DWORD MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
inline constexpr DWORD MAX_ADAPTER_ADDRESS_LENGTH = 8;
inline constexpr DWORD MAX_DHCPV6_DUID_LENGTH = 130;

inline constexpr DWORD ERROR_CAN_NOT_COMPLETE = 1003;

// Interface types (the MIB-II ifType values).
inline constexpr DWORD IF_TYPE_OTHER = 1;
inline constexpr DWORD IF_TYPE_ETHERNET_CSMACD = 6;
inline constexpr DWORD IF_TYPE_PPP = 23;
inline constexpr DWORD IF_TYPE_SOFTWARE_LOOPBACK = 24;
inline constexpr DWORD IF_TYPE_PROP_VIRTUAL = 53;
inline constexpr DWORD IF_TYPE_IEEE80211 = 71;
inline constexpr DWORD IF_TYPE_TUNNEL = 131;
inline constexpr DWORD MIB_IF_TYPE_OTHER = IF_TYPE_OTHER;
inline constexpr DWORD MIB_IF_TYPE_ETHERNET = IF_TYPE_ETHERNET_CSMACD;
inline constexpr DWORD MIB_IF_TYPE_PPP = IF_TYPE_PPP;
inline constexpr DWORD MIB_IF_TYPE_LOOPBACK = IF_TYPE_SOFTWARE_LOOPBACK;

// ifAdminStatus / dwOperStatus values.
inline constexpr DWORD MIB_IF_ADMIN_STATUS_UP = 1;
inline constexpr DWORD MIB_IF_ADMIN_STATUS_DOWN = 2;
inline constexpr DWORD MIB_IF_OPER_STATUS_NON_OPERATIONAL = 0;
inline constexpr DWORD MIB_IF_OPER_STATUS_DISCONNECTED = 2;
inline constexpr DWORD MIB_IF_OPER_STATUS_OPERATIONAL = 5;

// Route types and protocols (the MIB-II ipRouteType / ipRouteProto values).
inline constexpr DWORD MIB_IPROUTE_TYPE_OTHER = 1;
inline constexpr DWORD MIB_IPROUTE_TYPE_INVALID = 2;
inline constexpr DWORD MIB_IPROUTE_TYPE_DIRECT = 3;
inline constexpr DWORD MIB_IPROUTE_TYPE_INDIRECT = 4;
inline constexpr DWORD MIB_IPPROTO_OTHER = 1;
inline constexpr DWORD MIB_IPPROTO_LOCAL = 2;
inline constexpr DWORD MIB_IPPROTO_NETMGMT = 3;
inline constexpr DWORD MIB_IPROUTE_METRIC_UNUSED = 0xFFFFFFFFu;

inline constexpr WORD MIB_IPADDR_PRIMARY = 0x0001;

// GetAdaptersAddresses flags.
inline constexpr ULONG GAA_FLAG_SKIP_UNICAST = 0x0001;
inline constexpr ULONG GAA_FLAG_SKIP_ANYCAST = 0x0002;
inline constexpr ULONG GAA_FLAG_SKIP_MULTICAST = 0x0004;
inline constexpr ULONG GAA_FLAG_SKIP_DNS_SERVER = 0x0008;
inline constexpr ULONG GAA_FLAG_INCLUDE_PREFIX = 0x0010;
inline constexpr ULONG GAA_FLAG_SKIP_FRIENDLY_NAME = 0x0020;

struct MIB_IPFORWARDROW {
  DWORD dwForwardDest;  // network byte order
  DWORD dwForwardMask;  // network byte order
  DWORD dwForwardPolicy;
  DWORD dwForwardNextHop;  // network byte order
  DWORD dwForwardIfIndex;
  DWORD dwForwardType;
  DWORD dwForwardProto;
  DWORD dwForwardAge;
  DWORD dwForwardNextHopAS;
  DWORD dwForwardMetric1;
  DWORD dwForwardMetric2;
  DWORD dwForwardMetric3;
  DWORD dwForwardMetric4;
  DWORD dwForwardMetric5;
};
using PMIB_IPFORWARDROW = MIB_IPFORWARDROW*;

struct MIB_IPFORWARDTABLE {
  DWORD dwNumEntries;
  MIB_IPFORWARDROW table[ANY_SIZE];
};
using PMIB_IPFORWARDTABLE = MIB_IPFORWARDTABLE*;

struct MIB_IFROW {
  WCHAR wszName[MAX_INTERFACE_NAME_LEN];
  DWORD dwIndex;
  DWORD dwType;
  DWORD dwMtu;
  DWORD dwSpeed;
  DWORD dwPhysAddrLen;
  BYTE bPhysAddr[MAXLEN_PHYSADDR];
  DWORD dwAdminStatus;
  DWORD dwOperStatus;
  DWORD dwLastChange;
  DWORD dwInOctets;
  DWORD dwInUcastPkts;
  DWORD dwInNUcastPkts;
  DWORD dwInDiscards;
  DWORD dwInErrors;
  DWORD dwInUnknownProtos;
  DWORD dwOutOctets;
  DWORD dwOutUcastPkts;
  DWORD dwOutNUcastPkts;
  DWORD dwOutDiscards;
  DWORD dwOutErrors;
  DWORD dwOutQLen;
  DWORD dwDescrLen;
  BYTE bDescr[MAXLEN_IFDESCR];
};
using PMIB_IFROW = MIB_IFROW*;

struct MIB_IFTABLE {
  DWORD dwNumEntries;
  MIB_IFROW table[ANY_SIZE];
};
using PMIB_IFTABLE = MIB_IFTABLE*;

struct MIB_IPADDRROW {
  DWORD dwAddr;  // network byte order
  DWORD dwIndex;
  DWORD dwMask;  // network byte order
  DWORD dwBCastAddr;
  DWORD dwReasmSize;
  USHORT unused1;
  USHORT wType;
};
using PMIB_IPADDRROW = MIB_IPADDRROW*;

struct MIB_IPADDRTABLE {
  DWORD dwNumEntries;
  MIB_IPADDRROW table[ANY_SIZE];
};
using PMIB_IPADDRTABLE = MIB_IPADDRTABLE*;

struct IP_ADDRESS_STRING {
  char String[4 * 4];
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
};
using PIP_ADDR_STRING = IP_ADDR_STRING*;

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  PIP_ADDR_STRING CurrentIpAddress;
  IP_ADDR_STRING IpAddressList;
  IP_ADDR_STRING GatewayList;
  IP_ADDR_STRING DhcpServer;
  BOOL HaveWins;
  IP_ADDR_STRING PrimaryWinsServer;
  IP_ADDR_STRING SecondaryWinsServer;
  int64_t LeaseObtained;  // time_t, 64-bit on Windows x64
  int64_t LeaseExpires;
};
using PIP_ADAPTER_INFO = IP_ADAPTER_INFO*;

struct SOCKET_ADDRESS {
  qarws::sockaddr* lpSockaddr;
  INT iSockaddrLength;
};

enum IP_PREFIX_ORIGIN {
  IpPrefixOriginOther = 0,
  IpPrefixOriginManual,
  IpPrefixOriginWellKnown,
  IpPrefixOriginDhcp,
  IpPrefixOriginRouterAdvertisement
};
enum IP_SUFFIX_ORIGIN {
  IpSuffixOriginOther = 0,
  IpSuffixOriginManual,
  IpSuffixOriginWellKnown,
  IpSuffixOriginDhcp,
  IpSuffixOriginLinkLayerAddress,
  IpSuffixOriginRandom
};
enum IP_DAD_STATE {
  IpDadStateInvalid = 0,
  IpDadStateTentative,
  IpDadStateDuplicate,
  IpDadStateDeprecated,
  IpDadStatePreferred
};
enum IF_OPER_STATUS {
  IfOperStatusUp = 1,
  IfOperStatusDown,
  IfOperStatusTesting,
  IfOperStatusUnknown,
  IfOperStatusDormant,
  IfOperStatusNotPresent,
  IfOperStatusLowerLayerDown
};

struct IP_ADAPTER_UNICAST_ADDRESS {
  union {
    ULONGLONG Alignment;
    struct {
      ULONG Length;
      DWORD Flags;
    };
  };
  IP_ADAPTER_UNICAST_ADDRESS* Next;
  SOCKET_ADDRESS Address;
  IP_PREFIX_ORIGIN PrefixOrigin;
  IP_SUFFIX_ORIGIN SuffixOrigin;
  IP_DAD_STATE DadState;
  ULONG ValidLifetime;
  ULONG PreferredLifetime;
  ULONG LeaseLifetime;
  UCHAR OnLinkPrefixLength;
};
using PIP_ADAPTER_UNICAST_ADDRESS = IP_ADAPTER_UNICAST_ADDRESS*;

// Entries of the adapter record that the stand-in never fills in.
struct IP_ADAPTER_ENTRY_OPAQUE;
using PIP_ADAPTER_ANYCAST_ADDRESS = IP_ADAPTER_ENTRY_OPAQUE*;
using PIP_ADAPTER_MULTICAST_ADDRESS = IP_ADAPTER_ENTRY_OPAQUE*;
using PIP_ADAPTER_DNS_SERVER_ADDRESS = IP_ADAPTER_ENTRY_OPAQUE*;
using PIP_ADAPTER_PREFIX = IP_ADAPTER_ENTRY_OPAQUE*;
using PIP_ADAPTER_WINS_SERVER_ADDRESS = IP_ADAPTER_ENTRY_OPAQUE*;
using PIP_ADAPTER_GATEWAY_ADDRESS = IP_ADAPTER_ENTRY_OPAQUE*;
using PIP_ADAPTER_DNS_SUFFIX = IP_ADAPTER_ENTRY_OPAQUE*;

union NET_LUID {
  ULONGLONG Value;
};
using IF_LUID = NET_LUID;
using NET_IF_COMPARTMENT_ID = UINT;
using NET_IF_NETWORK_GUID = GUID;
enum NET_IF_CONNECTION_TYPE {
  NET_IF_CONNECTION_DEDICATED = 1,
  NET_IF_CONNECTION_PASSIVE,
  NET_IF_CONNECTION_DEMAND,
  NET_IF_CONNECTION_MAXIMUM
};
enum TUNNEL_TYPE { TUNNEL_TYPE_NONE = 0, TUNNEL_TYPE_OTHER = 1 };

// The record as Windows Vista and later lay it out.
struct IP_ADAPTER_ADDRESSES {
  union {
    ULONGLONG Alignment;
    struct {
      ULONG Length;
      DWORD IfIndex;  // 0 when IPv4 is not enabled on the interface
    };
  };
  IP_ADAPTER_ADDRESSES* Next;
  char* AdapterName;
  PIP_ADAPTER_UNICAST_ADDRESS FirstUnicastAddress;
  PIP_ADAPTER_ANYCAST_ADDRESS FirstAnycastAddress;
  PIP_ADAPTER_MULTICAST_ADDRESS FirstMulticastAddress;
  PIP_ADAPTER_DNS_SERVER_ADDRESS FirstDnsServerAddress;
  WCHAR* DnsSuffix;
  WCHAR* Description;
  WCHAR* FriendlyName;
  BYTE PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD PhysicalAddressLength;
  DWORD Flags;
  DWORD Mtu;
  DWORD IfType;
  IF_OPER_STATUS OperStatus;
  DWORD Ipv6IfIndex;  // 0 when IPv6 is not enabled on the interface
  DWORD ZoneIndices[16];
  PIP_ADAPTER_PREFIX FirstPrefix;
  ULONGLONG TransmitLinkSpeed;
  ULONGLONG ReceiveLinkSpeed;
  PIP_ADAPTER_WINS_SERVER_ADDRESS FirstWinsServerAddress;
  PIP_ADAPTER_GATEWAY_ADDRESS FirstGatewayAddress;
  ULONG Ipv4Metric;
  ULONG Ipv6Metric;
  IF_LUID Luid;
  SOCKET_ADDRESS Dhcpv4Server;
  NET_IF_COMPARTMENT_ID CompartmentId;
  NET_IF_NETWORK_GUID NetworkGuid;
  NET_IF_CONNECTION_TYPE ConnectionType;
  TUNNEL_TYPE TunnelType;
  SOCKET_ADDRESS Dhcpv6Server;
  BYTE Dhcpv6ClientDuid[MAX_DHCPV6_DUID_LENGTH];
  ULONG Dhcpv6ClientDuidLength;
  ULONG Dhcpv6Iaid;
  PIP_ADAPTER_DNS_SUFFIX FirstDnsSuffix;
};
using PIP_ADAPTER_ADDRESSES = IP_ADAPTER_ADDRESSES*;

static_assert(sizeof(MIB_IPFORWARDROW) == 56 && sizeof(MIB_IPFORWARDTABLE) == 60);
static_assert(sizeof(MIB_IFROW) == 860 && sizeof(MIB_IFTABLE) == 864);
static_assert(sizeof(MIB_IPADDRROW) == 24 && sizeof(MIB_IPADDRTABLE) == 28);
static_assert(sizeof(IP_ADDR_STRING) == 48 && sizeof(IP_ADAPTER_INFO) == 704);
static_assert(sizeof(SOCKET_ADDRESS) == 16 && sizeof(IP_ADAPTER_UNICAST_ADDRESS) == 64);
static_assert(sizeof(IP_ADAPTER_ADDRESSES) == 448 &&
              offsetof(IP_ADAPTER_ADDRESSES, Ipv6IfIndex) == 108 &&
              offsetof(IP_ADAPTER_ADDRESSES, Luid) == 224 &&
              offsetof(IP_ADAPTER_ADDRESSES, FirstDnsSuffix) == 440);

// Entry points. System code reaches them through "iphlpapi.dll" and GetProcAddress, with pointer
// types taken from these prototypes. `order` TRUE sorts the rows by their MIB index.
DWORD GetIpForwardTable(PMIB_IPFORWARDTABLE table, ULONG* size, BOOL order);
DWORD GetIfTable(PMIB_IFTABLE table, ULONG* size, BOOL order);
DWORD GetIpAddrTable(PMIB_IPADDRTABLE table, ULONG* size, BOOL order);
DWORD GetNumberOfInterfaces(DWORD* count);
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO adapters, ULONG* size);
ULONG GetAdaptersAddresses(ULONG family, ULONG flags, void* reserved,
                           PIP_ADAPTER_ADDRESSES adapters, ULONG* size);
DWORD GetBestInterfaceEx(qarws::sockaddr* destination, DWORD* best_if_index);

#endif  // _WIN32
