// Test control of the IP Helper and MIB-II agent stand-ins (test-only): instead of the running
// machine, every query sees exactly the interfaces, addresses and routes a test sets.
#pragma once

#include "platform/windows.h"

#include <string>
#include <vector>

struct QarFakeInterface {
  DWORD index = 0;
  std::string name;  // also the description
  DWORD type = 6;    // MIB-II ifType: 6 Ethernet, 24 loopback, 131 tunnel ...
  std::vector<BYTE> physical_address;
  DWORD mtu = 1500;
  bool up = true;
};

struct QarFakeAddress {
  DWORD if_index = 0;
  std::string address;  // "192.0.2.5/24", "fd00::5/64"
};

struct QarFakeRoute {
  std::string destination;  // "10.1.0.0/16", "0.0.0.0/0", "fd00::/64"; host bits are kept as given
  std::string next_hop;     // empty: on-link (a direct route)
  DWORD if_index = 0;
  DWORD metric = 0;
};

struct QarFakeNetwork {
  std::vector<QarFakeInterface> interfaces;
  std::vector<QarFakeAddress> addresses;
  std::vector<QarFakeRoute> routes;  // in this order where no sorting is asked for
};

// Every later query sees `network`. A text that does not parse makes the queries fail with
// ERROR_INVALID_DATA, so a typo in a test shows at once.
void qarplat_net_set_fake(const QarFakeNetwork& network);
// Back to the running machine.
void qarplat_net_reset();
