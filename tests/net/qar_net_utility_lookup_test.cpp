/*
 * Tests the net utility's name-service helpers against a real machine and against faked platform
 * states: host and address resolution, local address, service port, source address and family
 * availability. Each NameService test runs twice, once for kWs2 and once for kWs1, where SetUp
 * first calls only_wsock32(). Expected names and addresses come from getent, /etc/hosts and `ip`,
 * so no test needs a name server. Other tests install a QarFakeNetwork, force a resolver call to
 * fail, or remove iphlpapi.dll exports to steer the helpers into a chosen branch. They also check
 * that iphlpapi.dll is no longer loaded after each look-up.
 */
#include "corvane/qar_status.h"
#include "net/iqar_network_address_list.h"
#include "net/qar_net_utility.h"
#include "net_test_support.h"
#include "platform/iphlpapi.h"
#include "platform/net/net_control.h"
#include "runtime/container/qar_holder.h"
#include "support/run_command.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Picks the socket library for the parameterized tests; only kWs1 changes SetUp.
enum class Library { kWs2, kWs1 };

// The first word of a line of `getent` for a key, as the local files answer it.
std::string getent(const std::string& database, const std::string& key, int word) {
  // stderr is discarded, so an unknown key gives empty output and the loop below reads nothing.
  std::istringstream out(run_command("getent " + database + " " + key + " 2>/dev/null"));
  std::string field;
  for (int i = 0; i <= word && (out >> field); ++i) {
  }
  return field;
}

// Names answered from /etc/hosts only, so that no test makes the resolver ask a name server.
bool in_hosts_file(const std::string& name) {
  // A missing or unreadable file makes getline fail at once, so the answer is false.
  std::ifstream hosts("/etc/hosts");
  std::string line;
  while (std::getline(hosts, line)) {
    std::istringstream words(line);
    std::string word;
    // Skips the first word of the line, the address, so only names and aliases are compared, and
    // only as exact matches.
    words >> word;
    while (words >> word) {
      if (word == name) return true;
    }
  }
  return false;
}

// Walks the list with a position from create_position until get_at returns null, then releases the
// position.
std::vector<std::string> texts_of(IQarNetworkAddressList* list) {
  std::vector<std::string> texts;
  int err = 0;
  QarPtrListPosition<IQarNetworkAddress>* at = list->create_position(&err);
  for (IQarNetworkAddress* address; (address = list->get_at(at)) != nullptr; list->move_next(at)) {
    texts.push_back(address->get_text());
  }
  list->release_position(at);
  return texts;
}

// Records a failure that names the text when creation does not return kOk; the address is returned
// either way, and the caller's holder owns it.
IQarNetworkAddress* address_of(const char* text, AddressType type, unsigned short port) {
  int err = -99;
  IQarNetworkAddress* address = qar_create_network_address(text, type, port, &err);
  EXPECT_EQ(err, kOk) << text;
  return address;
}

// Runs each test once per Library value given by INSTANTIATE_TEST_SUITE_P below.
class NameService : public NetTest, public ::testing::WithParamInterface<Library> {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // Must run before the test body so that every look-up in it takes the kWs1 path.
    if (GetParam() == Library::kWs1) only_wsock32();
  }
  void TearDown() override {
    // Resets the platform net state before the base teardown, so a fake network or forced failure
    // does not carry into the next test.
    qarplat_net_reset();
    NetTest::TearDown();
  }
};

TEST_P(NameService, ResolvesLoopbackNamesBothWays) {
  QarHolder<IQarNetworkAddressList> list;
  ASSERT_EQ(qar_resolve_host("localhost", list.out()), kOk);
  std::vector<std::string> texts = texts_of(list.get());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "127.0.0.1"), texts.end());

  QarHolder<IQarByteString> name;
  ASSERT_EQ(qar_resolve_address("127.0.0.1", name.out()), kOk);
  // getent prints "address name ..."; word 1 is the name the reverse look-up must return.
  EXPECT_STREQ(name.get()->get_data(), getent("hosts", "127.0.0.1", 1).c_str());
}

