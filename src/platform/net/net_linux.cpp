// The running Linux machine: interfaces from if_nameindex and /sys/class/net, addresses from
// getifaddrs, routes and route look-ups from rtnetlink (the main and local tables, as `ip route`
// shows them; /proc/net/route lacks the local table, where the loopback routes live).
#include "platform/iphlpapi.h"
#include "platform/net/net_snapshot.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace qariph {
namespace {

// Returns the first line of /sys/class/net/<name>/<leaf> without its newline, or an empty string
// when the file cannot be opened or is empty; the helpers below treat an empty result as "absent".
std::string read_sys(const std::string& name, const char* leaf) {
  std::ifstream in("/sys/class/net/" + name + "/" + leaf);
  std::string value;
  std::getline(in, value);
  return value;
}

// Parses that line in `base`: 10 for "type" and "mtu", 16 for "flags", whose text such as "0x1003"
// strtoul accepts with its prefix and turns into 4099. `fallback` comes back for an empty or
// missing file.
unsigned long sys_number(const std::string& name, const char* leaf, int base,
                         unsigned long fallback) {
  std::string text = read_sys(name, leaf);
  if (text.empty()) return fallback;
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, base);
  // `end` still at the start means strtoul consumed no digit, so the text held no number; text
  // after the digits is ignored.
  return end == text.c_str() ? fallback : value;
}

// ARPHRD_* link types to MIB-II ifType.
DWORD if_type_of_link(unsigned long link_type) {
  // Any value not listed maps to IF_TYPE_OTHER, including the fallback 0 that read_interfaces
  // passes when the "type" file is missing.
  switch (link_type) {
    case 1: return IF_TYPE_ETHERNET_CSMACD;
    case 512: return IF_TYPE_PPP;
    case 772: return IF_TYPE_SOFTWARE_LOOPBACK;
    case 768:
    case 769:
    case 776:
    case 778:
    case 823: return IF_TYPE_TUNNEL;
    case 801: return IF_TYPE_IEEE80211;
    case 65534: return IF_TYPE_PROP_VIRTUAL;
    default: return IF_TYPE_OTHER;
  }
}

// Reads "aa:bb:cc:dd:ee:ff" as two hex digits every three characters, so "00:1a:2b:3c:4d:5e" gives
// six bytes; at most MAXLEN_PHYSADDR bytes are kept.
std::vector<BYTE> physical_address_of(const std::string& name) {
  std::vector<BYTE> bytes;
  std::string text = read_sys(name, "address");
  // `at + 2 <= size` requires a whole digit pair before each read, and the step of 3 skips the
  // colon after it.
  for (size_t at = 0; at + 2 <= text.size() && bytes.size() < MAXLEN_PHYSADDR; at += 3) {
    bytes.push_back(static_cast<BYTE>(std::strtoul(text.substr(at, 2).c_str(), nullptr, 16)));
  }
  // Windows reports no hardware address for the loopback interface.
  if (std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; })) bytes.clear();
  // Empty both when the file is missing and when every byte was zero.
  return bytes;
}

// Appends one row per entry of if_nameindex, with type, MTU, up/running and hardware address read
// from sysfs; a missing sysfs file leaves type OTHER, MTU 0 and the interface down. Fails only
// when the name list cannot be had.
DWORD read_interfaces(std::vector<Interface>* out) {
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) return ERROR_NOT_SUPPORTED;
  // The list ends with an entry whose index is 0 and whose name is null; the loop stops on either.
  for (struct if_nameindex* at = names; at->if_index != 0 && at->if_name != nullptr; ++at) {
    Interface row;
    row.index = at->if_index;
    row.name = at->if_name;
    row.type = if_type_of_link(sys_number(row.name, "type", 10, 0));
    row.mtu = static_cast<DWORD>(sys_number(row.name, "mtu", 10, 0));
    unsigned long flags = sys_number(row.name, "flags", 16, 0);
    row.up = (flags & IFF_UP) != 0;
    row.running = (flags & IFF_RUNNING) != 0;
    row.physical_address = physical_address_of(row.name);
    out->push_back(std::move(row));
  }
  // Freed only after the loop, because each row copies its name into a std::string first.
  if_freenameindex(names);
  // Gives Snapshot::interfaces its order by index regardless of the order if_nameindex returned;
  // the whole vector is sorted, including rows that were already in `out`.
  std::sort(out->begin(), out->end(),
            [](const Interface& a, const Interface& b) { return a.index < b.index; });
  return 0;
}

unsigned prefix_of_mask(const uint8_t* mask, size_t size) {
  unsigned bits = 0;
  for (size_t i = 0; i < size; ++i) bits += static_cast<unsigned>(__builtin_popcount(mask[i]));
  return bits;
}

