// "iphlpapi.dll": the IP Helper entry points over the interfaces, addresses and routes of
// net_snapshot, with the Windows buffer protocols (122 or 111 with the size needed).
#include "platform/iphlpapi.h"

#include "platform/module_table.h"
#include "platform/net/net_snapshot.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

using qariph::Address;
using qariph::Interface;
using qariph::Route;
using qariph::Snapshot;

namespace {

// With `order` set, rows come from the shared sorted helper; otherwise only IPv4 routes are kept,
// in snapshot order.
std::vector<const Route*> ipv4_routes(const Snapshot& snapshot, BOOL order) {
  if (order) return qariph::ipv4_routes_in_order(snapshot);
  std::vector<const Route*> rows;
  for (const Route& route : snapshot.routes) {
    if (route.family == qariph::kFamilyInet) rows.push_back(&route);
  }
  return rows;
}

// Same split as ipv4_routes: sorted IPv4 addresses when `order` is set, otherwise the IPv4
// addresses in snapshot order.
std::vector<const Address*> ipv4_addresses(const Snapshot& snapshot, BOOL order) {
  if (order) return qariph::ipv4_addresses_in_order(snapshot);
  std::vector<const Address*> rows;
  for (const Address& address : snapshot.addresses) {
    if (address.family == qariph::kFamilyInet) rows.push_back(&address);
  }
  return rows;
}

// The table header plus `rows` rows: what Windows asks for.
template <typename Table>
ULONG table_size(size_t rows) {
  // `sizeof` on the row is unevaluated, so no object is needed. With 0 rows the result is just the
  // header up to the array.
  return static_cast<ULONG>(offsetof(Table, table) + rows * sizeof(Table::table[0]));
}

// 0 when `table` can take `needed` bytes; otherwise the size goes back with 122.
DWORD check_buffer(const void* table, ULONG* size, ULONG needed) {
  // A null table counts as too small. The caller learns the size and calls again, which is the
  // usual two-call pattern.
  if (table == nullptr || *size < needed) {
    *size = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  return 0;
}

void ipv4_text(uint32_t word, char (&out)[16]) {
  std::memset(out, 0, sizeof out);
  inet_ntop(AF_INET, &word, out, sizeof out);
}

// Copies at most `room` bytes of the hardware address; returns how many.
DWORD copy_physical_address(const Interface& row, BYTE* to, size_t room) {
  // Copies the smaller of the address length and the room, so a longer hardware address is cut
  // short rather than overflowing.
  size_t count = std::min(row.physical_address.size(), room);
  if (count != 0) std::memcpy(to, row.physical_address.data(), count);
  return static_cast<DWORD>(count);
}

// Running means operational. Up but not running means disconnected. Down means non-operational.
DWORD operational_status(const Interface& row) {
  if (row.running) return MIB_IF_OPER_STATUS_OPERATIONAL;
  return row.up ? MIB_IF_OPER_STATUS_DISCONNECTED : MIB_IF_OPER_STATUS_NON_OPERATIONAL;
}

}  // namespace

DWORD GetIpForwardTable(PMIB_IPFORWARDTABLE table, ULONG* size, BOOL order) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  Snapshot snapshot;
  if (DWORD error = qariph::read_snapshot(&snapshot); error != 0) return error;
  std::vector<const Route*> rows = ipv4_routes(snapshot, order);
  // With no IPv4 route, the function answers ERROR_NO_DATA before checking the buffer, and `*size`
  // is left unchanged.
  if (rows.empty()) return ERROR_NO_DATA;
  if (DWORD error = check_buffer(table, size, table_size<MIB_IPFORWARDTABLE>(rows.size()));
      error != 0)
    return error;
  table->dwNumEntries = static_cast<DWORD>(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Route& route = *rows[i];
    MIB_IPFORWARDROW& row = table->table[i];
    // Each row is zeroed first, so fields not set below read 0. Metrics 2 to 5 are marked unused.
    row = MIB_IPFORWARDROW{};
    row.dwForwardDest = qariph::ipv4_word(route.destination);
    row.dwForwardMask = qariph::ipv4_mask_word(route.prefix_length);
    row.dwForwardNextHop = qariph::ipv4_word(route.next_hop);
    row.dwForwardIfIndex = route.if_index;
    row.dwForwardType = route.type;
    row.dwForwardProto = route.proto;
    row.dwForwardMetric1 = route.metric;
    row.dwForwardMetric2 = MIB_IPROUTE_METRIC_UNUSED;
    row.dwForwardMetric3 = MIB_IPROUTE_METRIC_UNUSED;
    row.dwForwardMetric4 = MIB_IPROUTE_METRIC_UNUSED;
    row.dwForwardMetric5 = MIB_IPROUTE_METRIC_UNUSED;
  }
  return 0;
}