TEST_P(NameService, ResolverFailuresAreFailures) {
  // Forces a failure in the resolver call each path is expected to use: getaddrinfo for kWs2 and
  // gethostbyname for kWs1.
  qarplat_winsock_fail(GetParam() == Library::kWs2 ? "getaddrinfo" : "gethostbyname",
                       WSAHOST_NOT_FOUND);
  QarHolder<IQarNetworkAddressList> list;
  EXPECT_EQ(qar_resolve_host("localhost", list.out()), kErrFailed);
  // A failed resolve leaves the out holder empty.
  EXPECT_EQ(list.get(), nullptr);
  QarHolder<IQarByteString> name;
  // A text that is not a numeric address is refused with kErrFailed.
  EXPECT_EQ(qar_resolve_address("not-an-address", name.out()), kErrFailed) << "only numeric texts";
}

TEST_P(NameService, LocalAddressAndServicePort) {
  QarHolder<IQarNetworkAddress> local;
  // IPX is refused with kErrNotSupported, and the zero startup count shows this happens before the
  // socket library is started.
  EXPECT_EQ(qar_get_local_address(kAddressIPX, local.out()), kErrNotSupported);
  EXPECT_EQ(qarplat_winsock_startup_count(), 0);

  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host), 0);
  // Only checked when the host name resolves from /etc/hosts, so no name server is asked.
  if (in_hosts_file(host)) {
    ASSERT_EQ(qar_get_local_address(kAddressIPv4, local.out()), kOk);
    EXPECT_EQ(local.get()->get_type(), kAddressIPv4);
    EXPECT_EQ(local.get()->get_port(), 0);
    // ahostsv4 puts the address first, so word 0 is the expected IPv4 text; the port stays 0.
    EXPECT_EQ(std::string(local.get()->get_text()), getent("ahostsv4", host, 0));
  }

  // Only runs where the local services database maps snmp/udp to 161.
  if (getent("services", "snmp/udp", 1) == "161/udp") {
    unsigned short port = 0;
    ASSERT_EQ(qar_get_service_port("snmp", kAddressIPv4, &port), kOk);
    EXPECT_EQ(port, 161);
  }
  // port is preset to 7 to show that a failed look-up leaves it untouched.
  unsigned short port = 7;
  EXPECT_EQ(qar_get_service_port("no-such-service-here", kAddressIPv4, &port), kErrFailed);
  EXPECT_EQ(port, 7);
}

TEST_P(NameService, SourceAddressOfIpv4AndIpxDestinations) {
  // A loopback destination has the loopback as its source, and the source keeps the destination's
  // port.
  QarHolder<IQarNetworkAddress> destination(address_of("127.0.0.1", kAddressIPv4, 161));
  QarHolder<IQarNetworkAddress> source;
  ASSERT_EQ(qar_get_source_address(destination.get(), source.out()), kOk);
  EXPECT_STREQ(source.get()->get_text(), "127.0.0.1");
  EXPECT_EQ(source.get()->get_port(), 161);

  QarHolder<IQarNetworkAddress> ipx(address_of("0000000a:00c0ffee0001", kAddressIPX, 0));
  EXPECT_EQ(qar_get_source_address(ipx.get(), source.out()), kErrNotSupported);
  // Created and then typed kAddressNone, this address has no family, which gives kErrBadArgument
  // rather than kErrNotSupported.
  QarHolder<IQarNetworkAddress> none(address_of("127.0.0.1", kAddressNone, 0));
  ASSERT_EQ(none.get()->set_type(kAddressNone), kOk);
  EXPECT_EQ(qar_get_source_address(none.get(), source.out()), kErrBadArgument);
}

// The name generator makes the instance names end in /Ws2 and /Ws1.
INSTANTIATE_TEST_SUITE_P(BothForms, NameService, ::testing::Values(Library::kWs2, Library::kWs1),
                         [](const auto& info) {
                           return info.param == Library::kWs2 ? "Ws2" : "Ws1";
                         });

