#include "worker/transport/qas_peer_name.h"

#include "corvane/qar_status.h"
#include "net/address_text.h"
#include "net/iqar_network_address_list.h"
#include "net/qar_net_utility.h"
#include "platform/crt.h"
#include "runtime/text/qar_hex_digit.h"

#include <cstdio>
#include <cstring>

namespace {

struct DomainPrefix {
  const char* prefix;
  AddressType type;  // kAddressNone: a domain the system's transports do not serve
};

constexpr DomainPrefix kDomains[] = {
    {"udp", kAddressIPv4},     {"udp6", kAddressIPv6},    {"ipv6", kAddressIPv6},
    {"udpv6", kAddressIPv6},   {"udpipv6", kAddressIPv6}, {"ipx", kAddressIPX},
    {"tcp", kAddressNone},     {"tcp6", kAddressNone},    {"tcpv6", kAddressNone},
    {"tcpipv6", kAddressNone}, {"unix", kAddressNone},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Only digits and dots: meant as a numeric address, so never handed to the resolver.
bool looks_numeric(const std::string& text) {
  for (char c : text) {
    if (!is_digit(c) && c != '.') return false;
  }
  return true;
}

// The text of a host name's first address of the type; false when it has none.
bool resolve(const std::string& name, AddressType type, std::string* text) {
  IQarNetworkAddressList* list = nullptr;
  if (qar_resolve_host(name.c_str(), &list) != kOk || list == nullptr) return false;
  bool found = false;
  if (QarPtrListPosition<IQarNetworkAddress>* pos = list->create_position(nullptr)) {
    for (IQarNetworkAddress* address = list->get_at(pos); address != nullptr && !found;
         list->move_next(pos), address = list->get_at(pos)) {
      if (address->get_type() == type && address->get_text() != nullptr) {
        *text = address->get_text();
        found = true;
      }
    }
    list->release_position(pos);
  }
  list->release();
  return found;
}

// The port of the service "snmp" from the service database, else 161.
uint16_t default_port() {
  unsigned short port = 0;
  return qar_get_service_port("snmp", kAddressIPv4, &port) == kOk && port != 0
             ? port
             : kQasDefaultSnmpPort;
}

// Decimal, at most 65535; leading zeros allowed.
bool read_port(const std::string& text, uint16_t* port) {
  if (!all_digits(text)) return false;
  unsigned long value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return false;
  }
  *port = static_cast<uint16_t>(value);
  return true;
}

int parse_ipv4(const std::string& part, QasPeerName* out) {
  std::string host;
  // The service database is read only for a name without a port.
  bool port_given = false;
  size_t colon = part.find(':');
  if (colon != std::string::npos) {
    host = part.substr(0, colon);
    std::string port = part.substr(colon + 1);
    if (!port.empty() && !(port_given = read_port(port, &out->port))) return kErrBadAddress;
  } else if (all_digits(part)) {
    if (!(port_given = read_port(part, &out->port))) return kErrBadAddress;
  } else {
    host = part;
  }
  if (!port_given) out->port = default_port();
  uint8_t bytes[4] = {};
  if (!host.empty() && !qar_read_dotted_quad(host.c_str(), bytes)) {
    std::string resolved;
    if (looks_numeric(host) || !resolve(host, kAddressIPv4, &resolved) ||
        !qar_read_dotted_quad(resolved.c_str(), bytes))
      return kErrBadAddress;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  out->host = text;
  std::memcpy(out->bytes, bytes, 4);
  return kOk;
}

std::string without_scope(const std::string& address) {
  return address.substr(0, address.find('%'));
}

int parse_ipv6(const std::string& part, QasPeerName* out) {
  std::string address;
  bool port_given = false;
  if (part.empty()) {
    address = "::";
  } else if (all_digits(part)) {
    if (!(port_given = read_port(part, &out->port))) return kErrBadAddress;
    address = "::";
  } else if (part[0] == '[') {
    size_t close = part.find(']');
    if (close == std::string::npos) return kErrBadAddress;
    address = without_scope(part.substr(1, close - 1));
    std::string rest = part.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return kErrBadAddress;
      std::string port = rest.substr(1);
      if (!port.empty() && !(port_given = read_port(port, &out->port))) return kErrBadAddress;
    }
  } else if (part.find(':') == std::string::npos && !looks_numeric(part)) {
    // A host name: the first IPv6 address the resolver gives.
    if (!resolve(part, kAddressIPv6, &address)) return kErrBadAddress;
    address = without_scope(address);
  } else {
    uint8_t probe[16];
    address = without_scope(part);
    if (!qar_read_ipv6_text(address.c_str(), probe)) {
      size_t colon = part.rfind(':');
      if (colon == std::string::npos ||
          !(port_given = read_port(part.substr(colon + 1), &out->port)))
        return kErrBadAddress;
      address = without_scope(part.substr(0, colon));
    }
  }
  if (!qar_read_ipv6_text(address.c_str(), out->bytes)) return kErrBadAddress;
  if (!port_given) out->port = default_port();
  out->host = address;
  return kOk;
}

struct IpxParts {
  std::string network, node, port;
};

IpxParts split_ipx(const std::string& text) {
  IpxParts parts;
  std::string rest = text;
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    parts.network = text.substr(0, colon);
    rest = text.substr(colon + 1);
  }
  size_t slash = rest.find('/');
  parts.node = rest.substr(0, slash);
  if (slash != std::string::npos) parts.port = rest.substr(slash + 1);
  return parts;
}

