// "inetmib1.dll": a MIB-II extension agent answering GET and GETNEXT over ifNumber, ifTable,
// ipAddrTable and ipRouteTable, built afresh for every query from net_snapshot.
// Names and values it hands out come from GlobalAlloc; the ones it replaces go back with
// GlobalFree.
#include "platform/snmp_ext.h"

#include "platform/iphlpapi.h"
#include "platform/module_life.h"
#include "platform/module_table.h"
#include "platform/net/net_snapshot.h"

#include <algorithm>
#include <cstring>
#include <vector>

using qariph::Address;
using qariph::Interface;
using qariph::Route;
using qariph::Snapshot;

namespace {

using Oid = std::vector<UINT>;

// One entry of the flattened MIB view: its full OID plus a value. Which field holds the value
// depends on `type`. make_var_bind reads `bytes` for OCTET STRING and IpAddress, `object` for
// OBJECT IDENTIFIER, and `number` for every other type.
struct MibObject {
  Oid name;
  BYTE type = ASN_NULL;
  AsnInteger32 number = 0;  // INTEGER, Gauge32
  std::vector<BYTE> bytes;  // OCTET STRING, IpAddress
  Oid object;               // OBJECT IDENTIFIER
};

QarModuleObject<const Oid> g_if_number{Oid{1, 3, 6, 1, 2, 1, 2, 1, 0}};
QarModuleObject<const Oid> g_if_entry{Oid{1, 3, 6, 1, 2, 1, 2, 2, 1}};
QarModuleObject<const Oid> g_ip_addr_entry{Oid{1, 3, 6, 1, 2, 1, 4, 20, 1}};
QarModuleObject<const Oid> g_ip_route_entry{Oid{1, 3, 6, 1, 2, 1, 4, 21, 1}};
// The references are bound during static initialisation to the OIDs held by the globals above.
// Within one file, globals are initialised in the order they are defined, so these lines must stay
// below those objects.
const Oid& kIfNumber = *g_if_number;
const Oid& kIfEntry = *g_if_entry;
const Oid& kIpAddrEntry = *g_ip_addr_entry;
const Oid& kIpRouteEntry = *g_ip_route_entry;
// Kept non-const because extension_init hands out a pointer to it as the region's `ids`. It is the
// MIB-II subtree prefix 1.3.6.1.2.1, and the agent answers for names under it.
UINT g_mib2_region[] = {1, 3, 6, 1, 2, 1};

// The four index sub-identifiers are the word's bytes in memory order. A word stored as bytes
// 192,0,2,5 gives the index .192.0.2.5.
Oid address_index(uint32_t word) {
  const auto* b = reinterpret_cast<const BYTE*>(&word);
  return {b[0], b[1], b[2], b[3]};
}

// Appends the column and then the row index to the entry prefix. For example, column_oid(kIfEntry,
// 2, {3}) gives 1.3.6.1.2.1.2.2.1.2.3.
Oid column_oid(const Oid& entry, UINT column, const Oid& index) {
  Oid name = entry;
  name.push_back(column);
  name.insert(name.end(), index.begin(), index.end());
  return name;
}

MibObject integer(Oid name, AsnInteger32 value, BYTE type = ASN_INTEGER) {
  MibObject object;
  object.name = std::move(name);
  object.type = type;
  object.number = value;
  return object;
}

MibObject octets(Oid name, const void* data, size_t size, BYTE type = ASN_OCTETSTRING) {
  MibObject object;
  object.name = std::move(name);
  object.type = type;
  object.bytes.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
  return object;
}

// The value carries the same four bytes in memory order that address_index uses for the row index,
// so a row's name and its value agree.
MibObject ip_address(Oid name, uint32_t word) {
  return octets(std::move(name), &word, 4, ASN_IPADDRESS);
}

// Reinterprets the bits rather than clamping, so any DWORD above 0x7FFFFFFF comes out negative.
AsnInteger32 signed_value(DWORD value) { return static_cast<AsnInteger32>(value); }

// Adds the ifNumber scalar, then columns 1 to 8 of ifTable for each interface, indexed by its
// interface index.
void add_interfaces(const Snapshot& snapshot, std::vector<MibObject>* view) {
  view->push_back(integer(kIfNumber, static_cast<AsnInteger32>(snapshot.interfaces.size())));
  for (const Interface& row : snapshot.interfaces) {
    Oid index = {row.index};
    view->push_back(integer(column_oid(kIfEntry, 1, index), signed_value(row.index)));
    view->push_back(octets(column_oid(kIfEntry, 2, index), row.name.data(), row.name.size()));
    view->push_back(integer(column_oid(kIfEntry, 3, index), signed_value(row.type)));
    view->push_back(integer(column_oid(kIfEntry, 4, index), signed_value(row.mtu)));
    // ifSpeed is always reported as a Gauge32 of 0.
    view->push_back(integer(column_oid(kIfEntry, 5, index), 0, ASN_GAUGE32));
    view->push_back(octets(column_oid(kIfEntry, 6, index), row.physical_address.data(),
                           row.physical_address.size()));
    // 1 and 2 are the MIB-II codes for up and down. Column 7 follows `up` and column 8 follows
    // `running`.
    view->push_back(integer(column_oid(kIfEntry, 7, index), row.up ? 1 : 2));
    view->push_back(integer(column_oid(kIfEntry, 8, index), row.running ? 1 : 2));
  }
}

// The tables are indexed by address (ipAddrTable) and by destination (ipRouteTable) alone, so
// of several rows with one index the agent shows the first, in the order IP Helper sorts them.
void add_addresses(const Snapshot& snapshot, std::vector<MibObject>* view) {
  std::vector<const Address*> rows = qariph::ipv4_addresses_in_order(snapshot);
  // std::unique drops only adjacent duplicates and keeps the first of each run. This relies on
  // ipv4_addresses_in_order placing equal addresses next to each other.
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [](const Address* a, const Address* b) { return a->bytes == b->bytes; }),
             rows.end());
  for (const Address* row : rows) {
    uint32_t word = qariph::ipv4_word(row->bytes);
    Oid index = address_index(word);
    view->push_back(ip_address(column_oid(kIpAddrEntry, 1, index), word));
    view->push_back(integer(column_oid(kIpAddrEntry, 2, index), signed_value(row->if_index)));
    view->push_back(
        ip_address(column_oid(kIpAddrEntry, 3, index), qariph::ipv4_mask_word(row->prefix_length)));
    // Broadcast column 1 and reassembly size 65535 are the same constants GetIpAddrTable reports.
    view->push_back(integer(column_oid(kIpAddrEntry, 4, index), 1));
    view->push_back(integer(column_oid(kIpAddrEntry, 5, index), 65535));
  }
}

