/*
 * Serves network snapshots and route look-ups either from a fake network installed by tests or
 * from the machine. read_snapshot and best_interface consult a mutex-guarded optional fake: when
 * one is set it is turned into the same Interface, Address and Route rows net_linux.cpp produces,
 * and otherwise the calls go to read_machine and machine_best_interface. qarplat_net_set_fake and
 * qarplat_net_reset install and clear the fake, and each later call sees the change. The IPv4
 * helpers give words, masks, prefix tests and the MIB order of routes and addresses.
 */
#include "platform/net/net_snapshot.h"

#include "platform/iphlpapi.h"
#include "platform/module_life.h"
#include "platform/net/net_control.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace qariph {
namespace {

// Returned when an address text in the fake network does not parse.
constexpr DWORD kErrorInvalidData = 13;

// `network` empty means the machine is read; `lock` guards every read and write of it.
struct FakeState {
  std::mutex lock;
  std::optional<QarFakeNetwork> network;
};

// Every caller gets the one shared state.
FakeState& fake_state() {
  static QarModuleObject<FakeState> state;
  return *state;
}

// "text" or "text/length" into family, bytes and length; the length defaults to the full width.
bool parse_cidr(const std::string& cidr, int* family, AddressBytes* bytes,
                unsigned* prefix_length) {
  std::string text = cidr;
  std::string length_text;
  if (auto slash = cidr.find('/'); slash != std::string::npos) {
    text = cidr.substr(0, slash);
    length_text = cidr.substr(slash + 1);
  }
  // Zeroed first, so an IPv4 address leaves bytes 4 to 15 zero.
  bytes->fill(0);
  unsigned width = 0;
  if (inet_pton(AF_INET, text.c_str(), bytes->data()) == 1) {
    *family = kFamilyInet;
    width = 32;
  } else if (inet_pton(AF_INET6, text.c_str(), bytes->data()) == 1) {
    *family = kFamilyInet6;
    width = 128;
  } else {
    return false;
  }
  *prefix_length = width;
  if (!length_text.empty()) {
    char* end = nullptr;
    unsigned long length = std::strtoul(length_text.c_str(), &end, 10);
    // Text after the digits ("/8x") or a length above the family's width ("/33" for IPv4) rejects
    // the whole string.
    if (*end != '\0' || length > width) return false;
    *prefix_length = static_cast<unsigned>(length);
  }
  return true;
}

// Builds a fresh snapshot and returns kErrorInvalidData at the first address or route that fails
// to parse, leaving *out untouched.
DWORD snapshot_of_fake(const QarFakeNetwork& fake, Snapshot* out) {
  Snapshot result;
  for (const QarFakeInterface& f : fake.interfaces) {
    Interface row;
    row.index = f.index;
    row.name = f.name;
    row.type = f.type;
    row.mtu = f.mtu;
    row.up = f.up;
    // The fake has one flag, so running mirrors up.
    row.running = f.up;
    row.physical_address = f.physical_address;
    result.interfaces.push_back(std::move(row));
  }
  // Stable, so interfaces sharing an index keep their list order.
  std::stable_sort(result.interfaces.begin(), result.interfaces.end(),
                   [](const Interface& a, const Interface& b) { return a.index < b.index; });
  for (const QarFakeAddress& f : fake.addresses) {
    Address row;
    row.if_index = f.if_index;
    if (!parse_cidr(f.address, &row.family, &row.bytes, &row.prefix_length))
      return kErrorInvalidData;
    result.addresses.push_back(row);
  }
  for (const QarFakeRoute& f : fake.routes) {
    Route row;
    if (!parse_cidr(f.destination, &row.family, &row.destination, &row.prefix_length))
      return kErrorInvalidData;
    if (!f.next_hop.empty()) {
      int family = 0;
      unsigned ignored = 0;
      // The next hop must parse and be of the destination's family; its prefix length is
      // discarded.
      if (!parse_cidr(f.next_hop, &family, &row.next_hop, &ignored) || family != row.family)
        return kErrorInvalidData;
    }
    row.if_index = f.if_index;
    // 3 direct and 4 indirect, the ipRouteType values; every fake route gets proto 3, network
    // management.
    row.type = f.next_hop.empty() ? 3 : 4;
    row.proto = 3;
    row.metric = f.metric;
    result.routes.push_back(row);
  }
  *out = std::move(result);
  return 0;
}

}  // namespace