int parse_ipx(const std::string& part, QasPeerName* out) {
  IpxParts given = split_ipx(part);
  IpxParts fallback = split_ipx("/36879");
  const IpxParts defaults{"0", "000000000000", "36879"};
  auto pick = [](const std::string& a, const std::string& b,
                 const std::string& c) -> const std::string& {
    return !a.empty() ? a : (!b.empty() ? b : c);
  };
  const std::string& network = pick(given.network, fallback.network, defaults.network);
  const std::string& node = pick(given.node, fallback.node, defaults.node);
  const std::string& port = pick(given.port, fallback.port, defaults.port);

  if (network.size() > 8) return kErrBadAddress;
  uint32_t net = 0;
  for (char c : network) {
    int v = qar_hex_digit(c);
    if (v < 0) return kErrBadAddress;
    net = (net << 4) | static_cast<uint32_t>(v);
  }
  // The node is read from its first twelve characters.
  if (node.size() < 12) return kErrBadAddress;
  uint8_t node_bytes[6];
  for (int i = 0; i < 6; ++i) {
    int high = qar_hex_digit(node[2 * i]);
    int low = qar_hex_digit(node[2 * i + 1]);
    if (high < 0 || low < 0) return kErrBadAddress;
    node_bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  if (!read_port(port, &out->port)) return kErrBadAddress;

  out->bytes[0] = static_cast<uint8_t>(net >> 24);
  out->bytes[1] = static_cast<uint8_t>(net >> 16);
  out->bytes[2] = static_cast<uint8_t>(net >> 8);
  out->bytes[3] = static_cast<uint8_t>(net);
  std::memcpy(out->bytes + 4, node_bytes, 6);
  char text[32];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x", out->bytes[0],
                out->bytes[1], out->bytes[2], out->bytes[3], out->bytes[4], out->bytes[5],
                out->bytes[6], out->bytes[7], out->bytes[8], out->bytes[9]);
  out->host = text;
  return kOk;
}

}  // namespace

int qas_parse_peer_name(const char* peer_name, QasPeerName* out) {
  if (peer_name == nullptr || out == nullptr) return kErrBadArgument;
  std::string specifier = peer_name;
  if (!specifier.empty() && specifier[0] == '/') return kErrNotSupported;

  AddressType type = kAddressIPv4;
  std::string part = specifier;
  size_t colon = specifier.find(':');
  if (colon != std::string::npos) {
    std::string prefix = specifier.substr(0, colon);
    for (const DomainPrefix& domain : kDomains) {
      if (_stricmp(prefix.c_str(), domain.prefix) == 0) {
        if (domain.type == kAddressNone) return kErrNotSupported;
        type = domain.type;
        part = specifier.substr(colon + 1);
        break;
      }
    }
  }

  QasPeerName parsed;
  parsed.type = type;
  int status = type == kAddressIPv4
                   ? parse_ipv4(part, &parsed)
                   : (type == kAddressIPv6 ? parse_ipv6(part, &parsed) : parse_ipx(part, &parsed));
  if (status != kOk) return status;
  *out = parsed;
  return kOk;
}