using NameServiceWs2 = NetTest;

TEST_F(NameServiceWs2, HostWhoseResultsAllFailGivesAnEmptyList) {
  // getnameinfo is made to fail; resolve still returns kOk, but with an empty list and not an
  // error.
  qarplat_winsock_fail("getnameinfo", WSANO_RECOVERY, -1);
  QarHolder<IQarNetworkAddressList> list;
  ASSERT_EQ(qar_resolve_host("localhost", list.out()), kOk);
  EXPECT_EQ(list.get()->get_count(), 0u);
}

TEST_F(NameServiceWs2, Ipv6SourceAddress) {
  // Skipped where ::1 is not usable.
  if (!ipv6_loopback_usable()) GTEST_SKIP() << "no ::1 on this machine";
  QarHolder<IQarNetworkAddress> loopback(address_of("::1", kAddressIPv6, 162));
  QarHolder<IQarNetworkAddress> source;
  ASSERT_EQ(qar_get_source_address(loopback.get(), source.out()), kOk) << "on this machine";
  EXPECT_STREQ(source.get()->get_text(), "::1");
  EXPECT_EQ(source.get()->get_type(), kAddressIPv6);
  EXPECT_EQ(source.get()->get_port(), 162);
  // iphlpapi.dll is loaded for the look-up and freed afterwards, so its load count is back to
  // zero.
  EXPECT_EQ(qarplat_module_load_count("iphlpapi.dll"), 0) << "loaded and freed per look-up";

  QarFakeNetwork network;
  // In this fake network the fd00::/64 route leaves through interface 2, which holds fd00::5 and
  // the link-local fe80::5, so fd00::9 must get fd00::5 as its source.
  network.interfaces = {{1, "lo", 24, {}, 65536, true},
                        {2, "eth0", 6, {2, 0, 0, 0, 0, 2}, 1500, true}};
  network.addresses = {{1, "::1/128"}, {2, "fd00::5/64"}, {2, "fe80::5/64"}};
  network.routes = {{"fd00::/64", "", 2}, {"::1/128", "", 1}};
  qarplat_net_set_fake(network);
  QarHolder<IQarNetworkAddress> neighbour(address_of("fd00::9", kAddressIPv6, 161));
  ASSERT_EQ(qar_get_source_address(neighbour.get(), source.out()), kOk);
  EXPECT_STREQ(source.get()->get_text(), "fd00::5");
  EXPECT_EQ(source.get()->get_port(), 161);

  // 2001:db8::1 matches no route in the fake table.
  QarHolder<IQarNetworkAddress> unreachable(address_of("2001:db8::1", kAddressIPv6, 0));
  EXPECT_EQ(qar_get_source_address(unreachable.get(), source.out()), kErrNotSupported)
      << "no route";
  // With GetBestInterfaceEx removed, and then the whole module, the IPv6 look-up fails with
  // kErrNotSupported, and no load of the module is left behind.
  qarplat_export_remove("iphlpapi.dll", "GetBestInterfaceEx");
  EXPECT_EQ(qar_get_source_address(neighbour.get(), source.out()), kErrNotSupported);
  qarplat_module_remove("iphlpapi.dll");
  EXPECT_EQ(qar_get_source_address(neighbour.get(), source.out()), kErrNotSupported);
  EXPECT_EQ(qarplat_module_load_count("iphlpapi.dll"), 0);
  qarplat_net_reset();
}

