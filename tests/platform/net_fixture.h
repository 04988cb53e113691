// A fake network shared by the IP Helper and MIB-II agent tests.
#pragma once

#include "platform/module_table.h"
#include "platform/net/net_control.h"

#include <gtest/gtest.h>

// Four interfaces as index, name, type, hardware address, MTU and a flag that is false on eth1,
// reported as down; seven addresses as interface index and address/prefix; six routes as
// destination, gateway ("" for on-link), interface index and metric. Four addresses and four
// routes are IPv4, and the tests depend on these counts.
inline QarFakeNetwork sample_network() {
  QarFakeNetwork network;
  network.interfaces = {
      {1, "lo", 24, {}, 65536, true},
      {2, "eth0", 6, {0x02, 0x00, 0x00, 0x00, 0x00, 0x02}, 1500, true},
      {3, "eth1", 6, {0x02, 0x00, 0x00, 0x00, 0x00, 0x03}, 9000, false},
      {4, "tun0", 131, {}, 1400, true},  // no address
  };
  network.addresses = {
      {1, "127.0.0.1/8"}, {2, "192.0.2.5/24"}, {2, "192.0.2.6/24"}, {3, "10.1.2.3/16"},
      {2, "fd00::5/64"},  {2, "fe80::5/64"},   {1, "::1/128"},
  };
  network.routes = {
      {"192.0.2.0/24", "", 2, 0}, {"0.0.0.0/0", "192.0.2.1", 2, 100}, {"127.0.0.0/8", "", 1, 0},
      {"10.1.0.0/16", "", 3, 0},  {"::/0", "fd00::1", 2, 1024},       {"fd00::/64", "", 2, 256},
  };
  return network;
}

// Installs the sample network and clears loaded modules before each test; afterwards it drops the
// fake so later tests read the machine.
class FakeNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qarplat_modules_reset();
    qarplat_net_set_fake(sample_network());
  }
  void TearDown() override {
    qarplat_net_reset();
    qarplat_modules_reset();
  }
};