void add_routes(const Snapshot& snapshot, std::vector<MibObject>* view) {
  std::vector<const Route*> rows = qariph::ipv4_routes_in_order(snapshot);
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [](const Route* a, const Route* b) {
                           return qariph::ipv4_word(a->destination) ==
                                  qariph::ipv4_word(b->destination);
                         }),
             rows.end());
  for (const Route* row : rows) {
    uint32_t destination = qariph::ipv4_word(row->destination);
    Oid index = address_index(destination);
    view->push_back(ip_address(column_oid(kIpRouteEntry, 1, index), destination));
    view->push_back(integer(column_oid(kIpRouteEntry, 2, index), signed_value(row->if_index)));
    view->push_back(integer(column_oid(kIpRouteEntry, 3, index), signed_value(row->metric)));
    // Columns 4, 5, 6 and 12 are the extra metrics, set to -1, the MIB-II value for a metric that
    // is not used.
    for (UINT column : {4u, 5u, 6u, 12u})
      view->push_back(integer(column_oid(kIpRouteEntry, column, index), -1));
    view->push_back(
        ip_address(column_oid(kIpRouteEntry, 7, index), qariph::ipv4_word(row->next_hop)));
    view->push_back(integer(column_oid(kIpRouteEntry, 8, index), signed_value(row->type)));
    view->push_back(integer(column_oid(kIpRouteEntry, 9, index), signed_value(row->proto)));
    // Column 10, the route age, is always 0.
    view->push_back(integer(column_oid(kIpRouteEntry, 10, index), 0));
    view->push_back(ip_address(column_oid(kIpRouteEntry, 11, index),
                               qariph::ipv4_mask_word(row->prefix_length)));
    // Column 13, the route info, is the two-element OID 0.0, the MIB-II value for "no further
    // information".
    MibObject info;
    info.name = column_oid(kIpRouteEntry, 13, index);
    info.type = ASN_OBJECTIDENTIFIER;
    info.object = {0, 0};
    view->push_back(std::move(info));
  }
}