// The addresses of this machine's interfaces that are up, by interface index, as `ip -o addr`
// lists them.
std::map<std::string, std::vector<std::string>> own_addresses_by_interface() {
  std::map<std::string, std::vector<std::string>> found;
  std::istringstream lines(run_command("ip -o addr show up 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string index, name, family, address;
    // Lines with too few words, or of a family other than inet and inet6, are skipped.
    if (!(words >> index >> name >> family >> address) || (family != "inet" && family != "inet6"))
      continue;
    found[index].push_back(address.substr(0, address.find('/')));
  }
  return found;
}

TEST_F(NameServiceWs2, SourceAddressOfAnOwnAddressIsOnTheInterfaceThatOwnsIt) {
  const auto interfaces = own_addresses_by_interface();
  int checked = 0;
  for (const auto& [index, addresses] : interfaces) {
    for (const std::string& text : addresses) {
      const bool v6 = text.find(':') != std::string::npos;
      // IPv6 addresses are skipped where ::1 is not usable.
      if (v6 && !ipv6_loopback_usable()) continue;
      QarHolder<IQarNetworkAddress> destination(
          address_of(text.c_str(), v6 ? kAddressIPv6 : kAddressIPv4, 161));
      QarHolder<IQarNetworkAddress> source;
      ASSERT_EQ(qar_get_source_address(destination.get(), source.out()), kOk) << text;
      std::string found = source.get()->get_text();
      // Drops a "%zone" suffix, as link-local IPv6 texts can carry one, before comparing with ip's
      // plain text.
      found = found.substr(0, found.find('%'));
      // The source only has to be one of the same interface's addresses, not the destination
      // itself.
      EXPECT_NE(std::find(addresses.begin(), addresses.end(), found), addresses.end())
          << text << " is reached from " << found << ", not from its own interface " << index;
      EXPECT_EQ(source.get()->get_type(), v6 ? kAddressIPv6 : kAddressIPv4);
      EXPECT_EQ(source.get()->get_port(), 161);
      ++checked;
    }
  }
  // The loopback address at least is always up: none means `ip` did not run.
  EXPECT_GT(checked, 0) << "ip lists no address";
}

// Table-driven over fake networks and broken modules, then one check against the real machine.
TEST_F(NetTest, FamilyAvailability) {
  struct Case {
    const char* what;
    std::vector<QarFakeInterface> interfaces;
    std::vector<QarFakeAddress> addresses;
    void (*break_modules)();
    AddressType type;
    bool available;
  };
  const QarFakeInterface lo{1, "lo", 24, {}, 65536, true};
  const QarFakeInterface eth0{2, "eth0", 6, {2, 0, 0, 0, 0, 2}, 1500, true};
  const QarFakeInterface tun0{3, "tun0", 131, {}, 1400, true};
  // Leaves the modules as they are.
  auto intact = [] {};
  // clang-format off
  const Case cases[] = {
      {"an IPv4 adapter", {lo, eth0}, {{1, "127.0.0.1/8"}, {2, "192.0.2.5/24"}}, intact, kAddressIPv4, true},
      {"only the loopback", {lo}, {{1, "127.0.0.1/8"}}, intact, kAddressIPv4, false},
      {"an adapter without an address", {lo, eth0}, {{1, "127.0.0.1/8"}}, intact, kAddressIPv4, false},
      {"no adapter query: a socket answers", {lo}, {}, [] { qarplat_module_remove("iphlpapi.dll"); }, kAddressIPv4,
       true},
      {"no GetAdaptersInfo: a socket answers", {lo}, {},
       [] { qarplat_export_remove("iphlpapi.dll", "GetAdaptersInfo"); }, kAddressIPv4, true},
      {"an IPv6 adapter", {lo, eth0}, {{1, "::1/128"}, {2, "fd00::5/64"}}, intact, kAddressIPv6, true},
      {"only the IPv6 loopback", {lo, eth0}, {{1, "::1/128"}}, intact, kAddressIPv6, false},
      {"only a tunnel", {lo, tun0}, {{1, "::1/128"}, {3, "fd00::7/64"}}, intact, kAddressIPv6, false},
      {"the unspecified address", {eth0}, {{2, "::/64"}}, intact, kAddressIPv6, false},
      {"no IP Helper for IPv6", {lo, eth0}, {{2, "fd00::5/64"}}, [] { qarplat_module_remove("iphlpapi.dll"); },
       kAddressIPv6, false},
      {"IPX: no socket", {lo}, {}, intact, kAddressIPX, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each case restores the modules, breaks them in its own way, then installs its own fake
    // network, so no case inherits another's state.
    qarplat_modules_reset();
    c.break_modules();
    QarFakeNetwork network;
    network.interfaces = c.interfaces;
    network.addresses = c.addresses;
    qarplat_net_set_fake(network);
    // Preset to the opposite of the expected answer, so a call that never writes it fails the
    // check.
    bool available = !c.available;
    EXPECT_EQ(qar_is_family_available(c.type, &available), kOk) << c.what;
    EXPECT_EQ(available, c.available) << c.what;
    // Whatever branch was taken, iphlpapi.dll must not stay loaded.
    EXPECT_EQ(qarplat_module_load_count("iphlpapi.dll"), 0) << c.what;
  }
  // With fakes and modules reset, the answer must match whether `ip` lists an IPv4 address on an
  // interface other than lo.
  qarplat_net_reset();
  qarplat_modules_reset();
  bool available = false;
  EXPECT_EQ(qar_is_family_available(kAddressIPv4, &available), kOk);
  bool has_ipv4_adapter = !run_command("ip -o -4 addr show 2>/dev/null | grep -v ' lo '").empty();
  EXPECT_EQ(available, has_ipv4_adapter) << "on this machine";
  // A null output pointer is refused with kErrBadArgument.
  EXPECT_EQ(qar_is_family_available(kAddressIPv4, nullptr), kErrBadArgument);
}

TEST_F(NetTest, WithoutASocketLibraryLookUpsReportIt) {
  // With no socket library, each IP look-up reports kErrLibraryMissing. IPX is still refused first
  // with kErrNotSupported.
  no_socket_library();
  QarHolder<IQarNetworkAddressList> list;
  EXPECT_EQ(qar_resolve_host("localhost", list.out()), kErrLibraryMissing);
  QarHolder<IQarByteString> name;
  EXPECT_EQ(qar_resolve_address("127.0.0.1", name.out()), kErrLibraryMissing);
  QarHolder<IQarNetworkAddress> local;
  EXPECT_EQ(qar_get_local_address(kAddressIPv4, local.out()), kErrLibraryMissing);
  EXPECT_EQ(qar_get_local_address(kAddressIPX, local.out()), kErrNotSupported);
  unsigned short port = 0;
  EXPECT_EQ(qar_get_service_port("snmp", kAddressIPv4, &port), kErrLibraryMissing);
}

// The IPv4-only reverse look-up of the limited broadcast address (recorded, not asked of a
// name server).
std::string g_reverse_bytes;

// Records the bytes it was asked about and answers "broadcast" only for AF_INET. The entry is
// static, so the returned pointer stays valid after return.
hostent* fake_gethostbyaddr(const char* addr, int len, int type) {
  static char name[] = "broadcast";
  static char* no_aliases[] = {nullptr};
  // The address list reuses the empty null-terminated alias array, so the entry lists no
  // addresses.
  static hostent entry{name, no_aliases, AF_INET, 4, no_aliases};
  g_reverse_bytes.assign(addr, static_cast<size_t>(len));
  return type == AF_INET ? &entry : nullptr;
}

TEST_F(NetTest, Ws1ReverseLookupOfTheLimitedBroadcast) {
  only_wsock32();
  // Routes the kWs1 reverse look-up to the fake above.
  qarplat_export_replace("wsock32.dll", "gethostbyaddr", qarplat_proc(&fake_gethostbyaddr));
  QarHolder<IQarByteString> name;
  ASSERT_EQ(qar_resolve_address("255.255.255.255", name.out()), kOk);
  EXPECT_STREQ(name.get()->get_data(), "broadcast");
  // The address must reach gethostbyaddr as four 0xff bytes.
  EXPECT_EQ(g_reverse_bytes, std::string(4, '\xff'));
  g_reverse_bytes.clear();
  // A host name is refused before gethostbyaddr is reached, so nothing is recorded.
  EXPECT_EQ(qar_resolve_address("localhost", name.out()), kErrFailed);
  EXPECT_TRUE(g_reverse_bytes.empty()) << "a host name is no address to look up";
}

}  // namespace
