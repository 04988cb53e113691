/*
 * Tests the IP Helper functions first against a fake network installed by the FakeNetworkTest
 * fixture, then against the running machine. Most tests go through fetch, which makes the size
 * query with a null buffer and then fills a buffer of exactly the reported size. The parameterized
 * BufferProtocol suite checks that two-call protocol once for each table. The table tests turn
 * rows into text lines so that a whole table compares in one assertion. The IpHelperOnThisMachine
 * tests call qarplat_net_reset to drop any fake and compare answers with what the ip command
 * reports, skipping destinations it cannot route.
 */
#include "platform/iphlpapi.h"

#include "net_fixture.h"
#include "support/run_command.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Buffer = std::vector<unsigned char>;

std::string ipv4(DWORD network_order) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &network_order, text, sizeof text);
  return text;
}

// Any family other than IPv4 is read as IPv6, and the recorded length must match it: 16 for IPv4,
// 28 otherwise.
std::string socket_address_text(const SOCKET_ADDRESS& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.lpSockaddr->sa_family == qarws::kAfInet) {
    EXPECT_EQ(address.iSockaddrLength, 16);
    inet_ntop(AF_INET, &reinterpret_cast<qarws::sockaddr_in*>(address.lpSockaddr)->sin_addr, text,
              sizeof text);
  } else {
    EXPECT_EQ(address.iSockaddrLength, 28);
    inet_ntop(AF_INET6, &reinterpret_cast<qarws::sockaddr_in6*>(address.lpSockaddr)->sin6_addr,
              text, sizeof text);
  }
  return text;
}

// Runs the size call, then the fill call with exactly the size asked for.
template <typename Call>
Buffer fetch(Call call, DWORD overflow = ERROR_INSUFFICIENT_BUFFER) {
  ULONG size = 0;
  // Both calls are EXPECTs, not ASSERTs, so a failing call still yields a buffer of whatever size
  // came back; the adapter functions pass ERROR_BUFFER_OVERFLOW instead of the default.
  EXPECT_EQ(call(nullptr, &size), overflow);
  Buffer buffer(size);
  EXPECT_EQ(call(buffer.data(), &size), 0u);
  return buffer;
}

// --- The buffer protocols, the same for every table ---

struct Protocol {
  const char* name;
  std::function<DWORD(void*, ULONG*)> call;
  DWORD overflow;
  ULONG expected_size;  // 0: not checked
};

class BufferProtocol : public FakeNetworkTest, public ::testing::WithParamInterface<Protocol> {};

