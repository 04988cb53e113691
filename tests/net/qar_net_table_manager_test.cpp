/*
 * Tests QarNetTableManager, which picks a table source, IP Helper or the MIB-II agent, and answers
 * which local IPv4 address would reach a destination. Most tests install a network with
 * qarplat_net_set_fake, pick a source, then compare lookups or table rows; others swap a library
 * entry point through qarplat_export_replace so the agent or IP Helper misbehaves. Module load
 * counts show that a failed or finished selection holds no library. Fixtures that install a
 * network reset it in TearDown, since NetTest alone does not. The last tests compare lookups with
 * the running kernel's routing.
 */
#include "net/qar_net_table_manager.h"

#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "net/qar_ip_helper_table_source.h"
#include "net/qar_mib2_table_source.h"
#include "net_test_support.h"
#include "platform/net/net_control.h"
#include "platform/snmp_ext.h"
#include "runtime/container/qar_holder.h"
#include "support/run_command.h"

#include <set>
#include <string>
#include <vector>

namespace {

// Interfaces 1 to 5 with one address each; interface 6 has no address row.
QarFakeNetwork network_with_routes(std::vector<QarFakeRoute> routes) {
  // Routes refer to these interface indexes; the address rows give interfaces 1 to 5 one IPv4
  // address each, plus an IPv6 row on interface 2 that the IPv4 address table leaves out.
  QarFakeNetwork network;
  network.interfaces = {{1, "lo", 24, {}, 65536, true},
                        {2, "eth0", 6, {2, 0, 0, 0, 0, 2}, 1500, true},
                        {3, "eth1", 6, {2, 0, 0, 0, 0, 3}, 1500, true},
                        {4, "eth2", 6, {2, 0, 0, 0, 0, 4}, 1500, true},
                        {5, "eth3", 6, {2, 0, 0, 0, 0, 5}, 1500, true},
                        {6, "tun0", 131, {}, 1400, true}};
  network.addresses = {{1, "127.0.0.1/8"},     {2, "192.0.2.5/24"},   {3, "10.9.0.3/16"},
                       {4, "198.51.100.4/24"}, {5, "203.0.113.5/24"}, {2, "fd00::5/64"}};
  network.routes = std::move(routes);
  return network;
}

// err starts at -99, so an error that is never written also fails the check.
IQarNetworkAddress* address_of(const char* text, unsigned short port) {
  int err = -99;
  IQarNetworkAddress* address = qar_create_network_address(text, port, &err);
  EXPECT_EQ(err, kOk) << text;
  return address;
}

const char* name_of(TableSourceKind kind) { return kind == kTableSourceMib2 ? "Mib2" : "IpHelper"; }

class TableSources : public NetTest, public ::testing::WithParamInterface<TableSourceKind> {
 protected:
  void TearDown() override {
    qarplat_net_reset();
    NetTest::TearDown();
  }
  // A lookup through a fresh manager on the given source.
  int lookup(const char* destination, std::string* found, unsigned short port = 0) {
    // A fresh manager per lookup, so no chosen source or table is kept between cases.
    QarNetTableManager manager;
    EXPECT_EQ(manager.select_source(GetParam()), kOk);
    QarHolder<IQarNetworkAddress> target(address_of(destination, port));
    // A non-null sentinel, so the check below proves a failed lookup writes null.
    IQarNetworkAddress* result = reinterpret_cast<IQarNetworkAddress*>(0x1);
    int status = manager.get_source_address(target.get(), &result);
    if (status != kOk) {
      EXPECT_EQ(result, nullptr) << "a failed lookup leaves the result null";
      return status;
    }
    // The holder releases the address when lookup returns, so its text is copied into found first.
    QarHolder<IQarNetworkAddress> holder(result);
    *found = result->get_text();
    // The answer is an IPv4 address carrying the destination's port.
    EXPECT_EQ(result->get_type(), kAddressIPv4);
    EXPECT_EQ(result->get_port(), port);
    return status;
  }
};

TEST_P(TableSources, RouteSelection) {
  struct Case {
    const char* what;
    std::vector<QarFakeRoute> routes;
    const char* destination;
    int status;
    const char* source;
  };
  // clang-format off
  const Case cases[] = {
      {"longest prefix", {{"10.0.0.0/8", "", 3}, {"10.1.0.0/16", "", 4}}, "10.1.2.3", kOk, "198.51.100.4"},
      {"first of equal masks", {{"10.1.0.0/16", "", 3}, {"10.1.0.1/16", "", 4}}, "10.1.2.3", kOk, "10.9.0.3"},
      {"host route before a longer prefix",
       {{"10.1.2.0/24", "", 3}, {"10.1.2.3/8", "", 5}, {"10.1.2.0/28", "", 4}}, "10.1.2.3", kOk, "203.0.113.5"},
      {"default route only", {{"0.0.0.0/0", "192.0.2.1", 2}}, "198.18.0.1", kOk, "192.0.2.5"},
      {"prefix before the default", {{"0.0.0.0/0", "192.0.2.1", 2}, {"10.0.0.0/8", "", 3}}, "10.7.7.7", kOk,
       "10.9.0.3"},
      {"loopback", {{"127.0.0.0/8", "", 1}, {"0.0.0.0/0", "192.0.2.1", 2}}, "127.0.0.1", kOk, "127.0.0.1"},
      {"no route", {{"10.0.0.0/8", "", 3}}, "192.168.1.1", kErrFailed, ""},
      {"no routes at all", {}, "192.168.1.1", kErrFailed, ""},
      {"interface without an address row", {{"10.0.0.0/8", "", 6}}, "10.1.1.1", kErrBadArgument, ""},
      {"default route on an interface without an address row", {{"0.0.0.0/0", "", 6}}, "8.8.8.8", kErrBadArgument,
       ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    qarplat_net_set_fake(network_with_routes(c.routes));
    std::string found;
    EXPECT_EQ(lookup(c.destination, &found, 161), c.status) << c.what;
    EXPECT_EQ(found, c.source) << c.what;
  }
}

// IPv6 and IPX destinations give kErrNotSupported; null arguments and an IPv4-typed address whose
// text is not four fields give kErrBadArgument.
TEST_P(TableSources, RefusesWhatIsNoIpv4Address) {
  qarplat_net_set_fake(network_with_routes({{"0.0.0.0/0", "192.0.2.1", 2}}));
  std::string found;
  EXPECT_EQ(lookup("::1", &found), kErrNotSupported);
  EXPECT_EQ(lookup("0000000a:00c0ffee0001", &found), kErrNotSupported);

  QarNetTableManager manager;
  IQarNetworkAddress* result = nullptr;
  EXPECT_EQ(manager.get_source_address(nullptr, &result), kErrBadArgument);
  QarHolder<IQarNetworkAddress> target(address_of("10.1.2.3", 0));
  EXPECT_EQ(manager.get_source_address(target.get(), nullptr), kErrBadArgument);
  QarHolder<IQarNetworkAddress> junk(qar_create_network_address(nullptr));
  ASSERT_EQ(junk.get()->set("not an address", kAddressIPv4, 0), kOk);
  EXPECT_EQ(manager.get_source_address(junk.get(), &result), kErrBadArgument);
  // A text that passes as an address of another kind cannot be read as four fields.
  ASSERT_EQ(junk.get()->set("fe80::1", kAddressIPv4, 0), kOk);
  EXPECT_EQ(manager.get_source_address(junk.get(), &result), kErrBadArgument);
}

// Rows of every table of a source, as text.
std::vector<std::string> all_rows(IQarNetTableSource* source) {
  // Turns every route, interface and address row, then the interface count, into text so that two
  // sources compare line by line; each loop stops at the first null entry.
  std::vector<std::string> rows;
  int err = -99;
  QarHolder<QarRouteTable> routes(source->get_route_table(&err));
  EXPECT_EQ(err, kOk);
  // The MIB-II route table is indexed by destination alone: compare the first of equal ones.
  std::set<uint32_t> destinations;
  for (uint32_t i = 0; routes.get() != nullptr && routes.get()->get_at(i) != nullptr; ++i) {
    const QarRouteEntry& r = *routes.get()->get_at(i);
    // insert reports false for a destination already seen, so only its first route is kept.
    if (!destinations.insert(r.dest).second) continue;
    rows.push_back("route " + std::to_string(r.dest) + "/" + std::to_string(r.mask) + " " +
                   std::to_string(r.next_hop) + " " + std::to_string(r.type) + " " +
                   std::to_string(r.if_index));
  }
  QarHolder<QarInterfaceTable> interfaces(source->get_interface_table(&err));
  EXPECT_EQ(err, kOk);
  for (uint32_t i = 0; interfaces.get() != nullptr && interfaces.get()->get_at(i) != nullptr; ++i) {
    const QarInterfaceEntry& r = *interfaces.get()->get_at(i);
    rows.push_back("interface " + std::to_string(r.if_index) + " " + r.description + " " +
                   std::to_string(r.type));
  }
  QarHolder<QarAddressTable> addresses(source->get_address_table(&err));
  EXPECT_EQ(err, kOk);
  for (uint32_t i = 0; addresses.get() != nullptr && addresses.get()->get_at(i) != nullptr; ++i) {
    const QarAddressEntry& r = *addresses.get()->get_at(i);
    rows.push_back("address " + std::to_string(r.address) + "/" + std::to_string(r.mask) + " " +
                   std::to_string(r.broadcast) + " " + std::to_string(r.if_index));
  }
  rows.push_back("count " + std::to_string(source->get_interface_count(&err)));
  EXPECT_EQ(err, kOk);
  return rows;
}

// The manager itself is passed as the source, so its table calls go to the source chosen here.
std::vector<std::string> rows_of(TableSourceKind kind) {
  QarNetTableManager manager;
  EXPECT_EQ(manager.select_source(kind), kOk);
  return all_rows(&manager);
}

TEST_F(NetTest, BothSourcesGiveTheSameTables) {
  QarFakeNetwork network =
      network_with_routes({{"0.0.0.0/0", "192.0.2.1", 2}, {"10.1.0.0/16", "", 3}});
  qarplat_net_set_fake(network);
  std::vector<std::string> ip_helper = rows_of(kTableSourceIpHelper);
  // Two routes, six interfaces, five IPv4 address rows and the count line: 14 rows.
  EXPECT_EQ(ip_helper.size(), 2u + 6u + 5u + 1u);
  EXPECT_EQ(rows_of(kTableSourceMib2), ip_helper);

  qarplat_net_reset();
  // With no network installed both sources read the running machine, and must agree there too.
  EXPECT_EQ(rows_of(kTableSourceMib2), rows_of(kTableSourceIpHelper)) << "on this machine";
}

TEST_F(NetTest, AutomaticSelectionFallsBackAndBalancesModuleReferences) {
  qarplat_net_set_fake(network_with_routes({{"0.0.0.0/0", "192.0.2.1", 2}}));
  struct Case {
    const char* what;
    void (*break_modules)();
    // The counts are the loads still held while the manager lives, after break_modules has run on
    // freshly reset modules.
    int status;
    int iphlpapi_loads;
    int inetmib1_loads;
  };
  // IP Helper is tried first; a missing entry point or module falls back to inetmib1, while an
  // agent whose init returns FALSE, or no usable library at all, leaves no source and
  // kErrLibraryMissing.
  const Case cases[] = {
      {"IP Helper first", [] {}, kOk, 1, 0},
      {"IP Helper missing an entry point",
       [] { qarplat_export_remove("iphlpapi.dll", "GetIpAddrTable"); }, kOk, 0, 1},
      {"IP Helper missing", [] { qarplat_module_remove("iphlpapi.dll"); }, kOk, 0, 1},
      {"the agent refuses to start",
       [] {
         qarplat_module_remove("iphlpapi.dll");
         qarplat_export_replace(
             "inetmib1.dll", "SnmpExtensionInit",
             qarplat_proc(+[](DWORD, HANDLE*, AsnObjectIdentifier*) -> BOOL { return FALSE; }));
       },
       kErrLibraryMissing, 0, 0},
      {"neither",
       [] {
         qarplat_module_remove("iphlpapi.dll");
         qarplat_export_remove("inetmib1.dll", "SnmpExtensionTrap");
       },
       kErrLibraryMissing, 0, 0},
  };
  for (const Case& c : cases) {
    qarplat_modules_reset();
    c.break_modules();
    {
      QarNetTableManager manager;
      EXPECT_EQ(manager.select_source(kTableSourceAutomatic), c.status) << c.what;
      EXPECT_EQ(qarplat_module_load_count("iphlpapi.dll"), c.iphlpapi_loads) << c.what;
      EXPECT_EQ(qarplat_module_load_count("inetmib1.dll"), c.inetmib1_loads) << c.what;
      if (c.status == kOk) {
        // A second select_source after a successful choice returns kOk without loading inetmib1,
        // so the first choice stays.
        EXPECT_EQ(manager.select_source(kTableSourceMib2), kOk) << "a chosen source stays";
        EXPECT_EQ(qarplat_module_load_count("inetmib1.dll"), c.inetmib1_loads) << c.what;
      } else {
        QarHolder<IQarNetworkAddress> target(address_of("10.1.2.3", 0));
        IQarNetworkAddress* result = nullptr;
        // Without a source, lookups give kErrNoTableSource, and get_interface_count gives 0 and
        // reports the status through err.
        EXPECT_EQ(manager.get_source_address(target.get(), &result), kErrNoTableSource) << c.what;
        int err = 0;
        EXPECT_EQ(manager.get_interface_count(&err), 0u);
        EXPECT_EQ(err, kErrNoTableSource);
        EXPECT_EQ(
            qarplat_module_load_count("iphlpapi.dll") + qarplat_module_load_count("inetmib1.dll"),
            0)
            << "a failed selection at every lookup holds no module";
      }
    }
    // Once the manager is gone, no module it loaded is still held.
    EXPECT_EQ(qarplat_module_load_count("iphlpapi.dll") + qarplat_module_load_count("inetmib1.dll"),
              0)
        << c.what;
  }
  QarNetTableManager manager;
  EXPECT_EQ(manager.select_source(static_cast<TableSourceKind>(7)), kErrBadArgument);
}

// --- A misbehaving agent ---

PFNSNMPEXTENSIONQUERY g_real_query = nullptr;
// Counts calls to the replaced entry point; replace_query sets it back to 0.
int g_queries = 0;

// Fetches the agent's own SnmpExtensionQuery so that a replacement can forward to it.
PFNSNMPEXTENSIONQUERY real_query() {
  HMODULE module = LoadLibraryA("inetmib1.dll");
  auto query = reinterpret_cast<PFNSNMPEXTENSIONQUERY>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "SnmpExtensionQuery")));
  FreeLibrary(module);
  return query;
}