bool build_view(std::vector<MibObject>* view) {
  Snapshot snapshot;
  if (qariph::read_snapshot(&snapshot) != 0) return false;
  add_interfaces(snapshot, view);
  add_addresses(snapshot, view);
  add_routes(snapshot, view);
  std::sort(view->begin(), view->end(),
            [](const MibObject& a, const MibObject& b) { return a.name < b.name; });
  return true;
}

// Releases the block the value owns according to its type. A string is freed only when it is
// marked dynamic. The value is then reset to ASN_NULL with a zeroed union, so a second call frees
// nothing. query also applies this to the caller's incoming values.
void free_value(AsnAny* value) {
  switch (value->asnType) {
    case ASN_OCTETSTRING:
    case ASN_BITS:
    case ASN_SEQUENCE:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
      if (value->asnValue.string.dynamic) GlobalFree(value->asnValue.string.stream);
      break;
    case ASN_OBJECTIDENTIFIER: GlobalFree(value->asnValue.object.ids); break;
    default: break;
  }
  value->asnType = ASN_NULL;
  std::memset(&value->asnValue, 0, sizeof value->asnValue);
}

// The length is written before the allocation. On failure `ids` is left null and false is
// returned.
bool copy_ids(const Oid& ids, AsnObjectIdentifier* out) {
  out->idLength = static_cast<UINT>(ids.size());
  out->ids = static_cast<UINT*>(GlobalAlloc(GMEM_ZEROINIT, ids.size() * sizeof(UINT)));
  if (out->ids == nullptr) return false;
  std::copy(ids.begin(), ids.end(), out->ids);
  return true;
}

// A new name and value in GlobalAlloc'd blocks; false (nothing left allocated) when memory runs
// out.
bool make_var_bind(const MibObject& object, SnmpVarBind* out) {
  *out = SnmpVarBind{};
  // If the name cannot be copied, `out` is still the zeroed bind from above, so nothing needs
  // releasing.
  if (!copy_ids(object.name, &out->name)) return false;
  out->value.asnType = object.type;
  bool ok = true;
  switch (object.type) {
    case ASN_OCTETSTRING:
    case ASN_IPADDRESS: {
      AsnOctetString& string = out->value.asnValue.string;
      string.length = static_cast<UINT>(object.bytes.size());
      string.stream = static_cast<BYTE*>(GlobalAlloc(GMEM_ZEROINIT, object.bytes.size()));
      // Marked dynamic so that free_value, here or in the caller's cleanup, hands the stream back
      // to GlobalFree.
      string.dynamic = TRUE;
      ok = string.stream != nullptr;
      if (ok) std::copy(object.bytes.begin(), object.bytes.end(), string.stream);
      break;
    }
    case ASN_OBJECTIDENTIFIER: ok = copy_ids(object.object, &out->value.asnValue.object); break;
    default: out->value.asnValue.number = object.number; break;
  }
  // Undoes the partial value and the name and zeroes `out`, so on false the caller owns nothing.
  if (!ok) {
    free_value(&out->value);
    GlobalFree(out->name.ids);
    *out = SnmpVarBind{};
  }
  return ok;
}

// Copies the caller's name. With idLength 0 the range is empty and the result is an empty Oid.
Oid name_of(const AsnObjectIdentifier& name) { return Oid(name.ids, name.ids + name.idLength); }