// Keeps the bytes as they lie in memory; callers apply ntohl to compare addresses numerically.
uint32_t ipv4_word(const AddressBytes& bytes) {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data(), sizeof word);
  return word;
}

uint32_t ipv4_mask_word(unsigned prefix_length) {
  // Prefix 24 gives 0xFFFFFF00, stored by htonl as 255.255.255.0. Prefix 0 is handled apart
  // because shifting by 32 is undefined; lengths above 32 count as 32.
  uint32_t host = prefix_length == 0 ? 0 : ~uint32_t{0} << (32 - std::min(prefix_length, 32u));
  return htonl(host);
}

// Compares a byte at a time, masking the last partial byte: prefix length 20 at bit 16 gives bits
// 4, and 0xFF00 >> 4 truncated to 8 bits is 0xF0, the top four bits. Length 0 matches every
// address; lengths over 128 stop at 128.
bool prefix_matches(const AddressBytes& prefix, unsigned prefix_length,
                    const AddressBytes& address) {
  for (unsigned bit = 0; bit < prefix_length && bit < 128; bit += 8) {
    unsigned bits = std::min(8u, prefix_length - bit);
    auto mask = static_cast<uint8_t>(0xFF00u >> bits);
    if (((prefix[bit / 8] ^ address[bit / 8]) & mask) != 0) return false;
  }
  return true;
}

// The pointers point into snapshot.routes and stay valid only while that vector is unchanged.
std::vector<const Route*> ipv4_routes_in_order(const Snapshot& snapshot) {
  std::vector<const Route*> rows;
  for (const Route& route : snapshot.routes) {
    if (route.family == kFamilyInet) rows.push_back(&route);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Route* a, const Route* b) {
    uint32_t ad = ntohl(ipv4_word(a->destination));
    uint32_t bd = ntohl(ipv4_word(b->destination));
    if (ad != bd) return ad < bd;
    if (a->proto != b->proto) return a->proto < b->proto;
    return ntohl(ipv4_word(a->next_hop)) < ntohl(ipv4_word(b->next_hop));
  });
  return rows;
}

std::vector<const Address*> ipv4_addresses_in_order(const Snapshot& snapshot) {
  std::vector<const Address*> rows;
  for (const Address& address : snapshot.addresses) {
    if (address.family == kFamilyInet) rows.push_back(&address);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Address* a, const Address* b) {
    return ntohl(ipv4_word(a->bytes)) < ntohl(ipv4_word(b->bytes));
  });
  return rows;
}

// The lock covers the conversion of the fake but is released before the machine is read.
DWORD read_snapshot(Snapshot* out) {
  {
    FakeState& state = fake_state();
    std::lock_guard guard(state.lock);
    if (state.network) return snapshot_of_fake(*state.network, out);
  }
  return read_machine(out);
}

DWORD best_interface(int family, const AddressBytes& destination, DWORD* if_index) {
  std::optional<QarFakeNetwork> fake;
  {
    FakeState& state = fake_state();
    std::lock_guard guard(state.lock);
    // The fake is copied under the lock and then used unlocked, so a concurrent set or reset does
    // not disturb this look-up.
    fake = state.network;
  }
  if (!fake) return machine_best_interface(family, destination, if_index);

  Snapshot snapshot;
  if (DWORD error = snapshot_of_fake(*fake, &snapshot); error != 0) return error;
  // Longest prefix, then the lowest metric, then the first in the list: the kernel's choice.
  const Route* best = nullptr;
  // A later route replaces the best one only on a longer prefix or, at equal length, a strictly
  // lower metric, so full ties keep the first.
  for (const Route& route : snapshot.routes) {
    if (route.family != family ||
        !prefix_matches(route.destination, route.prefix_length, destination))
      continue;
    if (best == nullptr || route.prefix_length > best->prefix_length ||
        (route.prefix_length == best->prefix_length && route.metric < best->metric)) {
      best = &route;
    }
  }
  if (best == nullptr) return ERROR_CAN_NOT_COMPLETE;
  *if_index = best->if_index;
  return 0;
}

}  // namespace qariph

// Replaces any earlier fake; reads started afterwards use it.
void qarplat_net_set_fake(const QarFakeNetwork& network) {
  qariph::FakeState& state = qariph::fake_state();
  std::lock_guard guard(state.lock);
  state.network = network;
}

// Later reads go back to the machine.
void qarplat_net_reset() {
  qariph::FakeState& state = qariph::fake_state();
  std::lock_guard guard(state.lock);
  state.network.reset();
}