void replace_query(PFNSNMPEXTENSIONQUERY replacement) {
  // Must run before the export is replaced, or it would fetch the replacement itself.
  g_real_query = real_query();
  g_queries = 0;
  qarplat_export_replace("inetmib1.dll", "SnmpExtensionQuery", qarplat_proc(replacement));
}

struct AgentCase {
  const char* what;
  PFNSNMPEXTENSIONQUERY query;
};

class Mib2Walk : public NetTest, public ::testing::WithParamInterface<AgentCase> {
 protected:
  void TearDown() override {
    qarplat_net_reset();
    NetTest::TearDown();
  }
};

// Each misbehaviour must end every table read with null and kErrLibraryMissing, the interface
// count included.
TEST_P(Mib2Walk, EndsWithAnErrorAndFreesEverything) {
  qarplat_net_set_fake(
      network_with_routes({{"0.0.0.0/0", "192.0.2.1", 2}, {"10.1.0.0/16", "", 3}}));
  replace_query(GetParam().query);
  QarNetTableManager manager;
  ASSERT_EQ(manager.select_source(kTableSourceMib2), kOk);
  int err = kOk;
  EXPECT_EQ(manager.get_route_table(&err), nullptr);
  EXPECT_EQ(err, kErrLibraryMissing);
  // Fewer than ten queries shows the walk stops instead of asking again and again.
  EXPECT_LT(g_queries, 10) << "the walk does not go round in circles";
  EXPECT_EQ(manager.get_interface_table(&err), nullptr);
  EXPECT_EQ(manager.get_address_table(&err), nullptr);
  EXPECT_EQ(manager.get_interface_count(&err), 0u) << "never the agent's error status";
  EXPECT_EQ(err, kErrLibraryMissing);
}

