/*
 * Tests the SNMP extension agent in inetmib1.dll by walking its MIB-II interface, address and
 * route tables with GETNEXT and comparing each rendered row with the row built from the matching
 * IP Helper table. Agent loads the library and resolves the entry points. VarBinds holds a
 * GlobalAlloc'd request that the agent rewrites in place, so walk can send the same list back for
 * the next row. Fixture tests run on the fake network from net_fixture.h, one test resets it and
 * compares the real machine's tables, and the last test checks the GlobalAlloc behaviour that
 * VarBinds depends on.
 */
#include "platform/snmp_ext.h"

#include "platform/iphlpapi.h"

#include "net_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Oid = std::vector<UINT>;

// Casting first to a plain function pointer keeps this a conversion between function pointer
// types; a name the module does not export yields a null pointer.
template <typename F>
F entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Members initialise in declaration order, so the module is loaded before any entry point is
// looked up.
struct Agent {
  HMODULE module = LoadLibraryA("inetmib1.dll");
  PFNSNMPEXTENSIONINIT init = entry<PFNSNMPEXTENSIONINIT>(module, "SnmpExtensionInit");
  PFNSNMPEXTENSIONINITEX init_ex = entry<PFNSNMPEXTENSIONINITEX>(module, "SnmpExtensionInitEx");
  PFNSNMPEXTENSIONQUERY query = entry<PFNSNMPEXTENSIONQUERY>(module, "SnmpExtensionQuery");
  PFNSNMPEXTENSIONTRAP trap = entry<PFNSNMPEXTENSIONTRAP>(module, "SnmpExtensionTrap");
  ~Agent() { FreeLibrary(module); }
};

// A var-bind list as a caller builds it: GlobalAlloc'd names, NULL values; freed the same way.
class VarBinds {
 public:
  // GPTR memory is fixed and zeroed, so each var bind starts with zeroed fields before its name
  // and its ASN_NULL type are set.
  explicit VarBinds(const std::vector<Oid>& names) {
    list_.len = static_cast<UINT>(names.size());
    list_.list = static_cast<SnmpVarBind*>(GlobalAlloc(GPTR, names.size() * sizeof(SnmpVarBind)));
    for (size_t i = 0; i < names.size(); ++i) {
      SnmpVarBind& vb = list_.list[i];
      vb.name.idLength = static_cast<UINT>(names[i].size());
      vb.name.ids = static_cast<UINT*>(GlobalAlloc(GPTR, names[i].size() * sizeof(UINT)));
      std::copy(names[i].begin(), names[i].end(), vb.name.ids);
      vb.value.asnType = ASN_NULL;
    }
  }
  // Frees the names and values the list holds after the queries; strings and addresses are freed
  // only when their dynamic flag is set, object identifiers always.
  ~VarBinds() {
    for (UINT i = 0; i < list_.len; ++i) {
      SnmpVarBind& vb = list_.list[i];
      GlobalFree(vb.name.ids);
      if (vb.value.asnType == ASN_OCTETSTRING || vb.value.asnType == ASN_IPADDRESS) {
        if (vb.value.asnValue.string.dynamic) GlobalFree(vb.value.asnValue.string.stream);
      } else if (vb.value.asnType == ASN_OBJECTIDENTIFIER) {
        GlobalFree(vb.value.asnValue.object.ids);
      }
    }
    GlobalFree(list_.list);
  }
  VarBinds(const VarBinds&) = delete;
  VarBinds& operator=(const VarBinds&) = delete;

  // The agent rewrites this list in place, so after a GETNEXT it already holds the request for the
  // next row.
  SnmpVarBindList* list() { return &list_; }
  SnmpVarBind& operator[](size_t i) { return list_.list[i]; }
  // Copies the name as it stands now, so after a query it shows the name the agent answered with.
  Oid name(size_t i) const {
    return Oid(list_.list[i].name.ids, list_.list[i].name.ids + list_.list[i].name.idLength);
  }

 private:
  SnmpVarBindList list_{};
};

// The base is taken by value, so the caller's OID is untouched; with(kIfEntry, {2}) gives
// 1.3.6.1.2.1.2.2.1.2.
Oid with(Oid base, std::initializer_list<UINT> more) {
  base.insert(base.end(), more);
  return base;
}