// Unlike the forward table, an empty interface list is not an error: it yields a header-only table
// with 0 entries. Rows stay in snapshot order.
DWORD GetIfTable(PMIB_IFTABLE table, ULONG* size, BOOL /*order: the rows are always by index*/) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  Snapshot snapshot;
  if (DWORD error = qariph::read_snapshot(&snapshot); error != 0) return error;
  const std::vector<Interface>& rows = snapshot.interfaces;
  if (DWORD error = check_buffer(table, size, table_size<MIB_IFTABLE>(rows.size())); error != 0)
    return error;
  table->dwNumEntries = static_cast<DWORD>(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Interface& source = rows[i];
    MIB_IFROW& row = table->table[i];
    row = MIB_IFROW{};
    // Widens each byte to one character code 0 to 255 without decoding. It stops one short of
    // MAX_INTERFACE_NAME_LEN, so the zeroed row keeps a terminator.
    for (size_t c = 0; c < source.name.size() && c + 1 < MAX_INTERFACE_NAME_LEN; ++c) {
      row.wszName[c] = static_cast<unsigned char>(source.name[c]);
    }
    row.dwIndex = source.index;
    row.dwType = source.type;
    row.dwMtu = source.mtu;
    row.dwPhysAddrLen = copy_physical_address(source, row.bPhysAddr, MAXLEN_PHYSADDR);
    row.dwAdminStatus = source.up ? MIB_IF_ADMIN_STATUS_UP : MIB_IF_ADMIN_STATUS_DOWN;
    row.dwOperStatus = operational_status(source);
    // The description is not terminated; dwDescrLen carries its length, capped at MAXLEN_IFDESCR.
    row.dwDescrLen = static_cast<DWORD>(std::min<size_t>(source.name.size(), MAXLEN_IFDESCR));
    std::memcpy(row.bDescr, source.name.data(), row.dwDescrLen);
  }
  return 0;
}

DWORD GetIpAddrTable(PMIB_IPADDRTABLE table, ULONG* size, BOOL order) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  Snapshot snapshot;
  if (DWORD error = qariph::read_snapshot(&snapshot); error != 0) return error;
  // Duplicate addresses are all listed here, unlike the MIB agent's ipAddrTable, and no addresses
  // yields a table with 0 entries.
  std::vector<const Address*> rows = ipv4_addresses(snapshot, order);
  if (DWORD error = check_buffer(table, size, table_size<MIB_IPADDRTABLE>(rows.size())); error != 0)
    return error;
  table->dwNumEntries = static_cast<DWORD>(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    MIB_IPADDRROW& row = table->table[i];
    row = MIB_IPADDRROW{};
    row.dwAddr = qariph::ipv4_word(rows[i]->bytes);
    row.dwIndex = rows[i]->if_index;
    row.dwMask = qariph::ipv4_mask_word(rows[i]->prefix_length);
    // Every row gets the same broadcast bit, the same reassembly size of 65535 and the primary
    // type.
    row.dwBCastAddr = 1;  // the low bit of the broadcast address, as the MIB-II column has it
    row.dwReasmSize = 65535;
    row.wType = MIB_IPADDR_PRIMARY;
  }
  return 0;
}

DWORD GetNumberOfInterfaces(DWORD* count) {
  if (count == nullptr) return ERROR_INVALID_PARAMETER;
  Snapshot snapshot;
  if (DWORD error = qariph::read_snapshot(&snapshot); error != 0) return error;
  *count = static_cast<DWORD>(snapshot.interfaces.size());
  return 0;
}