const AgentCase kAgentCases[] = {
    {"refuses",
     [](BYTE, SnmpVarBindList*, AsnInteger32* status, AsnInteger32*) -> BOOL {
       ++g_queries;
       *status = SNMP_ERRORSTATUS_GENERR;
       return FALSE;
     }},
    {"reports a general error",
     [](BYTE type, SnmpVarBindList* list, AsnInteger32* status, AsnInteger32* index) -> BOOL {
       ++g_queries;
       BOOL ok = g_real_query(type, list, status, index);
       // From the second query on, and for any name of nine ids, the forwarded answer is turned
       // into a general error.
       if (g_queries > 1) *status = SNMP_ERRORSTATUS_GENERR;
       if (list->list[0].name.idLength == 9) *status = SNMP_ERRORSTATUS_GENERR;  // ifNumber.0
       return ok;
     }},
    {"never moves on",
     [](BYTE type, SnmpVarBindList* list, AsnInteger32* status, AsnInteger32* index) -> BOOL {
       ++g_queries;
       // After the first query, a name longer than ten ids gets success with the list unchanged,
       // so the walk would meet the same row again.
       if (g_queries > 1 && list->list[0].name.idLength > 10) {
         *status = 0;
         return TRUE;  // the same row again
       }
       BOOL ok = g_real_query(type, list, status, index);
       // The nine-id answer's type is also changed, so the count answer is of an unexpected type
       // as well.
       if (list->list[0].name.idLength == 9) list->list[0].value.asnType = ASN_OCTETSTRING;
       return ok;
     }},
    {"answers with other types",
     [](BYTE type, SnmpVarBindList* list, AsnInteger32* status, AsnInteger32* index) -> BOOL {
       ++g_queries;
       BOOL ok = g_real_query(type, list, status, index);
       for (UINT i = 0; i < list->len; ++i) {
         AsnAny& value = list->list[i].value;
         // A four-byte IpAddress becomes a three-byte one, an INTEGER a Gauge32.
         if (value.asnType == ASN_IPADDRESS) value.asnValue.address.length = 3;
         if (value.asnType == ASN_INTEGER) value.asnType = ASN_GAUGE32;
       }
       return ok;
     }},
};