// Entry prefixes of the three tables; a column number and then the row index follow them.
const Oid kIfEntry = {1, 3, 6, 1, 2, 1, 2, 2, 1};
const Oid kIpAddrEntry = {1, 3, 6, 1, 2, 1, 4, 20, 1};
const Oid kIpRouteEntry = {1, 3, 6, 1, 2, 1, 4, 21, 1};

// The EXPECTs only report a wrong type or length; the four bytes are still read and rendered in
// stream order.
std::string ip_text(const AsnAny& value) {
  EXPECT_EQ(value.asnType, ASN_IPADDRESS);
  EXPECT_EQ(value.asnValue.address.length, 4u);
  const BYTE* b = value.asnValue.address.stream;
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
         std::to_string(b[3]);
}

std::string ip_text(DWORD network_order) {
  const auto* b = reinterpret_cast<const BYTE*>(&network_order);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
         std::to_string(b[3]);
}

AsnInteger32 number(const AsnAny& value) {
  EXPECT_EQ(value.asnType, ASN_INTEGER);
  return value.asnValue.number;
}

// A name shorter than the prefix fails before any element is compared.
bool starts_with(const Oid& name, const Oid& prefix) {
  return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

// Walks the given columns of one table with GETNEXT and renders each row with `row`.
template <typename Row>
std::vector<std::string> walk(Agent& agent, const Oid& entry, std::initializer_list<UINT> columns,
                              Row row) {
  // One var bind per column; each GETNEXT moves every var bind to the next instance of its own
  // column.
  std::vector<Oid> names;
  for (UINT column : columns) names.push_back(with(entry, {column}));
  Oid first_column = names[0];
  VarBinds var_binds(names);
  std::vector<std::string> rows;
  // The walk stops when the query fails, when an error status is returned at the end of the view,
  // or when the first column's name leaves its column; the guard caps it at 1000 rows. Only the
  // first column is checked, so all columns are taken to have the same rows.
  for (int guard = 0; guard < 1000; ++guard) {
    AsnInteger32 status = -1;
    AsnInteger32 index = -1;
    if (!agent.query(SNMP_PDU_GETNEXT, var_binds.list(), &status, &index) || status != 0) break;
    if (!starts_with(var_binds.name(0), first_column)) break;
    rows.push_back(row(var_binds));
  }
  return rows;
}

std::vector<std::string> route_rows_of_agent(Agent& agent) {
  // Columns 1, 2, 7, 8 and 11 land in var binds 0 to 4, and the text is laid out as
  // destination/mask via next hop, then interface and type.
  return walk(agent, kIpRouteEntry, {1, 2, 7, 8, 11}, [](VarBinds& vb) {
    return ip_text(vb[0].value) + "/" + ip_text(vb[4].value) + " via " + ip_text(vb[2].value) +
           " if " + std::to_string(number(vb[1].value)) + " type " +
           std::to_string(number(vb[3].value));
  });
}

std::vector<std::string> route_rows_of_ip_helper() {
  ULONG size = 0;
  // The first call only learns the size; TRUE asks for a sorted table so the rows can be compared
  // in order with the agent's walk.
  if (GetIpForwardTable(nullptr, &size, TRUE) != ERROR_INSUFFICIENT_BUFFER) return {};
  std::vector<BYTE> buffer(size);
  auto* table = reinterpret_cast<MIB_IPFORWARDTABLE*>(buffer.data());
  EXPECT_EQ(GetIpForwardTable(table, &size, TRUE), 0u);
  std::vector<std::string> rows;
  DWORD last_destination = 0;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_IPFORWARDROW& r = table->table[i];
    // The MIB-II table is indexed by destination alone: it shows the first of equal ones.
    if (i > 0 && r.dwForwardDest == last_destination) continue;
    // Sorting puts equal destinations next to each other, so comparing with the previous row is
    // enough to drop the later ones.
    last_destination = r.dwForwardDest;
    rows.push_back(ip_text(r.dwForwardDest) + "/" + ip_text(r.dwForwardMask) + " via " +
                   ip_text(r.dwForwardNextHop) + " if " + std::to_string(r.dwForwardIfIndex) +
                   " type " + std::to_string(r.dwForwardType));
  }
  return rows;
}