// Uses the buffer-overflow protocol, error 111 with the needed size. Loopback interfaces are left
// out.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO adapters, ULONG* size) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  Snapshot snapshot;
  if (DWORD error = qariph::read_snapshot(&snapshot); error != 0) return error;

  // Windows leaves the loopback interface out of this list.
  std::vector<const Interface*> listed;
  size_t extra_addresses = 0;
  for (const Interface& row : snapshot.interfaces) {
    if (row.type == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    listed.push_back(&row);
    size_t count =
        std::count_if(snapshot.addresses.begin(), snapshot.addresses.end(), [&](const Address& a) {
          return a.family == qariph::kFamilyInet && a.if_index == row.index;
        });
    // Each adapter record embeds its first address, so only addresses beyond the first need a
    // separate IP_ADDR_STRING. For example, two adapters with three addresses and none need 2
    // adapter records plus 2 extra strings.
    if (count > 1) extra_addresses += count - 1;
  }
  // Returns ERROR_NO_DATA when every interface is loopback or there are none.
  if (listed.empty()) return ERROR_NO_DATA;
  auto needed = static_cast<ULONG>(listed.size() * sizeof(IP_ADAPTER_INFO) +
                                   extra_addresses * sizeof(IP_ADDR_STRING));
  if (adapters == nullptr || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }

  std::memset(adapters, 0, needed);
  // Extra address records sit right after the adapter array and are handed out in order. The fill
  // loop uses the same IPv4-and-index filter as the count above, so it never runs past `needed`.
  auto* spare = reinterpret_cast<IP_ADDR_STRING*>(adapters + listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    const Interface& source = *listed[i];
    IP_ADAPTER_INFO& adapter = adapters[i];
    // Chains the adapters through the array; the last one's Next is null.
    adapter.Next = i + 1 < listed.size() ? &adapters[i + 1] : nullptr;
    adapter.ComboIndex = source.index;
    std::strncpy(adapter.AdapterName, source.name.c_str(), MAX_ADAPTER_NAME_LENGTH);
    std::strncpy(adapter.Description, source.name.c_str(), MAX_ADAPTER_DESCRIPTION_LENGTH);
    adapter.AddressLength =
        copy_physical_address(source, adapter.Address, MAX_ADAPTER_ADDRESS_LENGTH);
    adapter.Index = source.index;
    adapter.Type = source.type;

    // An adapter without an IPv4 address shows 0.0.0.0, as a disconnected one does on Windows.
    IP_ADDR_STRING* slot = &adapter.IpAddressList;
    ipv4_text(0, slot->IpAddress.String);
    ipv4_text(0, slot->IpMask.String);
    bool first = true;
    for (const Address& address : snapshot.addresses) {
      if (address.family != qariph::kFamilyInet || address.if_index != source.index) continue;
      if (!first) {
        slot->Next = spare;
        slot = spare++;
      }
      first = false;
      ipv4_text(qariph::ipv4_word(address.bytes), slot->IpAddress.String);
      ipv4_text(qariph::ipv4_mask_word(address.prefix_length), slot->IpMask.String);
    }
    ipv4_text(0, adapter.GatewayList.IpAddress.String);
    ipv4_text(0, adapter.GatewayList.IpMask.String);
    // The gateway is the next hop of the first IPv4 default route (prefix 0), in snapshot order,
    // that is indirect and on this interface. Its mask is shown as all ones.
    for (const Route& route : snapshot.routes) {
      if (route.family == qariph::kFamilyInet && route.prefix_length == 0 &&
          route.if_index == source.index && route.type == MIB_IPROUTE_TYPE_INDIRECT) {
        ipv4_text(qariph::ipv4_word(route.next_hop), adapter.GatewayList.IpAddress.String);
        ipv4_text(0xFFFFFFFFu, adapter.GatewayList.IpMask.String);
        break;
      }
    }
  }
  return 0;
}

namespace {

// Lays the adapter records, their unicast records, socket addresses and strings out in one block.
// With a null base it only measures, so one routine both sizes and fills the buffer.
class BlockWriter {
 public:
  explicit BlockWriter(BYTE* base) : base_(base) {}

  template <typename T>
  T* take(size_t count = 1, size_t align = alignof(T)) {
    // Rounds the offset up to a multiple of `align` and then reserves `count` objects. For
    // example, used_ 13 with align 8 becomes 16. With a null base it still advances, so the
    // measuring and filling passes reach identical offsets.
    used_ = (used_ + align - 1) / align * align;
    T* at = base_ == nullptr ? nullptr : reinterpret_cast<T*>(base_ + used_);
    used_ += count * sizeof(T);
    return at;
  }
  WCHAR* wide(const std::string& text) {
    // Widens each byte to one WCHAR without decoding, then adds a terminating 0.
    WCHAR* at = take<WCHAR>(text.size() + 1);
    if (at != nullptr) {
      for (size_t i = 0; i < text.size(); ++i) at[i] = static_cast<unsigned char>(text[i]);
      at[text.size()] = 0;
    }
    return at;
  }
  char* narrow(const std::string& text) {
    char* at = take<char>(text.size() + 1);
    if (at != nullptr) std::memcpy(at, text.c_str(), text.size() + 1);
    return at;
  }
  size_t used() const { return used_; }