// Walks the getifaddrs list and keeps IPv4 and IPv6 entries, each tied to an interface index
// through its name; returns ERROR_NOT_SUPPORTED only when getifaddrs itself fails.
DWORD read_addresses(std::vector<Address>* out) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return ERROR_NOT_SUPPORTED;
  for (ifaddrs* at = list; at != nullptr; at = at->ifa_next) {
    // Entries without an address are skipped before their family is read.
    if (at->ifa_addr == nullptr) continue;
    int family = at->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    // An alias label ("eth0:1") names its interface before the colon.
    std::string name = at->ifa_name;
    // With no colon find gives npos and substr keeps the whole name.
    name = name.substr(0, name.find(':'));
    Address row;
    row.if_index = if_nametoindex(name.c_str());
    // if_nametoindex gives 0 for a name it cannot resolve, such as an interface removed since the
    // list was taken; such rows are dropped.
    if (row.if_index == 0) continue;
    if (family == AF_INET) {
      row.family = kFamilyInet;
      // Only the first four bytes are written; the rest stay zero from the value-initialised
      // AddressBytes.
      std::memcpy(row.bytes.data(), &reinterpret_cast<::sockaddr_in*>(at->ifa_addr)->sin_addr, 4);
      // With no netmask the prefix length stays 0.
      if (at->ifa_netmask != nullptr) {
        row.prefix_length =
            prefix_of_mask(reinterpret_cast<uint8_t*>(
                               &reinterpret_cast<::sockaddr_in*>(at->ifa_netmask)->sin_addr),
                           4);
      }
    } else {
      row.family = kFamilyInet6;
      std::memcpy(row.bytes.data(), &reinterpret_cast<::sockaddr_in6*>(at->ifa_addr)->sin6_addr,
                  16);
      if (at->ifa_netmask != nullptr) {
        row.prefix_length =
            prefix_of_mask(reinterpret_cast<uint8_t*>(
                               &reinterpret_cast<::sockaddr_in6*>(at->ifa_netmask)->sin6_addr),
                           16);
      }
    }
    out->push_back(row);
  }
  // Every value was copied into `out`, so the list can be released.
  freeifaddrs(list);
  return 0;
}

// Owns one NETLINK_ROUTE socket, closed by the destructor; copying is deleted so the descriptor is
// closed once. Callers must check ok() before exchange.
class NetlinkSocket {
 public:
  NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    if (fd_ >= 0) {
      timeval limit{2, 0};  // the kernel answers at once; this only guards against a stuck socket
      // The return value is ignored; without the timeout a recv for an answer that never comes
      // would block forever, while with it recv fails and exchange returns that errno.
      setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
  }
  ~NetlinkSocket() {
    if (fd_ >= 0) close(fd_);
  }
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;

  bool ok() const { return fd_ >= 0; }

  // Sends one request and hands every route message of the answer to `on_route`.
  // 0, or the errno the kernel or the socket reported.
  template <typename F>
  int exchange(const void* request, size_t size, bool dump, F&& on_route) {
    // A zeroed sockaddr_nl with only the family set addresses the kernel (port id 0).
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd_, request, size, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
      return errno;
    // A dump may span several datagrams; each recv reads one into this buffer, and the loop keeps
    // reading until NLMSG_DONE or an error.
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
      if (got < 0) {
        // A signal interrupting recv restarts it instead of ending the exchange.
        if (errno == EINTR) continue;
        return errno;
      }
      // NLMSG_NEXT lowers `left` by each message it steps over, so NLMSG_OK stops at the end of
      // the bytes received.
      auto left = static_cast<unsigned>(got);
      for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, left);
           header = NLMSG_NEXT(header, left)) {
        // Every request carries kSequence, so messages with another sequence number do not answer
        // it.
        if (header->nlmsg_seq != kSequence) continue;
        if (header->nlmsg_type == NLMSG_DONE) return 0;
        if (header->nlmsg_type == NLMSG_ERROR) {
          // An error message too short to hold nlmsgerr is reported as EIO.
          if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return EIO;
          // The kernel sends a negative errno; 0 is a plain acknowledgement, which ends a single
          // request with 0 and no route, and is skipped inside a dump.
          int error = -static_cast<nlmsgerr*>(NLMSG_DATA(header))->error;
          if (error != 0 || !dump) return error;
          continue;
        }
        // Only route messages long enough for an rtmsg reach the callback; other types are passed
        // over.
        if (header->nlmsg_type == RTM_NEWROUTE &&
            header->nlmsg_len >= NLMSG_LENGTH(sizeof(rtmsg))) {
          on_route(static_cast<rtmsg*>(NLMSG_DATA(header)), header->nlmsg_len);
          // A single request is answered by one route, so the first one ends the exchange.
          if (!dump) return 0;
        }
      }
    }
  }

  static constexpr uint32_t kSequence = 1;

 private:
  // Negative when socket() failed.
  int fd_;
};