// Returns FALSE only for missing arguments or an unreadable snapshot. Every SNMP-level failure
// returns TRUE, with error_status set and a 1-based error_index.
BOOL query(BYTE pdu_type, SnmpVarBindList* var_binds, AsnInteger32* error_status,
           AsnInteger32* error_index) {
  if (var_binds == nullptr || error_status == nullptr || error_index == nullptr) return FALSE;
  if (var_binds->len > 0 && var_binds->list == nullptr) return FALSE;
  *error_status = SNMP_ERRORSTATUS_NOERROR;
  *error_index = 0;
  // Converts the 0-based position into SNMP's 1-based error index: a failure at bind 0 reports 1.
  auto fail = [&](AsnInteger32 status, UINT at) {
    *error_status = status;
    *error_index = static_cast<AsnInteger32>(at + 1);
    return TRUE;
  };
  // The agent is read-only, so SET is refused as noSuchName on the first bind. Any other PDU type
  // gets genErr.
  if (pdu_type == SNMP_PDU_SET) return fail(SNMP_ERRORSTATUS_NOSUCHNAME, 0);
  if (pdu_type != SNMP_PDU_GET && pdu_type != SNMP_PDU_GETNEXT)
    return fail(SNMP_ERRORSTATUS_GENERR, 0);

  std::vector<MibObject> view;
  if (!build_view(&view)) return FALSE;

  // Answers are found for every var bind first, so an error leaves the whole list as it came.
  std::vector<const MibObject*> answers;
  for (UINT i = 0; i < var_binds->len; ++i) {
    const AsnObjectIdentifier& name = var_binds->list[i].name;
    if (name.idLength > 0 && name.ids == nullptr) return fail(SNMP_ERRORSTATUS_GENERR, i);
    Oid asked = name_of(name);
    // GET takes lower_bound and then requires an exact match. GETNEXT takes upper_bound, the first
    // name strictly greater. Asking 1.3.6.1.2.1.2.1.0 (ifNumber) therefore yields the smallest
    // ifTable name, which is column 1 of the lowest-sorting interface. A bare prefix such as
    // 1.3.6.1.2.1 also lands on the first object under it.
    auto it = pdu_type == SNMP_PDU_GET
                  ? std::lower_bound(view.begin(), view.end(), asked,
                                     [](const MibObject& o, const Oid& n) { return o.name < n; })
                  : std::upper_bound(view.begin(), view.end(), asked,
                                     [](const Oid& n, const MibObject& o) { return n < o.name; });
    // Past the last object, GETNEXT also fails as noSuchName at that bind.
    if (it == view.end() || (pdu_type == SNMP_PDU_GET && it->name != asked)) {
      return fail(SNMP_ERRORSTATUS_NOSUCHNAME, i);
    }
    answers.push_back(&*it);
  }
  // Builds every copy before touching the caller's list. If an allocation fails at bind i, only
  // the i copies already made are freed, and the list stays as it came.
  std::vector<SnmpVarBind> made(answers.size());
  for (size_t i = 0; i < answers.size(); ++i) {
    if (!make_var_bind(*answers[i], &made[i])) {
      for (size_t j = 0; j < i; ++j) {
        free_value(&made[j].value);
        GlobalFree(made[j].name.ids);
      }
      return fail(SNMP_ERRORSTATUS_GENERR, static_cast<UINT>(i));
    }
  }
  // Reached only after every copy succeeded. The caller's old names and values are released, then
  // each new bind is moved in, and the list takes over its blocks. `made` holds plain structs, so
  // its destructor frees nothing.
  for (UINT i = 0; i < var_binds->len; ++i) {
    SnmpVarBind& var_bind = var_binds->list[i];
    GlobalFree(var_bind.name.ids);
    free_value(&var_bind.value);
    var_bind = made[i];
  }
  return TRUE;
}

// Sends no traps and registers a single region, the MIB-II subtree. `ids` points at the static
// array, not at a GlobalAlloc'd block.
BOOL extension_init(DWORD /*uptime_reference*/, HANDLE* trap_event,
                    AsnObjectIdentifier* first_region) {
  if (trap_event == nullptr || first_region == nullptr) return FALSE;
  *trap_event = nullptr;  // this agent sends no traps
  first_region->idLength = sizeof g_mib2_region / sizeof g_mib2_region[0];
  first_region->ids = g_mib2_region;
  return TRUE;
}

// FALSE here means there is no further region to register.
BOOL extension_init_ex(AsnObjectIdentifier* /*next_region*/) { return FALSE; }  // one region only

// FALSE means no trap is pending.
BOOL extension_trap(AsnObjectIdentifier*, AsnInteger32*, AsnInteger32*, AsnTimeticks*,
                    SnmpVarBindList*) {
  return FALSE;
}

// Runs during static initialisation and registers the four SnmpExtension entry points under this
// module name.
const bool registered = qarplat_register_module(
    "inetmib1.dll", {
                        {"SnmpExtensionInit", qarplat_proc(&extension_init)},
                        {"SnmpExtensionInitEx", qarplat_proc(&extension_init_ex)},
                        {"SnmpExtensionQuery", qarplat_proc(&query)},
                        {"SnmpExtensionTrap", qarplat_proc(&extension_trap)},
                    });

}  // namespace