 private:
  BYTE* base_;
  size_t used_ = 0;
};

// AF_UNSPEC accepts every family; otherwise the families must match exactly.
bool family_wanted(ULONG family, int address_family) {
  return family == static_cast<ULONG>(qarws::kAfUnspec) ||
         static_cast<int>(family) == address_family;
}

// Returns the bytes used; writes only when `base` is not null.
size_t lay_out_adapters(const Snapshot& snapshot, const std::vector<const Interface*>& listed,
                        ULONG family, ULONG flags, BYTE* base) {
  // Lays out the adapter array first, then, per adapter, each unicast record followed by its
  // socket address, then its four strings. The measuring and filling passes must take the same
  // sequence of sizes, or the filled block would exceed the measured `needed`.
  BlockWriter writer(base);
  IP_ADAPTER_ADDRESSES* adapters = writer.take<IP_ADAPTER_ADDRESSES>(listed.size());
  IP_ADAPTER_UNICAST_ADDRESS* previous_unicast = nullptr;
  for (size_t i = 0; i < listed.size(); ++i) {
    const Interface& source = *listed[i];
    IP_ADAPTER_ADDRESSES* adapter = adapters == nullptr ? nullptr : &adapters[i];
    if (adapter != nullptr) {
      adapter->Length = sizeof(IP_ADAPTER_ADDRESSES);
      adapter->IfIndex = source.index;
      adapter->Next = i + 1 < listed.size() ? &adapters[i + 1] : nullptr;
      adapter->PhysicalAddressLength =
          copy_physical_address(source, adapter->PhysicalAddress, MAX_ADAPTER_ADDRESS_LENGTH);
      adapter->Mtu = source.mtu;
      adapter->IfType = source.type;
      adapter->OperStatus = source.running ? IfOperStatusUp : IfOperStatusDown;
      adapter->Ipv6IfIndex = source.index;
    }
    // Reset for each adapter, so one adapter's unicast chain never links into the next one's.
    previous_unicast = nullptr;
    if ((flags & GAA_FLAG_SKIP_UNICAST) == 0) {
      for (const Address& address : snapshot.addresses) {
        if (address.if_index != source.index || !family_wanted(family, address.family)) continue;
        IP_ADAPTER_UNICAST_ADDRESS* unicast = writer.take<IP_ADAPTER_UNICAST_ADDRESS>();
        bool v4 = address.family == qariph::kFamilyInet;
        // Socket addresses are placed at 8-byte alignment, and their size depends on the family.
        qarws::sockaddr* socket_address =
            v4 ? reinterpret_cast<qarws::sockaddr*>(writer.take<qarws::sockaddr_in>(1, 8))
               : reinterpret_cast<qarws::sockaddr*>(writer.take<qarws::sockaddr_in6>(1, 8));
        // Reached on the measuring pass, where only the space taken above matters.
        if (unicast == nullptr) continue;
        unicast->Length = sizeof(IP_ADAPTER_UNICAST_ADDRESS);
        unicast->Address.lpSockaddr = socket_address;
        if (v4) {
          auto* in = reinterpret_cast<qarws::sockaddr_in*>(socket_address);
          in->sin_family = qarws::kAfInet;
          std::memcpy(&in->sin_addr, address.bytes.data(), 4);
          unicast->Address.iSockaddrLength = sizeof(qarws::sockaddr_in);
        } else {
          auto* in6 = reinterpret_cast<qarws::sockaddr_in6*>(socket_address);
          in6->sin6_family = qarws::kAfInet6;
          std::memcpy(&in6->sin6_addr, address.bytes.data(), 16);
          // fe80::/10 test: the first byte is 0xfe and the top two bits of the second are 10. Only
          // such link-local addresses get the interface index as scope.
          bool link_local = address.bytes[0] == 0xfe && (address.bytes[1] & 0xc0) == 0x80;
          in6->sin6_scope_id = link_local ? source.index : 0;
          unicast->Address.iSockaddrLength = sizeof(qarws::sockaddr_in6);
        }
        unicast->PrefixOrigin = IpPrefixOriginManual;
        unicast->SuffixOrigin = IpSuffixOriginManual;
        unicast->DadState = IpDadStatePreferred;
        // Every lifetime is all ones, the largest ULONG.
        unicast->ValidLifetime = 0xFFFFFFFFu;
        unicast->PreferredLifetime = 0xFFFFFFFFu;
        unicast->LeaseLifetime = 0xFFFFFFFFu;
        unicast->OnLinkPrefixLength = static_cast<UCHAR>(address.prefix_length);
        // `adapter` is non-null here, because `unicast` is non-null only when a base was given.
        if (previous_unicast == nullptr) {
          adapter->FirstUnicastAddress = unicast;
        } else {
          previous_unicast->Next = unicast;
        }
        previous_unicast = unicast;
      }
    }
    // The strings are taken on both passes. The DNS suffix is always empty, and the friendly name
    // is empty under GAA_FLAG_SKIP_FRIENDLY_NAME.
    char* name = writer.narrow(source.name);
    WCHAR* suffix = writer.wide("");
    WCHAR* description = writer.wide(source.name);
    WCHAR* friendly = writer.wide((flags & GAA_FLAG_SKIP_FRIENDLY_NAME) != 0 ? "" : source.name);
    if (adapter != nullptr) {
      adapter->AdapterName = name;
      adapter->DnsSuffix = suffix;
      adapter->Description = description;
      adapter->FriendlyName = friendly;
    }
  }
  return writer.used();
}

}  // namespace