// Attribute values of one route message; any attribute absent from the message leaves its field
// zero and has_gateway false.
struct RouteAttributes {
  AddressBytes destination{};
  AddressBytes gateway{};
  bool has_gateway = false;
  uint32_t table = 0;
  uint32_t oif = 0;
  uint32_t priority = 0;
};

// Walks the attributes that follow the rtmsg. Addresses are 4 bytes for AF_INET and 16 otherwise;
// an attribute shorter than that is ignored.
RouteAttributes parse_route(const rtmsg* message, uint32_t message_length) {
  RouteAttributes result;
  // The 8-bit rtm_table is the starting value; a 32-bit RTA_TABLE, when present, replaces it.
  result.table = message->rtm_table;
  size_t width = message->rtm_family == AF_INET ? 4 : 16;
  // Bytes after the netlink header and the rtmsg; exchange only passes messages at least that
  // long, so the count is never negative.
  auto left = static_cast<int>(message_length - NLMSG_LENGTH(sizeof(rtmsg)));
  for (auto* attribute = RTM_RTA(message); RTA_OK(attribute, left);
       attribute = RTA_NEXT(attribute, left)) {
    size_t payload = RTA_PAYLOAD(attribute);
    const void* data = RTA_DATA(attribute);
    switch (attribute->rta_type) {
      case RTA_DST:
        if (payload >= width) std::memcpy(result.destination.data(), data, width);
        break;
      case RTA_GATEWAY:
        if (payload >= width) {
          std::memcpy(result.gateway.data(), data, width);
          result.has_gateway = true;
        }
        break;
      case RTA_TABLE:
        if (payload >= 4) std::memcpy(&result.table, data, 4);
        break;
      case RTA_OIF:
        // RTA_OIF always overwrites, so an OIF after a multipath attribute replaces the index the
        // first hop gave.
        if (payload >= 4) std::memcpy(&result.oif, data, 4);
        break;
      case RTA_PRIORITY:
        if (payload >= 4) std::memcpy(&result.priority, data, 4);
        break;
      case RTA_MULTIPATH:
        // The first hop of a multipath route stands for the route.
        if (payload >= sizeof(rtnexthop) && result.oif == 0) {
          const auto* hop = static_cast<const rtnexthop*>(data);
          result.oif = static_cast<uint32_t>(hop->rtnh_ifindex);
          // Limited to both the hop's own length and the attribute payload, minus the hop header,
          // so the inner walk stays inside the first hop; a negative value fails RTA_OK at once.
          int hop_left = static_cast<int>(std::min<size_t>(hop->rtnh_len, payload)) -
                         static_cast<int>(RTNH_LENGTH(0));
          for (auto* inner = reinterpret_cast<rtattr*>(RTNH_DATA(hop)); RTA_OK(inner, hop_left);
               inner = RTA_NEXT(inner, hop_left)) {
            if (inner->rta_type == RTA_GATEWAY && RTA_PAYLOAD(inner) >= width) {
              std::memcpy(result.gateway.data(), RTA_DATA(inner), width);
              result.has_gateway = true;
            }
          }
        }
        break;
      default: break;
    }
  }
  return result;
}

// A dump request needs only the header and an rtmsg; nlmsg_len counts those, while sizeof may add
// padding.
struct DumpRequest {
  nlmsghdr header;
  rtmsg message;
};