TEST_P(BufferProtocol, AsksForTheSizeRefusesLessAndFillsExactly) {
  const Protocol& p = GetParam();
  ULONG size = 0;
  ASSERT_EQ(p.call(nullptr, &size), p.overflow);
  if (p.expected_size != 0) {
    EXPECT_EQ(size, p.expected_size);
  }
  ULONG needed = size;
  Buffer buffer(needed);
  // One byte short of the size just reported must still fail, and must write the needed size back
  // so a caller can retry with it.
  size = needed - 1;
  EXPECT_EQ(p.call(buffer.data(), &size), p.overflow) << "one byte short";
  EXPECT_EQ(size, needed);
  EXPECT_EQ(p.call(buffer.data(), &size), 0u);
  // A null size pointer is refused even when a buffer is given.
  EXPECT_EQ(p.call(buffer.data(), nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Each table size is a 4-byte count plus one row per sample entry: four IPv4 routes of the six,
// four interfaces, four IPv4 addresses. The adapter list holds three records (eth0, eth1, tun0)
// plus one IP_ADDR_STRING for eth0's second address, since each record carries its first address
// inline.
const Protocol kProtocols[] = {
    {"GetIpForwardTable",
     [](void* b, ULONG* s) {
       return GetIpForwardTable(static_cast<PMIB_IPFORWARDTABLE>(b), s, TRUE);
     },
     ERROR_INSUFFICIENT_BUFFER, 4 + 4 * sizeof(MIB_IPFORWARDROW)},
    {"GetIfTable",
     [](void* b, ULONG* s) { return GetIfTable(static_cast<PMIB_IFTABLE>(b), s, TRUE); },
     ERROR_INSUFFICIENT_BUFFER, 4 + 4 * sizeof(MIB_IFROW)},
    {"GetIpAddrTable",
     [](void* b, ULONG* s) { return GetIpAddrTable(static_cast<PMIB_IPADDRTABLE>(b), s, TRUE); },
     ERROR_INSUFFICIENT_BUFFER, 4 + 4 * sizeof(MIB_IPADDRROW)},
    {"GetAdaptersInfo",
     [](void* b, ULONG* s) { return GetAdaptersInfo(static_cast<PIP_ADAPTER_INFO>(b), s); },
     ERROR_BUFFER_OVERFLOW, 3 * sizeof(IP_ADAPTER_INFO) + sizeof(IP_ADDR_STRING)},
    {"GetAdaptersAddresses",
     [](void* b, ULONG* s) {
       // GetAdaptersAddresses returns ULONG, so the result is cast to fit the shared signature;
       // family 0 asks for every family.
       return static_cast<DWORD>(
           GetAdaptersAddresses(0, 0, nullptr, static_cast<PIP_ADAPTER_ADDRESSES>(b), s));
     },
     ERROR_BUFFER_OVERFLOW, 0},
};

// Names each instance after its function, so a failure reads as the function that broke the
// protocol.
INSTANTIATE_TEST_SUITE_P(IpHelper, BufferProtocol, ::testing::ValuesIn(kProtocols),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What each table holds ---

TEST_F(FakeNetworkTest, ForwardTableIsSortedByDestinationOrKeptInOrder) {
  // TRUE asks for rows sorted by destination; FALSE keeps the order in which sample_network lists
  // the routes.
  for (BOOL order : {TRUE, FALSE}) {
    Buffer buffer = fetch([&](void* b, ULONG* s) {
      return GetIpForwardTable(static_cast<PMIB_IPFORWARDTABLE>(b), s, order);
    });
    auto* table = reinterpret_cast<MIB_IPFORWARDTABLE*>(buffer.data());
    ASSERT_EQ(table->dwNumEntries, 4u) << "IPv6 routes are not in the IPv4 table";
    std::vector<std::string> rows;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_IPFORWARDROW& row = table->table[i];
      rows.push_back(ipv4(row.dwForwardDest) + "/" + ipv4(row.dwForwardMask) + " via " +
                     ipv4(row.dwForwardNextHop) + " if " + std::to_string(row.dwForwardIfIndex) +
                     " type " + std::to_string(row.dwForwardType) + " metric " +
                     std::to_string(row.dwForwardMetric1));
    }
    std::vector<std::string> sorted = {
        "0.0.0.0/0.0.0.0 via 192.0.2.1 if 2 type 4 metric 100",
        "10.1.0.0/255.255.0.0 via 0.0.0.0 if 3 type 3 metric 0",
        "127.0.0.0/255.0.0.0 via 0.0.0.0 if 1 type 3 metric 0",
        "192.0.2.0/255.255.255.0 via 0.0.0.0 if 2 type 3 metric 0",
    };
    std::vector<std::string> as_given = {sorted[3], sorted[0], sorted[2], sorted[1]};
    EXPECT_EQ(rows, order ? sorted : as_given);
  }
}

TEST_F(FakeNetworkTest, InterfaceTableCarriesIndexTypeDescriptionAndStatus) {
  Buffer buffer =
      fetch([](void* b, ULONG* s) { return GetIfTable(static_cast<PMIB_IFTABLE>(b), s, TRUE); });
  auto* table = reinterpret_cast<MIB_IFTABLE*>(buffer.data());
  ASSERT_EQ(table->dwNumEntries, 4u);
  // Rows come sorted by index, so row 1 is eth0, index 2.
  const MIB_IFROW& eth0 = table->table[1];
  EXPECT_EQ(eth0.dwIndex, 2u);
  EXPECT_EQ(eth0.dwType, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(eth0.bDescr), eth0.dwDescrLen), "eth0");
  EXPECT_EQ(std::u16string(eth0.wszName), u"eth0");
  EXPECT_EQ(eth0.dwPhysAddrLen, 6u);
  // The last byte of eth0's hardware address, 02:00:00:00:00:02.
  EXPECT_EQ(eth0.bPhysAddr[5], 2);
  EXPECT_EQ(eth0.dwMtu, 1500u);
  EXPECT_EQ(eth0.dwOperStatus, MIB_IF_OPER_STATUS_OPERATIONAL);
  // Row 2 is eth1, whose sample entry ends in false, reported here as administratively down.
  EXPECT_EQ(table->table[2].dwAdminStatus, MIB_IF_ADMIN_STATUS_DOWN);
  // Row 0 is lo, which the sample gives type 24 and no hardware address.
  EXPECT_EQ(table->table[0].dwType, 24u);
  EXPECT_EQ(table->table[0].dwPhysAddrLen, 0u);

  DWORD count = 0;
  // The count includes lo and tun0, which has no address.
  EXPECT_EQ(GetNumberOfInterfaces(&count), 0u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(GetNumberOfInterfaces(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FakeNetworkTest, AddressTableIsSortedByAddress) {
  Buffer buffer = fetch(
      [](void* b, ULONG* s) { return GetIpAddrTable(static_cast<PMIB_IPADDRTABLE>(b), s, TRUE); });
  auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data());
  // Only the four IPv4 addresses appear; the three IPv6 ones are left out.
  ASSERT_EQ(table->dwNumEntries, 4u);
  std::vector<std::string> rows;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_IPADDRROW& row = table->table[i];
    // Every row carries 1 in dwBCastAddr, whatever its address.
    EXPECT_EQ(row.dwBCastAddr, 1u);
    rows.push_back(ipv4(row.dwAddr) + "/" + ipv4(row.dwMask) + " if " +
                   std::to_string(row.dwIndex));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"10.1.2.3/255.255.0.0 if 3", "127.0.0.1/255.0.0.0 if 1",
                                            "192.0.2.5/255.255.255.0 if 2",
                                            "192.0.2.6/255.255.255.0 if 2"}));
}

TEST_F(FakeNetworkTest, EmptyTablesFollowWindows) {
  // Replaces the fixture's network with a lone loopback that has no addresses and no routes.
  QarFakeNetwork network;
  network.interfaces = {{1, "lo", 24, {}, 65536, true}};
  qarplat_net_set_fake(network);

  ULONG size = 0;
  // An empty route table answers the size call with ERROR_NO_DATA, while the empty address table
  // below still goes through both calls and reports zero rows.
  EXPECT_EQ(GetIpForwardTable(nullptr, &size, TRUE), static_cast<DWORD>(ERROR_NO_DATA));
  Buffer addresses = fetch(
      [](void* b, ULONG* s) { return GetIpAddrTable(static_cast<PMIB_IPADDRTABLE>(b), s, TRUE); });
  EXPECT_EQ(reinterpret_cast<MIB_IPADDRTABLE*>(addresses.data())->dwNumEntries, 0u);
  size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_NO_DATA))
      << "the loopback is not an adapter";
  size = 0;
  // No adapter holds an IPv6 address, so the IPv6 list is empty.
  EXPECT_EQ(GetAdaptersAddresses(qarws::kAfInet6, 0, nullptr, nullptr, &size),
            static_cast<ULONG>(ERROR_NO_DATA));
  // A family outside the accepted ones is refused as a bad parameter.
  EXPECT_EQ(GetAdaptersAddresses(99, 0, nullptr, nullptr, &size),
            static_cast<ULONG>(ERROR_INVALID_PARAMETER));
}