std::vector<std::string> interface_rows_of_agent(Agent& agent) {
  // Columns 1, 2 and 3 give index, description and type; the description is not terminated, so its
  // length bounds the copy.
  return walk(agent, kIfEntry, {1, 2, 3}, [](VarBinds& vb) {
    const AsnOctetString& descr = vb[1].value.asnValue.string;
    EXPECT_EQ(vb[1].value.asnType, ASN_OCTETSTRING);
    return std::to_string(number(vb[0].value)) + " " +
           std::string(reinterpret_cast<const char*>(descr.stream), descr.length) + " " +
           std::to_string(number(vb[2].value));
  });
}

std::vector<std::string> interface_rows_of_ip_helper() {
  ULONG size = 0;
  // Unlike the route table, a failed size query is only reported here and the code goes on with
  // the size it got.
  EXPECT_EQ(GetIfTable(nullptr, &size, TRUE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(size);
  auto* table = reinterpret_cast<MIB_IFTABLE*>(buffer.data());
  EXPECT_EQ(GetIfTable(table, &size, TRUE), 0u);
  std::vector<std::string> rows;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_IFROW& r = table->table[i];
    rows.push_back(std::to_string(r.dwIndex) + " " +
                   std::string(reinterpret_cast<const char*>(r.bDescr), r.dwDescrLen) + " " +
                   std::to_string(r.dwType));
  }
  return rows;
}

std::vector<std::string> address_rows_of_agent(Agent& agent) {
  // Column 4 is an INTEGER, so the broadcast value is printed as a number, like dwBCastAddr.
  return walk(agent, kIpAddrEntry, {1, 2, 3, 4}, [](VarBinds& vb) {
    return ip_text(vb[0].value) + "/" + ip_text(vb[2].value) + " if " +
           std::to_string(number(vb[1].value)) + " bcast " + std::to_string(number(vb[3].value));
  });
}

std::vector<std::string> address_rows_of_ip_helper() {
  ULONG size = 0;
  EXPECT_EQ(GetIpAddrTable(nullptr, &size, TRUE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(size);
  auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data());
  EXPECT_EQ(GetIpAddrTable(table, &size, TRUE), 0u);
  std::vector<std::string> rows;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_IPADDRROW& r = table->table[i];
    rows.push_back(ip_text(r.dwAddr) + "/" + ip_text(r.dwMask) + " if " +
                   std::to_string(r.dwIndex) + " bcast " + std::to_string(r.dwBCastAddr));
  }
  return rows;
}

// Each test gets its own Agent, loaded after the fake-network base fixture is set up.
class Mib2Agent : public FakeNetworkTest {
 protected:
  Agent agent;
};

// A null trap event means the agent signals no traps; init_ex returning false means it has no
// further regions.
TEST_F(Mib2Agent, InitialisesWithTheMib2RegionAndNoTraps) {
  HANDLE trap_event = INVALID_HANDLE_VALUE;
  AsnObjectIdentifier region{};
  ASSERT_TRUE(agent.init(GetTickCount(), &trap_event, &region));
  EXPECT_EQ(trap_event, nullptr);
  EXPECT_EQ(Oid(region.ids, region.ids + region.idLength), (Oid{1, 3, 6, 1, 2, 1}));
  AsnObjectIdentifier next{};
  EXPECT_FALSE(agent.init_ex(&next));
  EXPECT_FALSE(agent.trap(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(Mib2Agent, TablesEqualTheIpHelperTables) {
  EXPECT_EQ(interface_rows_of_agent(agent), interface_rows_of_ip_helper());
  EXPECT_EQ(address_rows_of_agent(agent), address_rows_of_ip_helper());
  EXPECT_EQ(route_rows_of_agent(agent), route_rows_of_ip_helper());
  // The sample network yields four route rows after equal destinations are merged.
  EXPECT_EQ(route_rows_of_agent(agent).size(), 4u);
}

TEST_F(Mib2Agent, RoutesWithOneDestinationShowTheFirst) {
  QarFakeNetwork network = sample_network();
  network.routes.push_back({"10.1.0.0/24", "", 2, 0});
  qarplat_net_set_fake(network);
  std::vector<std::string> rows = route_rows_of_agent(agent);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], "10.1.0.0/255.255.0.0 via 0.0.0.0 if 3 type 3");
  EXPECT_EQ(rows, route_rows_of_ip_helper());
}

// Each query carries ifNumber first and the asked name second; an error must name the second var
// bind, except for SET.
TEST_F(Mib2Agent, GetNextAnswersPerVarBindAndGetOnlyExactNames) {
  struct Case {
    BYTE pdu;
    Oid asked;
    Oid answered;  // empty: noSuchName
  };
  const Oid if_number = {1, 3, 6, 1, 2, 1, 2, 1};
  // clang-format off
  const Case cases[] = {
      {SNMP_PDU_GETNEXT, if_number, with(if_number, {0})},
      {SNMP_PDU_GETNEXT, {1, 3, 6, 1, 2, 1}, with(if_number, {0})},
      {SNMP_PDU_GETNEXT, {}, with(if_number, {0})},
      {SNMP_PDU_GETNEXT, with(kIfEntry, {2, 4}), with(kIfEntry, {3, 1})},  // past the column: the next one
      {SNMP_PDU_GETNEXT, with(kIfEntry, {8, 9}), with(kIpAddrEntry, {1, 10, 1, 2, 3})},
      {SNMP_PDU_GETNEXT, with(kIpRouteEntry, {13, 192, 0, 2, 0}), {}},  // the end of the agent's view
      {SNMP_PDU_GET, with(kIfEntry, {2, 2}), with(kIfEntry, {2, 2})},
      {SNMP_PDU_GET, with(kIfEntry, {2, 9}), {}},
      {SNMP_PDU_SET, with(kIfEntry, {2, 2}), {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // GET needs the exact instance ifNumber.0, while GETNEXT from ifNumber moves onto it.
    Oid first = c.pdu == SNMP_PDU_GET ? with(if_number, {0}) : if_number;
    VarBinds var_binds({first, c.asked});
    AsnInteger32 status = -1;
    AsnInteger32 index = -1;
    ASSERT_TRUE(agent.query(c.pdu, var_binds.list(), &status, &index));
    if (c.answered.empty()) {
      EXPECT_EQ(status, SNMP_ERRORSTATUS_NOSUCHNAME);
      // The index counts var binds from 1; SET is refused at the very first one, so it reports 1.
      EXPECT_EQ(index, c.pdu == SNMP_PDU_SET ? 1 : 2);
      EXPECT_EQ(var_binds.name(0), first) << "an error leaves every var bind as it came";
      EXPECT_EQ(var_binds[0].value.asnType, ASN_NULL);
    } else {
      EXPECT_EQ(status, SNMP_ERRORSTATUS_NOERROR);
      EXPECT_EQ(var_binds.name(1), c.answered);
      // The fake network has four interfaces, so an answered query also fills ifNumber.0 with 4.
      EXPECT_EQ(number(var_binds[0].value), 4) << "ifNumber";
    }
  }
}

// query refuses a null list or a null status, and init refuses a null region, each by returning
// false.
TEST_F(Mib2Agent, RefusesMissingArguments) {
  VarBinds var_binds({{1, 3}});
  AsnInteger32 status = 0;
  AsnInteger32 index = 0;
  EXPECT_FALSE(agent.query(SNMP_PDU_GETNEXT, nullptr, &status, &index));
  EXPECT_FALSE(agent.query(SNMP_PDU_GETNEXT, var_binds.list(), nullptr, &index));
  HANDLE event = nullptr;
  EXPECT_FALSE(agent.init(0, &event, nullptr));
}

TEST(Mib2AgentOnThisMachine, TablesEqualTheIpHelperTables) {
  // After the reset the agent and IP Helper read the machine's own tables, so no row count is
  // fixed here.
  qarplat_net_reset();
  Agent agent;
  EXPECT_EQ(interface_rows_of_agent(agent), interface_rows_of_ip_helper());
  EXPECT_EQ(address_rows_of_agent(agent), address_rows_of_ip_helper());
  EXPECT_EQ(route_rows_of_agent(agent), route_rows_of_ip_helper());
}

// GMEM_ZEROINIT must zero the block, a zero-size fixed block must not be null, and moveable blocks
// are refused with ERROR_INVALID_PARAMETER.
TEST(GlobalMemory, FixedBlocksOnly) {
  auto* zeroed = static_cast<BYTE*>(GlobalAlloc(GMEM_ZEROINIT, 16));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(std::count(zeroed, zeroed + 16, 0), 16);
  EXPECT_EQ(GlobalFree(zeroed), nullptr);
  void* empty = GlobalAlloc(GMEM_FIXED, 0);
  EXPECT_NE(empty, nullptr);
  GlobalFree(empty);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