// Dumps the routes of one POSIX family and appends unicast, local and broadcast routes of the main
// and local tables that have an output interface; read_machine calls it once per family on the
// same vector.
DWORD read_routes(int posix_family, std::vector<Route>* out) {
  NetlinkSocket netlink;
  if (!netlink.ok()) return ERROR_NOT_SUPPORTED;
  // Value-initialised, so the rtmsg's table, type and lengths are zero in the dump request.
  DumpRequest request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = NetlinkSocket::kSequence;
  request.message.rtm_family = static_cast<unsigned char>(posix_family);
  int error =
      netlink.exchange(&request, sizeof request, true, [&](const rtmsg* message, uint32_t length) {
        // The family is checked again on each answer; cloned cache entries are skipped.
        if (message->rtm_family != posix_family || (message->rtm_flags & RTM_F_CLONED) != 0) return;
        if (message->rtm_type != RTN_UNICAST && message->rtm_type != RTN_LOCAL &&
            message->rtm_type != RTN_BROADCAST) {
          return;
        }
        RouteAttributes attributes = parse_route(message, length);
        // Routes of any table other than main and local are dropped, using the table number
        // parse_route settled on.
        if (attributes.table != RT_TABLE_MAIN && attributes.table != RT_TABLE_LOCAL) return;
        // A route with no output interface cannot give a row.
        if (attributes.oif == 0) return;
        Route row;
        row.family = posix_family == AF_INET ? kFamilyInet : kFamilyInet6;
        row.destination = attributes.destination;
        row.prefix_length = message->rtm_dst_len;
        row.next_hop = attributes.gateway;
        row.if_index = attributes.oif;
        row.type = attributes.has_gateway ? MIB_IPROUTE_TYPE_INDIRECT : MIB_IPROUTE_TYPE_DIRECT;
        // Routes the kernel installed itself count as local; all others as network management.
        row.proto =
            message->rtm_protocol == RTPROT_KERNEL ? MIB_IPPROTO_LOCAL : MIB_IPPROTO_NETMGMT;
        row.metric = attributes.priority;
        out->push_back(row);
      });
  // Every netlink or socket error becomes ERROR_NOT_SUPPORTED.
  return error == 0 ? 0 : ERROR_NOT_SUPPORTED;
}

}  // namespace

// Fills a fresh snapshot in a fixed order and returns the first error, leaving *out untouched;
// IPv4 routes precede IPv6 routes in `routes`.
DWORD read_machine(Snapshot* out) {
  Snapshot result;
  if (DWORD error = read_interfaces(&result.interfaces); error != 0) return error;
  if (DWORD error = read_addresses(&result.addresses); error != 0) return error;
  if (DWORD error = read_routes(AF_INET, &result.routes); error != 0) return error;
  if (DWORD error = read_routes(AF_INET6, &result.routes); error != 0) return error;
  *out = std::move(result);
  return 0;
}

// Asks the kernel which route it would use for one address with a single RTM_GETROUTE carrying
// RTA_DST, and reports that route's output interface.
DWORD machine_best_interface(int family, const AddressBytes& destination, DWORD* if_index) {
  NetlinkSocket netlink;
  if (!netlink.ok()) return ERROR_NOT_SUPPORTED;
  int posix_family = family == kFamilyInet ? AF_INET : AF_INET6;
  size_t width = family == kFamilyInet ? 4 : 16;
  // Room after the rtmsg for the one RTA_DST attribute (at most 20 bytes).
  struct {
    nlmsghdr header;
    rtmsg message;
    char attributes[64];
  } request{};
  // Set first to header plus rtmsg so the attribute can be placed after its aligned end.
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = NetlinkSocket::kSequence;
  request.message.rtm_family = static_cast<unsigned char>(posix_family);
  // A full-width prefix (32 or 128) asks about this one address.
  request.message.rtm_dst_len = static_cast<unsigned char>(width * 8);
  auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) +
                                              NLMSG_ALIGN(request.header.nlmsg_len));
  attribute->rta_type = RTA_DST;
  // RTA_LENGTH adds the 4-byte attribute header: 8 for IPv4, 20 for IPv6.
  attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(width));
  std::memcpy(RTA_DATA(attribute), destination.data(), width);
  // 28 bytes of header and rtmsg plus the aligned attribute: 36 for IPv4, 48 for IPv6; exchange
  // sends this many bytes, not sizeof(request).
  request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);

  uint32_t found = 0;
  bool local = false;
  int error = netlink.exchange(&request, request.header.nlmsg_len, false,
                               [&](const rtmsg* message, uint32_t length) {
                                 // parse_route gives 0 when the answer has no RTA_OIF.
                                 found = parse_route(message, length).oif;
                                 local = message->rtm_type == RTN_LOCAL;
                               });
  // A failed exchange, an acknowledgement without a route, or a route without an interface all
  // give ERROR_CAN_NOT_COMPLETE.
  if (error != 0 || found == 0) return ERROR_CAN_NOT_COMPLETE;
  // The kernel delivers to its own addresses through "lo"; Windows names the interface that
  // owns the address, as its host route does.
  if (local) {
    // If the addresses cannot be read or none matches, `found` keeps the interface the kernel
    // named.
    std::vector<Address> addresses;
    if (read_addresses(&addresses) == 0) {
      for (const Address& address : addresses) {
        if (address.family == family &&
            std::memcmp(address.bytes.data(), destination.data(), width) == 0) {
          found = address.if_index;
          break;
        }
      }
    }
  }
  *if_index = found;
  return 0;
}

}  // namespace qariph