TEST_F(FakeNetworkTest, AdaptersInfoListsEveryIpv4AddressAndTheGateway) {
  Buffer buffer =
      fetch([](void* b, ULONG* s) { return GetAdaptersInfo(static_cast<PIP_ADAPTER_INFO>(b), s); },
            ERROR_BUFFER_OVERFLOW);
  std::vector<std::string> seen;
  // Records are chained through Next inside the one buffer; lo does not appear in this list.
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    std::string line =
        std::string(adapter->AdapterName) + " type " + std::to_string(adapter->Type) + ":";
    // The first address sits inline in IpAddressList, and further ones are chained through Next,
    // as for eth0's second address.
    for (IP_ADDR_STRING* a = &adapter->IpAddressList; a != nullptr; a = a->Next) {
      line += std::string(" ") + a->IpAddress.String + "/" + a->IpMask.String;
    }
    line += std::string(" gw ") + adapter->GatewayList.IpAddress.String;
    seen.push_back(line);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "eth0 type 6: 192.0.2.5/255.255.255.0 192.0.2.6/255.255.255.0 gw 192.0.2.1",
                      "eth1 type 6: 10.1.2.3/255.255.0.0 gw 0.0.0.0",
                      "tun0 type 131: 0.0.0.0/0.0.0.0 gw 0.0.0.0",
                  }));
}

