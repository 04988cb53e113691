// The interfaces, addresses and routes behind "iphlpapi.dll" and "inetmib1.dll": read from the
// running machine or, in tests, from the fake network. Internal to src/platform/net.
#pragma once

#include "platform/windows.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qariph {

// Windows family values.
inline constexpr int kFamilyInet = 2;
inline constexpr int kFamilyInet6 = 23;

using AddressBytes = std::array<uint8_t, 16>;  // IPv4 in the first four bytes, network order

struct Interface {
  DWORD index = 0;
  std::string name;
  DWORD type = 1;
  DWORD mtu = 0;
  bool up = false;
  bool running = false;
  std::vector<BYTE> physical_address;
};

struct Address {
  DWORD if_index = 0;
  int family = kFamilyInet;
  AddressBytes bytes{};
  unsigned prefix_length = 0;
};

struct Route {
  int family = kFamilyInet;
  AddressBytes destination{};
  unsigned prefix_length = 0;
  AddressBytes next_hop{};
  DWORD if_index = 0;
  DWORD type = 3;   // MIB-II ipRouteType: 3 direct, 4 indirect
  DWORD proto = 2;  // MIB-II ipRouteProto: 2 local, 3 netmgmt
  DWORD metric = 0;
};

struct Snapshot {
  std::vector<Interface> interfaces;  // by index
  std::vector<Address> addresses;
  std::vector<Route> routes;
};

// 0 or a Windows error code.
DWORD read_snapshot(Snapshot* out);
// The interface the machine would send to `destination` (4 or 16 bytes by family) through.
// 0, ERROR_CAN_NOT_COMPLETE without a route, or another Windows error code.
DWORD best_interface(int family, const AddressBytes& destination, DWORD* if_index);

// The machine itself (src/platform/net/net_linux.cpp).
DWORD read_machine(Snapshot* out);
DWORD machine_best_interface(int family, const AddressBytes& destination, DWORD* if_index);

// The IPv4 rows in their MIB order: routes by destination, protocol and next hop (the policy is
// always 0), addresses by address; equal keys keep their order.
std::vector<const Route*> ipv4_routes_in_order(const Snapshot& snapshot);
std::vector<const Address*> ipv4_addresses_in_order(const Snapshot& snapshot);

// A 32-bit value of the first four bytes, as they lie in memory (network order).
uint32_t ipv4_word(const AddressBytes& bytes);
// The IPv4 mask of a prefix length, as it lies in memory (network order).
uint32_t ipv4_mask_word(unsigned prefix_length);
// Whether `address` lies in `prefix`/`prefix_length`.
bool prefix_matches(const AddressBytes& prefix, unsigned prefix_length,
                    const AddressBytes& address);

}  // namespace qariph