ULONG GetAdaptersAddresses(ULONG family, ULONG flags, void* /*reserved*/,
                           PIP_ADAPTER_ADDRESSES adapters, ULONG* size) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  // Only AF_UNSPEC, AF_INET and AF_INET6 are accepted; any other family is an invalid parameter.
  if (family != static_cast<ULONG>(qarws::kAfUnspec) &&
      family != static_cast<ULONG>(qarws::kAfInet) &&
      family != static_cast<ULONG>(qarws::kAfInet6)) {
    return ERROR_INVALID_PARAMETER;
  }
  Snapshot snapshot;
  if (DWORD error = qariph::read_snapshot(&snapshot); error != 0) return error;

  // For one family, the interfaces that have an address of it; for both, every interface.
  std::vector<const Interface*> listed;
  for (const Interface& row : snapshot.interfaces) {
    bool has_address =
        std::any_of(snapshot.addresses.begin(), snapshot.addresses.end(), [&](const Address& a) {
          return a.if_index == row.index && family_wanted(family, a.family);
        });
    // For one family, the rule keeps only interfaces with an address of that family; with
    // AF_UNSPEC every interface is kept, even one with no address.
    if (family == static_cast<ULONG>(qarws::kAfUnspec) || has_address) listed.push_back(&row);
  }
  if (listed.empty()) return ERROR_NO_DATA;
  // The measuring pass gives the exact size, returned with ERROR_BUFFER_OVERFLOW when the buffer
  // is null or short.
  auto needed = static_cast<ULONG>(lay_out_adapters(snapshot, listed, family, flags, nullptr));
  if (adapters == nullptr || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  // Zeroing first matters: fields the layout never writes stay null or 0. That includes each
  // chain's last unicast Next and the FirstUnicastAddress of adapters without addresses.
  std::memset(adapters, 0, needed);
  lay_out_adapters(snapshot, listed, family, flags, reinterpret_cast<BYTE*>(adapters));
  return 0;
}

// Copies 4 bytes for IPv4 or 16 for IPv6 into a zeroed AddressBytes and defers the choice to
// best_interface. Any other family is rejected.
DWORD GetBestInterfaceEx(qarws::sockaddr* destination, DWORD* best_if_index) {
  if (destination == nullptr || best_if_index == nullptr) return ERROR_INVALID_PARAMETER;
  qariph::AddressBytes bytes{};
  int family = destination->sa_family;
  if (family == qarws::kAfInet) {
    std::memcpy(bytes.data(), &reinterpret_cast<qarws::sockaddr_in*>(destination)->sin_addr, 4);
  } else if (family == qarws::kAfInet6) {
    std::memcpy(bytes.data(), &reinterpret_cast<qarws::sockaddr_in6*>(destination)->sin6_addr, 16);
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  return qariph::best_interface(family, bytes, best_if_index);
}

namespace {

// Runs during static initialisation and registers the seven IP Helper entry points under this
// module name.
const bool registered = qarplat_register_module(
    "iphlpapi.dll", {
                        {"GetIpForwardTable", qarplat_proc(&GetIpForwardTable)},
                        {"GetIfTable", qarplat_proc(&GetIfTable)},
                        {"GetIpAddrTable", qarplat_proc(&GetIpAddrTable)},
                        {"GetNumberOfInterfaces", qarplat_proc(&GetNumberOfInterfaces)},
                        {"GetAdaptersInfo", qarplat_proc(&GetAdaptersInfo)},
                        {"GetAdaptersAddresses", qarplat_proc(&GetAdaptersAddresses)},
                        {"GetBestInterfaceEx", qarplat_proc(&GetBestInterfaceEx)},
                    });

}  // namespace