// gtest names may hold only letters, digits and underscores, so every other character of the
// description becomes '_'.
INSTANTIATE_TEST_SUITE_P(Agent, Mib2Walk, ::testing::ValuesIn(kAgentCases), [](const auto& info) {
  std::string name = info.param.what;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

TEST_F(NetTest, Mib2WalkEndsAtTheEndOfTheAgentsView) {
  // The route table is the last the agent holds: its end is the agent's noSuchName.
  qarplat_net_set_fake(
      network_with_routes({{"0.0.0.0/0", "192.0.2.1", 2}, {"10.1.0.0/16", "", 3}}));
  replace_query(
      [](BYTE type, SnmpVarBindList* list, AsnInteger32* status, AsnInteger32* index) -> BOOL {
        ++g_queries;
        // Past the last route row every column leaves the table; answer as an agent without more
        // objects.
        BOOL ok = g_real_query(type, list, status, index);
        const AsnObjectIdentifier& name = list->list[0].name;
        if (name.idLength > 9 && name.ids[7] == 21 && name.ids[9] != 1) {
          *status = SNMP_ERRORSTATUS_NOSUCHNAME;
        }
        return ok;
      });
  QarNetTableManager manager;
  ASSERT_EQ(manager.select_source(kTableSourceMib2), kOk);
  int err = -99;
  QarHolder<QarRouteTable> routes(manager.get_route_table(&err));
  EXPECT_EQ(err, kOk);
  ASSERT_NE(routes.get(), nullptr);
  // Both installed routes are read, and the noSuchName ends the walk with kOk, not an error.
  EXPECT_EQ(routes.get()->get_count(), 2u);
}

// --- IP Helper tables that grow between the two calls ---

DWORD growing_forward_table(PMIB_IPFORWARDTABLE table, ULONG* size, BOOL order) {
  // Counts every call, size calls included.
  ++g_queries;
  if (table != nullptr && g_queries <= 3) {
    // Another route appears after every size call, so the buffer is one row short each time.
    QarFakeNetwork network = network_with_routes({{"0.0.0.0/0", "192.0.2.1", 2}});
    // At the third count this installs 10.0, 10.1 and 10.2 beside the default route; later calls
    // leave that network as it is.
    for (int i = 0; i < g_queries; ++i) {
      network.routes.push_back({"10." + std::to_string(i) + ".0.0/16", "", 3});
    }
    qarplat_net_set_fake(network);
  }
  return GetIpForwardTable(table, size, order);
}

TEST_F(NetTest, IpHelperReadsAGrowingTableAgain) {
  qarplat_net_set_fake(network_with_routes({{"0.0.0.0/0", "192.0.2.1", 2}}));
  g_queries = 0;
  qarplat_export_replace("iphlpapi.dll", "GetIpForwardTable", qarplat_proc(&growing_forward_table));
  QarNetTableManager manager;
  ASSERT_EQ(manager.select_source(kTableSourceIpHelper), kOk);
  int err = -99;
  QarHolder<QarRouteTable> routes(manager.get_route_table(&err));
  EXPECT_EQ(err, kOk);
  ASSERT_NE(routes.get(), nullptr);
  // The table last grew to the default route plus three, so a complete read has four rows.
  EXPECT_EQ(routes.get()->get_count(), 4u);
  // Reset here, since this fixture's TearDown does not reset the installed network.
  qarplat_net_reset();
}

// --- The running machine ---

// The "src" of `ip route get` (a query only: nothing is sent); empty when there is none.
std::string kernel_source(const std::string& destination) {
  // Only asks the kernel; stderr is dropped, so a failure leaves no " src " to find.
  std::string out = run_command("ip route get " + destination + " 2>/dev/null");
  auto at = out.find(" src ");
  if (at == std::string::npos) return "";
  return out.substr(at + 5, out.find_first_of(" \n", at + 5) - at - 5);
}

TEST_P(TableSources, SourceAddressEqualsTheKernelsOnThisMachine) {
  // Clears any installed network so the source reads the running machine.
  qarplat_net_reset();
  std::vector<std::string> destinations = {"127.0.0.1"};
  // A non-local destination is checked only when a default route exists, since without one the
  // kernel names no source for it.
  if (run_command("ip -4 route show default").find("default") != std::string::npos)
    destinations.push_back("198.51.100.7");
  for (const std::string& destination : destinations) {
    std::string expected = kernel_source(destination);
    ASSERT_FALSE(expected.empty()) << "ip route get " << destination;
    std::string found;
    EXPECT_EQ(lookup(destination.c_str(), &found, 162), kOk) << destination;
    EXPECT_EQ(found, expected) << destination;
  }
}

INSTANTIATE_TEST_SUITE_P(Both, TableSources,
                         ::testing::Values(kTableSourceMib2, kTableSourceIpHelper),
                         [](const auto& info) { return std::string(name_of(info.param)); });

TEST_F(NetTest, ProcessWideLookupOnThisMachine) {
  qarplat_net_reset();
  QarHolder<IQarNetworkAddress> target(address_of("127.0.0.1", 161));
  IQarNetworkAddress* result = nullptr;
  // The free function answers without a manager of the test's own, keeping the port 161 in its
  // result.
  ASSERT_EQ(get_source_address_v4(target.get(), &result), kOk);
  QarHolder<IQarNetworkAddress> holder(result);
  EXPECT_STREQ(result->get_text(), "127.0.0.1");
  EXPECT_EQ(result->get_port(), 161);
}

}  // namespace