TEST_F(FakeNetworkTest, AdaptersAddressesByFamily) {
  struct Case {
    ULONG family;
    ULONG flags;
    std::vector<std::string> expected;
  };
  // IPv6 lists only lo and eth0, the adapters with IPv6 addresses; IPv4 leaves out the
  // address-less tun0; family 0 with GAA_FLAG_SKIP_UNICAST lists all four adapters, lo included,
  // with no addresses.
  const Case cases[] = {
      {qarws::kAfInet6, 30, {"lo 24 v6 1: ::1/128", "eth0 6 v6 2: fd00::5/64 fe80::5/64"}},
      {qarws::kAfInet,
       0,
       {"lo 24 v6 1: 127.0.0.1/8", "eth0 6 v6 2: 192.0.2.5/24 192.0.2.6/24",
        "eth1 6 v6 3: 10.1.2.3/16"}},
      {0, GAA_FLAG_SKIP_UNICAST, {"lo 24 v6 1:", "eth0 6 v6 2:", "eth1 6 v6 3:", "tun0 131 v6 4:"}},
  };
  for (const Case& c : cases) {
    Buffer buffer = fetch(
        [&](void* b, ULONG* s) {
          return static_cast<DWORD>(GetAdaptersAddresses(c.family, c.flags, nullptr,
                                                         static_cast<PIP_ADAPTER_ADDRESSES>(b), s));
        },
        ERROR_BUFFER_OVERFLOW);
    std::vector<std::string> seen;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
         a = a->Next) {
      EXPECT_EQ(a->Length, 448u) << "the record as Windows since Vista fills it";
      // Since every record has IfIndex equal to Ipv6IfIndex, the v6 column is also the interface
      // index.
      EXPECT_EQ(a->IfIndex, a->Ipv6IfIndex);
      EXPECT_EQ(std::u16string(a->FriendlyName), std::u16string(a->Description));
      std::string line = std::string(a->AdapterName) + " " + std::to_string(a->IfType) + " v6 " +
                         std::to_string(a->Ipv6IfIndex) + ":";
      for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
        line += " " + socket_address_text(u->Address) + "/" + std::to_string(u->OnLinkPrefixLength);
      }
      seen.push_back(line);
    }
    EXPECT_EQ(seen, c.expected) << "family " << c.family;
  }
}

// --- The best interface ---

qarws::sockaddr_in6 socket_address(const char* text) {
  qarws::sockaddr_in6 storage{};
  // Tries IPv4 first, writing through the sockaddr_in view of the larger IPv6 storage; text that
  // is not IPv4 must parse as IPv6, or the EXPECT fails.
  if (inet_pton(AF_INET, text, &reinterpret_cast<qarws::sockaddr_in*>(&storage)->sin_addr) == 1) {
    storage.sin6_family = qarws::kAfInet;
  } else {
    EXPECT_EQ(inet_pton(AF_INET6, text, &storage.sin6_addr), 1) << text;
    storage.sin6_family = qarws::kAfInet6;
  }
  return storage;
}

TEST_F(FakeNetworkTest, BestInterfaceTakesTheLongestPrefix) {
  struct Case {
    const char* destination;
    DWORD result;
    DWORD if_index;
  };
  const Case cases[] = {
      {"192.0.2.77", 0, 2},   {"10.1.9.9", 0, 3}, {"127.0.0.1", 0, 1},
      {"198.51.100.1", 0, 2}, {"fd00::9", 0, 2},  {"2001:db8::1", 0, 2},
  };
  for (const Case& c : cases) {
    qarws::sockaddr_in6 destination = socket_address(c.destination);
    DWORD index = 0;
    EXPECT_EQ(GetBestInterfaceEx(reinterpret_cast<qarws::sockaddr*>(&destination), &index),
              c.result)
        << c.destination;
    EXPECT_EQ(index, c.if_index) << c.destination;
  }

  QarFakeNetwork no_default = sample_network();
  no_default.routes = {{"10.1.0.0/16", "", 3, 0}};
  qarplat_net_set_fake(no_default);
  qarws::sockaddr_in6 destination = socket_address("198.51.100.1");
  DWORD index = 0;
  EXPECT_EQ(GetBestInterfaceEx(reinterpret_cast<qarws::sockaddr*>(&destination), &index),
            ERROR_CAN_NOT_COMPLETE);
  // Reuses the same buffer with an unsupported family, which is refused as a bad parameter.
  destination.sin6_family = qarws::kAfIpx;
  EXPECT_EQ(GetBestInterfaceEx(reinterpret_cast<qarws::sockaddr*>(&destination), &index),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FakeNetworkTest, ABadFakeTextFailsEveryQuery) {
  QarFakeNetwork network = sample_network();
  // A 33-bit prefix cannot be an IPv4 mask; the route table query then fails with code 13 instead
  // of returning the other rows.
  network.routes.push_back({"10.0.0.0/33", "", 2, 0});
  qarplat_net_set_fake(network);
  ULONG size = 0;
  EXPECT_EQ(GetIpForwardTable(nullptr, &size, TRUE), 13u);
}

TEST_F(FakeNetworkTest, TheModuleExportsEveryEntryPoint) {
  // Loaded by name, in upper case, from the fake module table.
  HMODULE module = LoadLibraryA("IPHLPAPI.DLL");
  ASSERT_NE(module, nullptr);
  for (const char* name :
       {"GetIpForwardTable", "GetIfTable", "GetIpAddrTable", "GetNumberOfInterfaces",
        "GetAdaptersInfo", "GetAdaptersAddresses", "GetBestInterfaceEx"}) {
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  }
  EXPECT_TRUE(FreeLibrary(module));
  // A count of zero shows that the one FreeLibrary balanced the one load, looked up here in lower
  // case.
  EXPECT_EQ(qarplat_module_load_count("iphlpapi.dll"), 0);
}

// --- The running machine ---

// The "dev" of `ip route get`, as an interface index; 0 when ip is missing or finds no route.
DWORD kernel_interface(const std::string& destination) {
  std::string out = run_command("ip route get " + destination + " 2>/dev/null");
  auto at = out.find(" dev ");
  if (at == std::string::npos) return 0;
  // The 5 skips the text " dev "; if the name ends the output, find returns npos and the
  // subtraction wraps, so substr takes the rest.
  std::string name = out.substr(at + 5, out.find(' ', at + 5) - at - 5);
  // if_nametoindex gives 0 for an unknown name, which callers read the same as no route.
  return if_nametoindex(name.c_str());
}

TEST(IpHelperOnThisMachine, TheLoopbackIsThere) {
  // A plain TEST with no fixture; the reset drops any fake so the real interfaces are read.
  qarplat_net_reset();
  Buffer interfaces =
      fetch([](void* b, ULONG* s) { return GetIfTable(static_cast<PMIB_IFTABLE>(b), s, TRUE); });
  auto* if_table = reinterpret_cast<MIB_IFTABLE*>(interfaces.data());
  DWORD lo = if_nametoindex("lo");
  bool found = false;
  for (DWORD i = 0; i < if_table->dwNumEntries; ++i) {
    if (if_table->table[i].dwIndex == lo) {
      found = true;
      // The kernel's lo must be reported as a software loopback.
      EXPECT_EQ(if_table->table[i].dwType, IF_TYPE_SOFTWARE_LOOPBACK);
    }
  }
  EXPECT_TRUE(found);

  Buffer addresses = fetch(
      [](void* b, ULONG* s) { return GetIpAddrTable(static_cast<PMIB_IPADDRTABLE>(b), s, TRUE); });
  auto* address_table = reinterpret_cast<MIB_IPADDRTABLE*>(addresses.data());
  found = false;
  for (DWORD i = 0; i < address_table->dwNumEntries; ++i) {
    if (ipv4(address_table->table[i].dwAddr) == "127.0.0.1") {
      found = true;
      EXPECT_EQ(address_table->table[i].dwIndex, lo);
      EXPECT_EQ(ipv4(address_table->table[i].dwMask), "255.0.0.0");
    }
  }
  EXPECT_TRUE(found);

  // The loopback route lives in the kernel's local table; Windows lists it as well.
  Buffer routes = fetch([](void* b, ULONG* s) {
    return GetIpForwardTable(static_cast<PMIB_IPFORWARDTABLE>(b), s, TRUE);
  });
  auto* route_table = reinterpret_cast<MIB_IPFORWARDTABLE*>(routes.data());
  found = false;
  for (DWORD i = 0; i < route_table->dwNumEntries; ++i) {
    const MIB_IPFORWARDROW& row = route_table->table[i];
    if (ipv4(row.dwForwardDest) == "127.0.0.0" && ipv4(row.dwForwardMask) == "255.0.0.0") {
      found = true;
      EXPECT_EQ(row.dwForwardIfIndex, lo);
    }
  }
  EXPECT_TRUE(found);
}

TEST(IpHelperOnThisMachine, BestInterfaceAgreesWithTheKernel) {
  qarplat_net_reset();
  std::vector<std::string> destinations = {"127.0.0.1", "::1"};
  // An address behind the default route, when there is one (only looked up, never sent to).
  if (run_command("ip -4 route show default").find("default") != std::string::npos)
    destinations.push_back("198.51.100.7");
  for (const std::string& text : destinations) {
    DWORD expected = kernel_interface(text);
    // Destinations the kernel cannot route are skipped rather than failed.
    if (expected == 0) continue;
    qarws::sockaddr_in6 destination = socket_address(text.c_str());
    DWORD index = 0;
    EXPECT_EQ(GetBestInterfaceEx(reinterpret_cast<qarws::sockaddr*>(&destination), &index), 0u)
        << text;
    EXPECT_EQ(index, expected) << text;
  }
}

// The addresses of this machine's interfaces that are up, as `ip -o addr` lists them: interface
// index and address text. An address held by two interfaces has no single owner and is left out.
std::vector<std::pair<DWORD, std::string>> own_addresses() {
  std::vector<std::pair<DWORD, std::string>> found;
  std::istringstream lines(run_command("ip -o addr show up 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string index, name, family, address;
    // Lines with fewer than four words or with a family other than inet or inet6 are skipped.
    if (!(words >> index >> name >> family >> address) || (family != "inet" && family != "inet6"))
      continue;
    // stoul stops at the colon after the index, so "2:" gives 2; the /prefix is cut off the
    // address.
    found.emplace_back(static_cast<DWORD>(std::stoul(index)), address.substr(0, address.find('/')));
  }
  std::vector<std::pair<DWORD, std::string>> single;
  for (const auto& entry : found) {
    // Counts each address across all entries; one held by two interfaces counts 2, so both of its
    // entries are dropped.
    if (std::count_if(found.begin(), found.end(),
                      [&](const auto& e) { return e.second == entry.second; }) == 1) {
      single.push_back(entry);
    }
  }
  return single;
}

TEST(IpHelperOnThisMachine, AnOwnAddressIsReachedThroughTheInterfaceThatOwnsIt) {
  qarplat_net_reset();
  const auto addresses = own_addresses();
  // The loopback address at least is always up: none means `ip` did not run.
  ASSERT_FALSE(addresses.empty()) << "ip lists no address";
  for (const auto& [owner, text] : addresses) {
    // The kernel answers "local ... dev lo" for every one of them.
    qarws::sockaddr_in6 destination = socket_address(text.c_str());
    DWORD index = 0;
    EXPECT_EQ(GetBestInterfaceEx(reinterpret_cast<qarws::sockaddr*>(&destination), &index), 0u)
        << text;
    // The owner is the interface index ip printed for that address.
    EXPECT_EQ(index, owner) << text;
  }
}

}  // namespace
